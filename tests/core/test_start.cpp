/*
 * Tests the startup code: the folders and paths under a data root, parsing the refresh interval,
 * when a quick backup is offered, the window caption, the local settings SQLite file (creating it,
 * upgrading old files, saving and loading its row, copying it into the session globals), and the
 * lock that lets one process per data root hold that file. It also tests file modes under a
 * permissive umask, the first database connect and its confirmation, the appointment rules of the
 * data module, and the update check against a small local HTTP server. Some checks need a second
 * process: main runs childMain instead of the tests when VELMO_TEST_CHILD is set, and runChild
 * starts this same program with that variable set and reads its one-line answer from stdout.
 */
#include "base/clock.h"
#include "base/gf.h"
#include "base/session.h"
#include "base/inifile.h"
#include "base/paths.h"
#include "common/programstart.h"
#include "common/singleinstance.h"
#include "common/updatecheck.h"
#include "data/connect.h"
#include "data/db.h"
#include "data/dm2.h"
#include "data/localsettings.h"
#include "testdb.h"
#include "strictwarnings.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <sys/file.h>
#include <sys/stat.h>

using LocalSettings::OpenResult;

namespace {
// A second copy of this test program, started as a child process.
QString runChild(const QString &mode, const QString &arg) {
    // The child is started with no arguments and runs only childMain. A child that does not end
    // within 20 s gives "timeout", which fails the caller's comparison instead of blocking the
    // test.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMO_TEST_CHILD"), mode);
    env.insert(QStringLiteral("VELMO_TEST_ARG"), arg);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {});
    if (!p.waitForFinished(20000))
        return QStringLiteral("timeout");
    // The answer is trimmed, so the comparison does not depend on whitespace around the printed
    // line.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// In mode "guard" the child tries to become the single instance named by arg. In any other mode it
// opens the local settings of the data root arg and prints "ok" or the German failure message. It
// exits right away, which gives up whatever it held.
int childMain() {
    const QString mode = qEnvironmentVariable("VELMO_TEST_CHILD");
    const QString arg = qEnvironmentVariable("VELMO_TEST_ARG");
    // The stream flushes when it is destroyed at the end of the function, so the answer reaches
    // the pipe before the process exits.
    QTextStream out(stdout);
    if (mode == QLatin1String("guard")) {
        SingleInstance guard(arg);
        out << (guard.start() ? QStringLiteral("first") : QStringLiteral("refused"));
    } else {
        LocalSettings::Session s;
        const OpenResult r = s.open(arg);
        out << (r == OpenResult::Ok ? QStringLiteral("ok")
                                    : LocalSettings::openFailureMessage(r, s.path(), s.errorText()));
    }
    return 0;
}

// Serves one body on 127.0.0.1 for every request; optionally answers nothing.
class TinyHttp : public QTcpServer {
public:
    // Listens on a free port of the loopback address. For each request it records the second
    // space-separated word of what has arrived, which in a request line is the path. Unless the
    // server is silent, it answers with the fixed body and closes.
    explicit TinyHttp(const QByteArray &body, bool silent = false) : m_body(body), m_silent(silent) {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    paths << QString::fromLatin1(s->readAll().split(' ').value(1));
                    // A silent server records the path but never answers, so the client has to
                    // give up on its own.
                    if (m_silent)
                        return;
                    // Content-Length and "Connection: close" tell the client where the body ends.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: "
                             "close\r\nContent-Length: " +
                             QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    // The recorded paths, in the order the requests arrived.
    QStringList paths;

private:
    QByteArray m_body;
    bool m_silent;
};
} // namespace

class TestStart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void folders();
    void refreshInterval_data();
    void refreshInterval();
    void quickBackup_data();
    void quickBackup();
    void caption();
    void newSettingsFile();
    void upgradeOldFile_data();
    void upgradeOldFile();
    void rowAndGlobals();
    void lockAndOpenFailure();
    void emptyLockTakenOver();
    void privateFilesAndMissingDatabase();
    void secondProcess();
    void proxyPasswordMoves();
    void termineRules_data() { VelmoTest::addEngineRows(); }
    void termineRules();
    void updateCheck_data();
    void updateCheck();
};

