/*
 * Checks the dashboard helpers against a scratch database for each engine row. It covers today's
 * appointment counter and its grey or navy colour, the per-day calendar marks, unread-message
 * counts and their colours, the status-bar text, when a timed refresh is due, what a quick-search
 * choice leads to, which calculator program is picked and where the calendar is placed. Database
 * tests fetch an engine name, build a TestDatabase with the schema and insert rows through the
 * anonymous-namespace helpers. The rights check is swapped through Security::setRightsAnswer and
 * put back by a scoped destructor, so later code sees the default answer again.
 */
#include "base/colors.h"
#include "common/dashboard.h"
#include "common/security.h"
#include "common/desktoptools.h"
#include "base/guid.h"
#include "data/db.h"
#include "testdb.h"
#include "strictwarnings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Dashboard;

namespace {
// Inserts one appointment with a fresh GUID as its UID. Start and end go through
// Db::dateTimeValue, as every date written by these tests does.
void addTermin(const QSqlDatabase &db, const QDateTime &beginn, const QDateTime &ende,
               const QString &betreff) {
    Db::run(db, QStringLiteral("INSERT INTO TermineNeu (UID, Beginn, Ende, Betreff) VALUES (?, ?, ?, ?)"),
            {newGuid(), Db::dateTimeValue(beginn), Db::dateTimeValue(ende), betreff});
}
// Writes one board message plus one recipient row, linked by the shared id, with sender 1. The
// read flag decides whether DatumGelesen gets a timestamp or Db::nullText(). The counts checked
// below treat the NULL rows as unread.
void addMessage(const QSqlDatabase &db, int to, bool read) {
    const QString id = newGuid();
    Db::run(
        db,
        QStringLiteral("INSERT INTO MSGBoard (ID, Datum, FromPersonalnummer, Betreff) VALUES (?, ?, 1, 'x')"),
        {id, Db::dateTimeValue(QDateTime(QDate(2026, 3, 1), QTime(8, 0)))});
    Db::run(
        db,
        QStringLiteral("INSERT INTO MSGBoardSub (MSGBoardSubID, MSGBoardID, ToPersonalnummer, DatumGelesen) "
                       "VALUES (?, ?, ?, ?)"),
        {newGuid(), id, to,
         read ? Db::dateTimeValue(QDateTime(QDate(2026, 3, 2), QTime(9, 0))) : Db::nullText()});
}
// Builds a date-time on day d at h:m, so the boundary cases below read as clock times.
QDateTime at(const QDate &d, int h, int m) {
    return QDateTime(d, QTime(h, m));
}
} // namespace

// Each slot whose _data function calls addEngineRows runs once per engine row. initTestCase calls
// VelmoTest::guardWarnings once before any of them.
class TestDashboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void appointments_data() { VelmoTest::addEngineRows(); }
    void appointments();
    void unreadMessages_data() { VelmoTest::addEngineRows(); }
    void unreadMessages();
    void statusText_data();
    void statusText();
    void refreshDue_data();
    void refreshDue();
    void quickSearch_data();
    void quickSearch();
    void calculator();
    void calendarGeometry();
};

