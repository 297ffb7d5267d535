#include "common/schnellsicherung.h"
#include "data/db.h"
#include "data/dbmaintenance.h"
#include "platform/cabfile.h"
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

// A program database in small: two tables of the same columns (A, B; numbers below zero;
// a column added after the rows; with `indexed` an index on A's new column and on B's Nr), a table without
// rowid (W), a table of long texts on overflow pages (Lang), and enough tables that the schema fills several
// pages. Rollback journal: every page in the file.
void fillTwins(const QString &path, bool indexed) {
    const QString conn = QStringLiteral("twins");
    {
        QSqlDatabase db = Db::openSqlite(path, conn);
        for (const char *t : {"A", "B"})
            Db::run(db, QStringLiteral("CREATE TABLE %1 (ID integer PRIMARY KEY, Nr integer, Art varchar(40))")
                            .arg(QLatin1String(t)));
        Db::run(db, QStringLiteral("CREATE TABLE W (Kurz varchar(10) PRIMARY KEY, Nr integer) WITHOUT ROWID"));
        Db::run(db, QStringLiteral("CREATE TABLE Lang (ID integer PRIMARY KEY, Text varchar(8000))"));
        for (int i = 0; i < 40; ++i)
            Db::run(db, QStringLiteral("CREATE TABLE Leer%1 (ID integer PRIMARY KEY, Status varchar(200), Nr integer, "
                                       "Art varchar(40), Extra varchar(400) DEFAULT '%2')")
                            .arg(i)
                            .arg(QString(300, u'x')));
        Db::Transaction tx(db);
        for (int i = 1; i <= 3000; ++i) {
            Db::run(db, QStringLiteral("INSERT INTO A VALUES (?, ?, ?)"), {i, -i, QStringLiteral("A%1").arg(i)});
            Db::run(db, QStringLiteral("INSERT INTO B VALUES (?, ?, ?)"), {i, -7 * i, QStringLiteral("B%1").arg(i)});
        }
        for (int i = 1; i <= 500; ++i)
            Db::run(db, QStringLiteral("INSERT INTO W VALUES (?, ?)"), {QStringLiteral("W%1").arg(i), -i});
        for (int i = 1; i <= 2; ++i)
            Db::run(db, QStringLiteral("INSERT INTO Lang VALUES (?, ?)"),
                    {i, QString(6000, QLatin1Char('j' + i))});
        tx.commit();
        // a column added later: the rows hold three fields, the tables have four columns
        for (const char *t : {"A", "B"})
            Db::run(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN Neu integer").arg(QLatin1String(t)));
        if (indexed) {
            // A's index says nothing of rows older than its column; B's tells them apart
            Db::run(db, QStringLiteral("CREATE INDEX ANeu ON A (Neu)"));
            Db::run(db, QStringLiteral("CREATE INDEX BNr ON B (Nr)"));
        }
        Db::run(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    Db::closeConnection(conn);
}

// One page of a database file of 4096-byte pages.
struct PageFile {
    QFile f;
    explicit PageFile(const QString &path) : f(path) { f.open(QIODevice::ReadWrite); }
    QByteArray read(quint32 page) {
        f.seek(qint64(page - 1) * 4096);
        return f.read(4096);
    }
    void write(quint32 page, const QByteArray &data) {
        f.seek(qint64(page - 1) * 4096);
        f.write(data);
    }
    static quint32 u32(const QByteArray &b, int at) {
        return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8 |
               quint8(b[at + 3]);
    }
    static void setU32(QByteArray &b, int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(v >> (24 - 8 * i));
    }
    static int u16(const QByteArray &b, int at) { return quint8(b[at]) << 8 | quint8(b[at + 1]); }
};

quint32 rootOf(const QString &path, const QString &table) {
    const QString conn = QStringLiteral("root");
    quint32 page = 0;
    {
        QSqlDatabase db = Db::openSqlite(path, conn);
        page = Db::scalar(db, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {table}).toUInt();
    }
    Db::closeConnection(conn);
    return page;
}

enum class Damage {
    SchemaBeside,   // A's root overwritten; the schema's leaves lie beside A's
    RootZeroed,     // B's root all zeros
    CellCountPast,  // a leaf of A claims 0xFFFF cells
    OverflowInto,   // a long text's overflow pointer names a live leaf of B
    InteriorToLeaf, // A's right-most child pointer names a live leaf of B
    InteriorToRoot, // A's right-most child pointer names B's root
    FreelistLive,   // the freelist names a live leaf of A
    TwoSameColumns, // the roots of A and B overwritten
    TableToIndex,   // A's right-most child pointer names a leaf of W (without rowid)
    IndexToTable    // W's right-most child pointer names a live leaf of B
};

void damage(const QString &path, Damage d) {
    const quint32 a = rootOf(path, QStringLiteral("A")), b = rootOf(path, QStringLiteral("B"));
    const quint32 lang = rootOf(path, QStringLiteral("Lang")), w = rootOf(path, QStringLiteral("W"));
    PageFile f(path);
    QByteArray ra = f.read(a), rb = f.read(b), rw = f.read(w);
    QVERIFY(ra.at(0) == 5 && rb.at(0) == 5 && rw.at(0) == 2); // interior pages of the three trees
    const quint32 bLeaf = PageFile::u32(rb, 8), aLeaf = PageFile::u32(ra, PageFile::u16(ra, 12));
    switch (d) {
    case Damage::SchemaBeside:
        QVERIFY(f.read(1).at(100) == 5); // the schema's root is an interior page
        f.write(a, QByteArray(4096, char(0xA5)));
        break;
    case Damage::RootZeroed:
        f.write(b, QByteArray(4096, '\0'));
        break;
    case Damage::CellCountPast: {
        QByteArray leaf = f.read(aLeaf);
        leaf[3] = char(0xFF);
        leaf[4] = char(0xFF);
        f.write(aLeaf, leaf);
        break;
    }
    case Damage::OverflowInto: {
        // the first cell of the leaf root of Lang: payload size, rowid, local part, overflow page
        QByteArray leaf = f.read(lang);
        QCOMPARE(int(leaf.at(0)), 13);
        int at = PageFile::u16(leaf, 8);
        auto varint = [&leaf, &at] {
            qint64 v = 0;
            for (int i = 0; i < 9; ++i) {
                const quint8 c = quint8(leaf[at++]);
                v = i == 8 ? (v << 8) | c : (v << 7) | (c & 0x7f);
                if (i < 8 && c < 0x80)
                    break;
            }
            return v;
        };
        const qint64 payload = varint();
        varint();
        const qint64 u = 4096, x = u - 35, m = (u - 12) * 32 / 255 - 23, k = m + (payload - m) % (u - 4);
        at += int(k <= x ? k : m);
        PageFile::setU32(leaf, at, bLeaf);
        f.write(lang, leaf);
        break;
    }
    case Damage::InteriorToLeaf:
    case Damage::InteriorToRoot:
        PageFile::setU32(ra, 8, d == Damage::InteriorToLeaf ? bLeaf : b);
        f.write(a, ra);
        break;
    case Damage::FreelistLive: {
        QByteArray first = f.read(1);
        PageFile::setU32(first, 32, aLeaf);
        PageFile::setU32(first, 36, 1);
        f.write(1, first);
        break;
    }
    case Damage::TwoSameColumns:
        f.write(a, QByteArray(4096, char(0xA5)));
        f.write(b, QByteArray(4096, char(0xA5)));
        break;
    case Damage::TableToIndex:
        PageFile::setU32(ra, 8, PageFile::u32(rw, 8));
        f.write(a, ra);
        break;
    case Damage::IndexToTable:
        PageFile::setU32(rw, 8, bLeaf);
        f.write(w, rw);
        break;
    }
}

// The program's own schema in a file, Personal with 5,000 rows and Fehlzeiten with 50,000,
// every column filled (numbers below zero too); rollback journal. The values need not make
// sense: the test compares them with a copy taken before the damage.
void fillProgram(const QString &path) {
    const QString conn = QStringLiteral("program");
    {
        QSqlDatabase db = Db::openSqlite(path, conn);
        VelmoTest::createSchema(db);
        Db::run(db, QStringLiteral("PRAGMA foreign_keys=OFF"));
        for (const auto &[table, rows] :
             {std::pair{QStringLiteral("Personal"), 5000}, std::pair{QStringLiteral("Fehlzeiten"), 50000}}) {
            QStringList names, values;
            QSqlQuery cols =
                Db::run(db, QStringLiteral("SELECT name, upper(type) FROM pragma_table_info(?)"), {table});
            while (cols.next()) {
                const QString name = cols.value(0).toString(), type = cols.value(1).toString();
                names << Db::sqlName(name);
                if (type.contains(QLatin1String("INT")) || type.contains(QLatin1String("BIT")))
                    values << QStringLiteral("(x * 7919 % 100003) - 50000");
                else if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("DOUB")) ||
                         type.contains(QLatin1String("NUM")) || type.contains(QLatin1String("DEC")) ||
                         type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("CURR")))
                    values << QStringLiteral("x * 1.25 - 3000");
                else if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME")))
                    values << QStringLiteral("date('2020-01-01', '+' || (x % 3000) || ' days')");
                else
                    values << QStringLiteral("'%1 ' || x").arg(name.left(6));
            }
            Db::Transaction tx(db);
            Db::run(db, QStringLiteral(
                            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                            "INSERT INTO %2 (%3) SELECT %4 FROM n")
                            .arg(rows)
                            .arg(Db::sqlName(table), names.join(QStringLiteral(", ")),
                                 values.join(QStringLiteral(", "))));
            tx.commit();
        }
        Db::run(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    Db::closeConnection(conn);
}
} // namespace

Q_DECLARE_METATYPE(Damage)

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
    void repairStoppedLeavesTheFileAsItWas_data();
    void repairStoppedLeavesTheFileAsItWas();
    void repairRebuildsADamagedIndex();
    void repairKeepsTheReadableRowsOfADamagedTable();
    void repairGivesTheRowsBelowADamagedRootBack();
    void repairPlacesNoRowInAnotherTable_data();
    void repairPlacesNoRowInAnotherTable();
    void repairAsksBeforeLosingMoreThanTheDamage();
    void repairBringsBackEveryValueOfTheProgramSchema_data();
    void repairBringsBackEveryValueOfTheProgramSchema();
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

    // The progress while the cabinet is written comes from how far the member has been read.
    QFile member(dir.filePath(QStringLiteral("member.bin")));
    QVERIFY(member.open(QIODevice::WriteOnly));
    member.write(QByteArray(4096, 'x'));
    member.close();
    QCOMPARE(Cab::readPosition(member.fileName()), qint64(-1));
    QVERIFY(member.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QCOMPARE(member.read(1000).size(), 1000);
    QCOMPARE(Cab::readPosition(member.fileName()), qint64(1000));
    member.close();
    QCOMPARE(Cab::readPosition(member.fileName()), qint64(-1));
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

void TestSchnellsicherung::repairStoppedLeavesTheFileAsItWas_data() {
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QString>("stopAfter"); // the last status text before the stop; empty: at once
    QTest::newRow("during the safety copy") << false << QString();
    QTest::newRow("during the check") << false << QString::fromUtf8(DbMaintenance::kExclusiveOk);
    QTest::newRow("during the check of a damaged file") << true << QString::fromUtf8(DbMaintenance::kExclusiveOk);
}

// Stopped at any step, the repair leaves the file as it was and no work file behind; the
// safety copy stays when it was written.
void TestSchnellsicherung::repairStoppedLeavesTheFileAsItWas() {
    QFETCH(bool, damaged);
    QFETCH(QString, stopAfter);
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
    fillIndexed(dbFile, 4000);
    if (damaged)
        damagePage(dbFile, Page::Root);
    const QByteArray before = bytes(dbFile);
    QString last;
    int asked = 0;
    const DbMaintenance::RepairOutcome r = DbMaintenance::repair(
        dbFile, dir.path(), QDateTime::currentDateTime(), [&](const QString &s) { last = s; }, 1000, {},
        [&] {
            ++asked;
            return last != stopAfter;
        });
    QCOMPARE(r.result, DbMaintenance::RepairResult::Stopped);
    QCOMPARE(r.error, QString::fromUtf8(DbMaintenance::kRepairStopped));
    QVERIFY(asked > 0);
    QCOMPARE(QFileInfo::exists(r.safetyCopy), !stopAfter.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("velmorep_*")}, QDir::Files).size(), stopAfter.isEmpty() ? 0 : 1);
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("velmo.db*")}, QDir::Files), QStringList{QStringLiteral("velmo.db")});
    // the same pages; only the header's change counter and journal mode may differ
    const QByteArray after = bytes(dbFile);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.mid(100), before.mid(100));
    if (!damaged)
        QCOMPARE(rowsIn(dbFile), 4000);
    // the stop is the repair's alone: a copy afterwards runs to its end
    QString error;
    QVERIFY2(DbMaintenance::copyDatabase(dbFile, dir.filePath(QStringLiteral("kopie.db")), &error), qPrintable(error));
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
    QVERIFY2(r.result == DbMaintenance::RepairResult::Repaired, qPrintable(r.error));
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

