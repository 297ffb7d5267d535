/*
 * Serves the month planner and the vacation plan. Circle names live in ListeMaster and their
 * ordered members in Listen. fehlzeiten selects the members' absences in a period,
 * mitAktuellenFarben refreshes their colours, and balken or urlaubsplanBalken turn them into
 * planner bars. The shown period is kept in the workstation's local settings row, and the vacation
 * plan's year and months are kept in an INI section, each range-checked on reading. The HTML
 * output is a header line plus a page, both written into one folder.
 */
#include "absence/planer.h"

#include "base/inifile.h"
#include "data/db.h"
#include "data/localsettings.h"
#include "data/schema_catalogue.h"
#include "platform/planneritem.h"

#include <QDir>
#include <QHash>
#include <QLocale>
#include <QSqlQuery>
#include <algorithm>
#include <map>

namespace Absence {

QString alle() {
    return QStringLiteral("Alle");
}
QString msgKreisVorhanden() {
    return QStringLiteral("Dieser Mitarbeiterkreis existiert bereits, Sie müssen eine neue Bezeichnung eingeben, "
                          "die Aktion wird abgebrochen");
}
QString msgAlleNichtLoeschen() {
    return QStringLiteral("Der Eintrag \"Alle\" kann nicht gelöscht werden");
}
QString frageKreisLoeschen(const QString &kreis) {
    return QStringLiteral("Wollen Sie diesen definierten Mitarbeiterkreis löschen: [") + kreis + QStringLiteral("] ?");
}

QStringList kreise(const QSqlDatabase &db) {
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Liste FROM ListeMaster ORDER BY Liste") + Db::collateGerman(db));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// The checks run in this order: empty name, column length, then an existing circle. The first one
// that fails gives the message and nothing is inserted. The duplicate check loads every circle and
// compares without case, so "Lager" is refused when "lager" exists.
QString neuerKreis(const QSqlDatabase &db, const QString &name) {
    if (name.trimmed().isEmpty())
        return QStringLiteral("Bitte geben Sie einen Namen für den Mitarbeiterkreis ein.");
    const QString tooLong = Schema::textTooLong(QStringLiteral("ListeMaster"), QStringLiteral("Liste"), name);
    if (!tooLong.isEmpty())
        return tooLong;
    for (const QString &k : kreise(db))
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return msgKreisVorhanden();
    Db::run(db, QStringLiteral("INSERT INTO ListeMaster (Liste) VALUES (?)"), {name});
    return {};
}

QString kreisLoeschen(const QSqlDatabase &db, const QString &name) {
    // Only the exact name "Alle" is protected; the comparison is case sensitive, so "alle" is
    // deleted like any other circle.
    if (name == alle())
        return msgAlleNichtLoeschen();
    Db::run(db, QStringLiteral("DELETE FROM ListeMaster WHERE Liste = ?"), {name});
    return {};
}

QString anzeigeName(const Mitglied &m) {
    return QString::number(m.personalnummer) + u' ' + m.nachname + QStringLiteral(", ") + m.vorname;
}

QList<Mitglied> mitglieder(const QSqlDatabase &db, const QString &kreis) {
    // Rows with a negative Ressource are left out. The rest come in the order mitgliederSpeichern
    // wrote as Ressource 0, 1, …, with ID breaking ties.
    QSqlQuery q = Db::run(db,
                          QStringLiteral("SELECT Personalnummer, Nachname, Vorname FROM Listen "
                                         "WHERE Liste = ? AND Ressource >= 0 ORDER BY Ressource, ID"),
                          {kreis});
    QList<Mitglied> out;
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), {}, {}});
    return out;
}

QList<Mitglied> auswahlPersonal(const QSqlDatabase &db) {
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Personalnummer, Nachname, Vorname, Abteilung, Arbeitsgruppe "
                                             "FROM Personal WHERE Austrittsdatum IS NULL ORDER BY ") +
                                  Db::germanOrder(db, QStringLiteral("Nachname, Vorname")));
    QList<Mitglied> out;
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                    q.value(4).toString()});
    return out;
}

