#include "caldavtest.h"
#include "platform/caldav.h"
#include "platform/icalendar.h"

#include <QTcpServer>
#include <QtTest>

using CalDav::Client;
using CalDav::Error;

namespace {
QByteArray item(const QString &uid, const QString &summary) {
    ICalendar::Event e;
    e.uid = uid;
    e.start = QDateTime(QDate(2026, 5, 4), QTime(10, 0));
    e.end = e.start.addSecs(3600);
    e.summary = summary;
    return ICalendar::toIcs(e, e.start);
}
Error::Kind failureOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const Error &e) {
        return e.kind();
    }
    return Error::Kind(-1);
}
} // namespace

class TestCalDav : public QObject {
    Q_OBJECT
private slots:
    // Create, list, read, update with the right and a stale ETag, delete.
    void itemLifecycle() {
        const auto account = VelmoTest::caldavAccount();
        if (!account)
            QSKIP(VelmoTest::kNoCalDav);
        Client c(*account);
        QVERIFY(c.list().isEmpty());
        const QString uid = QStringLiteral("{6F1C3A52-1111-4A7B-9C00-ABCDEF012345}");
        const QString href = c.hrefFor(uid);
        QVERIFY(href.endsWith(QLatin1String("/6F1C3A52-1111-4A7B-9C00-ABCDEF012345.ics")));
        QVERIFY(c.owns(href.toUpper()));
        const QString etag1 = c.put(href, item(uid, QStringLiteral("Erster Stand")), QString());
        // A second create at the same place is refused: nothing is overwritten unseen.
        QCOMPARE(failureOf([&] { c.put(href, item(uid, QStringLiteral("Doppelt")), QString()); }), Error::Changed);

        const QList<CalDav::Resource> listed = c.list();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].href, href);
        QVERIFY(!listed[0].etag.isEmpty());
        if (!etag1.isEmpty())
            QCOMPARE(listed[0].etag, etag1);

        const QString etag2 = c.put(href, item(uid, QStringLiteral("Zweiter Stand")), listed[0].etag);
        QCOMPARE(ICalendar::fromIcs(c.get(href).data)->summary, QStringLiteral("Zweiter Stand"));
        // The ETag read before the change is stale now.
        QCOMPARE(failureOf([&] { c.put(href, item(uid, QStringLiteral("Veraltet")), listed[0].etag); }),
                 Error::Changed);
        QCOMPARE(ICalendar::fromIcs(c.get(href).data)->summary, QStringLiteral("Zweiter Stand"));
        QCOMPARE(failureOf([&] { c.remove(href, listed[0].etag); }), Error::Changed);

        c.remove(href, c.list().value(0).etag);
        QVERIFY(c.list().isEmpty());
        QCOMPARE(failureOf([&] { c.get(href); }), Error::NotFound);
        Q_UNUSED(etag2);
    }

    // What another program stored (its own file name, a zone) is listed with its text.
    void fetchForeignItems() {
        const auto account = VelmoTest::caldavAccount();
        if (!account)
            QSKIP(VelmoTest::kNoCalDav);
        Client c(*account);
        const QString foreign = account->collection.path() + QStringLiteral("Fremd Termin äö.ics");
        c.put(foreign,
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//andere//x//EN\r\nBEGIN:VEVENT\r\nUID:fremd-1\r\n"
              "DTSTAMP:20260301T100000Z\r\nLAST-MODIFIED:20260301T100000Z\r\nDTSTART:20260601T080000Z\r\n"
              "DTEND:20260601T090000Z\r\nSUMMARY:Fremder Termin\\, mit Komma\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
              QString());
        c.put(c.hrefFor(QStringLiteral("eigen")), item(QStringLiteral("eigen"), QStringLiteral("Eigen")), QString());
        QList<CalDav::Resource> all = c.fetchAll();
        QCOMPARE(all.size(), 2);
        std::sort(all.begin(), all.end(), [](auto &a, auto &b) { return a.href < b.href; });
        QCOMPARE(all[0].href, foreign);
        QCOMPARE(ICalendar::fromIcs(all[0].data)->summary, QStringLiteral("Fremder Termin, mit Komma"));
        QCOMPARE(ICalendar::fromIcs(all[1].data)->summary, QStringLiteral("Eigen"));
        QVERIFY(!all[1].etag.isEmpty());
    }

    void refusedLoginAndUnreachableServer() {
        auto account = VelmoTest::caldavAccount();
        if (!account)
            QSKIP(VelmoTest::kNoCalDav);
        CalDav::Account wrong = *account;
        wrong.password += QStringLiteral("x");
        try {
            Client(wrong).list();
            QFAIL("login accepted");
        } catch (const Error &e) {
            QCOMPARE(e.kind(), Error::Login);
            QVERIFY(!e.message().contains(wrong.password));
        }
        // A port nobody listens on.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        CalDav::Account gone = *account;
        gone.collection.setPort(probe.serverPort());
        probe.close();
        QCOMPARE(failureOf([&] { Client(gone).list(); }), Error::Unreachable);
        QVERIFY(!Client::usable(CalDav::Account{QUrl(QStringLiteral("kalender")), {}, {}}));
        QVERIFY(Client::usable(*account));
        // The password goes in the clear over http: only to this machine.
        const struct {
            const char *url;
            bool usable;
        } addresses[] = {{"https://kalender.firma.de/max/kalender/", true},
                         {"http://kalender.firma.de/max/kalender/", false},
                         {"http://192.168.1.5:5232/max/kalender/", false},
                         {"http://localhost:5232/max/", true},
                         {"http://[::1]:5232/max/", true},
                         {"ftp://127.0.0.1/max/", false}};
        for (const auto &a : addresses)
            QVERIFY2(Client::usable(CalDav::Account{QUrl(QString::fromLatin1(a.url)), {}, {}}) == a.usable, a.url);
        CalDav::Account open = *account;
        open.collection.setHost(QStringLiteral("kalender.firma.invalid"));
        QCOMPARE(failureOf([&] { Client(open).list(); }), Error::Refused);
    }
};

QTEST_GUILESS_MAIN(TestCalDav)
#include "test_caldav.moc"