// A damaged leaf page of the table loses the rows it held, and no more, after the
// question; a damaged leaf page of an index loses nothing and asks nothing. The report
// names the rows before and after, and every row that comes back keeps its values.
void TestSchnellsicherung::repairKeepsTheReadableRowsOfADamagedTable() {
    for (const Page which : {Page::TableLeaf, Page::IndexLeaf}) {
        QTemporaryDir dir;
        const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
        fillIndexed(dbFile, 3000);
        addTable(dbFile, QStringLiteral("F"), 2000);
        damagePage(dbFile, which);
        QStringList questions;
        const DbMaintenance::RepairOutcome r =
            DbMaintenance::repair(dbFile, dir.path(), QDateTime::currentDateTime(), {}, 1000, [&](const QString &q) {
                questions << q;
                return true;
            });
        QVERIFY2(r.result == DbMaintenance::RepairResult::Repaired, qPrintable(r.error));
        QVERIFY(r.rebuilt);
        const DbMaintenance::TableCount *t = countOf(r, QStringLiteral("T"));
        QVERIFY(t);
        QCOMPARE(t->before, 3000);
        QCOMPARE(t->after, qint64(rowsIn(dbFile)));
        QCOMPARE(countOf(r, QStringLiteral("F"))->after, 2000);
        QCOMPARE(r.lostRows, 0);
        const QString report = DbMaintenance::rebuildReport(r);
        const QString conn = QStringLiteral("ends");
        {
            QSqlDatabase db = Db::openSqlite(dbFile, conn);
            QCOMPARE(Db::scalar(db, QStringLiteral("SELECT count(*) FROM T WHERE Name <> substr('abcdefghijklmnopqrstuvwxyz', "
                                                   "ID % 26 + 1, 1) || substr(Name, 2) OR length(Name) <> 150"))
                         .toInt(),
                     0);
            QCOMPARE(Db::scalar(db, QStringLiteral("SELECT count(*) FROM F WHERE Art = 'Urlaub ' || ID AND Nr = ID % 97")).toInt(),
                     2000);
            if (which == Page::TableLeaf) {
                QCOMPARE(Db::scalar(db, QStringLiteral("SELECT min(ID) FROM T")).toInt(), 1);
                QCOMPARE(Db::scalar(db, QStringLiteral("SELECT max(ID) FROM T")).toInt(), 3000);
            }
        }
        Db::closeConnection(conn);
        if (which == Page::IndexLeaf) {
            QCOMPARE(t->after, 3000);
            QVERIFY(questions.isEmpty());
            QVERIFY2(report.contains(QStringLiteral("Alle Datensätze konnten gelesen werden.")), qPrintable(report));
            continue;
        }
        QCOMPARE(questions.size(), 1);
        QVERIFY2(t->after > 2900 && t->after < 3000, qPrintable(QString::number(t->after)));
        QVERIFY2(report.contains(QStringLiteral("- Tabelle T: vorher 3.000, jetzt %1 Datensätze")
                                     .arg(QLocale(QLocale::German).toString(t->after))),
                 qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("Die übrigen 1 Tabellen sind vollständig.")));
    }
}

