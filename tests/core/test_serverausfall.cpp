// The PostgreSQL server goes away under an open connection (stopped, restarted) and comes
// back: an edit typed before is stored afterwards or stays pending with a German message,
// never dropped; a read runs again on its own; the data module reconnects without a login
// and its users read again, keeping what is pending. The test command's own server is
// stopped and started, so this test runs alone.
#include "data/dataset.h"
#include "data/db.h"
#include "data/dm2.h"
#include "timerecording/zeitscan.h"
#include "strictwarnings.h"
#include "testdb.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QtTest>

namespace {
void createPeople(const QSqlDatabase &db) {
    Db::run(db, QStringLiteral("CREATE TABLE Leute (ID serial PRIMARY KEY, Name varchar(20), Ort varchar(40))"));
    Db::run(db, QStringLiteral("INSERT INTO Leute (Name, Ort) VALUES ('Anna', 'erste X'), ('Bernd', 'Ulm')"));
}

QString ortOf(const QSqlDatabase &db, const QString &name) {
    return Db::scalar(db, QStringLiteral("SELECT Ort FROM Leute WHERE Name = ?"), {name}).toString();
}

// The server is started again whatever the test did, so the next test finds it.
struct ServerBack {
    ~ServerBack() {
        if (!VelmoTest::controlServer(QStringLiteral("status")))
            VelmoTest::controlServer(QStringLiteral("start"));
    }
};

// A connection that was idle over a restart learns of it with its next statement; a
// read is run again on the new connection, a write is not (it is told instead).
void wakeUp(const QSqlDatabase &db) {
    Db::scalar(db, QStringLiteral("SELECT 1"));
}
} // namespace

class TestServerausfall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void init() {
        if (!VelmoTest::serverControlAvailable())
            QSKIP("no PostgreSQL server the test may stop (scripts/servers.sh)");
    }
    void pendingEditOverOutage_data();
    void pendingEditOverOutage();
    void readAfterRestartRunsAgain();
    void dataModuleReloadsKeepingEdits();
    void preparedReadAfterRestart_data();
    void preparedReadAfterRestart();
    void hangingServerIsBounded_data();
    void hangingServerIsBounded();
    void scanEvaluationOverFreeze();
};

void TestServerausfall::pendingEditOverOutage_data() {
    QTest::addColumn<QString>("outage");
    QTest::addColumn<bool>("changedElsewhere");
    // restart: the server is back before the save; stop: the save fails, the edit stays,
    // and is stored after the start; changed elsewhere meanwhile: refused, not overwritten.
    QTest::newRow("restart") << QStringLiteral("restart") << false;
    QTest::newRow("stop, start") << QStringLiteral("stop") << false;
    QTest::newRow("stop, changed elsewhere, start") << QStringLiteral("stop") << true;
}

void TestServerausfall::pendingEditOverOutage() {
    QFETCH(QString, outage);
    QFETCH(bool, changedElsewhere);
    VelmoTest::TestDatabase t(QStringLiteral("postgresql"));
    const QSqlDatabase db = t.db();
    createPeople(db);
    Dataset ds(db, QStringLiteral("Leute"));
    ds.setOrderBy(QStringLiteral("ID"));
    ds.open();
    QSignalSpy errors(&ds, &Dataset::errorOccurred);
    QVERIFY(ds.setValue(QStringLiteral("Ort"), QStringLiteral("erste X Z")));
    {
        ServerBack back;
        QVERIFY(VelmoTest::controlServer(outage));
        if (outage == QLatin1String("stop")) {
            QVERIFY(!ds.post());
            QCOMPARE(errors.size(), 1);
            QCOMPARE(errors.first().first().toString(), Db::connectionLostMessage(false));
            QVERIFY(ds.isEditing());
            QCOMPARE(ds.value(QStringLiteral("Ort")).toString(), QStringLiteral("erste X Z"));
            // A read fails with the same message, never an empty one.
            try {
                ortOf(db, QStringLiteral("Anna"));
                QFAIL("read without a server");
            } catch (const Db::ConnectionLost &e) {
                QCOMPARE(e.message(), Db::connectionLostMessage(false));
            }
            QVERIFY(Db::isLost(db));
            QVERIFY(VelmoTest::controlServer(QStringLiteral("start")));
        }
    }
    if (changedElsewhere) {
        wakeUp(db);
        Db::run(t.openAnother(QStringLiteral("zweiter")), QStringLiteral("UPDATE Leute SET Ort = 'Bonn' WHERE Name = 'Anna'"));
        Db::closeConnection(QStringLiteral("zweiter"));
    }
    errors.clear();
    // The next action reconnects: no login, the same connection.
    const bool stored = ds.post();
    QCOMPARE(stored, !changedElsewhere);
    QVERIFY(db.isOpen());
    QCOMPARE(ortOf(db, QStringLiteral("Anna")), changedElsewhere ? QStringLiteral("Bonn") : QStringLiteral("erste X Z"));
    if (changedElsewhere) {
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().first().toString().startsWith(Db::changedElsewhereMessage()));
    } else {
        QVERIFY(errors.isEmpty());
        QVERIFY(!ds.isEditing());
    }
}

