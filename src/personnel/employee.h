#pragma once
// Rules of an employee row (table Personal) and of a contact-log row (PEGespr),
// as plain functions over a row keyed by the column names. Every writer of these
// tables goes through them, whatever window or job it is.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace Employee {

using Row = QVariantMap;

// Field access without regard to case (PostgreSQL hands column names back in lower case).
QVariant field(const Row &row, const QString &name);
QString text(const Row &row, const QString &name);
// Sets the value under the key that matches without case, else under `name`.
void setField(Row &row, const QString &name, const QVariant &value);

// The placeholder entry of the site, department, marital-status, gender, work-group
// and work-plan lists.
inline constexpr const char *placeholder = "[-]";
// Highest personnel number the key column (a 16-bit integer) can hold.
inline constexpr int maxPersonalnummer = 32767;
// Width of Personal.Strasse and Personal.AdresseBild.
inline constexpr int strasseWidth = 40;
inline constexpr int adresseBildWidth = 255;

// Whole months between two days, a month counted as 30.4375 days, remainder dropped;
// the order of the dates does not matter. No entry date gives 0.
int monthsOfService(const QDate &entry, const QDate &end);
// Months of service of a row: up to Austrittsdatum when set, else up to today.
int monthsOfService(const Row &row, const QDate &today);

// Values of a new employee row.
Row newRowDefaults(const QDateTime &now, const QString &user);

// A German message when the row cannot be stored, else an empty text.
QString checkBeforePost(const Row &row);
// The rule run before every store of an employee row, new or changed, also when
// nothing was typed: months of service and a change-log line.
void beforePost(Row &row, const QDateTime &now, const QString &user);

// Upper case that keeps "ß" (QString::toUpper would make it "SS").
QString upperKeepSharpS(const QString &s);
// The address block of a row (lines separated by CR LF).
QString adressebilden(const Row &row);
// Stores the address block in AdresseBild.
void updateAdresseBild(Row &row);
// Whether a change of this column rebuilds the address block (name without case).
bool rebuildsAddress(const QString &column);

// The proposal of "Pers.Nr.berechnen" from the highest number in use (invalid = none).
// Returns false with a message when the proposal would pass the key's range.
bool nextPersonalnummer(const QVariant &maxInUse, int *number, QString *message);

// Duration of a contact in hours; an empty time counts as midnight.
double contactDuration(const QTime &begin, const QTime &end);
// New contact-log row of an employee, and the duration rule after a change of a time.
Row newContactRow(int personalnummer);
void updateContactDuration(Row &row);

// "Emaildaten von oben kopieren": incoming account and password into the outgoing ones.
void copyMailAccount(Row &row);
// The work plan's hours MO ... SO copied into the employee row.
void copyWorkPlanHours(Row &row, const Row &workPlan);
// The chosen row of the postcode look-up (PLZ, Ort, Laenderkuerzel, Land) into the address.
void applyPostcode(Row &row, const Row &plzRow);

} // namespace Employee