// A damaged root page of a table holds no rows, but the way to its leaves: their rows come
// back into their tables with their values, told apart by the tables' indexes, for two
// tables at once; nothing is missing, so nothing is asked.
void TestSchnellsicherung::repairGivesTheRowsBelowADamagedRootBack() {
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
    fillIndexed(dbFile, 3000);
    addTable(dbFile, QStringLiteral("F"), 5000);
    damagePage(dbFile, Page::Root, QStringLiteral("T"));
    damagePage(dbFile, Page::Root, QStringLiteral("F"));
    QStringList questions;
    const DbMaintenance::RepairOutcome r =
        DbMaintenance::repair(dbFile, dir.path(), QDateTime::currentDateTime(), {}, 1000, [&](const QString &q) {
            questions << q;
            return true;
        });
    QVERIFY2(r.result == DbMaintenance::RepairResult::Repaired, qPrintable(r.error));
    QVERIFY(questions.isEmpty());
    QCOMPARE(countOf(r, QStringLiteral("T"))->before, 3000);
    QCOMPARE(countOf(r, QStringLiteral("T"))->after, 3000);
    QCOMPARE(countOf(r, QStringLiteral("F"))->before, 5000);
    QCOMPARE(countOf(r, QStringLiteral("F"))->after, 5000);
    QCOMPARE(r.lostRows, 0);
    QCOMPARE(r.lostAndFound, QString());
    const QString conn = QStringLiteral("root");
    {
        QSqlDatabase db = Db::openSqlite(dbFile, conn);
        QCOMPARE(Db::scalar(db, QStringLiteral(
                                    "SELECT count(*) FROM F WHERE Art = 'Urlaub ' || ID AND Nr = ID % 97"))
                     .toInt(),
                 5000);
        QCOMPARE(
            Db::scalar(
                db, QStringLiteral("SELECT count(*) FROM T WHERE Name = substr('abcdefghijklmnopqrstuvwxyz', "
                                   "ID % 26 + 1, 1) || substr(Name, 2) AND length(Name) = 150 AND "
                                   "Name = replace(hex(zeroblob(150)), '00', substr(Name, 1, 1))"))
                .toInt(),
            3000);
    }
    Db::closeConnection(conn);
    QVERIFY(
        DbMaintenance::rebuildReport(r).contains(QStringLiteral("Alle Datensätze konnten gelesen werden.")));
}

