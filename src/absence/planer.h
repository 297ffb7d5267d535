#pragma once
// The month planner of absences and the vacation plan: employee circles (ListeMaster,
// Listen) and their members, the absences a planner shows, its period and settings, the
// bar texts and the HTML pages. Moves of bars are saved by savePlannerMove.
#include "absence/fehlzeitenstore.h"
#include "platform/plannerhtml.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>

class IniFile;

namespace Absence {

QString alle(); // "Alle", the circle that cannot be deleted
QString msgKreisVorhanden(); // "Dieser Mitarbeiterkreis existiert bereits, …"
QString msgAlleNichtLoeschen(); // "Der Eintrag "Alle" kann nicht gelöscht werden"
QString frageKreisLoeschen(const QString &kreis);

// The circles by name.
QStringList kreise(const QSqlDatabase &db);
// A new circle: refused (message) when the name is empty, too long or exists already
// (compared without case). Throws Db::Error.
QString neuerKreis(const QSqlDatabase &db, const QString &name);
// Deletes the circle (its members stay in Listen: a circle made again under the name
// finds them). "Alle" is refused with the message. Throws Db::Error.
QString kreisLoeschen(const QSqlDatabase &db, const QString &name);

struct Mitglied {
    int personalnummer = 0;
    QString nachname;
    QString vorname;
    QString abteilung;
    QString arbeitsgruppe;
};
// The row heading of a member: "12 Muster, Max".
QString anzeigeName(const Mitglied &m);
// The members of a circle in their row order.
QList<Mitglied> mitglieder(const QSqlDatabase &db, const QString &kreis);
// Everyone who has not left, by name: the candidates.
QList<Mitglied> auswahlPersonal(const QSqlDatabase &db);
// Replaces the members of a circle by `members` in this order (Ressource 0, 1, …) in
// one transaction; a failure keeps the old members. Throws Db::Error.
void mitgliederSpeichern(const QSqlDatabase &db, const QString &kreis, const QList<Mitglied> &members);

// The absences of a circle's members that touch the period, by start.
QList<Absence::Fehlzeit> fehlzeiten(const QSqlDatabase &db, const QString &kreis, const QDate &von,
                                    const QDate &bis);
// The rows with the colours their type and employee have now (the stored copies may be older).
QList<Absence::Fehlzeit> mitAktuellenFarben(const QSqlDatabase &db, QList<Absence::Fehlzeit> rows);

// The shown period of this workstation (localsysdat.DatumBeginn/DatumEnde); a missing or
// reversed one gives the current month.
struct Zeitraum {
    QDate von;
    QDate bis;
    bool operator==(const Zeitraum &) const = default;
};
Zeitraum zeitraum(const QDateTime &beginn, const QDateTime &ende, const QDate &today);
// One week forward (+1) or back (-1).
Zeitraum wocheSchritt(const Zeitraum &z, int richtung);
// Reads and stores the period in the workstation's settings row. Throws Db::Error.
Zeitraum zeitraumLesen(const QSqlDatabase &local, const QDate &today);
void zeitraumSpeichern(const QSqlDatabase &local, const Zeitraum &z);

// The planner's bars: one per absence on its member's row; caption bar in the type
// colour, body in the employee colour.
QList<Planner::Item> balken(const QList<Absence::Fehlzeit> &rows, const QList<Mitglied> &members);

// "header.txt" and the page header line: the company name, the page's name and now.
QString kopfzeile(const QString &firma, const QString &seite, const QDateTime &now);
// sysdat.Nachname; empty when there is none.
QString firmenname(const QSqlDatabase &db);
// Writes "header.txt" and the page into `folder` (UTF-8); false and *error on failure.
bool htmlSchreiben(const QString &folder, const QString &fileName, const QString &header, const QString &page,
                   QString *error);
// The note when no browser opened the written page: where the file is.
QString htmlOhneBrowser(const QString &path);

// ---- vacation plan ----
QString urlaub(); // "Urlaub", the one type the plan shows (exact spelling)
// Every vacation row of every employee that touches the months shown.
QList<Absence::Fehlzeit> urlaubsplanZeilen(const QSqlDatabase &db, const QDate &von, const QDate &bis);
// "Max Muster (12) 04.03.2024-08.03.2024 (Tage:-5) genehmigt Ostsee" (first 100
// characters of the remark).
QString urlaubsplanText(const Absence::Fehlzeit &row);
QList<Planner::Item> urlaubsplanBalken(const QList<Absence::Fehlzeit> &rows);

struct UrlaubsplanEinstellung {
    int jahr = 0;
    int startMonat = 1;
    int anzahlMonate = 3;
    bool operator==(const UrlaubsplanEinstellung &) const = default;
};
// Section "Urlaubsplan": Jahr (1990 … 2100, default the current year), StartMonat
// (1 … 12, default 1), AnzahlMonate (1 … 12, default 3); a value outside its range
// takes the default.
UrlaubsplanEinstellung urlaubsplanLesen(const IniFile &ini, int currentYear);
bool urlaubsplanSchreiben(IniFile &ini, const UrlaubsplanEinstellung &e);

} // namespace Absence