void mitgliederSpeichern(const QSqlDatabase &db, const QString &kreis, const QList<Mitglied> &members) {
    Db::Transaction tx(db);
    // All old rows of the circle go first, then each member is inserted with its list position as
    // Ressource, so the order given here is the row order mitglieder returns.
    Db::run(db, QStringLiteral("DELETE FROM Listen WHERE Liste = ?"), {kreis});
    QSqlQuery ins(db);
    Db::prepare(ins, QStringLiteral("INSERT INTO Listen (Liste, Personalnummer, Nachname, Vorname, Ressource, "
                                    "anzeigen) VALUES (?, ?, ?, ?, ?, ?)"));
    for (int k = 0; k < members.size(); ++k) {
        const Mitglied &m = members.at(k);
        // Names are cut to 40 characters before binding, and every member is written with anzeigen
        // set.
        Db::exec(ins, {kreis, m.personalnummer, m.nachname.left(40), m.vorname.left(40), k, true});
    }
    tx.commit();
}

QList<Fehlzeit> fehlzeiten(const QSqlDatabase &db, const QString &kreis, const QDate &von, const QDate &bis) {
    // A row touches the period when it starts before the day after bis and ends on or after von.
    // Comparing with bis + 1 keeps rows that start during the last day at a later time. For
    // 01.03.–31.03., a row 28.02.–01.03. is included and one ending 29.02. is not.
    return Absence::loadFehlzeitenWhere(
        db,
        QStringLiteral("Personalnummer IN (SELECT Personalnummer FROM Listen WHERE Liste = ? AND Ressource >= 0) "
                       "AND Datumvon < ? AND Datumbis >= ?"),
        {kreis, Db::dateValue(bis.addDays(1)), Db::dateValue(von)});
}

QList<Fehlzeit> mitAktuellenFarben(const QSqlDatabase &db, QList<Fehlzeit> rows) {
    // The colours as the types and employees have them now, not as last copied into the rows.
    QHash<QString, qint64> typeColours;
    // With a repeated Fehlart the colour of its last entry wins, since insert replaces the earlier
    // one.
    for (const Absence::FehlartInfo &f : Absence::loadFehlarten(db))
        typeColours.insert(f.fehlart, f.farbe);
    QHash<int, qint64> employeeColours;
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Personalnummer, Farbe FROM Personal"));
    while (q.next())
        employeeColours.insert(q.value(0).toInt(), q.value(1).toLongLong());
    // A type or employee no longer found keeps the colour stored in the row, because each lookup
    // defaults to the old value.
    for (Fehlzeit &f : rows) {
        f.farbe = typeColours.value(f.fehlart, f.farbe);
        f.farbeMA = employeeColours.value(f.personalnummer, f.farbeMA);
    }
    return rows;
}

Zeitraum zeitraum(const QDateTime &beginn, const QDateTime &ende, const QDate &today) {
    Zeitraum z{beginn.date(), ende.date()};
    // If either date is invalid, or the end lies before the start, both are replaced by the month
    // of today: 15.02.2024 gives 01.02.2024 to 29.02.2024.
    if (!z.von.isValid() || !z.bis.isValid() || z.bis < z.von) {
        z.von = QDate(today.year(), today.month(), 1);
        z.bis = z.von.addMonths(1).addDays(-1);
    }
    return z;
}

Zeitraum wocheSchritt(const Zeitraum &z, int richtung) {
    // A direction of 0 also moves forward; the length of the period stays the same.
    const int d = richtung >= 0 ? 7 : -7;
    return {z.von.addDays(d), z.bis.addDays(d)};
}

Zeitraum zeitraumLesen(const QSqlDatabase &local, const QDate &today) {
    const LocalSettings::Row r = LocalSettings::load(local);
    return zeitraum(r.datumBeginn, r.datumEnde, today);
}