// Two damaged tables lose every row from their tables: the repair asks before it replaces
// the file, and on No leaves it as it was.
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

void TestSchnellsicherung::repairPlacesNoRowInAnotherTable_data() {
    QTest::addColumn<Damage>("what");
    QTest::addColumn<bool>("indexed");  // A and B have an index on Nr
    QTest::addColumn<bool>("whole");    // every row of A and B back in its table
    QTest::addColumn<int>("shortened"); // rows of Lang back with a shortened text
    QTest::newRow("schema leaves beside a damaged table") << Damage::SchemaBeside << false << true << 0;
    QTest::newRow("root zeroed") << Damage::RootZeroed << false << true << 0;
    QTest::newRow("root zeroed, indexed") << Damage::RootZeroed << true << true << 0;
    QTest::newRow("cell count past the page") << Damage::CellCountPast << false << true << 0;
    QTest::newRow("overflow pointer into another table") << Damage::OverflowInto << false << true << 1;
    QTest::newRow("interior pointer to another table's leaf") << Damage::InteriorToLeaf << false << true << 0;
    QTest::newRow("interior pointer to another table's leaf, indexed")
        << Damage::InteriorToLeaf << true << true << 0;
    QTest::newRow("interior pointer to another table's root") << Damage::InteriorToRoot << false << true << 0;
    QTest::newRow("freelist naming a live page") << Damage::FreelistLive << false << true << 0;
    // nothing tells the rows of the twins apart but their indexes
    QTest::newRow("two damaged tables with the same columns")
        << Damage::TwoSameColumns << false << false << 0;
    QTest::newRow("two damaged tables with the same columns, indexed")
        << Damage::TwoSameColumns << true << true << 0;
    QTest::newRow("table pointer to a leaf without rowid") << Damage::TableToIndex << false << true << 0;
    QTest::newRow("pointer without rowid to a table's leaf") << Damage::IndexToTable << false << true << 0;
}

