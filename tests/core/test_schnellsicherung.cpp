#include "common/schnellsicherung.h"
#include "data/db.h"
#include "data/dbmaintenance.h"
#include "strictwarnings.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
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

// A file database as fillDatabase, with an index on Name, left in rollback-journal mode
// so that every page is in the file itself.
void fillIndexed(const QString &path, int rows) {
    fillDatabase(path, rows);
    const QString conn = QStringLiteral("index");
    {
        QSqlDatabase db = Db::openSqlite(path, conn);
        Db::run(db, QStringLiteral("CREATE INDEX TName ON T (Name, ID)"));
        Db::run(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    Db::closeConnection(conn);
}

// What a test overwrites with junk: a root page (of the index or table named), or a leaf
// page from the middle of a tree (table leaves carry the type 13, index leaves 10).
enum class Page { Root, TableLeaf, IndexLeaf };

void damagePage(const QString &path, Page which, const QString &name = QStringLiteral("TName")) {
    int pageSize = 0, page = 0;
    const QString conn = QStringLiteral("find");
    {
        QSqlDatabase db = Db::openSqlite(path, conn);
        Db::run(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
        pageSize = Db::scalar(db, QStringLiteral("PRAGMA page_size")).toInt();
        page = Db::scalar(db, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {name}).toInt();
    }
    Db::closeConnection(conn);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    if (which != Page::Root) {
        const char type = which == Page::TableLeaf ? 13 : 10;
        QList<int> leaves;
        for (int p = 2; p <= int(f.size() / pageSize); ++p) {
            f.seek(qint64(p - 1) * pageSize);
            if (f.read(1) == QByteArray(1, type))
                leaves << p;
        }
        QVERIFY(leaves.size() > 4);
        page = leaves.at(leaves.size() / 2);
    }
    QVERIFY(page > 1);
    f.seek(qint64(page - 1) * pageSize);
    f.write(QByteArray(pageSize, char(0xA5)));
}

// A second table with three columns beside T, `rows` rows, indexed on Nr.
void addTable(const QString &path, const QString &name, int rows) {
    const QString conn = QStringLiteral("add");
    {
        QSqlDatabase db = Db::openSqlite(path, conn);
        Db::run(db, QStringLiteral("CREATE TABLE %1 (ID integer PRIMARY KEY, Nr integer, Art varchar(40))").arg(name));
        Db::Transaction tx(db);
        for (int i = 1; i <= rows; ++i)
            Db::run(db, QStringLiteral("INSERT INTO %1 (ID, Nr, Art) VALUES (?, ?, ?)").arg(name),
                    {i, i % 97, QStringLiteral("Urlaub %1").arg(i)});
        tx.commit();
        Db::run(db, QStringLiteral("CREATE INDEX %1Nr ON %1 (Nr)").arg(name));
        Db::run(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    Db::closeConnection(conn);
}

const DbMaintenance::TableCount *countOf(const DbMaintenance::RepairOutcome &r, const QString &table) {
    for (const DbMaintenance::TableCount &t : r.tables)
        if (t.table == table)
            return &t;
    return nullptr;
}

bool ownerOnly(const QString &path) {
    return QFileInfo(path).permissions() == (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                             QFileDevice::WriteUser);
}

QByteArray bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestSchnellsicherung : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void quickBackupRoundTrip();
    void copyWhileAnotherConnectionWrites();
    void copyFailuresKeepTheOldFile();
    void backupFolderRule_data();
    void backupFolderRule();
    void repairRefusedWhileAnotherConnectionHoldsTheFile();
    void repairCompactsAndKeepsTheData();
    void repairWithoutSafetyCopyChangesNothing();
    void repairRebuildsADamagedIndex();
    void repairKeepsTheReadableRowsOfADamagedTable();
    void repairBringsBackTheRowsBelowADamagedRoot();
    void repairAsksBeforeLosingMoreThanTheDamage();
    void copiesOfADamagedFileSaySo();
    void staleWorkFoldersGo();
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

// One damaged index page: the repair rebuilds the file from its tables; nothing is lost.
void TestSchnellsicherung::repairRebuildsADamagedIndex() {
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
    fillIndexed(dbFile, 3000);
    damagePage(dbFile, Page::Root);
    QVERIFY(!DbMaintenance::quickCheck(dbFile).isEmpty());
    const DbMaintenance::RepairOutcome r =
        DbMaintenance::repair(dbFile, dir.path(), QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    QCOMPARE(r.result, DbMaintenance::RepairResult::Repaired);
    QVERIFY(r.rebuilt);
    QVERIFY(countOf(r, QStringLiteral("T")));
    QCOMPARE(countOf(r, QStringLiteral("T"))->before, 3000);
    QCOMPARE(countOf(r, QStringLiteral("T"))->after, 3000);
    QVERIFY(r.damage.startsWith(QStringLiteral("Die Prüfung der Datenbank hat Schäden gefunden.")));
    QCOMPARE(DbMaintenance::quickCheck(dbFile), QString());
    QCOMPARE(rowsIn(dbFile), 3000);
    QVERIFY(DbMaintenance::rebuildReport(r).contains(QStringLiteral("Alle Datensätze konnten gelesen werden.")));
    // the index is there again, and the safety copy keeps the damaged state
    const QString conn = QStringLiteral("after");
    {
        QSqlDatabase db = Db::openSqlite(dbFile, conn);
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'TName'")).toInt(), 1);
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT count(*) FROM T WHERE Name > 'm'")).toInt(),
                 Db::scalar(db, QStringLiteral("SELECT count(*) FROM T NOT INDEXED WHERE Name > 'm'")).toInt());
        QCOMPARE(Db::scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }
    Db::closeConnection(conn);
    QVERIFY(!DbMaintenance::quickCheck(r.safetyCopy).isEmpty());
    QVERIFY(ownerOnly(dbFile));
    QVERIFY(ownerOnly(r.safetyCopy));
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("velmo.db.*")}, QDir::Files), QStringList());
}

// A damaged leaf page of the table loses the rows it held, and no more; a damaged leaf
// page of an index loses nothing. The report names the rows before and after.
void TestSchnellsicherung::repairKeepsTheReadableRowsOfADamagedTable() {
    for (const Page which : {Page::TableLeaf, Page::IndexLeaf}) {
        QTemporaryDir dir;
        const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
        fillIndexed(dbFile, 3000);
        addTable(dbFile, QStringLiteral("F"), 2000);
        damagePage(dbFile, which);
        const DbMaintenance::RepairOutcome r = DbMaintenance::repair(dbFile, dir.path(), QDateTime::currentDateTime());
        QCOMPARE(r.result, DbMaintenance::RepairResult::Repaired);
        QVERIFY(r.rebuilt);
        const DbMaintenance::TableCount *t = countOf(r, QStringLiteral("T"));
        QVERIFY(t);
        QCOMPARE(t->before, 3000);
        QCOMPARE(t->after, qint64(rowsIn(dbFile)));
        QCOMPARE(countOf(r, QStringLiteral("F"))->after, 2000);
        const QString report = DbMaintenance::rebuildReport(r);
        if (which == Page::IndexLeaf) {
            QCOMPARE(t->after, 3000);
            QVERIFY2(report.contains(QStringLiteral("Alle Datensätze konnten gelesen werden.")), qPrintable(report));
            continue;
        }
        QVERIFY2(t->after > 2900 && t->after < 3000, qPrintable(QString::number(t->after)));
        QVERIFY2(report.contains(QStringLiteral("- Tabelle T: vorher 3.000, jetzt %1 Datensätze")
                                     .arg(QLocale(QLocale::German).toString(t->after))),
                 qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("Die übrigen 1 Tabellen sind vollständig.")));
        const QString conn = QStringLiteral("ends");
        {
            QSqlDatabase db = Db::openSqlite(dbFile, conn);
            QCOMPARE(Db::scalar(db, QStringLiteral("SELECT min(ID) FROM T")).toInt(), 1);
            QCOMPARE(Db::scalar(db, QStringLiteral("SELECT max(ID) FROM T")).toInt(), 3000);
        }
        Db::closeConnection(conn);
    }
}

// A damaged root page of a table holds no rows: every row on the leaves below it comes
// back into its own table, for two tables at once.
void TestSchnellsicherung::repairBringsBackTheRowsBelowADamagedRoot() {
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
    fillIndexed(dbFile, 3000);
    addTable(dbFile, QStringLiteral("F"), 5000);
    damagePage(dbFile, Page::Root, QStringLiteral("T"));
    damagePage(dbFile, Page::Root, QStringLiteral("F"));
    bool asked = false;
    const DbMaintenance::RepairOutcome r = DbMaintenance::repair(
        dbFile, dir.path(), QDateTime::currentDateTime(), {}, 1000, [&](const QString &) { return asked = true; });
    QCOMPARE(r.result, DbMaintenance::RepairResult::Repaired);
    QVERIFY(!asked);
    QCOMPARE(countOf(r, QStringLiteral("T"))->before, 3000);
    QCOMPARE(countOf(r, QStringLiteral("T"))->after, 3000);
    QCOMPARE(countOf(r, QStringLiteral("F"))->before, 5000);
    QCOMPARE(countOf(r, QStringLiteral("F"))->after, 5000);
    QCOMPARE(rowsIn(dbFile), 3000);
    const QString conn = QStringLiteral("root");
    {
        QSqlDatabase db = Db::openSqlite(dbFile, conn);
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT count(*) FROM F WHERE Art = 'Urlaub ' || ID AND Nr = ID % 97"))
                     .toInt(),
                 5000);
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT count(DISTINCT Name) FROM T")).toInt(), 26);
    }
    Db::closeConnection(conn);
    const QString report = DbMaintenance::rebuildReport(r);
    QVERIFY2(report.contains(QStringLiteral("- Tabelle F: vorher 5.000, jetzt 5.000 Datensätze")), qPrintable(report));
    QVERIFY(report.contains(QStringLiteral("Alle Datensätze konnten gelesen werden.")));
}

// Leaves that fit two damaged tables alike cannot be given back: far more rows would be
// missing than the damaged pages held, so the repair asks before it replaces the file.
void TestSchnellsicherung::repairAsksBeforeLosingMoreThanTheDamage() {
    for (const bool yes : {false, true}) {
        QTemporaryDir dir;
        const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
        fillDatabase(dbFile, 10);
        addTable(dbFile, QStringLiteral("F"), 3000);
        addTable(dbFile, QStringLiteral("G"), 3000);
        damagePage(dbFile, Page::Root, QStringLiteral("F"));
        damagePage(dbFile, Page::Root, QStringLiteral("G"));
        const QByteArray damaged = bytes(dbFile);
        QStringList questions;
        const DbMaintenance::RepairOutcome r =
            DbMaintenance::repair(dbFile, dir.path(), QDateTime::currentDateTime(), {}, 1000, [&](const QString &q) {
                questions << q;
                return yes;
            });
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().contains(QStringLiteral("- Tabelle F: vorher 3.000, jetzt 0 Datensätze")),
                 qPrintable(questions.first()));
        QVERIFY(questions.first().endsWith(QString::fromUtf8(DbMaintenance::kReplaceQuestion)));
        if (yes) {
            QCOMPARE(r.result, DbMaintenance::RepairResult::Repaired);
            QCOMPARE(rowsIn(dbFile), 10);
            continue;
        }
        QCOMPARE(r.result, DbMaintenance::RepairResult::Failed);
        QVERIFY2(r.error.startsWith(QStringLiteral("Die Datenbank wurde nicht ersetzt")), qPrintable(r.error));
        QCOMPARE(bytes(dbFile).mid(100), damaged.mid(100)); // the header names the journal mode
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("velmo.db.*")}, QDir::Files), QStringList());
    }
}