void zeitraumSpeichern(const QSqlDatabase &local, const Zeitraum &z) {
    // The whole row is loaded and stored again so that only the two dates change; both are saved
    // at midnight.
    LocalSettings::Row r = LocalSettings::load(local);
    r.datumBeginn = QDateTime(z.von, QTime(0, 0));
    r.datumEnde = QDateTime(z.bis, QTime(0, 0));
    LocalSettings::save(local, r);
}

QList<Planner::Item> balken(const QList<Fehlzeit> &rows, const QList<Mitglied> &members) {
    // Member row by personnel number. With a repeated number, emplace keeps the first row.
    std::map<int, int> rowOf;
    for (int i = 0; i < members.size(); ++i)
        rowOf.emplace(members.at(i).personalnummer, i);
    // A month's bars share a few dozen days: each day's text is made once.
    QHash<qint64, QString> dayTexts;
    const auto dayText = [&dayTexts](const QDate &d) {
        auto it = dayTexts.find(d.toJulianDay());
        if (it == dayTexts.end())
            it = dayTexts.insert(d.toJulianDay(), d.toString(QStringLiteral("dd.MM.yyyy")));
        return *it;
    };
    QList<Planner::Item> out;
    out.reserve(rows.size());
    for (const Fehlzeit &f : rows) {
        const auto it = rowOf.find(f.personalnummer);
        // Absences of employees who are not members of the shown list get no bar.
        if (it == rowOf.end())
            continue;
        Planner::Item item;
        item.key = f.id;
        item.start = f.datumvon.date();
        item.end = f.datumbis.date();
        // The caption bar takes the type colour and the body the employee colour;
        // urlaubsplanBalken swaps them.
        item.color = plannerColor(int(f.farbe));
        item.bodyColor = plannerColor(int(f.farbeMA));
        item.caption = f.bemerkung.isEmpty() ? f.fehlart : f.fehlart + QStringLiteral(": ") + f.bemerkung;
        // For example "Urlaub 04.03.2024-08.03.2024", with the remark on a second line when there
        // is one.
        item.hint = f.fehlart + u' ' + dayText(item.start) + u'-' + dayText(item.end) +
                    (f.bemerkung.isEmpty() ? QString() : u'\n' + f.bemerkung);
        item.row = it->second;
        out.append(item);
    }
    return out;
}

QString kopfzeile(const QString &firma, const QString &seite, const QDateTime &now) {
    // Both names are HTML-escaped before they go into the font tag; the time includes seconds.
    return QStringLiteral("<font face=\"Arial\" size=\"6\" >") + firma.toHtmlEscaped() + QStringLiteral(" - ") +
           seite.toHtmlEscaped() + QStringLiteral(" - ") + now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
           QStringLiteral("</font>");
}

QString firmenname(const QSqlDatabase &db) {
    return Db::scalar(db, QStringLiteral("SELECT Nachname FROM sysdat")).toString();
}

QString htmlOhneBrowser(const QString &path) {
    return QStringLiteral("Die Seite wurde gespeichert, es ließ sich aber kein Browser öffnen. Bitte öffnen Sie die "
                          "Datei selbst:\n%1")
        .arg(QDir::toNativeSeparators(path));
}

bool htmlSchreiben(const QString &folder, const QString &fileName, const QString &header, const QString &page,
                   QString *error) {
    const QDir dir(folder);
    // The && stops at the first failure: when header.txt cannot be written, the page is not
    // written, and *error comes from the call that failed. The header gets a CRLF appended.
    return Planner::writeUtf8File(dir.filePath(QStringLiteral("header.txt")), header + QStringLiteral("\r\n"),
                                  error) &&
           Planner::writeUtf8File(dir.filePath(fileName), page, error);
}

QString urlaub() {
    return QStringLiteral("Urlaub");
}