// Whatever page is damaged: no table receives a row of another table or of the schema,
// every row of A and B comes back with its values (into its table where the evidence
// names it, else into the lost-and-found table), the table without rowid and the long
// texts come back whole or reported shortened, and the report's counts are those of the
// file; the question comes exactly when something is missing or shortened.
void TestSchnellsicherung::repairPlacesNoRowInAnotherTable() {
    QFETCH(Damage, what);
    QFETCH(bool, indexed);
    QFETCH(bool, whole);
    QFETCH(int, shortened);
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("velmo.db"));
    fillTwins(dbFile, indexed);
    damage(dbFile, what);
    QVERIFY(!DbMaintenance::quickCheck(dbFile).isEmpty());
    QStringList questions;
    const DbMaintenance::RepairOutcome r =
        DbMaintenance::repair(dbFile, dir.path(), QDateTime::currentDateTime(), {}, 1000, [&](const QString &q) {
            questions << q;
            return true;
        });
    QVERIFY2(r.result == DbMaintenance::RepairResult::Repaired, qPrintable(r.error));
    QCOMPARE(DbMaintenance::quickCheck(dbFile), QString());
    const QString conn = QStringLiteral("twins");
    {
        QSqlDatabase db = Db::openSqlite(dbFile, conn);
        auto scalar = [&db](const QString &sql) { return Db::scalar(db, sql).toLongLong(); };
        // nothing foreign, nothing changed: a schema row, a row of the twin or a lost sign shows here
        QCOMPARE(scalar(QStringLiteral(
                     "SELECT count(*) FROM A WHERE NOT (Nr = -ID AND Art = 'A' || ID AND Neu IS NULL)")),
                 0);
        QCOMPARE(scalar(QStringLiteral(
                     "SELECT count(*) FROM B WHERE NOT (Nr = -7 * ID AND Art = 'B' || ID AND Neu IS NULL)")),
                 0);
        QCOMPARE(scalar(QStringLiteral(
                     "SELECT count(*) FROM W WHERE Nr IS NOT -CAST(substr(Kurz, 2) AS integer)")),
                 0);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Lang")), 2);
        QCOMPARE(
            scalar(QStringLiteral("SELECT count(*) FROM Lang WHERE Text = replace(hex(zeroblob(6000)), '00', "
                                  "char(unicode('j') + ID))")),
            2 - shortened);
        for (int i = 0; i < 40; ++i)
            QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Leer%1").arg(i)), 0);
        const bool lost = !r.lostAndFound.isEmpty();
        QCOMPARE(lost ? scalar(QStringLiteral("SELECT count(*) FROM %1").arg(r.lostAndFound)) : 0, r.lostRows);
        // every row of A and B is somewhere, once, with its values
        for (const auto &[table, factor] : {std::pair{QStringLiteral("A"), 1}, std::pair{QStringLiteral("B"), 7}}) {
            const QString placed =
                QStringLiteral("SELECT ID FROM %1 UNION ALL ").arg(table) +
                (lost && !whole
                     ? QStringLiteral(
                           "SELECT id FROM %1 WHERE nfield = 3 AND c1 = -%2 * id AND c2 = '%3' || id")
                           .arg(r.lostAndFound)
                           .arg(factor)
                           .arg(table)
                     : QStringLiteral("SELECT NULL WHERE 0"));
            QCOMPARE(scalar(QStringLiteral("SELECT count(DISTINCT ID) FROM (%1)").arg(placed)), 3000);
            QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM (%1)").arg(placed)), 3000);
            const DbMaintenance::TableCount *t = countOf(r, table);
            QCOMPARE(t->after, scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)));
            QCOMPARE(t->after == 3000, whole);
            // a table that cannot be read is counted by its index, else unknown
            QVERIFY2(t->before == 3000 || (t->before == -1 && !indexed),
                     qPrintable(QString::number(t->before)));
        }
        // the rows of a table without rowid are not given back from the lost-and-found table
        const qint64 wLost =
            lost ? scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE id IS NULL AND nfield = 2 AND "
                                         "c1 = -CAST(substr(c0, 2) AS integer)")
                              .arg(r.lostAndFound))
                 : 0;
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM W")) + wLost, 500);
        QCOMPARE(wLost > 0, what == Damage::IndexToTable);
        QCOMPARE(r.lostRows, (whole ? 0 : 6000) + wLost);
    }
    Db::closeConnection(conn);
    QCOMPARE(countOf(r, QStringLiteral("Lang"))->shortened, shortened);
    const QString report = DbMaintenance::rebuildReport(r);
    if (shortened)
        QVERIFY2(report.contains(QStringLiteral(
                     "- Tabelle Lang: vorher 2, jetzt 2 Datensätze, davon 1 Datensatz gekürzt")),
                 qPrintable(report));
    if (!whole)
        QVERIFY2(report.contains(QStringLiteral("6.000 Datensätze konnten keiner Tabelle zugeordnet werden")),
                 qPrintable(report));
    // the question comes exactly when a table lacks rows, rows are shortened or could not be placed
    const bool missing =
        !whole || shortened > 0 ||
        std::any_of(r.tables.cbegin(), r.tables.cend(), [](const auto &t) { return t.before < 0; });
    QCOMPARE(questions.size(), missing ? 1 : 0);
    if (missing)
        QVERIFY(questions.first().startsWith(report));
    if (what == Damage::FreelistLive)
        QVERIFY(questions.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("velmo.db.*")}, QDir::Files), QStringList());
}

