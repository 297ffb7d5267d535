#pragma once
// Booking rules of an absence row (table Fehlzeiten): new-row defaults, the choice of
// the absence type, the full before-save rule (the absence form and the planners), and
// the fixed forms of the booking for many employees and the entitlement booking.
// Pure functions over a row; the database side is in fehlzeitenstore.h.
#include "absence/daycount.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace Absence {

// The booking type of the yearly entitlement, compared in exactly this spelling.
QString einbuchungUrlaubstage();
// Status of the bookings the program makes itself.
QString statusGenehmigt();

// Messages of the before-save rules.
QString msgDatumvonFehlt(); // "Bitte zuerst das Datum des Beginns eintragen"
QString msgDatumbisFehlt(); // "Bitte zuerst das "Datum bis" eintragen"
QString msgEndeVorBeginn(); // "DatumEnde kann nicht kleiner DatumBeginn sein"
QString msgFehlartFehlt();  // "Bitte zuerst eine Fehlart aus der Liste wählen"

// One row of Fehlzeiten. An invalid date is an empty field; 0 in abzugUrlaubJahr is empty.
struct Fehlzeit {
    QVariant id; // null while the row is not stored
    int personalnummer = 0;
    QDateTime datumvon;
    QDateTime datumbis;
    QString status;
    QString fehlart;
    double tage = 0;
    double werktage = 0;
    double urlaubstage = 0;
    bool urlaubGeplant = false;
    bool urlaubGenommen = false;
    bool urlaubsberechnung = false;
    qint64 farbe = 0;
    int shape = 0;
    qint64 farbeMA = 0;
    QString bemerkung;
    QString nachname;
    QString vorname;
    double abzugUrlaubTage = 0;
    int abzugUrlaubJahr = 0;
    double enthFreitage = 0;
    bool urlaubszuschlag = false;
    QDate urlaubszuschlagDatum;
    QDate monatJahr;
    QString protokoll;
    // The bound values (fehlzeitValues) the row held when it was read or last written:
    // a save checks against them that no other workstation changed the row meanwhile.
    // Empty for a row built by hand.
    QVariantList asRead;

    bool isNew() const { return id.isNull() || !id.isValid(); }
};

// The values a stored row held, against which the full rule detects a change.
struct StoredKey {
    QDate datumvon;
    QDate datumbis;
    QString fehlart;
};

struct Mitarbeiter {
    int personalnummer = 0;
    QString nachname;
    QString vorname;
    qint64 farbe = 0;
};

struct FehlartInfo {
    QString fehlart;
    bool urlaubsberechnung = false;
    qint64 farbe = 0;
    int shape = 0;
};

// New row of the absence form for the employee shown.
Fehlzeit newFehlzeit(const Mitarbeiter &ma, const QDateTime &now, const QString &user);

// The entry of the type list a typed text stands for: the exact spelling first, else
// the one entry that matches without case. -1 when there is none.
int findFehlart(const QList<FehlartInfo> &types, const QString &typed);
// The type list closed with a changed value: the list's spelling, its flag and colour.
void applyTypeChoice(Fehlzeit &row, const FehlartInfo &type);

// Steps 1-4 of the full rule: the two dates must be there (cut to whole days) and in
// order. Returns the message to show, or an empty string.
QString checkDates(Fehlzeit &row);

// The full before-save rule of the absence form. `stored` is the row as last stored
// (nullopt for a new row); `holidays` must hold the counted holidays of the period;
// `anspruchTage` is the employee's entitlement, read only for the entitlement type.
// Returns the message when the save must be abandoned; the row then keeps its values
// apart from the dates cut to whole days.
QString fullRule(Fehlzeit &row, const std::optional<StoredKey> &stored, const HolidayList &holidays,
                 double anspruchTage, const QDateTime &now, const QString &user);

// "berechnete Urlaubstage übernehmen".
void takeComputedVacation(Fehlzeit &row);

// Booking for many employees: counted once per booking.
struct MultiCount {
    DayCount days;
    double urlaubstage = 0;
};
MultiCount multiCount(const QDate &von, const QDate &bis, bool urlaubsberechnung,
                      const HolidayList &holidays);
// The deduction to book: 0 when the type does not count against vacation; the computed
// days when the field holds exactly "0"; else the typed value. nullopt when the typed
// text is not a number.
std::optional<double> multiDeduction(const QString &field, bool urlaubsberechnung, double urlaubstage);
struct MultiBooking {
    QDate von;
    QDate bis;
    FehlartInfo type;
    MultiCount count;
    double abzugUrlaubTage = 0;
    int jahr = 0;
    bool urlaubszuschlag = false;
    QDate urlaubszuschlagDatum; // empty: stored as NULL
};
Fehlzeit multiRow(const Mitarbeiter &ma, const MultiBooking &b, const QDateTime &now, const QString &user);

// Yearly entitlement booking: one row dated 1 January of the current year, with its month key.
Fehlzeit entitlementRow(const Mitarbeiter &ma, double anspruchTage, const QDate &today);

// Years offered by "anrechnen auf Jahresanspruch:" (2000 ... current year + 5).
QList<int> jahrAuswahl(int currentYear);
// A typed year: a whole number 1900 ... 2999; nullopt otherwise.
std::optional<int> parseJahr(const QString &text);
// The year of the year view: the year of the latest absence start, else the current
// year, kept within 1990 ... 2100.
int yearViewYear(const std::optional<QDate> &latestStart, int currentYear);

// A count is stored as 0, never as -0.
inline double noNegZero(double v) {
    return v == 0 ? 0.0 : v;
}

} // namespace Absence
