#pragma once
// The few tables the login and the rights need, with the columns the schema gives them,
// for tests that run before the full schema is in place.
#include <QSqlDatabase>
#include <QString>

namespace VelmoTest {
// Personal (login columns), sysdat (Benutzerverwaltung), UserAccess, Groups,
// GroupAccess, GroupMembers, Permissions.
void createLoginTables(const QSqlDatabase &db, bool userManagement = true);
// One employee with a login; password as stored (plain or hash).
void addUser(const QSqlDatabase &db, int personalnummer, const QString &login, const QString &storedPassword,
             bool enabled, const QString &schreibzeichen = QString());
} // namespace VelmoTest