void TestSchnellsicherung::repairBringsBackEveryValueOfTheProgramSchema_data() {
    QTest::addColumn<QStringList>("roots"); // tables whose root page is overwritten
    QTest::addColumn<char>("fill");
    QTest::addColumn<bool>("leaf"); // a table leaf overwritten: its rows are gone
    QTest::newRow("Personal root zeroed") << QStringList{QStringLiteral("Personal")} << '\0' << false;
    QTest::newRow("Fehlzeiten root overwritten")
        << QStringList{QStringLiteral("Fehlzeiten")} << char(0xA5) << false;
    QTest::newRow("both roots overwritten")
        << QStringList{QStringLiteral("Personal"), QStringLiteral("Fehlzeiten")} << char(0xA5) << false;
    QTest::newRow("a table leaf overwritten") << QStringList{} << char(0xA5) << true;
}

// On the program's own schema: every row on a sound page comes back into its table with
// every value as before, no table holds a row it did not hold, and the report's counts
// are those of the files; only the rows of an overwritten leaf are missing, after the question.
void TestSchnellsicherung::repairBringsBackEveryValueOfTheProgramSchema() {
    QFETCH(QStringList, roots);
    QFETCH(char, fill);
    QFETCH(bool, leaf);
    QTemporaryDir dir;
    const QString dbFile = dir.filePath(QStringLiteral("velmo.db")),
                  before = dir.filePath(QStringLiteral("vorher.db"));
    // one filled file for every row
    static QTemporaryDir filled;
    const QString program = filled.filePath(QStringLiteral("programm.db"));
    if (!QFileInfo::exists(program))
        fillProgram(program);
    QVERIFY(QFile::copy(program, dbFile));
    QVERIFY(QFile::copy(program, before));
    for (const QString &table : std::as_const(roots)) {
        PageFile f(dbFile);
        f.write(rootOf(before, table), QByteArray(4096, fill));
    }
    if (leaf)
        damagePage(dbFile, Page::TableLeaf);
    QStringList questions;
    const DbMaintenance::RepairOutcome r = DbMaintenance::repair(
        dbFile, dir.path(), QDateTime::currentDateTime(), {}, 1000, [&](const QString &q) {
            questions << q;
            return true;
        });
    QVERIFY2(r.result == DbMaintenance::RepairResult::Repaired, qPrintable(r.error));
    QVERIFY(r.rebuilt);
    const QString conn = QStringLiteral("compare");
    qint64 missing = 0;
    bool unknown = false;
    {
        QSqlDatabase db = Db::openSqlite(dbFile, conn);
        auto scalar = [&db](const QString &sql) { return Db::scalar(db, sql).toLongLong(); };
        Db::run(db, QStringLiteral("ATTACH DATABASE ? AS vorher"), {before});
        QSqlQuery tables =
            Db::run(db, QStringLiteral("SELECT name FROM vorher.sqlite_master WHERE type = 'table' AND "
                                       "name NOT LIKE 'sqlite%' ORDER BY name"));
        int seen = 0;
        while (tables.next()) {
            const QString t = Db::sqlName(tables.value(0).toString());
            QCOMPARE(scalar(QStringLiteral(
                                "SELECT count(*) FROM (SELECT * FROM main.%1 EXCEPT SELECT * FROM vorher.%1)")
                                .arg(t)),
                     0);
            const qint64 gone = scalar(
                QStringLiteral("SELECT count(*) FROM (SELECT * FROM vorher.%1 EXCEPT SELECT * FROM main.%1)")
                    .arg(t));
            missing += gone;
            const DbMaintenance::TableCount *c = countOf(r, tables.value(0).toString());
            QVERIFY(c);
            QCOMPARE(c->after, scalar(QStringLiteral("SELECT count(*) FROM main.%1").arg(t)));
            QVERIFY(c->before == -1 ||
                    c->before == scalar(QStringLiteral("SELECT count(*) FROM vorher.%1").arg(t)));
            unknown = unknown || c->before == -1;
            ++seen;
        }
        QVERIFY(seen > 50);
    }
    Db::closeConnection(conn);
    QCOMPARE(r.lostRows, 0);
    if (leaf)
        QVERIFY2(missing > 0 && missing < 300, qPrintable(QString::number(missing)));
    else
        QCOMPARE(missing, 0);
    QCOMPARE(questions.size(), leaf || unknown ? 1 : 0);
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
