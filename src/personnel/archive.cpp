/*
 * Places files into an employee's archive folder without leaving half-written files under their
 * final names. copyIntoArchive creates the folder and hands over to copyFile, which writes a
 * temporary sibling and renames it over the target. storeUnderNewName moves an already written
 * file to a name taken from a callback, retrying while other workstations take names first. Each
 * failure returns false with a German message in *message.
 */
#include "personnel/archive.h"

#include "base/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace Employee {

QString archiveFolder(const QString &archiveRoot, int personalnummer) {
    // Personnel number 42 below root R gives R joined with "42"; a number of zero or below, or no
    // root, yields an empty path.
    if (archiveRoot.isEmpty() || personalnummer <= 0)
        return {};
    return Paths::join(archiveRoot, QString::number(personalnummer));
}

bool copyIntoArchive(const QString &file, const QString &folder, QString *message) {
    const QFileInfo src(file);
    const QString target = Paths::join(folder, src.fileName());
    // A file that already lies at its archive place needs no copy and counts as success.
    if (QFileInfo(target).absoluteFilePath() == src.absoluteFilePath())
        return true;
    if (!Paths::makeStorageDir(folder)) {
        *message = QStringLiteral("Die Datei %1 konnte nicht in das Dokumentarchiv kopiert werden.")
                       .arg(src.fileName());
        return false;
    }
    return copyFile(file, target, message);
}

bool copyFile(const QString &file, const QString &target, QString *message) {
    const QString name = QFileInfo(target).fileName();
    const QString temp = target + QStringLiteral(".velmotmp");
    // Removing a leftover temporary file from an earlier failed run lets createStorageFile start
    // afresh.
    QFile::remove(temp);
    // filled into a file of the storage's mode (QFile::copy would take the source's mode)
    QFile in(file), out(temp);
    bool ok = Paths::createStorageFile(temp) && in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
    while (ok && !in.atEnd()) {
        // Reads 1 MiB (1 << 20 bytes) at a time; an empty chunk before atEnd is a read error and
        // ends the loop with ok false.
        const QByteArray chunk = in.read(1 << 20);
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    // Closing before the error check lets a failed flush show up in out.error().
    out.close();
    if (!ok || out.error() != QFileDevice::NoError) {
        *message = QStringLiteral("Die Datei %1 konnte nicht in das Dokumentarchiv kopiert werden.").arg(name);
        QFile::remove(temp);
        return false;
    }
    // The old file is removed only once the new copy is complete, so a failed copy leaves the old
    // one in place.
    if (QFile::exists(target) && !QFile::remove(target)) {
        QFile::remove(temp);
        *message = QStringLiteral("Die Datei %1 im Dokumentarchiv kann nicht ersetzt werden.").arg(name);
        return false;
    }
    if (!QFile::rename(temp, target)) {
        QFile::remove(temp);
        *message = QStringLiteral("Die Datei %1 konnte nicht in das Dokumentarchiv kopiert werden.").arg(name);
        return false;
    }
    return true;
}

bool storeUnderNewName(const QString &finished, const std::function<QString()> &nextName, QString *target,
                       QString *message) {
    const QByteArray from = QFile::encodeName(finished);
    // At most 1000 names are proposed; nextName is called anew on each pass so it can see files
    // created meanwhile.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        *target = nextName();
        const QByteArray to = QFile::encodeName(*target);
        // link() refuses an existing name in one step, also between workstations.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return true;
        }
        if (errno == EEXIST)
            continue;
        // File systems without hard links: the name is checked just before the rename.
        if (!QFileInfo::exists(*target) && std::rename(from.constData(), to.constData()) == 0)
            return true;
        // When the rename failed although the name is still free, another proposal would not help,
        // so the loop stops.
        if (!QFileInfo::exists(*target))
            break;
    }
    // *target still holds the last proposal, which the message names.
    QFile::remove(finished);
    *message = QStringLiteral("Die Datei %1 konnte nicht im Dokumentarchiv gespeichert werden.")
                   .arg(QDir::toNativeSeparators(*target));
    return false;
}

} // namespace Employee
