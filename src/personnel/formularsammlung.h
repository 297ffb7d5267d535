#pragma once
// The forms folder: "Formulare" below the data root, where users keep blank forms and
// other files. Copies never replace a file; deleting moves the file to the desktop's trash.
#include <QString>
#include <QStringList>

namespace Employee::FormCollection {

// The folder (with trailing '/'), created when missing.
QString folder();
// A name for fileName in dir that no file has: the name itself, else "name (2).ext", ...
QString freeName(const QString &dir, const QString &fileName);
// Copies a file into dir under a free name; the path written, or empty with *error.
QString copyInto(const QString &file, const QString &dir, QString *error);
// Renames a file within its folder; false with *error (bad name, name taken, failure).
bool rename(const QString &path, const QString &newName, QString *error);
// Moves the file to the trash; false with *error, the file then stays.
bool moveToTrash(const QString &path, QString *error);

} // namespace Employee::FormCollection
