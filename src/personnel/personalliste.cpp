/*
 * Builds the staff list's query and its helpers. columns() and extraColumns() together form the
 * select list of selectSql(), which setQuery() places on a Dataset before it opens. reportSort()
 * and letterRow() serve the report combo and the letter jump. installRules() puts an address-block
 * hook in front of the employee rules. Because columns() depends on the current user's pay right,
 * the select differs from user to user.
 */
#include "personnel/personalliste.h"

#include "common/security.h"
#include "personnel/employee.h"
#include "personnel/employee_dataset.h"

namespace Employee::StaffList {

QStringList columns() {
    QStringList c{QStringLiteral("Nachname"),       QStringLiteral("Vorname"),
                  QStringLiteral("Personalnummer"), QStringLiteral("Adresszeile2"),
                  QStringLiteral("Adresszeile3"),   QStringLiteral("Strasse"),
                  QStringLiteral("Postleitzahl"),   QStringLiteral("Ort"),
                  QStringLiteral("Laenderkuerzel"), QStringLiteral("Land"),
                  QStringLiteral("Laenderkennzeichen"), QStringLiteral("Adressanrede"),
                  QStringLiteral("Briefanrede1"),   QStringLiteral("Briefanrede2"),
                  QStringLiteral("AdresseBild"),    QStringLiteral("Telefon"),
                  QStringLiteral("Telefax"),        QStringLiteral("MobilTelefon"),
                  QStringLiteral("Email"),          QStringLiteral("Geburtsdatum"),
                  QStringLiteral("Geschlecht"),     QStringLiteral("Familienstand"),
                  QStringLiteral("Abteilung"),      QStringLiteral("TelefonDW"),
                  QStringLiteral("Taetigkeit"),     QStringLiteral("Betriebsstaette"),
                  QStringLiteral("Arbeitsgruppe"),  QStringLiteral("PersonalnummerVG"),
                  QStringLiteral("Schreibzeichen"), QStringLiteral("Unterzeichner"),
                  QStringLiteral("Eintrittsdatum"), QStringLiteral("Austrittsdatum"),
                  QStringLiteral("BenutzerkuerzelAccess"), QStringLiteral("Urlaubsanspruch"),
                  QStringLiteral("Farbe"),          QStringLiteral("Shape")};
    // After the fixed names come the weekday columns MO to SO, then Kind1 to Kind5, then the
    // remaining columns, which gives the grid order.
    for (const char *d : {"MO", "DI", "MI", "DO", "FR", "SA", "SO"})
        c << QString::fromLatin1(d);
    for (int i = 1; i <= 5; ++i)
        c << QStringLiteral("Kind%1").arg(i);
    c << QStringLiteral("BezeichnungArbeitsplan") << QStringLiteral("Ressource") << QStringLiteral("EmailFirma")
      << QStringLiteral("UrlaubsanspruchTage") << QStringLiteral("kmSatz") << QStringLiteral("Stundensatz")
      << QStringLiteral("StundensatzIntern") << QStringLiteral("Bemerkungen") << QStringLiteral("Protokoll")
      << QStringLiteral("Servicetechniker") << QStringLiteral("SteueridentifikationsNr");
    // Without the pay right, every name in Security::payColumns() is removed wherever it occurs; a
    // name that is not in the list is ignored.
    if (!Security::holdsPayRight())
        for (const QString &pay : Security::payColumns())
            c.removeAll(pay);
    return c;
}

QStringList memoColumns() {
    return {QStringLiteral("Bemerkungen"), QStringLiteral("Protokoll")};
}

QStringList extraColumns() {
    return {QStringLiteral("Hausnummer"),       QStringLiteral("MobilTelefonFirma"),
            QStringLiteral("Sprache"),          QStringLiteral("GebKal"),
            QStringLiteral("aktiv"),            QStringLiteral("Mitarbeiterkreis"),
            QStringLiteral("Zeitarbeiter"),     QStringLiteral("Betriebszugehörigkeit"),
            QStringLiteral("Zahl_der_Kinder")};
}

// Each column name passes through Db::sqlName before the join. params is cleared first, so a
// reused list never carries an old date. The date is bound as a parameter through Db::dateValue,
// not written into the SQL text.
QString selectSql(const QSqlDatabase &db, bool alle, const QDate &today, QVariantList *params) {
    QStringList names;
    for (const QString &c : columns() + extraColumns())
        names << Db::sqlName(c);
    QString sql = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM Personal");
    params->clear();
    if (!alle) {
        // A leaving date is a whole day: whoever leaves today is no longer listed.
        sql += QStringLiteral(" WHERE Austrittsdatum IS NULL OR Austrittsdatum > ?");
        params->append(Db::dateValue(today));
    }
    // Names in the German order, the same on both engines.
    return sql + QStringLiteral(" ORDER BY ") + Db::germanOrder(db, QStringLiteral("Nachname, Vorname"));
}

void setQuery(Dataset &ds, bool alle, const QDate &today) {
    QVariantList params;
    const QString sql = selectSql(ds.database(), alle, today, &params);
    ds.setQuery(sql, params);
}

QStringList reportNames() {
    return {QStringLiteral("Personalliste"),
            QStringLiteral("PersonallisteNachBetriebsstaetten"),
            QStringLiteral("PersonallisteNachAbteilungen"),
            QStringLiteral("PersonallisteNachArbeitsgruppen"),
            QStringLiteral("Etiketten"),
            QStringLiteral("Serienbriefliste")};
}

// Only the three grouped lists have a sort of their own. The comparison is exact and
// case-sensitive, so "Personalliste", "Etiketten", "Serienbriefliste" and any other text keep
// `current`.
QString reportSort(const QString &report, const QString &current) {
    if (report == QLatin1String("PersonallisteNachBetriebsstaetten"))
        return QStringLiteral("Betriebsstaette, Nachname");
    if (report == QLatin1String("PersonallisteNachAbteilungen"))
        return QStringLiteral("Betriebsstaette, Abteilung, Nachname");
    if (report == QLatin1String("PersonallisteNachArbeitsgruppen"))
        return QStringLiteral("Arbeitsgruppe, Nachname");
    return current;
}

// A linear scan of the list in the order shown. For surnames {"Adler", "becker", "Berg"} and
// letter "B", the result is 1. An empty letter never matches, so it yields 0 for a non-empty list.
int letterRow(const QStringList &surnames, const QString &letter) {
    if (surnames.isEmpty())
        return -1;
    for (int i = 0; i < surnames.size(); ++i)
        if (!letter.isEmpty() && surnames.at(i).startsWith(letter, Qt::CaseInsensitive))
            return i;
    return 0;
}

void installRules(Dataset &ds, std::function<QString()> user) {
    // The address block first, so the stored row carries it.
    ds.addBeforePostHook([](DatasetRow &r) {
        bool changed = false;
        for (int i = 0; i < r.fields().size() && !changed; ++i) {
            const QString &f = r.fields().at(i);
            if ((Employee::rebuildsAddress(f) || f.compare(QLatin1String("Postleitzahl"), Qt::CaseInsensitive) == 0) &&
                r.value(f) != r.oldValue(f))
                changed = true;
        }
        if (!changed || !r.contains(QStringLiteral("AdresseBild")))
            return;
        // The block is built on a copy of the row, and only AdresseBild is written back, so no
        // other field of the edited row changes here.
        Employee::Row row = Employee::toRow(r);
        Employee::updateAdresseBild(row);
        Employee::fromRow(r, Employee::Row{{QStringLiteral("AdresseBild"),
                                            Employee::field(row, QStringLiteral("AdresseBild"))}});
    });
    // The user callback is moved into the employee rules, which run after the address hook added
    // above.
    Employee::installRules(ds, std::move(user));
}

} // namespace Employee::StaffList
