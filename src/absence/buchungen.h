#pragma once
// Bookings for a set of employees: one absence for all of them, and the yearly vacation
// entitlement. Each booking is written in one transaction: a failure books nobody.
#include "absence/fehlzeitenstore.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace Absence {

QString msgKeineMitarbeiter(); // "Sie haben noch keine Mitarbeiter ausgewählt"
QString msgVonNachBis();       // "Datum von kann nicht grösser als Datum bis sein"
QString msgKeineFehlart();     // "Sie haben keine gültige Fehlart gewählt"
QString msgAbzugUngueltig();   // the deduction field holds no number
QString msgMultiGebucht();     // "Die Einbuchung der Fehlzeit wurde erfolgreich durchgefuehrt"
QString msgUrlaubGebucht();    // "Die Einbuchung der Urlaubstage wurde erfolgreich durchgeführt"
// The booking failed and nobody was booked; `why` is the database's text.
QString msgBuchungFehlgeschlagen(const QString &why);

// Candidates of the booking for many employees: everyone who has not left, by name.
QList<Mitarbeiter> multiKandidaten(const QSqlDatabase &db);
// The types offered: all but the entitlement type.
QList<FehlartInfo> multiFehlarten(const QSqlDatabase &db);

// What the window holds when its booking button is pressed.
struct MultiEingabe {
    int anzahl = 0; // size of the booking set
    QDate von;
    QDate bis;
    QString fehlart; // the type field's text
    QString abzug;   // the deduction field's text
    int jahr = 0;
    bool urlaubszuschlag = false;
    QDate urlaubszuschlagDatum;
};

struct MultiVorbereitung {
    QString message; // a refusal; nothing is booked then
    MultiBooking booking;
    bool counted = false; // the count ran (the display fields show it, also on a refusal of the deduction)
};

// The checks in their order, then the count over the counted holidays of the period and
// the deduction: "0" takes the computed days; a text that is no number is refused.
MultiVorbereitung prepareMulti(const QSqlDatabase &db, const MultiEingabe &in,
                               const QList<FehlartInfo> &types);

// Told after each row written (1 … size of the set), e.g. to advance a progress bar.
using Fortschritt = std::function<void(int)>;

// Writes one row per employee of the set (in its order) and the colours of the new rows,
// all in one transaction. Throws Db::Error; then no row is written.
void bookMulti(const QSqlDatabase &db, const QList<Mitarbeiter> &set, const MultiBooking &booking,
               const QDateTime &now, const QString &user, const Fortschritt &fortschritt = {});

// Candidates of the entitlement booking: not left, entitlement flag set, more than 0 days.
struct AnspruchKandidat {
    Mitarbeiter ma;
    double tage = 0;
};
QList<AnspruchKandidat> anspruchKandidaten(const QSqlDatabase &db);
// The employees of the set who already have an entitlement booking for the year.
QList<Mitarbeiter> schonEingebucht(const QSqlDatabase &db, const QList<AnspruchKandidat> &set, int jahr);
// The question before booking a year again, naming those employees.
QString frageNochmalEinbuchen(const QList<Mitarbeiter> &schon, int jahr);
// One entitlement row per employee, dated 1 January of today's year, in one transaction.
// Throws Db::Error; then no row is written.
void bookAnspruch(const QSqlDatabase &db, const QList<AnspruchKandidat> &set, const QDate &today,
                  const Fortschritt &fortschritt = {});

// Entitlement days as the list shows them ("27,5").
QString tageText(double tage);

} // namespace Absence