void TestDashboard::appointments() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    // A fixed day keeps the window [today 00:00, tomorrow 00:00) known, so each boundary entry
    // below lands on a definite side.
    const QDate today(2026, 3, 10);

    // Nothing today: "0" in grey, nothing to show.
    AppointmentView v = appointmentView(todaysAppointments(db, today));
    QCOMPARE(v.count, QStringLiteral("0"));
    QCOMPARE(v.color, winColorToQColor(kGrey));
    QVERIFY(v.hint.isEmpty());
    QVERIFY(v.list.isEmpty());

    // Only the two entries inside [today 00:00, tomorrow 00:00) count, in start order.
    addTermin(db, at(today, 23, 59), at(today.addDays(1), 0, 30), QStringLiteral("Spät"));
    addTermin(db, at(today.addDays(-1), 23, 59), at(today, 0, 10), QStringLiteral("Gestern"));
    addTermin(db, at(today.addDays(1), 0, 0), at(today.addDays(1), 1, 0), QStringLiteral("Morgen"));
    addTermin(db, at(today, 0, 0), at(today, 1, 0), QStringLiteral("Mitternacht"));
    // Mitternacht was inserted last but comes first, so the order is by start time, not by
    // insertion.
    v = appointmentView(todaysAppointments(db, today));
    QCOMPARE(v.count, QStringLiteral("2"));
    QCOMPARE(v.color, winColorToQColor(kNavy));
    // The hint gives start, end (with seconds) and subject per line. The list below keeps only
    // start and subject.
    QCOMPARE(v.hint, QStringLiteral("10.03.2026 00:00:00 10.03.2026 01:00:00 Mitternacht\n"
                                    "10.03.2026 23:59:00 11.03.2026 00:30:00 Spät"));
    QCOMPARE(v.list, QStringLiteral("10.03.2026 00:00:00 Mitternacht\n10.03.2026 23:59:00 Spät"));

    // Month calendar: an entry that runs into the next day marks both days; one ending at
    // midnight only its own; days outside the range are cut off.
    const QMap<QDate, QStringList> days = eventDays(db, today.addDays(-1), today.addDays(1));
    // Gestern accounts for the day before, and Spät and Morgen for the day after. Mitternacht and
    // Morgen end at 01:00 on their own day and mark nothing further.
    QCOMPARE(days.keys(), (QList<QDate>{today.addDays(-1), today, today.addDays(1)}));
    QCOMPARE(days.value(today.addDays(-1)), QStringList{QStringLiteral("23:59 Gestern")});
    // Lines follow the full start time, not the clock text shown. Gestern began the day before, so
    // its "23:59" comes ahead of today's "00:00".
    QCOMPARE(days.value(today),
             (QStringList{QStringLiteral("23:59 Gestern"), QStringLiteral("00:00 Mitternacht"),
                          QStringLiteral("23:59 Spät")}));
    QCOMPARE(days.value(today.addDays(1)),
             (QStringList{QStringLiteral("23:59 Spät"), QStringLiteral("00:00 Morgen")}));
    // A range five to thirty days ahead holds no entries, so the map is empty rather than holding
    // empty lists.
    QVERIFY(eventDays(db, today.addDays(5), today.addDays(30)).isEmpty());

    // Without the calendar right neither lines nor marked days tell of them.
    {
        // The destructor resets the rights answer even when a failing QVERIFY returns early out of
        // this block.
        struct Restore {
            ~Restore() { Security::setRightsAnswer(nullptr); }
        } restore;
        // Grants every action except actKalender.
        Security::setRightsAnswer([](const QString &action) { return action != QLatin1String("actKalender"); });
        QVERIFY(todaysAppointments(db, today).isEmpty());
        QVERIFY(eventDays(db, today.addDays(-1), today.addDays(1)).isEmpty());
    }
    // Outside the block the default answer is back, and the same three days show again. This
    // proves the restore ran.
    QCOMPARE(eventDays(db, today.addDays(-1), today.addDays(1)).size(), 3);
}

void TestDashboard::unreadMessages() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    for (int nr : {7, 8})
        Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname) VALUES (?, ?)"),
                {nr, QStringLiteral("N%1").arg(nr)});
    Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname) VALUES (1, 'Absender')"));
    addMessage(db, 7, false);
    addMessage(db, 7, false);
    addMessage(db, 7, true);
    addMessage(db, 8, false);

    // Recipient 7 has two unread and one read message, so 2. Recipient 9 has no rows at all, which
    // still yields 0 rather than nullopt.
    QCOMPARE(Dashboard::unreadMessages(db, true, QStringLiteral("7")), std::optional<int>(2));
    QCOMPARE(Dashboard::unreadMessages(db, true, QStringLiteral("8")), std::optional<int>(1));
    QCOMPARE(Dashboard::unreadMessages(db, true, QStringLiteral("9")), std::optional<int>(0));
    // Nobody logged in, or user management off: no query at all (a closed connection
    // would fail it).
    QCOMPARE(Dashboard::unreadMessages(db, true, QString()), std::nullopt);
    QCOMPARE(Dashboard::unreadMessages(QSqlDatabase(), false, QStringLiteral("7")), std::nullopt);

    // Red when anything is unread. Navy both at zero and when no count could be taken.
    QCOMPARE(messageView(2).count, QStringLiteral("2"));
    QCOMPARE(messageView(2).color, winColorToQColor(kRed));
    QCOMPARE(messageView(0).count, QStringLiteral("0"));
    QCOMPARE(messageView(0).color, winColorToQColor(kNavy));
    QCOMPARE(messageView(std::nullopt).color, winColorToQColor(kNavy));
}

