/*
 * Checks sending and reading internal messages through Calendar::Messages, once for every engine
 * row that VelmoTest::addEngineRows supplies. Each test builds its own database and schema and
 * adds the same four Personal rows. Messages are written only through senden. The MSGBoard and
 * MSGBoardSub tables are then checked both by SQL and through the Dataset views opened by
 * openBenutzer, openGesendet, openErhalten and openEmpfaenger. Within a test the steps depend on
 * each other: later row counts include what the first send left, and each read mark is made on a
 * row found by the preceding open.
 */
#include "calendar/mitteilungen.h"
#include "data/db.h"
#include "data/dataset.h"
#include "testdb.h"
#include "strictwarnings.h"

#include <QtTest>

using namespace Calendar::Messages;

namespace {
// All test times fall in March 2026, so a case only names the day and clock time; at(7, 10, 30) is
// 7 March 10:30, and minutes default to zero.
QDateTime at(int day, int h, int m = 0) {
    return QDateTime(QDate(2026, 3, day), QTime(h, m));
}
// The login name is the lower-cased surname; addUsers passes enabled as false only for user 4.
void addUser(const QSqlDatabase &db, int nr, const QString &name, const QString &vorname, bool enabled) {
    Db::run(db,
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, LoginName, Enabled) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {nr, name, vorname, name.toLower(), enabled});
}
// Users 1 Adler, 2 bauer, 3 Zorn (enabled), 4 Gast (no login).
void addUsers(const QSqlDatabase &db) {
    addUser(db, 1, QStringLiteral("Adler"), QStringLiteral("Anna"), true);
    addUser(db, 2, QStringLiteral("bauer"), QStringLiteral("Ben"), true);
    addUser(db, 3, QStringLiteral("Zorn"), QStringLiteral("Zoe"), true);
    addUser(db, 4, QStringLiteral("Gast"), QStringLiteral("Gert"), false);
}
// The sender's fields come from benutzer(db, from), so the sender must already be in Personal; the
// body is built from the subject, so each message's text differs.
Mitteilung message(const QSqlDatabase &db, int from, const QDateTime &when, const QString &betreff) {
    Mitteilung m;
    m.datum = when;
    m.von = benutzer(db, from);
    m.betreff = betreff;
    m.notiz = QStringLiteral("Text zu ") + betreff;
    return m;
}
// Reads one field from every row in the dataset's current order, so comparing the result checks
// order as well as content.
QStringList column(Dataset &ds, const QString &field) {
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.rowValue(r, field).toString();
    return out;
}
} // namespace

class TestMitteilungen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    // Each _data slot adds the engine rows that QFETCH(QString, engine) reads, so every test runs
    // once per engine.
    void senden_data() { VelmoTest::addEngineRows(); }
    void senden();
    void erhalten_data() { VelmoTest::addEngineRows(); }
    void erhalten();
};

// Sending stores the message with all its recipients or nothing at all.
void TestMitteilungen::senden() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    addUsers(db);

    Dataset users(db, QStringLiteral("Personal"));
    openBenutzer(users);
    // The disabled user 4 is missing, and lower-case "bauer" sits between "Adler" and "Zorn", so
    // the order ignores case; by character codes 'Z' comes before 'b', and "bauer" would be last.
    QCOMPARE(column(users, QStringLiteral("Nachname")),
             (QStringList{QStringLiteral("Adler"), QStringLiteral("bauer"), QStringLiteral("Zorn")}));

    // Sender 1 is also a recipient, which the sent and received checks further down rely on.
    const QList<Benutzer> drei{benutzer(db, 1), benutzer(db, 2), benutzer(db, 3)};
    const QString id =
        Calendar::Messages::senden(db, message(db, 1, at(2, 8), QStringLiteral("Grüße")), drei);
    // 38 is the length of a UUID written with braces: 36 characters plus two.
    QCOMPARE(id.size(), 38);
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("MSGBoard")), 1);
    // One recipient row per entry of drei, each still unread.
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("MSGBoardSub"),
                                  QStringLiteral("MSGBoardID = ? AND DatumGelesen IS NULL"), {id}),
             3);
    // The sender's and the recipients' names are stored in the message rows themselves at send
    // time.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT FromNachname FROM MSGBoard WHERE ID = ?"), {id}).toString(),
             QStringLiteral("Adler"));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT ToVorname FROM MSGBoardSub WHERE ToPersonalnummer = 3"))
                 .toString(),
             QStringLiteral("Zoe"));

    // Sent to oneself: listed as received and as sent.
    Dataset gesendet(db, QStringLiteral("MSGBoard"));
    openGesendet(gesendet, 1);
    QCOMPARE(column(gesendet, QStringLiteral("ID")), QStringList{id});
    Dataset erhalten(db, QStringLiteral("MSGBoardSub"));
    openErhalten(erhalten, 1);
    QCOMPARE(column(erhalten, QStringLiteral("Betreff")), QStringList{QStringLiteral("Grüße")});
    Dataset empfaenger(db, QStringLiteral("MSGBoardSub"));
    openEmpfaenger(empfaenger, id);
    QCOMPARE(column(empfaenger, QStringLiteral("ToNachname")),
             (QStringList{QStringLiteral("Adler"), QStringLiteral("bauer"), QStringLiteral("Zorn")}));

    // No recipient: refused, nothing stored.
    try {
        Calendar::Messages::senden(db, message(db, 1, at(2, 9), QStringLiteral("leer")), {});
        // Reached only if senden returns instead of throwing.
        QFAIL("sent without a recipient");
    } catch (const DatasetRefused &e) {
        QCOMPARE(e.message(), QStringLiteral("kein empfänger gewählt"));
    }
    // The third recipient fails (no such employee): neither the message nor a recipient stays.
    Benutzer fremd;
    fremd.personalnummer = 99;
    fremd.nachname = QStringLiteral("Fremd");
    QVERIFY_THROWS_EXCEPTION(
        Db::Error, Calendar::Messages::senden(db, message(db, 2, at(2, 10), QStringLiteral("halb")),
                                                  {drei[0], drei[1], fremd}));
    // These are exactly the totals after the first send, so nothing of the "halb" send remains,
    // not even rows for its first two recipients.
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("MSGBoard")), 1);
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("MSGBoardSub")), 3);
}

