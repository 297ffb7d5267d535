#pragma once
#include <QString>

namespace Paths {
// The data root: $VELMO_HOME, else ~/.local/share/VelmoPersonal/ (with trailing '/').
QString dataRoot();
// Creates a folder (and those above it) for its owner alone (0700); an existing folder
// stays as it is. False when it cannot be made.
bool makePrivateDir(const QString &folder);
// Creates a new, empty file that only its owner may read (0600), whatever the umask:
// databases, copies and backups hold personal data. False when it exists already or
// cannot be made.
bool createPrivateFile(const QString &path);
// The file storage (employee archives, documents, scans) may be a folder shared by a
// group: what the program puts there is for its owner and the folder's group, never for
// others. Creates a new, empty file there (0660 under the umask); false when it exists
// or cannot be made. Written files are filled through it, so they keep that mode.
bool createStorageFile(const QString &path);
// Creates a folder of the file storage and, withParents, those above it that are missing
// (0770 under the umask, a setgid parent's group handed on). False when it cannot be made.
bool makeStorageDir(const QString &folder, bool withParents = true);
// Sets the session's programmpfad and the folders and files below it, creating the folders.
void initProgramPaths(const QString &root = QString());
// A shipped file: the data root first, then the installed share folder, then the
// source tree's share/. Empty when none has it.
QString findSharedFile(const QString &relativeName);
// A helper program of ours: beside the running program, else installed, else in the build
// folder. Empty when none has it.
QString findHelperProgram(const QString &name);
// Joins a folder (with or without trailing '/') and a name.
QString join(const QString &folder, const QString &name);
// A folder path with exactly one trailing '/'.
QString withSlash(const QString &folder);
} // namespace Paths