void TestServerausfall::readAfterRestartRunsAgain() {
    VelmoTest::TestDatabase t(QStringLiteral("postgresql"));
    const QSqlDatabase db = t.db();
    createPeople(db);
    {
        ServerBack back;
        QVERIFY(VelmoTest::controlServer(QStringLiteral("restart")));
    }
    // The idle connection learns of the restart only now; the read runs again on a new one.
    QCOMPARE(ortOf(db, QStringLiteral("Bernd")), QStringLiteral("Ulm"));
    // A write in a transaction is not repeated behind the user's back: it is told once.
    {
        ServerBack back;
        QVERIFY(VelmoTest::controlServer(QStringLiteral("restart")));
    }
    {
        Db::Transaction tx(db); // begins on the new connection
        Db::run(db, QStringLiteral("UPDATE Leute SET Ort = 'Köln' WHERE Name = 'Bernd'"));
        tx.commit();
    }
    QCOMPARE(ortOf(db, QStringLiteral("Bernd")), QStringLiteral("Köln"));
}

void TestServerausfall::dataModuleReloadsKeepingEdits() {
    VelmoTest::TestDatabase t(QStringLiteral("postgresql"));
    createPeople(t.db());
    TDM2 dm;
    t.openAnother(QLatin1String(TDM2::kShared));
    const ConnectionRef shared(QLatin1String(TDM2::kShared));
    Dataset edited(shared, QStringLiteral("Leute"));
    edited.setObjectName(QStringLiteral("bearbeitet"));
    edited.setOrderBy(QStringLiteral("ID"));
    edited.open();
    Dataset shown(shared, QStringLiteral("Leute"));
    shown.setOrderBy(QStringLiteral("ID"));
    shown.open();
    QVERIFY(edited.setValue(QStringLiteral("Ort"), QStringLiteral("erste X Z")));
    QVERIFY(edited.next());
    QVERIFY(edited.setValue(QStringLiteral("Ort"), QStringLiteral("Neu-Ulm")));
    QVERIFY(dm.pendingOwners().size() == 1);

    ServerBack back;
    QVERIFY(VelmoTest::controlServer(QStringLiteral("stop")));
    QVERIFY(!dm.savePending());
    QVERIFY(dm.lost());
    QVERIFY(!dm.reconnect());
    QVERIFY(edited.isEditing());
    QVERIFY(VelmoTest::controlServer(QStringLiteral("start")));
    // Meanwhile another workstation added a row: the reload shows it.
    wakeUp(t.db());
    Db::run(t.db(), QStringLiteral("INSERT INTO Leute (Name, Ort) VALUES ('Clara', 'Bonn')"));
    QVERIFY(dm.reconnect());
    QVERIFY(dm.connected());
    QCOMPARE(shown.rowCount(), 3);
    QVERIFY(edited.isEditing());
    QCOMPARE(edited.rowCount(), 3);
    QCOMPARE(edited.value(QStringLiteral("Name")).toString(), QStringLiteral("Bernd"));
    QCOMPARE(edited.value(QStringLiteral("Ort")).toString(), QStringLiteral("Neu-Ulm"));
    QVERIFY(dm.savePending());
    QCOMPARE(ortOf(t.db(), QStringLiteral("Bernd")), QStringLiteral("Neu-Ulm"));
    QVERIFY(dm.pendingOwners().isEmpty());

    // A statement that finds the server back reloads the users once the action is over.
    QVERIFY(edited.setValue(QStringLiteral("Ort"), QStringLiteral("Ulm")));
    QVERIFY(VelmoTest::controlServer(QStringLiteral("restart")));
    wakeUp(t.db());
    Db::run(t.db(), QStringLiteral("INSERT INTO Leute (Name, Ort) VALUES ('Dora', 'Trier')"));
    QCOMPARE(Db::scalar(shared, QStringLiteral("SELECT count(*) FROM Leute")).toInt(), 4);
    QCOMPARE(shown.rowCount(), 3);
    QTRY_COMPARE(shown.rowCount(), 4);
    QVERIFY(edited.isEditing());
    QCOMPARE(edited.value(QStringLiteral("Ort")).toString(), QStringLiteral("Ulm"));
    edited.cancel();
    dm.closeShared();
}

