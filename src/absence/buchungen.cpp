/*
 * Prepares and writes the two group bookings. For one absence booked for many employees, the
 * window loads multiKandidaten and multiFehlarten, prepareMulti checks the input and counts the
 * days, and bookMulti writes one row per employee. For the yearly entitlement, anspruchKandidaten
 * lists the employees, and schonEingebucht with frageNochmalEinbuchen lets the window ask before
 * bookAnspruch. Both writers insert inside one Db::Transaction, run Upkeep::farbensetzen, and
 * commit only after the last row.
 */
#include "absence/buchungen.h"

#include "data/connect_upkeep.h"
#include "data/db.h"

#include <QLocale>
#include <QSet>
#include <QSqlQuery>

namespace Absence {

QString msgKeineMitarbeiter() {
    return QStringLiteral("Sie haben noch keine Mitarbeiter ausgewählt");
}
QString msgVonNachBis() {
    return QStringLiteral("Datum von kann nicht grösser als Datum bis sein");
}
QString msgKeineFehlart() {
    return QStringLiteral("Sie haben keine gültige Fehlart gewählt");
}
QString msgAbzugUngueltig() {
    return QStringLiteral("Bitte bei \"abzuziehende Urlaubstage\" eine Zahl eintragen (z. B. -4,5).");
}
QString msgMultiGebucht() {
    return QStringLiteral("Die Einbuchung der Fehlzeit wurde erfolgreich durchgefuehrt");
}
QString msgUrlaubGebucht() {
    return QStringLiteral("Die Einbuchung der Urlaubstage wurde erfolgreich durchgeführt");
}
QString msgBuchungFehlgeschlagen(const QString &why) {
    return QStringLiteral("Die Einbuchung konnte nicht durchgeführt werden; es wurde für keinen Mitarbeiter "
                          "etwas gebucht.\n\n") +
           why;
}

// Everyone without Austrittsdatum, in the database's German name order. Farbe is read as a 64-bit
// value to match Mitarbeiter::farbe.
QList<Mitarbeiter> multiKandidaten(const QSqlDatabase &db) {
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Personalnummer, Nachname, Vorname, Farbe FROM Personal "
                                             "WHERE Austrittsdatum IS NULL ORDER BY ") +
                                  Db::germanOrder(db, QStringLiteral("Nachname, Vorname")));
    QList<Mitarbeiter> list;
    while (q.next())
        list.append(
            {q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong()});
    return list;
}

QList<FehlartInfo> multiFehlarten(const QSqlDatabase &db) {
    QList<FehlartInfo> list = loadFehlarten(db);
    // Only the exact spelling of the entitlement type is removed, so the type can't be chosen here
    // by that name.
    list.removeIf([](const FehlartInfo &f) { return f.fehlart == einbuchungUrlaubstage(); });
    return list;
}

// Checks run in a fixed order and stop at the first refusal: an empty set, then reversed dates,
// then the type and missing dates.
MultiVorbereitung prepareMulti(const QSqlDatabase &db, const MultiEingabe &in,
                               const QList<FehlartInfo> &types) {
    MultiVorbereitung r;
    if (in.anzahl <= 0) {
        r.message = msgKeineMitarbeiter();
        return r;
    }
    if (in.von.isValid() && in.bis.isValid() && in.von > in.bis) {
        r.message = msgVonNachBis();
        return r;
    }
    const int t = findFehlart(types, in.fehlart);
    // The type is tested first. An unknown type with a missing date reports msgKeineFehlart; a
    // known type with a missing date reports msgVonNachBis.
    if (t < 0 || !in.von.isValid() || !in.bis.isValid()) {
        r.message = t < 0 ? msgKeineFehlart() : msgVonNachBis();
        return r;
    }
    MultiBooking &b = r.booking;
    b.von = in.von;
    b.bis = in.bis;
    b.type = types.at(t);
    // counted is set before the deduction is parsed. A refused deduction therefore still leaves
    // the counted days in the booking for the window to show.
    b.count = multiCount(in.von, in.bis, b.type.urlaubsberechnung, loadHolidays(db, in.von, in.bis, true));
    b.jahr = in.jahr;
    b.urlaubszuschlag = in.urlaubszuschlag;
    b.urlaubszuschlagDatum = in.urlaubszuschlagDatum;
    r.counted = true;
    // For example, field "0" with a type that counts against vacation and 3 computed days gives 3.
    // Field "abc" gives nullopt and msgAbzugUngueltig.
    const std::optional<double> abzug =
        multiDeduction(in.abzug, b.type.urlaubsberechnung, b.count.urlaubstage);
    if (!abzug) {
        r.message = msgAbzugUngueltig();
        return r;
    }
    b.abzugUrlaubTage = *abzug;
    return r;
}

