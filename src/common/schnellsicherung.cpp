#include "common/schnellsicherung.h"

#include "data/dbmaintenance.h"
#include "platform/cabfile.h"

#include <QDir>
#include <QFileInfo>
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

bool quickBackup(const QString &databaseFile, const QString &cabPath, QString *error,
                 const std::function<void(int)> &progress) {
    // The file is copied first through the online backup: the cabinet then packs a file
    // no one writes to.
    QTemporaryDir tmp(QFileInfo(cabPath).absolutePath() + QStringLiteral("/.velmobackup-XXXXXX"));
    if (!tmp.isValid()) {
        *error = QStringLiteral("Der Ordner %1 ist nicht beschreibbar.").arg(QFileInfo(cabPath).absolutePath());
        return false;
    }
    const QString name = QFileInfo(databaseFile).fileName();
    const QString copy = QDir(tmp.path()).filePath(name);
    if (progress)
        progress(0);
    if (!DbMaintenance::copyDatabase(databaseFile, copy, error))
        return false;
    if (progress)
        progress(10);
    return Cab::create(cabPath, {{name, copy}}, error, [&progress](qint64 done, qint64 total) {
        if (progress)
            progress(total > 0 ? 10 + int(done * 90 / total) : 100);
    });
}

} // namespace Schnellsicherung
