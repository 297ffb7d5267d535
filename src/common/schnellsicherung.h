#pragma once
// The quick backup at exit: the database file, copied consistently, packed into
// "<day of month>.CAB" in the backup folder, so that 31 files rotate.
#include <QDate>
#include <QString>
#include <functional>

namespace Schnellsicherung {

// The backup folder: the typed folder when it is not empty and exists, else the
// program folder.
QString backupFolder(const QString &folderText, const QString &programFolder);
// The cabinet of a day in that folder: "<day>.CAB" (day without leading zero).
QString quickBackupFile(const QString &folderText, const QString &programFolder, const QDate &day);

// Writes the cabinet: a consistent copy of the database file (named as the file) packed
// into cabPath, readable by its owner only. The old cabinet stays until the new one is
// complete. `progress` gets 0 ... 100. False with *error. `damage` receives the findings
// of the quick check of the file (empty when sound); a damaged file is packed as it is.
// Work folders that earlier runs left behind are removed first.
bool quickBackup(const QString &databaseFile, const QString &cabPath, QString *error,
                 const std::function<void(int percent)> &progress = {}, QString *damage = nullptr);

// Removes the work folders (".velmobackup-XXXXXX") of earlier quick backups in `folder`
// that no running backup holds; folders of other makes stay. The number removed.
int removeStaleWorkFolders(const QString &folder);

} // namespace Schnellsicherung