void TestDashboard::statusText_data() {
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("expected");
    // Both rows pass the same arguments, and the server flag alone picks the wording. File mode
    // shows the SQLite file path, server mode shows host:port/database.
    QTest::newRow("file") << false
                          << "Prg: /home/a/velmo/ --- SQLite-Database: /home/a/velmo/Database/velmo.db";
    QTest::newRow("server") << true << "Prg: /home/a/velmo/ --- PostgreSQL-Database: db1:5433/personal";
}

void TestDashboard::statusText() {
    QFETCH(bool, server);
    QFETCH(QString, expected);
    QCOMPARE(Dashboard::statusText(QStringLiteral("/home/a/velmo/"), server,
                                   QStringLiteral("/home/a/velmo/Database/velmo.db"),
                                   QStringLiteral("db1:5433"), QStringLiteral("personal")),
             expected);
}

void TestDashboard::refreshDue_data() {
    QTest::addColumn<int>("active");
    QTest::addColumn<bool>("mainLast");
    QTest::addColumn<bool>("due");
    // Due when the main window is active, or when no window is active and the main one was active
    // last. An active employee record, or a background state after another window, is not due.
    QTest::newRow("main active") << int(ActiveWindow::Main) << true << true;
    QTest::newRow("employee record active") << int(ActiveWindow::Other) << false << false;
    QTest::newRow("background, main last") << int(ActiveWindow::None) << true << true;
    QTest::newRow("background, other last") << int(ActiveWindow::None) << false << false;
}

void TestDashboard::refreshDue() {
    QFETCH(int, active);
    QFETCH(bool, mainLast);
    QFETCH(bool, due);
    QCOMPARE(timedRefreshDue(ActiveWindow(active), mainLast), due);
}

void TestDashboard::quickSearch_data() {
    QTest::addColumn<int>("chosen"); // -1: nothing chosen
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("setNumber");
    QTest::addColumn<bool>("open");
    // A chosen number is handed over even when the record is disabled; only the opening depends on
    // the enabled flag. A cancel does neither.
    QTest::newRow("hit, record allowed") << 42 << true << true << true;
    QTest::newRow("hit, record disabled") << 42 << false << true << false;
    QTest::newRow("cancelled") << -1 << true << false << false;
}

void TestDashboard::quickSearch() {
    QFETCH(int, chosen);
    QFETCH(bool, enabled);
    QFETCH(bool, setNumber);
    QFETCH(bool, open);
    const QuickSearchOutcome o =
        quickSearchOutcome(chosen < 0 ? std::nullopt : std::optional<int>(chosen), enabled);
    QCOMPARE(o.setNumber, setNumber);
    QCOMPARE(o.openEmployee, open);
    // The number is only compared when it is meant to be set, since a cancelled search carries
    // none.
    if (setNumber)
        QCOMPARE(o.number, chosen);
}

void TestDashboard::calculator() {
    QTemporaryDir dir;
    // An empty search folder yields an empty string.
    QCOMPARE(DesktopTools::calculatorProgram({dir.path()}), QString());
    auto makeExe = [&](const QString &name) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    };
    makeExe(QStringLiteral("xcalc"));
    makeExe(QStringLiteral("kcalc"));
    // With both present, kcalc wins even though xcalc was created first, so the choice follows a
    // preference rather than creation order.
    QCOMPARE(DesktopTools::calculatorProgram({dir.path()}), dir.filePath(QStringLiteral("kcalc")));
}

void TestDashboard::calendarGeometry() {
    // A 20-pixel-high area leaves the calendar no height at all.
    QCOMPARE(Dashboard::calendarGeometry(QSize(301, 300)), QRect(30, 25, 240, 255));
    QCOMPARE(Dashboard::calendarGeometry(QSize(100, 20)).height(), 0);
}

// QTEST_MAIN supplies main(). The moc include after it is needed because the Q_OBJECT test class
// is declared in this .cpp file.
QTEST_MAIN(TestDashboard)
#include "test_dashboard.moc"
