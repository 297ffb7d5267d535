#pragma once
// Cabinet files (.CAB, MSZIP) through libgcab: postcode packages and backups.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

namespace Cab {
// Writes cabPath (to a temporary name, then renamed into place) holding each source file
// under its name in the cabinet, readable by its owner only (0600: backups hold personal
// data). False with *error on failure; the old file stays.
// `progress` (bytes done, bytes in all) is called at the start, as the members are read
// (on the calling thread, which waits while the library writes on a thread of its own)
// and at the end.
using Progress = std::function<void(qint64 done, qint64 total)>;
bool create(const QString &cabPath, const QList<QPair<QString, QString>> &members, QString *error,
            const Progress &progress = {});
// How far this process has read the file at `path` through a descriptor open on it; -1
// when none is open.
qint64 readPosition(const QString &path);
// The member names as the cabinet stores them.
QStringList members(const QString &cabPath, QString *error);
// Above any backup of this program; postcode packages pass a lower cap.
inline constexpr qint64 kMaxMemberBytes = 2LL * 1024 * 1024 * 1024;
// Writes the one member named memberName (compared without case; a name with a folder
// part never matches) to destPath. Nothing else of the cabinet is written anywhere. A
// member larger than maxBytes is refused with a message.
bool extractMember(const QString &cabPath, const QString &memberName, const QString &destPath, QString *error,
                   qint64 maxBytes = kMaxMemberBytes);
} // namespace Cab
