#include "common/schnellsicherung.h"

#include "data/dbmaintenance.h"
#include "platform/cabfile.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

namespace Schnellsicherung {

QString backupFolder(const QString &folderText, const QString &programFolder) {
    const QString t = folderText.trimmed();
    if (!t.isEmpty() && QFileInfo(t).isDir())
        return t;
    return programFolder;
}

QString quickBackupFile(const QString &folderText, const QString &programFolder, const QDate &day) {
    return QDir(backupFolder(folderText, programFolder)).filePath(QString::number(day.day()) + QStringLiteral(".CAB"));
}

namespace {
const QLatin1String kWorkPrefix(".velmobackup-");
const QLatin1String kWorkLock(".lock");

// A work folder of this program: ".velmobackup-" and the six characters of the temporary
// name, holding nothing but files.
bool isWorkFolder(const QFileInfo &fi) {
    const QString n = fi.fileName();
    if (!fi.isDir() || fi.isSymLink() || n.size() != kWorkPrefix.size() + 6 || !n.startsWith(kWorkPrefix))
        return false;
    const QFileInfoList entries =
        QDir(fi.filePath()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries)
        if (!e.isFile() || e.isSymLink())
            return false;
    return true;
}
} // namespace

int removeStaleWorkFolders(const QString &folder) {
    int removed = 0;
    const QFileInfoList dirs = QDir(folder).entryInfoList({kWorkPrefix + QLatin1Char('*')},
                                                          QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : dirs) {
        if (!isWorkFolder(fi))
            continue;
        // a running backup holds the folder's lock; one that was killed left it stale
        QLockFile lock(QDir(fi.filePath()).filePath(kWorkLock));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue;
        lock.unlock();
        const QFileInfoList files =
            QDir(fi.filePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &f : files)
            QFile::remove(f.filePath());
        if (QDir().rmdir(fi.filePath()))
            ++removed;
    }
    return removed;
}

bool quickBackup(const QString &databaseFile, const QString &cabPath, QString *error,
                 const std::function<void(int)> &progress, QString *damage) {
    const QString folder = QFileInfo(cabPath).absolutePath();
    // copies left behind by earlier runs that were cut off hold the whole database
    removeStaleWorkFolders(folder);
    // The file is copied first through the online backup: the cabinet then packs a file
    // no one writes to.
    QTemporaryDir tmp(folder + QLatin1Char('/') + kWorkPrefix + QStringLiteral("XXXXXX"));
    if (!tmp.isValid()) {
        *error = QStringLiteral("Der Ordner %1 ist nicht beschreibbar.").arg(folder);
        return false;
    }
    QLockFile inUse(QDir(tmp.path()).filePath(kWorkLock));
    inUse.setStaleLockTime(0);
    inUse.tryLock(0);
    const QString name = QFileInfo(databaseFile).fileName();
    const QString copy = QDir(tmp.path()).filePath(name);
    if (progress)
        progress(0);
    if (!DbMaintenance::copyDatabase(databaseFile, copy, error, damage))
        return false;
    if (progress)
        progress(10);
    return Cab::create(cabPath, {{name, copy}}, error, [&progress](qint64 done, qint64 total) {
        if (progress)
            progress(total > 0 ? 10 + int(done * 90 / total) : 100);
    });
}

} // namespace Schnellsicherung