// TempDataRoot points the session at a temporary root. Each derived path must lie directly under
// it, and each folder must already exist.
void TestStart::folders() {
    VelmoTest::TempDataRoot root;
    QCOMPARE(session().logpfad(), root.path() + QStringLiteral("log/"));
    QCOMPARE(session().forminidatei(), root.path() + QStringLiteral("velmoform.ini"));
    QCOMPARE(session().gridinidatei(), root.path() + QStringLiteral("VELMOGRD.INI"));
    QCOMPARE(session().temppfad(), root.path() + QStringLiteral("temp/"));
    for (const QString &d :
         {session().logpfad(), session().temppfad(), session().eigeneberichtepfad(), root.path() + QStringLiteral("Formulare/")})
        QVERIFY2(QFileInfo(d).isDir(), qPrintable(d));
    QCOMPARE(LocalSettings::defaultDatabasePath(), root.path() + QStringLiteral("Database/velmo.db"));
}

// Accepted values run from 0 to 1440, surrounding blanks are ignored, and an empty text means 0.
// Anything else gives no value, which the test marks as -1.
void TestStart::refreshInterval_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes"); // -1: no value
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("fifteen") << "15" << 15;
    QTest::newRow("blanks") << " 30 " << 30;
    QTest::newRow("one day") << "1440" << 1440;
    QTest::newRow("above a day") << "1441" << -1;
    QTest::newRow("negative") << "-5" << -1;
    QTest::newRow("no number") << "abc" << -1;
    QTest::newRow("fraction") << "1,5" << -1;
    QTest::newRow("overflow") << "99999999999" << -1;
}

void TestStart::refreshInterval() {
    QFETCH(QString, text);
    QFETCH(int, minutes);
    const std::optional<int> v = ProgramStart::parseRefreshInterval(text);
    QCOMPARE(v.has_value() ? *v : -1, minutes);
}

// The backup is offered only in file mode, with the database directly in the Database folder of
// the data root (the folder name in any case), no update found and the flag on. Each row that
// offers nothing breaks exactly one of these conditions.
void TestStart::quickBackup_data() {
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("update");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("offer");
    const QString root = QStringLiteral("/home/u/.local/share/VelmoPersonal/");
    QTest::newRow("file mode in Database/") << false << root + "Database/velmo.db" << 0 << true << true;
    QTest::newRow("other case of the folder")
        << false << root.toUpper() + "DATABASE/velmo.db" << 0 << true << true;
    QTest::newRow("update found") << false << root + "Database/velmo.db" << 1 << true << false;
    QTest::newRow("flag off") << false << root + "Database/velmo.db" << 0 << false << false;
    QTest::newRow("database elsewhere") << false << "/srv/velmo/velmo.db" << 0 << true << false;
    QTest::newRow("below Database/") << false << root + "Database/alt/velmo.db" << 0 << true << false;
    QTest::newRow("server mode") << true << root + "Database/velmo.db" << 0 << true << false;
}

void TestStart::quickBackup() {
    QFETCH(bool, server);
    QFETCH(QString, file);
    QFETCH(int, update);
    QFETCH(bool, flag);
    QFETCH(bool, offer);
    QCOMPARE(ProgramStart::offerQuickBackup(
                 server, file, QStringLiteral("/home/u/.local/share/VelmoPersonal"), update, flag),
             offer);
}

void TestStart::caption() {
    QCOMPARE(ProgramStart::captionText(QStringLiteral("VelmoPersonal"), QStringLiteral("1.0.0"),
                                       QDate(2024, 2, 7), QStringLiteral("anna"), QStringLiteral("amueller")),
             QStringLiteral("VelmoPersonal 1.0.0  07.02.2024 User: anna (amueller)"));
}