// Received: unread first (oldest first), then by the time of reading; marking moves a
// message behind the unread ones and never overwrites another workstation's mark.
void TestMitteilungen::erhalten() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    addUsers(db);
    const QList<Benutzer> an{benutzer(db, 2)};
    // Written on days 1 … 4; "B" read on day 6, "D" on day 5; "A" and "C" unread.
    const QList<std::pair<int, QString>> written{{3, "C"}, {1, "A"}, {4, "D"}, {2, "B"}};
    for (const auto &[day, betreff] : written)
        Calendar::Messages::senden(db, message(db, 1, at(day, 8), betreff), an);
    // Read marks are set directly by SQL, with each message found through its subject, bypassing
    // alsGelesenMarkieren.
    Db::run(db,
            QStringLiteral("UPDATE MSGBoardSub SET DatumGelesen = ? WHERE MSGBoardID IN "
                           "(SELECT ID FROM MSGBoard WHERE Betreff = ?)"),
            {Db::dateTimeValue(at(6, 9)), QStringLiteral("B")});
    Db::run(db,
            QStringLiteral("UPDATE MSGBoardSub SET DatumGelesen = ? WHERE MSGBoardID IN "
                           "(SELECT ID FROM MSGBoard WHERE Betreff = ?)"),
            {Db::dateTimeValue(at(5, 9)), QStringLiteral("D")});

    Dataset ds(db, QStringLiteral("MSGBoardSub"));
    openErhalten(ds, 2);
    // Unread A (day 1) and C (day 3) come first by date, then D (read on day 5) before B (read on
    // day 6).
    QCOMPARE(column(ds, QStringLiteral("Betreff")), (QStringList{"A", "C", "D", "B"}));
    QCOMPARE(ds.rowValue(0, QStringLiteral("Datum")).toDateTime(), at(1, 8));
    openErhalten(ds, 3);
    // User 3 received none of these messages.
    QVERIFY(ds.isEmpty());

    // "A" marked read on day 7: now last.
    openErhalten(ds, 2);
    // Row 0 is "A", the oldest unread message.
    const QString subA = ds.rowValue(0, QStringLiteral("MSGBoardSubID")).toString();
    // The third argument is the read mark the caller last saw, here still null; the refused second
    // call below shows that a stale expected mark is not written.
    alsGelesenMarkieren(db, subA, ds.rowValue(0, QStringLiteral("DatumGelesen")), at(7, 10, 30));
    openErhalten(ds, 2);
    QCOMPARE(column(ds, QStringLiteral("Betreff")), (QStringList{"C", "D", "B", "A"}));
    QCOMPARE(ds.rowValue(3, QStringLiteral("DatumGelesen")).toDateTime(), at(7, 10, 30));

    // Another workstation marked "C" meanwhile: this one's mark is refused, the first kept.
    const QString subC = ds.rowValue(0, QStringLiteral("MSGBoardSubID")).toString();
    // The first mark on C succeeds because C is still unread; the next call passes the same null,
    // as a second workstation that loaded the row before this mark would.
    alsGelesenMarkieren(db, subC, QVariant(), at(8, 8));
    QVERIFY_THROWS_EXCEPTION(Db::Error, alsGelesenMarkieren(db, subC, QVariant(), at(8, 9)));
    // Db::toDateTime turns the raw column value back into a QDateTime for the comparison.
    QCOMPARE(Db::toDateTime(Db::scalar(db, QStringLiteral("SELECT DatumGelesen FROM MSGBoardSub "
                                                          "WHERE MSGBoardSubID = ?"),
                                       {subC})),
             at(8, 8));
}

QTEST_GUILESS_MAIN(TestMitteilungen)
#include "test_mitteilungen.moc"
