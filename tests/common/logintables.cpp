/*
 * Sets up login data for tests. createLoginTables builds the full schema and then sets the sysdat
 * user-management flag. addUser inserts one Personal row whose surname is the login in upper case,
 * with the access count at zero.
 */
#include "logintables.h"

#include "data/db.h"
#include "testdb.h"

namespace VelmoTest {

void createLoginTables(const QSqlDatabase &db, bool userManagement) {
    createSchema(db);
    Db::run(db, QStringLiteral("UPDATE sysdat SET Benutzerverwaltung = ?"), {userManagement});
}

void addUser(const QSqlDatabase &db, int personalnummer, const QString &login, const QString &storedPassword,
             bool enabled, const QString &schreibzeichen) {
    Db::run(db,
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, LoginName, Password, Enabled, "
                           "Schreibzeichen, AccessCount) VALUES (?, ?, ?, ?, ?, ?, 0)"),
            {personalnummer, login.toUpper(), login, storedPassword, enabled, schreibzeichen});
}

} // namespace VelmoTest
