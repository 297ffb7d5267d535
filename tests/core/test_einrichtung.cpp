// The set-up a newcomer follows from the README: the server-mode commands, the terminal's
// role for scans and the restore of a quick backup, run as they stand there.
#include "base/session.h"
#include "common/schnellsicherung.h"
#include "data/connect.h"
#include "data/db.h"
#include "data/dm2.h"
#include "data/localsettings.h"
#include "strictwarnings.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Reads the README two folders above the test data folder. A file that cannot be opened gives an
// empty string, which the first test refuses outright and which leaves the second test's command
// pattern unmatched.
QString readme() {
    QFile f(QStringLiteral(VELMO_TEST_DATA "/../../README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The text of the README section whose heading starts with `heading`.
QString section(const QString &text, const QString &heading) {
    // The search includes the newline and "## ", so only a second-level heading at the start of a
    // line matches, and `heading` need only be a prefix of it. A heading on the very first line of
    // the file is not found.
    const qsizetype start = text.indexOf(QStringLiteral("\n## ") + heading);
    if (start < 0)
        return {};
    // Searching from start + 4 skips the section's own "\n## " marker; with no later heading the
    // section runs to the end of the text.
    const qsizetype end = text.indexOf(QStringLiteral("\n## "), start + 4);
    return text.mid(start, end < 0 ? -1 : end - start);
}

// The statements of the first ```sql block of a section.
QStringList sqlStatements(const QString &sectionText) {
    // The lazy `.*?` stops at the first closing fence, and DotMatchesEverythingOption lets it
    // cross newlines.
    static const QRegularExpression block(QStringLiteral("```sql\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = block.match(sectionText);
    QStringList out;
    if (!m.hasMatch())
        return out;
    QString sql = m.captured(1);
    // Each newline and the indentation after it become one space, so a statement written over
    // several lines ends up on one line. For example "CREATE ROLE a\n  LOGIN;\nCREATE DATABASE
    // b;\n" yields "CREATE ROLE a LOGIN" and "CREATE DATABASE b".
    sql.replace(QRegularExpression(QStringLiteral("\\n\\s*")), QStringLiteral(" "));
    // Pieces that are blank after trimming, such as the text after the last semicolon, are
    // dropped.
    for (const QString &s : sql.split(u';', Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}

// Empty when the statement does not start with CREATE ROLE; the `^` anchors at the start of the
// whole trimmed statement.
QString roleOf(const QString &createRole) {
    static const QRegularExpression re(QStringLiteral("^CREATE ROLE (\\w+)"));
    return re.match(createRole).captured(1);
}

// The quoted text after PASSWORD, or an empty string when the statement has none.
QString passwordOf(const QString &createRole) {
    static const QRegularExpression re(QStringLiteral("PASSWORD '([^']*)'"));
    return re.match(createRole).captured(1);
}

// As the server's administrator, in `database`.
void adminRun(const QString &sql, const QString &database = QStringLiteral("postgres")) {
    // Each call opens and drops its own connection under this one name; the inner scope ends the
    // QSqlDatabase handle before Db::closeConnection runs, so no copy of the connection is still
    // held when it is closed.
    const QString conn = QStringLiteral("t_einrichtung_admin");
    {
        QSqlDatabase admin = Db::openPostgres(VelmoTest::pgParams(database), conn);
        Db::run(admin, sql);
    }
    Db::closeConnection(conn);
}
} // namespace

class TestEinrichtung : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void serverModeAsTheReadmeSays();
    void quickBackupRestoredAsTheReadmeSays();
};

// The owner role and database of the README, the program's first connect as that role,
// then the terminal's role adding a scan and reading no secret.
void TestEinrichtung::serverModeAsTheReadmeSays() {
    if (!VelmoTest::postgresAvailable())
        QSKIP("no PostgreSQL test server");
    const QString text = readme();
    QVERIFY(!text.isEmpty());
    const QStringList setup = sqlStatements(section(text, QStringLiteral("Server mode")));
    // The Server mode block must hold exactly the owner role first and the database second; the
    // indices below rely on that order.
    QCOMPARE(setup.size(), 2);
    // The README's owner role has to be created without superuser rights, which the first connect
    // checks again below.
    QVERIFY2(setup.at(0).contains(QStringLiteral("NOSUPERUSER")), qPrintable(setup.at(0)));
    const QString owner = roleOf(setup.at(0));
    static const QRegularExpression dbName(QStringLiteral("^CREATE DATABASE (\\w+)"));
    const QString database = dbName.match(setup.at(1)).captured(1);
    // Only the first statement of the Time-clock scans block names the terminal role; all of its
    // statements run later inside the new database.
    const QStringList terminalSql = sqlStatements(section(text, QStringLiteral("Time-clock scans")));
    QVERIFY(!terminalSql.isEmpty());
    const QString terminal = roleOf(terminalSql.constFirst());
    QVERIFY(!owner.isEmpty() && !database.isEmpty() && !terminal.isEmpty());

    // Order matters: the database goes first, forcing off open sessions, because a role that owns
    // a database or holds rights in it cannot be dropped.
    const auto cleanUp = [&] {
        adminRun(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        adminRun(QStringLiteral("DROP ROLE IF EXISTS %1").arg(terminal));
        adminRun(QStringLiteral("DROP ROLE IF EXISTS %1").arg(owner));
    };
    // Run once up front to clear what an aborted earlier run left, and again by the scope guard
    // when the test returns, also after a failed check.
    cleanUp();
    const auto cleanUpLater = qScopeGuard(cleanUp);
    for (const QString &statement : setup)
        adminRun(statement);

    // The workstation's settings as the dialog stores them, and the first connect.
    VelmoTest::TempDataRoot root;
    {
        TDM2 dm;
        QCOMPARE(int(dm.local().open(session().programmpfad())), int(LocalSettings::OpenResult::Ok));
        LocalSettings::Row row = LocalSettings::load(dm.localconnect());
        const Db::PgParams p = VelmoTest::pgParams(database);
        // The server is stored as "host:port", and the owner's README password goes into the
        // ftpPasswort field.
        row.internetverbindung = true;
        row.ipAdresse = p.host + u':' + QString::number(p.port);
        row.sqlDatenbankname = database;
        row.benutzername = owner;
        row.ftpPasswort = passwordOf(setup.at(0));
        LocalSettings::save(dm.localconnect(), row);
        QString error;
        bool opened = false;
        QVERIFY2(datenbankverbinden(dm, {}, &error, &opened), qPrintable(error));
        {
        QSqlDatabase db = dm.ADOConnection1();
        // The database was created empty above, so these checks show the first connect ran as a
        // plain role and filled in sysdat with one row and some Fehlarten.
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user")).toBool(),
                 false);
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM sysdat")).toInt(), 1);
        QVERIFY(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Fehlarten")).toInt() > 0);
        // Employee 7 gets a Password so the terminal's read of that column below meets a real
        // value.
        Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Password, PersonalGUID) "
                                   "VALUES (7, 'Jäger', 'Jörg', 'geheim', '{00000000-0000-0000-0000-000000000007}')"));
        }
        datenbanktrennen(dm);
        dm.closeLocal();
    }
    // Run in the new database only now, after the program created its tables, since the terminal's
    // rights are given on those tables.
    for (const QString &statement : terminalSql)
        adminRun(statement, database);

    // The terminal adds a scan and reads the employees' numbers, but no secret.
    const QString conn = QStringLiteral("t_einrichtung_terminal");
    {
        Db::PgParams p = VelmoTest::pgParams(database);
        p.user = terminal;
        p.password = passwordOf(terminalSql.constFirst());
        QSqlDatabase t = Db::openPostgres(p, conn);
        // Uhrzeit holds only a time, carried as a date-time on the base day 1899-12-30, while
        // Datum holds the calendar day.
        Db::run(t,
                QStringLiteral("INSERT INTO ZeitenScan (Personalnummer, ProzessID, Funktion, Datum, Uhrzeit, "
                               "verarbeitet) VALUES (?, ?, ?, ?, ?, ?)"),
                {7, 0, 1, Db::dateValue(QDate(2026, 12, 14)), Db::dateTimeValue(QDate(1899, 12, 30), QTime(7, 2, 15)),
                 false});
        QCOMPARE(Db::scalar(t, QStringLiteral("SELECT Nachname FROM Personal WHERE Personalnummer = 7")).toString(),
                 QStringLiteral("Jäger"));
        // A refused read reaches the test as a Db::Error thrown by Db::scalar; with the Nachname
        // read above passing, the terminal may read Personal but not its Password column.
        bool refused = false;
        try {
            Db::scalar(t, QStringLiteral("SELECT Password FROM Personal"));
        } catch (const Db::Error &) {
            refused = true;
        }
        QVERIFY(refused);
    }
    Db::closeConnection(conn);
}

// A quick backup unpacked with the README's command gives the database as it was.
void TestEinrichtung::quickBackupRestoredAsTheReadmeSays() {
    // The restore runs the real gcab tool, so the test is skipped where it is not on the PATH.
    if (QStandardPaths::findExecutable(QStringLiteral("gcab")).isEmpty())
        QSKIP("gcab not installed");
    // Matches a README line of the form `gcab -x -C <folder> <digits>.CAB` gives `<path>`. Group 1
    // holds the flags, group 3 the archive name and group 4 the file it yields; the folder in
    // group 2 is replaced by a temporary one.
    static const QRegularExpression command(QStringLiteral("`gcab (-x -C) (\\S+) (\\d+\\.CAB)` gives `(\\S+)`"));
    const QRegularExpressionMatch m = command.match(section(readme(), QStringLiteral("Backup and restore")));
    QVERIFY(m.hasMatch());
    QTemporaryDir dir;
    {
        VelmoTest::TestDatabase t(QStringLiteral("sqlite"));
        VelmoTest::createSchema(t.db());
        Db::run(t.db(), QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, PersonalGUID) VALUES (3, 'Weiß', "
                                        "'{00000000-0000-0000-0000-000000000003}')"));
        QString error;
        // The backup is written under the archive name from the README, so the command's own file
        // argument finds it in dir.
        QVERIFY2(Schnellsicherung::quickBackup(t.path(), dir.filePath(m.captured(3)), &error), qPrintable(error));
    }
    const QString into = dir.filePath(QStringLiteral("wiederherstellen"));
    QProcess gcab;
    // gcab runs inside dir so the bare archive name resolves there; -C sends the output into
    // `into`.
    gcab.setWorkingDirectory(dir.path());
    gcab.start(QStringLiteral("gcab"), m.captured(1).split(u' ') + QStringList{into, m.captured(3)});
    // Waits at most 30 seconds; a timeout or a non-zero exit fails the test.
    QVERIFY(gcab.waitForFinished(30000));
    QCOMPARE(gcab.exitCode(), 0);
    // The file the README names, in the folder given.
    const QString restored = into + u'/' + QFileInfo(m.captured(4)).fileName();
    QVERIFY2(QFile::exists(restored), qPrintable(restored));
    const QString conn = QStringLiteral("t_einrichtung_restored");
    {
        QSqlDatabase db = Db::openSqlite(restored, conn);
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Nachname FROM Personal WHERE Personalnummer = 3")).toString(),
                 QStringLiteral("Weiß"));
    }
    Db::closeConnection(conn);
}

QTEST_GUILESS_MAIN(TestEinrichtung)
#include "test_einrichtung.moc"
