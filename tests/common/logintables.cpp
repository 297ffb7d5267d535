#include "logintables.h"

#include "data/db.h"

namespace VelmoTest {

void createLoginTables(const QSqlDatabase &db, bool userManagement) {
    const bool pg = Db::isPostgres(db);
    const QString dt = pg ? QStringLiteral("timestamp(0)") : QStringLiteral("DATETIME");
    const QString counter =
        pg ? QStringLiteral("SERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    Db::run(db, QStringLiteral(
                    "CREATE TABLE Personal (Personalnummer SMALLINT PRIMARY KEY, Nachname VARCHAR(40), "
                    "Vorname VARCHAR(40), Schreibzeichen VARCHAR(50), LoginName VARCHAR(50), "
                    "FullName VARCHAR(50), Enabled BOOLEAN, LastAccTime %1, LastAccess %1, "
                    "CreatedDate %1, CreatedTime %1, AccessCount INTEGER, Password VARCHAR(255))")
                    .arg(dt));
    Db::run(db, QStringLiteral(
                    "CREATE TABLE sysdat (NameK VARCHAR(50) PRIMARY KEY, Benutzerverwaltung BOOLEAN)"));
    Db::run(db, QStringLiteral("INSERT INTO sysdat (NameK, Benutzerverwaltung) VALUES ('1', ?)"),
            {userManagement});
    Db::run(db, QStringLiteral("CREATE TABLE Permissions (Permission VARCHAR(50) PRIMARY KEY, Items TEXT, "
                               "Action INTEGER, FormName VARCHAR(50))"));
    Db::run(db,
            QStringLiteral("CREATE TABLE UserAccess (ID %1, UserName VARCHAR(50), Permission VARCHAR(50))")
                .arg(counter));
    Db::run(db, QStringLiteral("CREATE TABLE GroupAccess (GroupName VARCHAR(50), Permission VARCHAR(50))"));
    Db::run(db, QStringLiteral(
                    "CREATE TABLE GroupMembers (UserName VARCHAR(50) PRIMARY KEY, GroupName VARCHAR(50))"));
    Db::run(db,
            QStringLiteral("CREATE TABLE Groups (GroupID %1, GroupName VARCHAR(50), Description VARCHAR(50))")
                .arg(counter));
}

void addUser(const QSqlDatabase &db, int personalnummer, const QString &login, const QString &storedPassword,
             bool enabled, const QString &schreibzeichen) {
    Db::run(db,
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, LoginName, Password, Enabled, "
                           "Schreibzeichen, AccessCount) VALUES (?, ?, ?, ?, ?, ?, 0)"),
            {personalnummer, login.toUpper(), login, storedPassword, enabled, schreibzeichen});
}

} // namespace VelmoTest
