#include "personnel/archive.h"

#include "base/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Employee {

QString archiveFolder(const QString &archiveRoot, int personalnummer) {
    if (archiveRoot.isEmpty() || personalnummer <= 0)
        return {};
    return Paths::join(archiveRoot, QString::number(personalnummer));
}

bool copyIntoArchive(const QString &file, const QString &folder, QString *message) {
    const QFileInfo src(file);
    const QString target = Paths::join(folder, src.fileName());
    if (QFileInfo(target).absoluteFilePath() == src.absoluteFilePath())
        return true;
    const QString temp = target + QStringLiteral(".velmotmp");
    QFile::remove(temp);
    if (!QDir().mkpath(folder) || !QFile::copy(file, temp)) {
        *message = QStringLiteral("Die Datei %1 konnte nicht in das Dokumentarchiv kopiert werden.")
                       .arg(src.fileName());
        QFile::remove(temp);
        return false;
    }
    if (QFile::exists(target) && !QFile::remove(target)) {
        QFile::remove(temp);
        *message =
            QStringLiteral("Die Datei %1 im Dokumentarchiv kann nicht ersetzt werden.").arg(src.fileName());
        return false;
    }
    if (!QFile::rename(temp, target)) {
        QFile::remove(temp);
        *message = QStringLiteral("Die Datei %1 konnte nicht in das Dokumentarchiv kopiert werden.")
                       .arg(src.fileName());
        return false;
    }
    return true;
}

} // namespace Employee
