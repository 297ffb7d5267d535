#pragma once
// Cabinet files (.CAB, MSZIP) through libgcab: postcode packages and backups.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace Cab {
// Writes cabPath (to a temporary name, then renamed into place) holding each source file
// under its name in the cabinet. False with *error on failure; the old file stays.
bool create(const QString &cabPath, const QList<QPair<QString, QString>> &members, QString *error);
// The member names as the cabinet stores them.
QStringList members(const QString &cabPath, QString *error);
// Writes the one member named memberName (compared without case; a name with a folder
// part never matches) to destPath. Nothing else of the cabinet is written anywhere.
bool extractMember(const QString &cabPath, const QString &memberName, const QString &destPath,
                   QString *error);
} // namespace Cab
