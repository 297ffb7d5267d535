#include "common/schnellsicherung.h"
#include "data/db.h"
#include "data/dbmaintenance.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>

namespace {
// A file database with `rows` rows of some width in the table T.
void fillDatabase(const QString &path, int rows) {
    const QString conn = QStringLiteral("fill");
    {
        QSqlDatabase db = Db::openSqlite(path, conn);
        Db::run(db, QStringLiteral("CREATE TABLE T (ID integer PRIMARY KEY, Name varchar(200))"));
        Db::Transaction tx(db);
        for (int i = 1; i <= rows; ++i)
            Db::run(db, QStringLiteral("INSERT INTO T (ID, Name) VALUES (?, ?)"),
                    {i, QString(150, QLatin1Char('a' + i % 26))});
        tx.commit();
    }
    Db::closeConnection(conn);
}

int rowsIn(const QString &path) {
    const QString conn = QStringLiteral("count");
    int n = -1;
    {
        QSqlDatabase db = Db::openSqlite(path, conn);
        if (Db::scalar(db, QStringLiteral("PRAGMA integrity_check")).toString() == QLatin1String("ok"))
            n = Db::scalar(db, QStringLiteral("SELECT count(*) FROM T")).toInt();
    }
    Db::closeConnection(conn);
    return n;
}

QByteArray bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestSchnellsicherung : public QObject {
    Q_OBJECT
private slots:
    void quickBackupRoundTrip();
    void copyWhileAnotherConnectionWrites();
    void copyFailuresKeepTheOldFile();
    void backupFolderRule_data();
    void backupFolderRule();
    void repairRefusedWhileAnotherConnectionHoldsTheFile();
    void repairCompactsAndKeepsTheData();
    void repairWithoutSafetyCopyChangesNothing();
};

void TestSchnellsicherung::quickBackupRoundTrip() {
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
    fillDatabase(dbFile, 500);
    const QString cab = Schnellsicherung::quickBackupFile(dir.path(), dir.path(), QDate(2026, 12, 7));
    QCOMPARE(QFileInfo(cab).fileName(), QStringLiteral("7.CAB"));
    QFile old(cab);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older backup");
    old.close();

    QList<int> steps;
    QString error;
    QVERIFY2(Schnellsicherung::quickBackup(dbFile, cab, &error, [&](int p) { steps << p; }), qPrintable(error));
    QCOMPARE(steps.value(0), 0);
    QCOMPARE(steps.last(), 100);
    QVERIFY(std::is_sorted(steps.begin(), steps.end()));
    QCOMPARE(QDir(dir.path()).entryList(QStringList{QStringLiteral(".velmobackup*")},
                                        QDir::AllEntries | QDir::Hidden),
             QStringList());

    QTemporaryDir out;
    QProcess gcab;
    gcab.start(QStringLiteral("gcab"), {QStringLiteral("-x"), QStringLiteral("-C"), out.path(), cab});
    QVERIFY(gcab.waitForFinished());
    QCOMPARE(gcab.exitCode(), 0);
    QCOMPARE(rowsIn(QDir(out.path()).filePath(QStringLiteral("velmo.db"))), 500);
}

void TestSchnellsicherung::copyWhileAnotherConnectionWrites() {
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
    fillDatabase(dbFile, 3000);
    std::atomic<bool> stop = false;
    std::atomic<int> written = 0;
    QThread *writer = QThread::create([&] {
        const QString conn = QStringLiteral("writer");
        {
            QSqlDatabase db = Db::openSqlite(dbFile, conn);
            for (int i = 3001; !stop; ++i) {
                Db::run(db, QStringLiteral("INSERT INTO T (ID, Name) VALUES (?, 'neu')"), {i});
                ++written;
            }
        }
        Db::closeConnection(conn);
    });
    writer->start();
    while (written < 20)
        QThread::msleep(5);
    const QString copy = dir.filePath(QStringLiteral("Datenkopie.db"));
    QString error;
    const bool ok = DbMaintenance::copyDatabase(dbFile, copy, &error);
    const int afterCopy = written;
    stop = true;
    writer->wait();
    delete writer;
    QVERIFY2(ok, qPrintable(error));
    const int n = rowsIn(copy);
    QVERIFY2(n >= 3020 && n <= 3000 + afterCopy, qPrintable(QString::number(n)));
    QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-wal")));
}

void TestSchnellsicherung::copyFailuresKeepTheOldFile() {
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
    fillDatabase(dbFile, 10);
    const QString target = dir.filePath(QStringLiteral("Datenkopie.db"));
    QFile t(target);
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write("previous copy");
    t.close();

    QString error;
    // a source that is no database
    const QString junk = dir.filePath(QStringLiteral("junk.db"));
    QFile j(junk);
    QVERIFY(j.open(QIODevice::WriteOnly));
    j.write(QByteArray(8192, 'x'));
    j.close();
    QVERIFY(!DbMaintenance::copyDatabase(junk, target, &error));
    QVERIFY(error.startsWith(QLatin1String("Kopieren fehlgeschlagen: ")));
    QCOMPARE(bytes(target), QByteArray("previous copy"));
    // a target that cannot be written (its folder is a file)
    error.clear();
    QVERIFY(!DbMaintenance::copyDatabase(dbFile, target + QStringLiteral("/x.db"), &error));
    QVERIFY(error.startsWith(QLatin1String("Kopieren fehlgeschlagen: ")));
    // the database file itself
    QVERIFY(!DbMaintenance::copyDatabase(dbFile, dbFile, &error));
    QCOMPARE(rowsIn(dbFile), 10);
    QCOMPARE(QDir(dir.path()).entryList(QStringList{QStringLiteral("*.part*")}), QStringList());
}

void TestSchnellsicherung::backupFolderRule_data() {
    QTest::addColumn<QString>("folderText");
    QTest::addColumn<bool>("usesFolder");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("missing") << QStringLiteral("/nonexistent/velmo") << false;
    QTest::newRow("existing, no slash") << QStringLiteral("sub") << true;
    QTest::newRow("existing, slash") << QStringLiteral("sub/") << true;
}

void TestSchnellsicherung::backupFolderRule() {
    QFETCH(QString, folderText);
    QFETCH(bool, usesFolder);
    QTemporaryDir root;
    QDir(root.path()).mkdir(QStringLiteral("sub"));
    const QString program = root.path() + QStringLiteral("/");
    const QString text = folderText.startsWith(QLatin1String("sub")) ? program + folderText : folderText;
    const QString file = Schnellsicherung::quickBackupFile(text, program, QDate(2026, 1, 31));
    QCOMPARE(QDir::cleanPath(file),
             QDir::cleanPath(usesFolder ? program + QStringLiteral("sub/31.CAB") : program + QStringLiteral("31.CAB")));
}

void TestSchnellsicherung::repairRefusedWhileAnotherConnectionHoldsTheFile() {
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
    fillDatabase(dbFile, 50);
    const QString conn = QStringLiteral("other");
    {
        QSqlDatabase other = Db::openSqlite(dbFile, conn);
        Db::run(other, QStringLiteral("BEGIN IMMEDIATE"));
        Db::run(other, QStringLiteral("DELETE FROM T WHERE ID > 10"));
        const QByteArray before = bytes(dbFile);
        QStringList said;
        const DbMaintenance::RepairOutcome r = DbMaintenance::repair(
            dbFile, dir.path(), QDateTime(QDate(2026, 12, 14), QTime(9, 5)), [&](const QString &s) { said << s; },
            100);
        QCOMPARE(r.result, DbMaintenance::RepairResult::OtherUsers);
        QCOMPARE(said, QStringList{QString::fromUtf8(DbMaintenance::kSafetyCopyMade)});
        QCOMPARE(bytes(dbFile), before);
        Db::run(other, QStringLiteral("ROLLBACK"));
    }
    Db::closeConnection(conn);
    QCOMPARE(rowsIn(dbFile), 50);
}

void TestSchnellsicherung::repairCompactsAndKeepsTheData() {
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
    fillDatabase(dbFile, 4000);
    const QString conn = QStringLiteral("shrink");
    {
        QSqlDatabase db = Db::openSqlite(dbFile, conn);
        Db::run(db, QStringLiteral("DELETE FROM T WHERE ID > 100"));
        Db::run(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    Db::closeConnection(conn);
    const qint64 before = QFileInfo(dbFile).size();
    const QDateTime now(QDate(2026, 12, 14), QTime(14, 35, 10));
    QStringList said;
    const DbMaintenance::RepairOutcome first =
        DbMaintenance::repair(dbFile, dir.path(), now, [&](const QString &s) { said << s; });
    QCOMPARE(first.result, DbMaintenance::RepairResult::Repaired);
    QCOMPARE(said, (QStringList{QString::fromUtf8(DbMaintenance::kSafetyCopyMade),
                                QString::fromUtf8(DbMaintenance::kExclusiveOk)}));
    QVERIFY2(QFileInfo(dbFile).size() < before / 4, qPrintable(QString::number(QFileInfo(dbFile).size())));
    QCOMPARE(rowsIn(dbFile), 100);
    QCOMPARE(QFileInfo(first.safetyCopy).fileName(), QStringLiteral("velmorep_20261214_143510.db"));
    QCOMPARE(rowsIn(first.safetyCopy), 100);

    // a second repair in the same second keeps the first safety copy
    const DbMaintenance::RepairOutcome second = DbMaintenance::repair(dbFile, dir.path(), now);
    QCOMPARE(second.result, DbMaintenance::RepairResult::Repaired);
    QCOMPARE(QFileInfo(second.safetyCopy).fileName(), QStringLiteral("velmorep_20261214_143510_2.db"));
    QVERIFY(QFileInfo::exists(first.safetyCopy));
    // the shared connection opens it again in its own mode
    {
        QSqlDatabase db = Db::openSqlite(dbFile, conn);
        QCOMPARE(Db::scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }
    Db::closeConnection(conn);
}

void TestSchnellsicherung::repairWithoutSafetyCopyChangesNothing() {
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
    fillDatabase(dbFile, 20);
    const QByteArray before = bytes(dbFile);
    const DbMaintenance::RepairOutcome r =
        DbMaintenance::repair(dbFile, dbFile + QStringLiteral("/nofolder"), QDateTime::currentDateTime());
    QCOMPARE(r.result, DbMaintenance::RepairResult::SafetyCopyFailed);
    QVERIFY(r.error.startsWith(QLatin1String("Kopieren fehlgeschlagen: ")));
    QCOMPARE(bytes(dbFile), before);
}

QTEST_GUILESS_MAIN(TestSchnellsicherung)
#include "test_schnellsicherung.moc"