// The data backup and the quick backup check the file first and tell of damage; their
// files are the owner's alone.
void TestSchnellsicherung::copiesOfADamagedFileSaySo() {
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
    fillIndexed(dbFile, 2000);
    QString error, damage = QStringLiteral("x");
    const QString sound = dir.filePath(QStringLiteral("gesund.db"));
    QVERIFY2(DbMaintenance::copyDatabase(dbFile, sound, &error, &damage), qPrintable(error));
    QCOMPARE(damage, QString());
    QVERIFY(ownerOnly(sound));

    damagePage(dbFile, Page::Root);
    const QString copy = dir.filePath(QStringLiteral("Datenkopie.db"));
    QVERIFY2(DbMaintenance::copyDatabase(dbFile, copy, &error, &damage), qPrintable(error));
    QVERIFY(damage.startsWith(QStringLiteral("Die Prüfung der Datenbank hat Schäden gefunden.")));
    QVERIFY(DbMaintenance::damagedCopyNote(damage).startsWith(QStringLiteral("Achtung: Die Datenbank ist beschädigt")));
    QVERIFY(ownerOnly(copy));

    const QString cab = dir.filePath(QStringLiteral("14.CAB"));
    damage.clear();
    QVERIFY2(Schnellsicherung::quickBackup(dbFile, cab, &error, {}, &damage), qPrintable(error));
    QVERIFY(!damage.isEmpty());
    QVERIFY(ownerOnly(cab));

    // a file that is no database: German first, the engine's words after
    const QString junk = dir.filePath(QStringLiteral("fremd.db"));
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    QVERIFY(!DbMaintenance::copyDatabase(junk, dir.filePath(QStringLiteral("k.db")), &error));
    QVERIFY2(error.startsWith(QLatin1String("Kopieren fehlgeschlagen: Die Datei ist keine Datenbank")), qPrintable(error));
    const DbMaintenance::RepairOutcome r = DbMaintenance::repair(junk, dir.path(), QDateTime::currentDateTime());
    QCOMPARE(r.result, DbMaintenance::RepairResult::SafetyCopyFailed);
    QVERIFY2(r.error.contains(QLatin1String("Die Datei ist keine Datenbank")), qPrintable(r.error));
}