void TestServerausfall::preparedReadAfterRestart_data() {
    QTest::addColumn<bool>("preparedBefore");
    // The prepare is the first to meet the restart, or the run of a statement prepared
    // on the session that went with it.
    QTest::newRow("prepared after the restart") << false;
    QTest::newRow("prepared before the restart") << true;
}

void TestServerausfall::preparedReadAfterRestart() {
    QFETCH(bool, preparedBefore);
    VelmoTest::TestDatabase t(QStringLiteral("postgresql"));
    const QSqlDatabase db = t.db();
    createPeople(db);
    const QString sql = QStringLiteral("SELECT Ort FROM Leute WHERE Name = ?");
    QSqlQuery q(db);
    if (preparedBefore)
        Db::prepare(q, sql);
    {
        ServerBack back;
        QVERIFY(VelmoTest::controlServer(QStringLiteral("restart")));
    }
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    if (!preparedBefore)
        Db::prepare(q, sql);
    Db::exec(q, {QStringLiteral("Bernd")});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Ulm"));
    QVERIFY(db.isOpen());
    // Run again on the new session, the statement is the one prepared there.
    Db::exec(q, {QStringLiteral("Anna")});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("erste X"));
    // The new session has the statement bound too.
    QCOMPARE(Db::scalar(db, QStringLiteral("SHOW statement_timeout")).toString(),
             QStringLiteral("%1s").arg(Db::serverTimeouts().statementMs / 1000));
}

void TestServerausfall::hangingServerIsBounded_data() {
    QTest::addColumn<QString>("how");
    // frozen: the host answers nothing; slow: the server runs, the statement outlasts
    // its bound (statement_timeout).
    QTest::newRow("frozen server") << QStringLiteral("frozen");
    QTest::newRow("statement past its bound") << QStringLiteral("slow");
}

void TestServerausfall::hangingServerIsBounded() {
    QFETCH(QString, how);
    const bool frozen = how == QLatin1String("frozen");
    VelmoTest::ShortServerTimeouts shortTimeouts;
    VelmoTest::TestDatabase t(QStringLiteral("postgresql"));
    const QSqlDatabase db = t.db();
    createPeople(db);
    const QString slow = frozen ? QString() : QStringLiteral(" FROM pg_sleep(6)");
    QElapsedTimer clock;
    {
        VelmoTest::Thaw thaw;
        Db::Transaction tx(db);
        Db::run(db, QStringLiteral("INSERT INTO Leute (Name, Ort) VALUES ('Clara', 'Bonn')"));
        if (frozen)
            QVERIFY(VelmoTest::controlServer(QStringLiteral("freeze")));
        // A write and a read the user waits for: each ends within its bound with the one
        // German message; what the transaction wrote goes with it.
        clock.start();
        try {
            Db::run(db, QStringLiteral("UPDATE Leute SET Ort = 'Trier'") + slow);
            tx.commit();
            QFAIL("the write did not wait");
        } catch (const Db::ConnectionLost &e) {
            QCOMPARE(e.message(), Db::connectionLostMessage(false));
        }
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }
    wakeUp(db); // the next session, for the read below
    {
        VelmoTest::Thaw thaw;
        if (frozen)
            QVERIFY(VelmoTest::controlServer(QStringLiteral("freeze")));
        clock.restart();
        try {
            QSqlQuery q(db);
            Db::prepare(q, QStringLiteral("SELECT Ort FROM Leute") + (frozen ? QString() : QStringLiteral(", pg_sleep(6)")) +
                               QStringLiteral(" WHERE Name = ?"));
            Db::exec(q, {QStringLiteral("Anna")});
            QFAIL("the read did not wait");
        } catch (const Db::ConnectionLost &e) {
            QCOMPARE(e.message(), Db::connectionLostMessage(false));
        }
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }
    // Let go, the next statement answers (on a connection opened again after a freeze);
    // nothing of the transaction was stored.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT count(*) FROM Leute")).toInt(), 2);
    QCOMPARE(ortOf(db, QStringLiteral("Anna")), QStringLiteral("erste X"));
    QVERIFY(db.isOpen());
}

