/*
 * Manages the forms folder below the program path. folder() creates and returns it, and freeName()
 * finds a name that no file in a folder has yet. copyInto() copies a file in under such a name by
 * way of a temporary file, while rename() and moveToTrash() change or remove a file. Each
 * operation that can fail returns empty or false and puts a German message into *error. copyInto
 * and rename refuse to write over an existing file.
 */
#include "personnel/formularsammlung.h"

#include "base/session.h"
#include "base/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Employee::FormCollection {

QString folder() {
    const QString f = Paths::withSlash(session().programmpfad() + QStringLiteral("Formulare"));
    QDir().mkpath(f);
    return f;
}

// Returns fileName unchanged when it is free, otherwise counts up from 2 and returns the first
// free candidate. "Antrag.pdf" becomes "Antrag (2).pdf", then "Antrag (3).pdf". completeBaseName
// keeps all but the last suffix, so "a.tar.gz" becomes "a.tar (2).gz". For ".profile" the base
// name is empty, so the whole name is the stem and no suffix is added: ".profile (2)". The loop
// has no upper bound; it ends at the first free name.
QString freeName(const QString &dir, const QString &fileName) {
    const QDir d(dir);
    if (!QFileInfo::exists(d.filePath(fileName)))
        return fileName;
    const QFileInfo fi(fileName);
    const QString base = fi.completeBaseName();
    const QString suffix = fi.suffix().isEmpty() ? QString() : QStringLiteral(".") + fi.suffix();
    // a name that starts with a dot has no base name to number
    const QString stem = base.isEmpty() ? fileName : base;
    const QString ext = base.isEmpty() ? QString() : suffix;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
        if (!QFileInfo::exists(d.filePath(candidate)))
            return candidate;
    }
}

QString copyInto(const QString &file, const QString &dir, QString *error) {
    const QFileInfo src(file);
    if (!src.isFile()) {
        *error = QStringLiteral("%1 ist keine Datei und wird nicht kopiert.").arg(src.fileName());
        return {};
    }
    const QString target = QDir(dir).filePath(freeName(dir, src.fileName()));
    // Copying to a temporary name first means a copy that breaks off never shows up under the
    // target name; a leftover temporary file of an earlier run is removed first.
    const QString temp = target + QStringLiteral(".velmotmp");
    QFile::remove(temp);
    // The exists check catches a file that appeared at the target after freeName chose the name.
    // On any failure the temporary file is deleted, so nothing is left behind.
    if (!QFile::copy(file, temp) || QFileInfo::exists(target) || !QFile::rename(temp, target)) {
        QFile::remove(temp);
        *error = QStringLiteral("Die Datei %1 konnte nicht in den Ordner Formulare kopiert werden.").arg(src.fileName());
        return {};
    }
    return target;
}

bool rename(const QString &path, const QString &newName, QString *error) {
    // The name is trimmed. Empty names, "." and "..", and names with '/' or a NUL character are
    // refused. A name equal to the current one counts as success and touches no file.
    const QString name = newName.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/') ||
        name.contains(QChar(0))) {
        *error = QStringLiteral("\"%1\" ist kein gültiger Dateiname.").arg(newName);
        return false;
    }
    const QFileInfo fi(path);
    if (name == fi.fileName())
        return true;
    const QString target = fi.dir().filePath(name);
    if (QFileInfo::exists(target)) {
        *error = QStringLiteral("Eine Datei \"%1\" gibt es bereits.").arg(name);
        return false;
    }
    if (!QFile::rename(path, target)) {
        *error = QStringLiteral("Die Datei %1 konnte nicht umbenannt werden.").arg(fi.fileName());
        return false;
    }
    return true;
}

bool moveToTrash(const QString &path, QString *error) {
    if (!QFile::moveToTrash(path)) {
        *error = QStringLiteral("Die Datei %1 konnte nicht in den Papierkorb verschoben werden.")
                     .arg(QFileInfo(path).fileName());
        return false;
    }
    return true;
}

} // namespace Employee::FormCollection