QList<Fehlzeit> urlaubsplanZeilen(const QSqlDatabase &db, const QDate &von, const QDate &bis) {
    // Only rows whose Fehlart equals "Urlaub" exactly, for every employee, with the same overlap
    // test as fehlzeiten.
    return Absence::loadFehlzeitenWhere(db, QStringLiteral("Fehlart = ? AND Datumvon < ? AND Datumbis >= ?"),
                                        {urlaub(), Db::dateValue(bis.addDays(1)), Db::dateValue(von)});
}

QString urlaubsplanText(const Fehlzeit &r) {
    const QLocale de(QLocale::German);
    const auto date = [](const QDateTime &t) { return t.date().toString(QStringLiteral("dd.MM.yyyy")); };
    // The days are printed with ten decimals and German separators. Trailing zeros and a bare
    // comma are then cut and group dots removed. -5 gives "-5,0000000000" and then "-5"; 1234.5
    // gives "1.234,5000000000" and then "1234,5"; a negative zero ends as "-0" and becomes "0".
    QString days = de.toString(r.abzugUrlaubTage, 'f', 10);
    if (days.contains(u',')) {
        while (days.endsWith(u'0'))
            days.chop(1);
        if (days.endsWith(u','))
            days.chop(1);
    }
    days.remove(u'.');
    if (days == QLatin1String("-0"))
        days = QStringLiteral("0");
    return r.vorname + u' ' + r.nachname + QStringLiteral(" (") + QString::number(r.personalnummer) +
           QStringLiteral(") ") + date(r.datumvon) + u'-' + date(r.datumbis) + QStringLiteral(" (Tage:") + days +
           QStringLiteral(") ") + r.status + u' ' + r.bemerkung.left(100);
}

QList<Planner::Item> urlaubsplanBalken(const QList<Fehlzeit> &rows) {
    QList<Planner::Item> out;
    // Every row gets a bar; no planner row index is set here.
    for (const Fehlzeit &f : rows) {
        Planner::Item item;
        item.key = f.id;
        item.start = f.datumvon.date();
        item.end = f.datumbis.date();
        // The caption bar shows the employee colour and the body the type colour, the reverse of
        // balken.
        item.color = plannerColor(int(f.farbeMA));
        item.bodyColor = plannerColor(int(f.farbe));
        item.caption = urlaubsplanText(f);
        item.hint = f.fehlart + u' ' + f.datumvon.date().toString(QStringLiteral("dd.MM.yyyy")) + u'-' +
                    f.datumbis.date().toString(QStringLiteral("dd.MM.yyyy"));
        out.append(item);
    }
    return out;
}

UrlaubsplanEinstellung urlaubsplanLesen(const IniFile &ini, int currentYear) {
    const QString s = QStringLiteral("Urlaubsplan");
    const auto read = [&](const char *key, int def, int lo, int hi) {
        const int v = ini.readInteger(s, QLatin1String(key), def);
        // A stored value outside lo…hi is replaced by def.
        return v >= lo && v <= hi ? v : def;
    };
    UrlaubsplanEinstellung e;
    // The default year is clamped into the range too: a current year of 2150 defaults to 2100.
    e.jahr = read("Jahr", std::clamp(currentYear, 1990, 2100), 1990, 2100);
    e.startMonat = read("StartMonat", 1, 1, 12);
    e.anzahlMonate = read("AnzahlMonate", 3, 1, 12);
    return e;
}

bool urlaubsplanSchreiben(IniFile &ini, const UrlaubsplanEinstellung &e) {
    const QString s = QStringLiteral("Urlaubsplan");
    // Returns false at the first write that fails; the keys after it are then not written.
    return ini.writeInteger(s, QStringLiteral("Jahr"), e.jahr) &&
           ini.writeInteger(s, QStringLiteral("StartMonat"), e.startMonat) &&
           ini.writeInteger(s, QStringLiteral("AnzahlMonate"), e.anzahlMonate);
}

} // namespace Absence