// Opening an empty data root creates the settings file readable and writable only by its owner,
// with a single localsysdat row that has every listed column.
void TestStart::newSettingsFile() {
    VelmoTest::TempDataRoot root;
    LocalSettings::Session s;
    QCOMPARE(s.open(root.path(), QStringLiteral("t_local")), OpenResult::Ok);
    const QFileDevice::Permissions perms = QFileInfo(s.path()).permissions();
    QVERIFY(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // In QFileDevice::Permissions the low byte holds the group flags (0x00F0) and the other flags
    // (0x000F).
    QCOMPARE(int(perms & 0x00FF), 0); // nothing for group and others
    const QSqlDatabase db = s.db();
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM localsysdat")).toInt(), 1);
    const QSqlRecord rec = db.record(QStringLiteral("localsysdat"));
    for (const char *c :
         {"ID", "Datenbankart", "Datenbankpfad", "AccessString", "IPAdresse", "SQL-String", "Benutzername",
          "IPAdresseURL", "Internetverbindung", "FTPServer", "FTPBenutzer", "FTPPasswort", "SQLDatenbankname",
          "DatumBeginn", "DatumEnde", "AccessDBPasswort", "Netzwerk", "DateiAblagePfad", "ProxyPasswort"})
        QVERIFY2(rec.indexOf(QLatin1String(c)) >= 0, c);
    const LocalSettings::Row r = LocalSettings::load(db);
    QCOMPARE(r.datenbankart, 0);
    QVERIFY(!r.internetverbindung);
    QVERIFY(r.datenbankpfad.isEmpty()); // the connect takes Database/velmo.db then
    // A new file starts with Netzwerk true.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Netzwerk FROM localsysdat")).toBool(), true);
}

// An old file without Netzwerk gets true when it is upgraded; a Netzwerk column that already
// exists keeps its false.
void TestStart::upgradeOldFile_data() {
    QTest::addColumn<QString>("extraColumns");
    QTest::addColumn<bool>("netzwerk");
    QTest::newRow("without the new columns") << "" << true;
    QTest::newRow("Netzwerk present and false") << ", Netzwerk BOOLEAN" << false;
}

void TestStart::upgradeOldFile() {
    QFETCH(QString, extraColumns);
    QFETCH(bool, netzwerk);
    VelmoTest::TempDataRoot root;
    const QString path = root.path() + QString::fromLatin1(LocalSettings::kFileName);
    {
        QSqlDatabase db = Db::openSqlite(path, QStringLiteral("t_old"));
        Db::run(db, QStringLiteral(
                        "CREATE TABLE localsysdat (ID INTEGER PRIMARY KEY, Datenbankart INTEGER, "
                        "Datenbankpfad VARCHAR(150), IPAdresse VARCHAR(50), Internetverbindung BOOLEAN, "
                        "FTPPasswort VARCHAR(50)%1)")
                        .arg(extraColumns));
        Db::run(db,
                QStringLiteral(
                    "INSERT INTO localsysdat (ID, Datenbankart, Datenbankpfad, IPAdresse, "
                    "Internetverbindung, FTPPasswort) VALUES (7, 1, '/x/velmo.db', 'srv:5433', ?, 'p')"),
                {true});
        if (!extraColumns.isEmpty())
            Db::run(db, QStringLiteral("UPDATE localsysdat SET Netzwerk = ?"), {false});
    }
    Db::closeConnection(QStringLiteral("t_old"));
    // The first run upgrades the old file and the second opens the upgraded one; the old values
    // and the added columns must survive both.
    for (int run = 0; run < 2; ++run) {
        LocalSettings::Session s;
        QCOMPARE(s.open(root.path(), QStringLiteral("t_local")), OpenResult::Ok);
        const QSqlDatabase db = s.db();
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM localsysdat")).toInt(), 1);
        QVERIFY(Db::columnExists(db, QStringLiteral("localsysdat"), QStringLiteral("DateiAblagePfad")));
        QVERIFY(Db::columnExists(db, QStringLiteral("localsysdat"), QStringLiteral("ProxyPasswort")));
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Netzwerk FROM localsysdat")).toBool(), netzwerk);
        const LocalSettings::Row r = LocalSettings::load(db);
        QCOMPARE(r.ipAdresse, QStringLiteral("srv:5433"));
        QVERIFY(r.internetverbindung);
        QCOMPARE(r.ftpPasswort, QStringLiteral("p"));
        if (run == 0) // the second run sees a row it changed itself
            Db::run(db, QStringLiteral("UPDATE localsysdat SET Netzwerk = ?"), {netzwerk});
    }
}

void TestStart::rowAndGlobals() {
    VelmoTest::TempDataRoot root;
    LocalSettings::Session s;
    QCOMPARE(s.open(root.path(), QStringLiteral("t_local")), OpenResult::Ok);
    LocalSettings::Row r;
    // The load shows that saving derives Datenbankart from Internetverbindung: true is stored as 1
    // and false as 0, whatever value the row carries.
    r.datenbankart = 0; // disagrees with the flag on purpose
    r.internetverbindung = true;
    r.ipAdresse = QStringLiteral("db.example:5433");
    r.benutzername = QStringLiteral("velmo");
    // A password with ';', '=' and a quote must come back unchanged.
    r.ftpPasswort = QStringLiteral("a;b=c'd");
    r.sqlDatenbankname = QStringLiteral("personal");
    r.datumBeginn = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    r.dateiAblagePfad = QStringLiteral("/srv/ablage/");
    LocalSettings::save(s.db(), r);
    const LocalSettings::Row back = LocalSettings::load(s.db());
    QCOMPARE(back.datenbankart, 1);
    QCOMPARE(back.ftpPasswort, r.ftpPasswort);
    QCOMPARE(back.datumBeginn, r.datumBeginn);
    QCOMPARE(back.dateiAblagePfad, r.dateiAblagePfad);
    QCOMPARE(Db::scalar(s.db(), QStringLiteral("SELECT COUNT(*) FROM localsysdat")).toInt(), 1);
    // With Datenbankart 1 the session turns to server mode and takes the server and the database
    // name from the row.
    LocalSettings::toSession(back);
    QVERIFY(session().sqlservermodus());
    QCOMPARE(session().verbindung().sqlserver, QStringLiteral("db.example:5433"));
    QCOMPARE(session().verbindung().sqldatenbank, QStringLiteral("personal"));
    r.internetverbindung = false;
    LocalSettings::save(s.db(), r);
    QCOMPARE(LocalSettings::load(s.db()).datenbankart, 0);
    // An empty table gets its row from the first save.
    Db::run(s.db(), QStringLiteral("DELETE FROM localsysdat"));
    LocalSettings::save(s.db(), r);
    QCOMPARE(LocalSettings::load(s.db()).ipAdresse, r.ipAdresse);
}

void TestStart::lockAndOpenFailure() {
    VelmoTest::TempDataRoot root;
    LocalSettings::Session first;
    QCOMPARE(first.open(root.path(), QStringLiteral("t_first")), OpenResult::Ok);
    LocalSettings::Session second;
    // The lock is held per data root: a second session in the same process is refused until the
    // first one closes.
    QCOMPARE(second.open(root.path(), QStringLiteral("t_second")), OpenResult::AlreadyRunning);
    QCOMPARE(LocalSettings::openFailureMessage(OpenResult::AlreadyRunning, second.path(), QString()),
             QStringLiteral("Diese Instanz von Velmo ist bereits gestartet worden"));
    first.close();
    QCOMPARE(second.open(root.path(), QStringLiteral("t_second")), OpenResult::Ok);
    second.close();

    // A file that is no settings database: its own message, and the lock is given back.
    QTemporaryDir other;
    QFile f(other.path() + QStringLiteral("/grunddat.db"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are not an SQLite database, so the open fails instead of reporting a
    // running copy.
    f.write(QByteArray(4096, 'x'));
    f.close();
    LocalSettings::Session bad;
    QCOMPARE(bad.open(other.path(), QStringLiteral("t_bad")), OpenResult::Failed);
    const QString msg = LocalSettings::openFailureMessage(OpenResult::Failed, bad.path(), bad.errorText());
    QVERIFY2(
        msg.startsWith(QStringLiteral("Lokale Einstellungsdatei kann nicht geöffnet werden: ") + bad.path()),
        qPrintable(msg));
    QVERIFY(!bad.errorText().isEmpty());
    // The lock file is the settings path plus ".lock"; it is removed again when the open fails.
    QVERIFY(!QFile::exists(bad.path() + QStringLiteral(".lock")));
}

// The outcome goes by whether another handle holds an exclusive flock on the file, not by its
// empty content. An empty file that nobody locks is taken over, while a locked one is refused.
void TestStart::emptyLockTakenOver() {
    // A kill while the lock was created leaves it empty: no owner, and nobody holds it.
    VelmoTest::TempDataRoot root;
    const QString lockPath = root.path() + QStringLiteral("grunddat.db.lock");
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.close();
    LocalSettings::Session s;
    QCOMPARE(s.open(root.path(), QStringLiteral("t_emptylock")), OpenResult::Ok);
    s.close();
    // An empty lock that a copy holds right now (it is just writing its id) stays.
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // LOCK_NB makes the call fail at once if the lock is taken, so the test cannot block here.
    QCOMPARE(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
    QCOMPARE(s.open(root.path(), QStringLiteral("t_emptylock")), OpenResult::AlreadyRunning);
    // Closing the file releases the flock.
    lock.close();
}

void TestStart::secondProcess() {
    // The settings file of a data root is held by this process: a second one is refused.
    VelmoTest::TempDataRoot root;
    LocalSettings::Session s;
    QCOMPARE(s.open(root.path(), QStringLiteral("t_local")), OpenResult::Ok);
    // The child runs in mode "lock", so it opens the same data root in a separate process.
    QCOMPARE(runChild(QStringLiteral("lock"), root.path()),
             QStringLiteral("Diese Instanz von Velmo ist bereits gestartet worden"));
    s.close();
    QCOMPARE(runChild(QStringLiteral("lock"), root.path()), QStringLiteral("ok"));

    // An unreadable settings file never reads as "already started".
    QFile::remove(root.path() + QStringLiteral("grunddat.db"));
    // With a directory in place of the settings file the open fails, and the child must print the
    // open-failure message, not the already-started one.
    QVERIFY(QDir().mkpath(root.path() + QStringLiteral("grunddat.db")));
    const QString out = runChild(QStringLiteral("lock"), root.path());
    QVERIFY2(out.startsWith(QStringLiteral("Lokale Einstellungsdatei kann nicht geöffnet werden: ")),
             qPrintable(out));

    // One copy per user: the second is refused and asks the first to come to the front.
    const QString name = QStringLiteral("VelmoTest-") + QString::number(QCoreApplication::applicationPid());
    SingleInstance guard(name);
    QVERIFY(guard.start());
    QSignalSpy raised(&guard, &SingleInstance::activationRequested);
    QCOMPARE(runChild(QStringLiteral("guard"), name), QStringLiteral("refused"));
    // If the request arrived before the wait began, wait times out and returns false, so the count
    // is checked as well.
    QVERIFY(raised.wait(5000) || raised.count() == 1);
}

void TestStart::proxyPasswordMoves() {
    VelmoTest::TempDataRoot root;
    TGF::FormCreate();
    session().einstellungenini().file()->writeString(QStringLiteral("PS"), QStringLiteral("Server"),
                                  QStringLiteral("proxy:3128"));
    session().einstellungenini().file()->writeString(QStringLiteral("PS"), QStringLiteral("PPP"), QStringLiteral("geheim"));
    LocalSettings::Session s;
    QCOMPARE(s.open(root.path(), QStringLiteral("t_local")), OpenResult::Ok);
    // The password is taken from section PS of the settings INI, removed there and stored in the
    // ProxyPasswort column. A second start finds no INI value and returns the stored one.
    QCOMPARE(ProgramStart::moveProxyPassword(s.db()), QStringLiteral("geheim"));
    QVERIFY(!session().einstellungenini().file()->valueExists(QStringLiteral("PS"), QStringLiteral("PPP")));
    QCOMPARE(LocalSettings::load(s.db()).proxyPasswort, QStringLiteral("geheim"));
    QCOMPARE(ProgramStart::moveProxyPassword(s.db()), QStringLiteral("geheim")); // second start
    // The proxy server is still read from the INI; only the password moved.
    const UpdateCheck::Proxy p = UpdateCheck::proxyFromSettings(QStringLiteral("geheim"));
    QCOMPARE(p.server, QStringLiteral("proxy:3128"));
    QCOMPARE(ProgramStart::readIniSettings().aktualisierungsintervall, QStringLiteral("10"));
}

void TestStart::privateFilesAndMissingDatabase() {
    // Under umask 000 the data root is still its owner's alone, and so is the database.
    VelmoTest::TempDataRoot base;
    // The umask is 0 only while the folders are made, so their 0700 comes from the code and not
    // from the process mask; it is restored right after.
    const mode_t oldMask = ::umask(0);
    Paths::initProgramPaths(base.path() + QStringLiteral("daten"));
    ::umask(oldMask);
    // Returns the permission bits of a path, or -1 if stat fails, so a missing file cannot pass as
    // a mode.
    const auto mode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    QCOMPARE(mode(session().programmpfad()), 0700);
    {
        TDM2 dm;
        QCOMPARE(dm.local().open(session().programmpfad()), OpenResult::Ok);
        QString error;
        int asked = 0;
        bool answer = false;
        // Counts the questions and gives the answer the test has set.
        const ConfirmNewDatabase confirm = [&](const QString &) {
            ++asked;
            return answer;
        };
        ::umask(0);
        // The database is created under umask 0, so the 0700 folder and 0600 files checked below
        // are set by the code.
        const bool ok = datenbankverbinden(dm, {}, &error, nullptr, confirm);
        ::umask(oldMask);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(asked, 0); // the first start makes its database unasked
        const QString file = LocalSettings::defaultDatabasePath();
        QCOMPARE(mode(QFileInfo(file).path()), 0700);
        // The -wal and -shm files may not exist, so only the ones present are checked.
        for (const char *suffix : {"", "-wal", "-shm"})
            if (QFile::exists(file + QLatin1String(suffix)))
                QCOMPARE(mode(file + QLatin1String(suffix)), 0600);
        datenbanktrennen(dm);

        // The database it used is gone: asked, and nothing is made without a yes.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(file + QLatin1String(suffix));
        // opened starts true, so the check below proves the failed connect sets it to false.
        bool opened = true;
        // The database file is gone, so the connect asks once; the answer no makes it fail with
        // the "fehlt oder ist leer" message and create no file.
        QVERIFY(!datenbankverbinden(dm, {}, &error, &opened, confirm));
        QCOMPARE(asked, 1);
        QVERIFY(!opened);
        QVERIFY2(error.contains(QStringLiteral("fehlt oder ist leer")), qPrintable(error));
        QVERIFY(!QFile::exists(file));
        answer = true;
        // With a yes the same connect succeeds and creates the database; it is the second
        // question.
        QVERIFY2(datenbankverbinden(dm, {}, &error, nullptr, confirm), qPrintable(error));
        QCOMPARE(asked, 2);
        datenbanktrennen(dm);
    }
}

void TestStart::termineRules() {
    QFETCH(QString, engine);
    // The test connection takes the shared name, so the models of the data module run on it.
    VelmoTest::TestDatabase t(engine, QString::fromLatin1(TDM2::kShared));
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    // A fixed clock makes the stamped modification time predictable.
    Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(9, 30, 0)));
    TDM2 dm;
    QSqlTableModel *m = dm.model(QStringLiteral("tabletermine"));
    QVERIFY(m);
    QVERIFY(m->select());
    QVERIFY(m->insertRow(0));
    m->setData(m->index(0, m->fieldIndex(QStringLiteral("UID"))), QStringLiteral("{A}"));
    m->setData(m->index(0, m->fieldIndex(QStringLiteral("TerminNotiz"))), QString());
    m->setData(m->index(0, m->fieldIndex(QStringLiteral("Beginn"))), Db::dateTimeValue(Clock::now()));
    QVERIFY2(m->submitAll(), qPrintable(m->lastError().text()));
    QSqlQuery q =
        Db::run(db, QStringLiteral("SELECT TerminNotiz, LastModificationTime, Geburtstag, TerminArt, "
                                   "Artikelnummer FROM TermineNeu"));
    QVERIFY(q.next());
    // The empty note is stored as a single blank, and the columns left unset get false, 0 and "0".
    QCOMPARE(q.value(0).toString(), QStringLiteral(" "));
    QCOMPARE(Db::toDateTime(q.value(1)), QDateTime(QDate(2024, 5, 6), QTime(9, 30, 0)));
    QCOMPARE(q.value(2).toBool(), false);
    QCOMPARE(q.value(3).toInt(), 0);
    QCOMPARE(q.value(4).toString(), QStringLiteral("0"));
    // An edit stamps the time again.
    Clock::setFixed(QDateTime(QDate(2024, 5, 7), QTime(10, 0, 0)));
    m->setData(m->index(0, m->fieldIndex(QStringLiteral("Betreff"))), QStringLiteral("neu"));
    QVERIFY(m->submitAll());
    QCOMPARE(Db::toDateTime(Db::scalar(db, QStringLiteral("SELECT LastModificationTime FROM TermineNeu"))),
             QDateTime(QDate(2024, 5, 7), QTime(10, 0, 0)));
    // The calendar dataset holds the last 90 days and everything later.
    Db::run(db, QStringLiteral("INSERT INTO TermineNeu (UID, Beginn) VALUES ('{OLD}', ?), ('{EDGE}', ?)"),
            {Db::dateTimeValue(QDateTime(QDate(2024, 2, 6), QTime(23, 59))),
             Db::dateTimeValue(QDateTime(QDate(2024, 2, 7), QTime(0, 0)))});
    // The two rows inserted lie a minute apart across a midnight at the edge of the window;
    // exactly one of them is loaded, next to {A}.
    dm.setTermineFrom(Clock::today().addDays(-90));
    QCOMPARE(m->rowCount(), 2);
    // The users of the shared connection are released; the shared models go with it.
    bool released = false;
    // Registers a user of the shared connection whose middle callback records the release.
    ConnectionHooks user(nullptr, QLatin1String(TDM2::kShared), {{}, [&released] { released = true; }, {}});
    QPointer<QSqlTableModel> shared(m);
    // The test lets go of its own handles first, as the program's windows do.
    q = QSqlQuery();
    db = QSqlDatabase();
    dm.closeShared();
    QVERIFY(released);
    // The QPointer is null afterwards, so closeShared deleted the model.
    QVERIFY(!shared);
    QVERIFY(!dm.model(QStringLiteral("unknown")));
    // The real clock is restored for the tests that follow.
    Clock::reset();
}

void TestStart::updateCheck_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("server"); // 0 serving, 1 none (refused), 2 silent
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("version");
    // The version is read from a Version= line inside an INI section or on its own, or from a bare
    // line. A body without a version, a refused connection and a server that never answers all
    // give Failed with an empty version.
    QTest::newRow("newer") << QByteArray("[VelmoPersonal]\r\nVersion=1.2.0\r\n") << 0
                           << int(UpdateCheck::Result::NewVersion) << "1.2.0";
    QTest::newRow("equal") << QByteArray("Version=1.0.0\n") << 0 << int(UpdateCheck::Result::UpToDate)
                           << "1.0.0";
    QTest::newRow("older, bare line")
        << QByteArray("0.9\n") << 0 << int(UpdateCheck::Result::UpToDate) << "0.9";
    QTest::newRow("no version") << QByteArray("<html>") << 0 << int(UpdateCheck::Result::Failed) << "";
    QTest::newRow("unreachable") << QByteArray() << 1 << int(UpdateCheck::Result::Failed) << "";
    QTest::newRow("no answer") << QByteArray() << 2 << int(UpdateCheck::Result::Failed) << "";
}

void TestStart::updateCheck() {
    QFETCH(QByteArray, body);
    QFETCH(int, server);
    QFETCH(int, kind);
    QFETCH(QString, version);
    // Row kind 2 makes the server silent.
    TinyHttp http(body, server == 2);
    QString base = http.base() + QStringLiteral("/velmo/");
    if (server == 1)
        http.close(); // nobody listens on the port any more
    QElapsedTimer timer;
    timer.start();
    const UpdateCheck::Result r = UpdateCheck::check(base, {}, QStringLiteral("1.0.0"), 700);
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.version, version);
    // Even against the silent server the check must give up well within the 5 s that the test
    // allows.
    QVERIFY(timer.elapsed() < 5000);
    if (server == 0)
        QCOMPARE(http.paths, QStringList{QStringLiteral("/velmo/secure/VelmoPersonal.INF")});
    // An empty base switches the check off and gives Off.
    QCOMPARE(int(UpdateCheck::check(QString(), {}, QStringLiteral("1.0.0")).kind),
             int(UpdateCheck::Result::Off));
}

// The test needs its own main: with VELMO_TEST_CHILD set, the process runs as the child of
// runChild and never starts QTest. The QCoreApplication comes first, since runChild uses
// applicationFilePath and the tests run signals and sockets on its event loop.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("VELMO_TEST_CHILD"))
        return childMain();
    TestStart t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_start.moc"
