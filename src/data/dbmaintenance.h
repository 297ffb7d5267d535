#pragma once
// Copy and repair of the shared database file (file mode). The copy goes through
// SQLite's online backup, so it is consistent while other connections write; the repair
// checks and compacts the file under an exclusive lock after a safety copy.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace DbMaintenance {

// Status texts of the repair, shown in the main window's status bar.
inline constexpr const char *kDisconnected = "Datenbank wurde getrennt";
inline constexpr const char *kSafetyCopyMade = "Sicherungskopie wurde erstellt";
inline constexpr const char *kExclusiveOk = "Datenbank kann exklusiv geöffnet werden";
inline constexpr const char *kRepaired = "Datenbank repariert und komprimiert";
inline constexpr const char *kRepairFailed = "Reparatur fehlgeschlagen / Repair failed";
inline constexpr const char *kCheckRunning = "Datenbankcheck wird aufgerufen";
inline constexpr const char *kCheckDone = "Datenbankcheck komplett abgeschlossen";
inline constexpr const char *kOtherUsers =
    "Es sind noch andere Benutzer in der Datenbank tätig, die Datenbankreparatur kann nur bei exklusivem "
    "Zugriff ausgeführt werden.";
inline constexpr const char *kReplaceQuestion =
    "Nicht alle Datensätze konnten vollständig in ihre Tabelle zurückgeholt werden. Soll die Datenbank "
    "trotzdem durch die neu aufgebaute Datei ersetzt werden? (Bei Nein bleibt sie unverändert.)";
inline constexpr const char *kServerMode =
    "Im Servermodus wird die Datenbank mit den Werkzeugen von PostgreSQL gesichert und gewartet "
    "(pg_dump, pg_restore, VACUUM). Datensicherung und Datenbankreparatur stehen hier nur für eine "
    "Datenbankdatei zur Verfügung.";

// Copies the database file `source` to `target` (written to a temporary name beside it,
// then renamed; an existing target is replaced only then; the copy is its owner's alone,
// 0600). False with *error in the form "Kopieren fehlgeschlagen: ..."; the old target
// stays. Refuses the source itself as target. `damage`, when given, receives the findings
// of the quick check made first (empty for a sound file): a damaged file is copied as it
// is, and the caller says so.
bool copyDatabase(const QString &source, const QString &target, QString *error, QString *damage = nullptr);

// SQLite's quick check of a database file: empty when it is sound, else the findings
// (German first, the engine's text after).
QString quickCheck(const QString &file);
// The message after a copy: where it is, and how it is brought back in place of `source`.
QString copyDoneMessage(const QString &source, const QString &target);
// The note for a copy of a damaged file, to follow the message of success.
QString damagedCopyNote(const QString &damage);

// A name for the safety copy in `folder` that no file has yet:
// "velmorep_YYYYMMDD_HHMMSS.db", then "..._2.db", "..._3.db", ...
QString safetyCopyName(const QString &folder, const QDateTime &now);

enum class RepairResult {
    Repaired,         // checked and compacted, or rebuilt from what could be read
    SafetyCopyFailed, // nothing was changed
    OtherUsers,       // another connection holds the file; nothing was changed
    Failed,           // the check or the rebuild failed; the file is as before
    Stopped           // stopped by the user; the file is as before
};

// The rows of a table in the damaged file and in the rebuilt one.
struct TableCount {
    QString table;
    qint64 before = -1; // -1: unknown, neither the table's tree nor a full index could be counted
    qint64 after = 0;
    qint64 shortened = 0; // rows back in the table whose long value could not be read whole
};

struct RepairOutcome {
    RepairResult result = RepairResult::Failed;
    QString safetyCopy;      // the copy that was written
    QString error;           // details for the failures
    bool rebuilt = false;    // the file was damaged and has been rebuilt
    QString damage;          // what the check found in the damaged file
    QList<TableCount> tables; // rows per table before and after a rebuild
    QString lostAndFound;    // the table of rows that could not be placed, when there are any
    qint64 lostRows = 0;     // rows in it
};

// The message after a rebuild: the rows before and after of each table that lost rows or
// could not be counted, the rows that came back shortened, the rows that could not be
// placed, and what the check found.
QString rebuildReport(const RepairOutcome &r);

// Makes the safety copy in `safetyFolder`, takes an exclusive lock on the file (waiting at
// most lockWaitMs for other connections) and runs integrity_check. A sound file is
// compacted (VACUUM). A damaged one is rebuilt into a new file beside it by SQLite's own
// recovery (the helper program velmo-recover): every row it can read goes back into its
// table, a row it cannot place into its lost-and-found table, never into another table.
// The new file is checked and then takes the file's place. When a table lacks rows, rows
// came back shortened or could not be placed, `confirm` is asked first (the report and kReplaceQuestion);
// without it, or on No, the file stays as it is (Failed). Leftovers of an interrupted
// repair go first. `status` receives the status texts above as the steps complete.
// `keepWaiting` is called every few milliseconds while the long steps run (copies, check,
// compaction, counting, recovery; a window lets its events run there); when it returns
// false the repair stops, leaves the file as it was and removes its work files (Stopped).
RepairOutcome repair(const QString &databaseFile, const QString &safetyFolder, const QDateTime &now,
                     const std::function<void(const QString &)> &status = {}, int lockWaitMs = 1000,
                     const std::function<bool(const QString &)> &confirm = {},
                     const std::function<bool()> &keepWaiting = {});

// The message after a repair that was stopped.
inline constexpr const char *kRepairStopped =
    "Die Datenbankreparatur wurde abgebrochen. Die Datenbank ist unverändert.";

namespace Test {
// The recovery runs this program in place of velmo-recover (empty: velmo-recover again).
void setRecoveryProgram(const QString &program);
} // namespace Test

} // namespace DbMaintenance
