#pragma once
// Copy and repair of the shared database file (file mode). The copy goes through
// SQLite's online backup, so it is consistent while other connections write; the repair
// checks and compacts the file under an exclusive lock after a safety copy.
#include <QDateTime>
#include <QString>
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
inline constexpr const char *kServerMode =
    "Im Servermodus wird die Datenbank mit den Werkzeugen von PostgreSQL gesichert und gewartet "
    "(pg_dump, pg_restore, VACUUM). Datensicherung und Datenbankreparatur stehen hier nur für eine "
    "Datenbankdatei zur Verfügung.";

// Copies the database file `source` to `target` (written to a temporary name beside it,
// then renamed; an existing target is replaced only then). False with *error in the form
// "Kopieren fehlgeschlagen: ..."; the old target stays. Refuses the source itself as target.
bool copyDatabase(const QString &source, const QString &target, QString *error);

// A name for the safety copy in `folder` that no file has yet:
// "velmorep_YYYYMMDD_HHMMSS.db", then "..._2.db", "..._3.db", ...
QString safetyCopyName(const QString &folder, const QDateTime &now);

enum class RepairResult {
    Repaired,         // checked and compacted
    SafetyCopyFailed, // nothing was changed
    OtherUsers,       // another connection holds the file; nothing was changed
    Failed            // the check or the compaction failed; the file is as before
};

struct RepairOutcome {
    RepairResult result = RepairResult::Failed;
    QString safetyCopy; // the copy that was written
    QString error;      // details for the failures
};

// Makes the safety copy in `safetyFolder`, takes an exclusive lock on the file (waiting at
// most lockWaitMs for other connections), runs integrity_check and VACUUM. `status`
// receives the status texts above as the steps complete.
RepairOutcome repair(const QString &databaseFile, const QString &safetyFolder, const QDateTime &now,
                     const std::function<void(const QString &)> &status = {}, int lockWaitMs = 1000);

} // namespace DbMaintenance
