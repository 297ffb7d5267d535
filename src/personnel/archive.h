#pragma once
// The document archive of an employee: a folder per personnel number below
// personalarchivpfad.
#include <QString>
#include <functional>

namespace Employee {
// The folder of one employee (no trailing separator); empty without an archive root.
QString archiveFolder(const QString &archiveRoot, int personalnummer);
// Copies a file under its own name into the folder, replacing a file of that name; the
// copy is written beside it first so that a failure leaves the old file. False with a message.
bool copyIntoArchive(const QString &file, const QString &folder, QString *message);
// Copies a file to a target path the same way (written beside, then renamed into place).
bool copyFile(const QString &file, const QString &target, QString *message);
// Moves a finished file (written beside the target folder's files) to the name that
// `nextName` proposes, never over a file that exists: when another workstation took
// the name meanwhile, the next proposal is tried. False with a message on failure
// (the finished file is removed then).
bool storeUnderNewName(const QString &finished, const std::function<QString()> &nextName, QString *target,
                       QString *message);
} // namespace Employee