// Work folders that killed quick backups left behind go at the next one; a folder in use
// and folders of other makes stay.
void TestSchnellsicherung::staleWorkFoldersGo() {
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
    fillDatabase(dbFile, 100);
    QDir d(dir.path());
    auto folderWithCopy = [&](const QString &name) {
        QVERIFY(d.mkdir(name));
        QVERIFY(QFile::copy(dbFile, d.filePath(name + QStringLiteral("/velmo.db"))));
    };
    folderWithCopy(QStringLiteral(".velmobackup-aB3dE9")); // cut off before the lock existed
    folderWithCopy(QStringLiteral(".velmobackup-Kill9x")); // killed: its lock names a dead process
    folderWithCopy(QStringLiteral(".velmobackup-InUse1")); // another backup running now
    folderWithCopy(QStringLiteral(".velmobackup-sub"));    // not a name of ours
    folderWithCopy(QStringLiteral(".velmobackup-Sub123"));
    QVERIFY(d.mkdir(QStringLiteral(".velmobackup-Sub123/inner"))); // holds a folder: not ours
    {
        QLockFile probe(d.filePath(QStringLiteral("probe.lock")));
        QVERIFY(probe.tryLock());
        QByteArray content = bytes(d.filePath(QStringLiteral("probe.lock")));
        probe.unlock();
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        content = QByteArray::number(pid) + content.mid(content.indexOf('\n'));
        QFile lock(d.filePath(QStringLiteral(".velmobackup-Kill9x/.lock")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(content);
    }
    QLockFile running(d.filePath(QStringLiteral(".velmobackup-InUse1/.lock")));
    QVERIFY(running.tryLock());

    QString error;
    QVERIFY2(Schnellsicherung::quickBackup(dbFile, d.filePath(QStringLiteral("3.CAB")), &error), qPrintable(error));
    QStringList left = d.entryList({QStringLiteral(".velmobackup*")}, QDir::Dirs | QDir::Hidden);
    left.sort();
    QCOMPARE(left, (QStringList{QStringLiteral(".velmobackup-InUse1"), QStringLiteral(".velmobackup-Sub123"),
                                QStringLiteral(".velmobackup-sub")}));
    QVERIFY(QFileInfo::exists(d.filePath(QStringLiteral(".velmobackup-Sub123/velmo.db"))));
    running.unlock();
    QCOMPARE(Schnellsicherung::removeStaleWorkFolders(dir.path()), 1);
}

QTEST_GUILESS_MAIN(TestSchnellsicherung)
#include "test_schnellsicherung.moc"