// Rows are written in the set's order. The progress callback gets 1, 2, … after each insert. An
// exception from insertFehlzeit or farbensetzen leaves before commit is reached.
void bookMulti(const QSqlDatabase &db, const QList<Mitarbeiter> &set, const MultiBooking &booking,
               const QDateTime &now, const QString &user, const Fortschritt &fortschritt) {
    Db::Transaction tx(db);
    int n = 0;
    for (const Mitarbeiter &ma : set) {
        insertFehlzeit(db, multiRow(ma, booking, now, user));
        if (fortschritt)
            fortschritt(++n);
    }
    Upkeep::farbensetzen(db);
    tx.commit();
}

// Only employees who have not left, have the Urlaubsanspruch flag (bound as true) and have more
// than 0 entitlement days.
QList<AnspruchKandidat> anspruchKandidaten(const QSqlDatabase &db) {
    QSqlQuery q =
        Db::run(db,
                QStringLiteral("SELECT Personalnummer, Nachname, Vorname, Farbe, UrlaubsanspruchTage "
                               "FROM Personal WHERE Austrittsdatum IS NULL AND UrlaubsanspruchTage > 0 "
                               "AND Urlaubsanspruch = ? ORDER BY ") +
                    Db::germanOrder(db, QStringLiteral("Nachname, Vorname")),
                {true});
    QList<AnspruchKandidat> list;
    while (q.next())
        list.append(
            {{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong()},
             q.value(4).toDouble()});
    return list;
}

// The year is bound as a double for the comparison with AbzugUrlaubJahr. DISTINCT and the set make
// an employee with several bookings appear once, and the result keeps the order of the given set.
QList<Mitarbeiter> schonEingebucht(const QSqlDatabase &db, const QList<AnspruchKandidat> &set, int jahr) {
    QSqlQuery q = Db::run(db,
                          QStringLiteral("SELECT DISTINCT Personalnummer FROM Fehlzeiten WHERE Fehlart = ? "
                                         "AND AbzugUrlaubJahr = ?"),
                          {einbuchungUrlaubstage(), double(jahr)});
    QSet<int> booked;
    while (q.next())
        booked.insert(q.value(0).toInt());
    QList<Mitarbeiter> list;
    for (const AnspruchKandidat &k : set)
        if (booked.contains(k.ma.personalnummer))
            list.append(k.ma);
    return list;
}

QString frageNochmalEinbuchen(const QList<Mitarbeiter> &schon, int jahr) {
    QStringList names;
    for (const Mitarbeiter &m : schon)
        names.append(QStringLiteral("%1 %2, %3").arg(m.personalnummer).arg(m.nachname, m.vorname));
    // At most 15 names are listed. With 20, the text holds 15 lines and then "… und 5 weitere".
    constexpr int kShown = 15;
    QString list = names.mid(0, kShown).join(u'\n');
    if (names.size() > kShown)
        list += QStringLiteral("\n… und %1 weitere").arg(names.size() - kShown);
    return QStringLiteral("Für diese Mitarbeiter sind die Urlaubstage %1 bereits eingebucht:\n\n%2\n\n"
                          "Sollen die Urlaubstage trotzdem noch einmal eingebucht werden?")
        .arg(jahr)
        .arg(list);
}

// Same pattern as bookMulti. Each row takes the candidate's own entitlement days, and today's year
// decides the booking date.
void bookAnspruch(const QSqlDatabase &db, const QList<AnspruchKandidat> &set, const QDate &today,
                  const Fortschritt &fortschritt) {
    Db::Transaction tx(db);
    int n = 0;
    for (const AnspruchKandidat &k : set) {
        insertFehlzeit(db, entitlementRow(k.ma, k.tage, today));
        if (fortschritt)
            fortschritt(++n);
    }
    Upkeep::farbensetzen(db);
    tx.commit();
}

// German locale with the shortest exact form: 27.5 gives "27,5", 30 gives "30", and -0 gives "0".
QString tageText(double tage) {
    return QLocale(QLocale::German).toString(noNegZero(tage), 'f', QLocale::FloatingPointShortest);
}

} // namespace Absence