void TestServerausfall::scanEvaluationOverFreeze() {
    using namespace TimeRecording;
    // The statements of the session the freeze ended can no longer be freed on the server,
    // and the driver says so when they go; every other warning still fails the test.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (type == QtWarningMsg && text.startsWith(QLatin1String("Unable to free statement")))
            return;
        previous(type, context, text);
    });
    const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
    VelmoTest::ShortServerTimeouts shortTimeouts;
    VelmoTest::SchemaDatabase s(QStringLiteral("postgresql"));
    const QSqlDatabase db = s.db();
    const QDate tue(2026, 6, 9);
    for (int nr : {7, 8}) {
        Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, aktiv) VALUES (?, ?, ?, ?)"),
                {nr, QStringLiteral("Berger%1").arg(nr), QStringLiteral("Anna"), true});
        for (const auto &[time, code, prozess] : {std::tuple{QTime(6, 55), int(Anmeldung), 0},
                                                  {QTime(7, 0), int(Prozess), 4711},
                                                  {QTime(16, 10), int(Abmeldung), 0}})
            insertScan(db, Scan{.id = {}, .personalnummer = nr, .prozessId = prozess, .funktion = code, .datum = tue,
                                .uhrzeit = time, .verarbeitet = false});
    }
    const QList<DayToEvaluate> days = daysToEvaluate(db, tue.addDays(1));
    QCOMPARE(days.size(), 2);
    // The server hangs after the first employee: the run ends within the bound; the first
    // employee's day is complete, the second's untouched until the run is started again.
    {
        VelmoTest::Thaw thaw;
        int done = 0;
        try {
            evaluateDays(db, days, [&done] {
                if (++done == 1)
                    QVERIFY(VelmoTest::controlServer(QStringLiteral("freeze")));
            });
            QFAIL("the run did not wait");
        } catch (const Db::ConnectionLost &e) {
            QCOMPARE(e.message(), Db::connectionLostMessage(false));
        }
        QCOMPARE(done, 1);
    }
    const auto rows = [&db](const char *table, int nr) {
        return VelmoTest::countRows(db, QLatin1String(table), QStringLiteral("Personalnummer = ?"), {nr});
    };
    QCOMPARE(rows("Einzelzeit", days.first().personalnummer), 1);
    QCOMPARE(rows("Einzelzeit", days.last().personalnummer), 0);
    QCOMPARE(rows("ProzessZeiten", days.last().personalnummer), 0);
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("ZeitenScan"), QStringLiteral("Personalnummer = ? AND verarbeitet = ?"),
                                  {days.last().personalnummer, true}),
             0);
    QCOMPARE(daysToEvaluate(db, tue.addDays(1)).size(), 1);
    const QList<DayOutcome> again = evaluateDays(db, daysToEvaluate(db, tue.addDays(1)));
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.first().result, DayResult::Evaluated);
    QCOMPARE(rows("Einzelzeit", days.last().personalnummer), 1);
}

QTEST_MAIN(TestServerausfall)
#include "test_serverausfall.moc"
