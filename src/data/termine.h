#pragma once
// Rows of the appointments table TermineNeu and the one path every writer stores them
// through: the columns derived from start and end (BeginnDatum, BeginnUhrzeit, EndeDatum,
// EndeUhrzeit, DauerStunden), the new-row defaults and the before-post rules, and the
// refusal of a write that another workstation changed meanwhile.
#include "data/db.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QSqlRecord;

namespace Termine {

// Appointment kinds (TerminArt).
enum Kind { KindTermin = 0, KindWiedervorlage = 1, KindGeburtstag = 2, KindAktivitaet = 3, KindFeiertag = 5 };

// Yellow, what an entry without a colour of its own shows in the day planner.
inline constexpr int kYellow = 65535;

// The columns this system owns. Columns of the trade application that are not listed
// here (Nachname, Objektnummer, Stundensatz, ...) are never touched by an update.
struct Termin {
    QString uid;
    QDateTime beginn;
    QDateTime ende;
    QString betreff;
    QString notiz;
    int resource = 0;
    QString recurrency;
    QDateTime minTime;
    QDateTime maxTime;
    int color = kYellow;
    int shape = 0;
    bool alarm = false;
    QVariant alarmBefore; // minutes; NULL stays NULL
    bool allDay = false;
    QString kundennummer;
    QString objektReferenz;
    int terminArt = KindTermin;
    bool geburtstag = false;
    QString quelle;
    QString guidOutlook;
    QVariant personalnummer;
    QString ansprechpartner;
    QString artikelnummer = QStringLiteral("0");
    QVariant aufwand; // NULL until someone enters an effort
    QDateTime lastModified;
    // The row as read or last stored (the written columns' values), so an update can name
    // exactly what it read in its WHERE; none for a row built by hand.
    std::shared_ptr<const QVariantList> asRead;
};

// What follows from start and end alone.
struct Derived {
    QDate beginnDatum;
    QTime beginnUhrzeit;
    QDate endeDatum;
    QTime endeUhrzeit;
    double dauerStunden = 0.0;
};
// The duration counts the clock difference (a night across the change to summer time
// from 01:00 to 04:00 counts 3 hours), as the entries are kept in local wall time.
Derived derive(const QDateTime &beginn, const QDateTime &ende);

// The same rules over a raw row (the shared dataset's hooks): derived columns, an empty
// effort set to 0, an empty note " ", and, unless keepModified, LastModificationTime now.
// `get` answers an invalid QVariant for a field the row lacks; `set` ignores such fields.
void applyRules(const std::function<QVariant(const QString &)> &get,
                const std::function<void(const QString &, const QVariant &)> &set, bool keepModified);

// Condition of the shared window from a day on (bind that day twice): entries that begin
// then or later, and recurring series that still run.
QString windowCondition();

// Reads one row of a query over TermineNeu (fields looked up without case).
Termin fromRecord(const QSqlRecord &rec);
// The rows of a select over TermineNeu ("SELECT * FROM TermineNeu WHERE ..."). Throws.
QList<Termin> select(const QSqlDatabase &db, const QString &where = QString(), const QVariantList &params = {});
// One row by its key; an empty uid when there is none.
Termin find(const QSqlDatabase &db, const QString &uid);

struct SaveOptions {
    // The synchronisation keeps the other side's modification time.
    bool keepModified = false;
};

// Thrown when the row was changed or deleted by someone else since it was read.
class Conflict : public Db::Error {
public:
    using Db::Error::Error;
};

// Inserts (isNew) or updates the row. A new row without a key gets a new GUID. An update
// writes only the columns that differ from what was read (and the modification time) and
// is refused with Conflict when another workstation changed one of them, or the
// modification time, since the row was read; a row built by hand is checked by its
// modification time alone. On return `t` holds what was stored. Throws Db::Error.
void save(const QSqlDatabase &db, Termin &t, bool isNew, const SaveOptions &options = {});
// Deletes the row unless it was changed since it was read (Conflict): every column as read. A row that is
// already gone counts as deleted.
void remove(const QSqlDatabase &db, const Termin &t);
// Deletes rows by key, without the check (the list's "markierte löschen").
void removeKeys(const QSqlDatabase &db, const QStringList &uids);
// Inserts generated entries (birthdays, holidays) in bulk through the same rules; run it
// inside the caller's transaction.
void insertGenerated(const QSqlDatabase &db, QList<Termin> rows);

// A birthday or holiday entry: 07:00 to 07:15 of the day, all-day, shape 1.
Termin generatedEntry(Kind kind, const QDate &day, const QString &uid, const QString &text, int color);

} // namespace Termine
