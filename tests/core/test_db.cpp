#include "data/db.h"
#include "testdb.h"

#include <QtTest>

class TestDb : public QObject {
    Q_OBJECT
private slots:
    void dateRoundTrip_data() { VelmoTest::addEngineRows(); }
    void dateRoundTrip();
    void transactions_data() { VelmoTest::addEngineRows(); }
    void transactions();
    void identifiers_data() { VelmoTest::addEngineRows(); }
    void identifiers();
    void splitHostPort();
};

void TestDb::dateRoundTrip() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    const QString ts = Db::isPostgres(db) ? QStringLiteral("timestamp(0)") : QStringLiteral("TEXT");
    Db::run(db, QStringLiteral("CREATE TABLE d (id integer, v %1)").arg(ts));
    const QDateTime dt(QDate(2024, 3, 31), QTime(2, 30, 0)); // inside the spring clock change
    Db::run(db, QStringLiteral("INSERT INTO d VALUES (1, ?), (2, ?), (3, ?), (4, ?)"),
            {Db::dateTimeValue(dt), Db::dateValue(QDate(2024, 2, 29)), Db::timeValue(QTime(7, 15)),
             Db::dateValue(QDate())});
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT v FROM d ORDER BY id"));
    QVERIFY(q.next());
    QCOMPARE(Db::toDateTime(q.value(0)), dt);
    QVERIFY(q.next());
    QCOMPARE(Db::toDate(q.value(0)), QDate(2024, 2, 29));
    QVERIFY(q.next());
    QCOMPARE(Db::toDateTime(q.value(0)), QDateTime(QDate(1899, 12, 30), QTime(7, 15)));
    QVERIFY(q.next());
    QVERIFY(q.value(0).isNull());
    // Range comparison with bound values.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM d WHERE v >= ? AND v < ?"),
                        {Db::dateValue(QDate(2024, 2, 29)), Db::dateValue(QDate(2024, 4, 1))})
                 .toInt(),
             2);
}

void TestDb::transactions() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    Db::run(db, QStringLiteral("CREATE TABLE n (id integer PRIMARY KEY)"));
    {
        Db::Transaction tx(db);
        Db::run(db, QStringLiteral("INSERT INTO n VALUES (1)"));
    } // rolled back
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM n")).toInt(), 0);
    {
        Db::Transaction outer(db);
        Db::run(db, QStringLiteral("INSERT INTO n VALUES (1)"));
        {
            Db::Transaction inner(db);
            Db::run(db, QStringLiteral("INSERT INTO n VALUES (2)"));
            QVERIFY_THROWS_EXCEPTION(Db::Error, Db::run(db, QStringLiteral("INSERT INTO n VALUES (2)")));
        } // inner rolled back to its savepoint
        Db::run(db, QStringLiteral("INSERT INTO n VALUES (3)"));
        outer.commit();
    }
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT SUM(id) FROM n")).toInt(), 4);
}

void TestDb::identifiers() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    Db::run(db, QStringLiteral("CREATE TABLE Waehrung (ID integer, %1 varchar(3))").arg(Db::sqlName("ISO-Waehrung")));
    QVERIFY(Db::tableExists(db, QStringLiteral("WAEHRUNG")));
    QVERIFY(!Db::tableExists(db, QStringLiteral("Personal")));
    QCOMPARE(Db::liveColumn(db, QStringLiteral("Waehrung"), QStringLiteral("iso-waehrung")), QStringLiteral("ISO-Waehrung"));
    QVERIFY(Db::columnExists(db, QStringLiteral("Waehrung"), QStringLiteral("id")));
    QCOMPARE(Db::tableName(db, QStringLiteral("Waehrung")),
             Db::isPostgres(db) ? QStringLiteral("waehrung") : QStringLiteral("Waehrung"));
    Db::run(db, QStringLiteral("INSERT INTO Waehrung VALUES (?, ?)"), {1, QStringLiteral("O'H")});
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT %1 FROM Waehrung").arg(Db::sqlName("ISO-Waehrung"))).toString(),
             QStringLiteral("O'H"));
}

void TestDb::splitHostPort() {
    QString h;
    int p = 0;
    Db::splitHostPort(QStringLiteral("db.example:6543"), &h, &p);
    QCOMPARE(h, QStringLiteral("db.example"));
    QCOMPARE(p, 6543);
    Db::splitHostPort(QStringLiteral(" server "), &h, &p);
    QCOMPARE(h, QStringLiteral("server"));
    QCOMPARE(p, 5432);
}

QTEST_GUILESS_MAIN(TestDb)
#include "test_db.moc"
