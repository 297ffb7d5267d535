/*
 * Works out where the program keeps its files and creates its folders and files with restricted
 * modes. initProgramPaths picks the root (dataRoot unless one is given), makes it private, stores
 * its Pfade in the session and creates the subfolders. findSharedFile reads the session's
 * programmpfad back, so it searches the data root only after initProgramPaths has run. Every path
 * is put together through withSlash and join.
 */
#include "base/paths.h"

#include "base/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString Paths::withSlash(const QString &folder) {
    QString f = QDir::fromNativeSeparators(folder);
    // Trailing slashes are trimmed while more than one character is left: "a//" becomes "a" and
    // then "a/"; an empty folder stays empty.
    while (f.endsWith(u'/') && f.size() > 1)
        f.chop(1);
    return f.isEmpty() ? f : f + u'/';
}

QString Paths::join(const QString &folder, const QString &name) {
    // An empty folder gives the bare name, not "/name".
    if (folder.isEmpty())
        return name;
    return withSlash(folder) + name;
}

QString Paths::dataRoot() {
    const QString env = qEnvironmentVariable("VELMO_HOME");
    // A relative $VELMO_HOME is resolved against the current directory.
    if (!env.isEmpty())
        return withSlash(QDir(env).absolutePath());
    return withSlash(QDir::homePath() + QStringLiteral("/.local/share/VelmoPersonal"));
}

bool Paths::makePrivateDir(const QString &folder) {
    // The data root holds the database with the mail accounts' passwords: a folder the
    // program creates is its owner's alone, whatever the umask says.
    if (QFileInfo::exists(folder))
        return QFileInfo(folder).isDir();
    // mkpath also makes missing parents; only the last folder is set to 0700 below, and the
    // parents keep the mode the umask gives.
    if (!QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(folder,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool Paths::createPrivateFile(const QString &path) {
    // O_EXCL makes the call fail on any existing path, so an existing file is never reopened and
    // its mode never changed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool Paths::createStorageFile(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0660);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool Paths::makeStorageDir(const QString &folder, bool withParents) {
    // Cleaned and made absolute so that the parent of "a/b/" is "a", and the recursion ends at the
    // root, whose parent is the root itself.
    const QString abs = QDir::cleanPath(QDir(folder).absolutePath());
    QFileInfo fi(abs);
    if (fi.exists())
        return fi.isDir();
    const QString parent = fi.absolutePath();
    // Missing parents are made first, by recursion, with the same 0770 mode; without withParents
    // the parent must already be a folder.
    if (parent != abs && !(withParents ? makeStorageDir(parent) : QFileInfo(parent).isDir()))
        return false;
    // mkdir hands on a setgid parent's group and bit itself; the umask takes what it takes
    return ::mkdir(QFile::encodeName(abs).constData(), 0770) == 0 || QFileInfo(abs).isDir();
}

void Paths::initProgramPaths(const QString &root) {
    const QString dataFolder = withSlash(root.isEmpty() ? dataRoot() : QDir(root).absolutePath());
    makePrivateDir(dataFolder);
    session().setPfade(Session::Pfade::unter(dataFolder));
    const Session::Pfade &p = session().pfade();
    // The subfolders get mkpath's mode under the umask, inside the root that was made 0700 above.
    for (const QString &dir : {p.logpfad, p.eigeneberichtepfad, p.temppfad, dataFolder + QStringLiteral("Formulare/")})
        QDir().mkpath(dir);
}

QString Paths::findHelperProgram(const QString &name) {
    for (const QString &dir : {QCoreApplication::applicationDirPath(), QStringLiteral(VELMO_INSTALL_BIN),
                               QStringLiteral(VELMO_BUILD_BIN)}) {
        const QFileInfo f(join(dir, name));
        // An empty build-time folder is skipped, since join would then give the bare name and find
        // it relative to the current directory. The first executable file wins.
        if (!dir.isEmpty() && f.isFile() && f.isExecutable())
            return f.absoluteFilePath();
    }
    return {};
}

QString Paths::findSharedFile(const QString &relativeName) {
    QStringList roots;
    // Before initProgramPaths this is empty and only the two build-time folders are searched. The
    // first existing path is returned as joined, not made absolute.
    if (!session().programmpfad().isEmpty())
        roots << session().programmpfad();
    roots << QStringLiteral(VELMO_INSTALL_SHARE) << QStringLiteral(VELMO_SOURCE_SHARE);
    for (const QString &r : roots) {
        const QString p = join(r, relativeName);
        if (QFileInfo::exists(p))
            return p;
    }
    return {};
}
