/*
 * Tests the CalDAV client in two ways: against a real server when an account is configured (the
 * slot is skipped otherwise), and against small local servers that send hand-made, endless,
 * cut-off or refusing answers. The helpers build one-event iCalendar items and raw 207 multistatus
 * replies with chosen hrefs and ETags. messageOf and failureOf run one call and return the thrown
 * Error's message or kind, so a test can compare the failure directly. The real-server slots share
 * one collection: itemLifecycle expects it empty at the start and leaves it empty, and
 * fetchForeignItems then expects exactly the two items it stores.
 */
#include "caldavtest.h"
#include "platform/caldav.h"
#include "platform/icalendar.h"
#include "strictwarnings.h"
#include "tinyhttp.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTcpServer>
#include <QtTest>
#include <atomic>
#include <thread>

using CalDav::Client;
using CalDav::Error;

namespace {
// One fixed one-hour event; only the UID and the summary vary.
QByteArray item(const QString &uid, const QString &summary) {
    ICalendar::Event e;
    e.uid = uid;
    e.start = QDateTime(QDate(2026, 5, 4), QTime(10, 0));
    e.end = e.start.addSecs(3600);
    e.summary = summary;
    return ICalendar::toIcs(e, e.start);
}
// A 207 answer of a hostile or broken server.
QByteArray multistatus(const QByteArray &responses) {
    const QByteArray body = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" "
                            "xmlns:c=\"urn:ietf:params:xml:ns:caldav\">" +
                            responses + "</d:multistatus>";
    // Content-Length matches the body and the connection closes, so the client reads a complete
    // reply.
    return "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
// An empty etag leaves out getetag, which builds an item without ETag. The calendar text is
// HTML-escaped so that it nests as XML text.
QByteArray response(const QByteArray &href, const QByteArray &etag, const QByteArray &data) {
    QByteArray r = "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>";
    if (!etag.isEmpty())
        r += "<d:getetag>" + etag + "</d:getetag>";
    r += "<c:calendar-data>" + QString::fromUtf8(data).toHtmlEscaped().toUtf8() + "</c:calendar-data></d:prop>"
         "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    return r;
}
CalDav::Account localAccount(const VelmoTest::TinyHttp &server) {
    return CalDav::Account{QUrl(server.baseUrl() + QStringLiteral("/max/kalender/")), {}, {}, 20000};
}
// Returns an empty string when nothing is thrown; exceptions of other types pass through.
QString messageOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return QString();
}

// Kind(-1) stands for "nothing thrown", so a missing failure fails the comparison.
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
    void initTestCase() { VelmoTest::guardWarnings(); }
    // Create, list, read, update with the right and a stale ETag, delete.
    void itemLifecycle() {
        const auto account = VelmoTest::caldavAccount();
        if (!account)
            QSKIP(VelmoTest::kNoCalDav);
        Client c(*account);
        QVERIFY(c.list().isEmpty());
        // The braces of the UID are dropped from the href, as the endsWith check below expects.
        const QString uid = QStringLiteral("{6F1C3A52-1111-4A7B-9C00-ABCDEF012345}");
        const QString href = c.hrefFor(uid);
        QVERIFY(href.endsWith(QLatin1String("/6F1C3A52-1111-4A7B-9C00-ABCDEF012345.ics")));
        // owns must accept the href in another letter case.
        QVERIFY(c.owns(href.toUpper()));
        // An empty ETag asks for a create.
        const QString etag1 = c.put(href, item(uid, QStringLiteral("Erster Stand")), QString());
        // A second create at the same place is refused: nothing is overwritten unseen.
        QCOMPARE(failureOf([&] { c.put(href, item(uid, QStringLiteral("Doppelt")), QString()); }), Error::Changed);

        const QList<CalDav::Resource> listed = c.list();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].href, href);
        QVERIFY(!listed[0].etag.isEmpty());
        // The server may return no ETag from the put; only when it does must the listed one match.
        if (!etag1.isEmpty())
            QCOMPARE(listed[0].etag, etag1);

        const QString etag2 = c.put(href, item(uid, QStringLiteral("Zweiter Stand")), listed[0].etag);
        QCOMPARE(ICalendar::fromIcs(c.get(href).data)->summary, QStringLiteral("Zweiter Stand"));
        // The ETag read before the change is stale now.
        QCOMPARE(failureOf([&] { c.put(href, item(uid, QStringLiteral("Veraltet")), listed[0].etag); }),
                 Error::Changed);
        QCOMPARE(ICalendar::fromIcs(c.get(href).data)->summary, QStringLiteral("Zweiter Stand"));
        // A stale ETag is refused for delete as well, and the item stays.
        QCOMPARE(failureOf([&] { c.remove(href, listed[0].etag); }), Error::Changed);

        // Deletes with the current ETag from a fresh listing.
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
        // A file name with a space and umlauts, to check that such hrefs survive listing.
        const QString foreign = account->collection.path() + QStringLiteral("Fremd Termin äö.ics");
        // Raw iCalendar text with an escaped comma in SUMMARY, which must come back unescaped
        // (checked below).
        c.put(foreign,
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//andere//x//EN\r\nBEGIN:VEVENT\r\nUID:fremd-1\r\n"
              "DTSTAMP:20260301T100000Z\r\nLAST-MODIFIED:20260301T100000Z\r\nDTSTART:20260601T080000Z\r\n"
              "DTEND:20260601T090000Z\r\nSUMMARY:Fremder Termin\\, mit Komma\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
              QString());
        c.put(c.hrefFor(QStringLiteral("eigen")), item(QStringLiteral("eigen"), QStringLiteral("Eigen")), QString());
        QList<CalDav::Resource> all = c.fetchAll();
        QCOMPARE(all.size(), 2);
        // Sorted by href so the order is fixed: "Fremd..." comes before "eigen.ics" because
        // upper-case F sorts before lower-case e.
        std::sort(all.begin(), all.end(), [](auto &a, auto &b) { return a.href < b.href; });
        QCOMPARE(all[0].href, foreign);
        QCOMPARE(ICalendar::fromIcs(all[0].data)->summary, QStringLiteral("Fremder Termin, mit Komma"));
        QCOMPARE(ICalendar::fromIcs(all[1].data)->summary, QStringLiteral("Eigen"));
        QVERIFY(!all[1].etag.isEmpty());
    }

    // A server that never ends its answer is cut off at the response cap, in bounded time
    // and with a German message; a cut-off document and a refused connection say so in German.
    void hostileAnswers() {
        VelmoTest::TinyHttp endless;
        qint64 sent = 0;
        // The reply has no Content-Length and no end, so the client can only stop by its own cap.
        endless.respond = [&sent](QTcpSocket *s, const QByteArray &) {
            s->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n\r\n"
                     "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">");
            const QByteArray chunk = QByteArray("<d:response><d:href>/max/kalender/x.ics</d:href></d:response>")
                                         .repeated(1000);
            // Writes more whenever fewer than four chunks are waiting. Tied to bytesWritten, it
            // keeps the socket fed only as fast as the client reads.
            auto more = [s, chunk, &sent] {
                // At most 200 MB, so a client without a cap fails the test instead of the machine.
                while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * chunk.size() &&
                       sent < 200LL * 1024 * 1024) {
                    s->write(chunk);
                    sent += chunk.size();
                }
            };
            QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
            more();
        };
        QElapsedTimer clock;
        clock.start();
        const QString tooLarge = messageOf([&] { Client(localAccount(endless)).fetchAll(); });
        // The cap must hit within 15 seconds.
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(tooLarge, QStringLiteral("Die Antwort des Kalenderservers ist größer als 50 MB und wurde abgebrochen. "
                                          "Bitte den Kalenderserver prüfen."));
        // The server must have sent far less than its 200 MB limit, so the client stopped reading
        // soon after the cap named in the message.
        QVERIFY(sent < 100LL * 1024 * 1024);

        VelmoTest::TinyHttp cut;
        cut.respond = [](QTcpSocket *s, const QByteArray &) {
            QByteArray answer = multistatus(response("/max/kalender/a.ics", "\"1\"", "BEGIN:VCALENDAR"));
            // Dropping the last 40 bytes and renaming Content-Length makes the client read until
            // the connection closes, and it gets cut-off XML.
            answer.chop(40);
            answer.replace("Content-Length: ", "X-Length: ");
            s->write(answer);
            s->disconnectFromHost();
        };
        const QString unreadable = messageOf([&] { Client(localAccount(cut)).fetchAll(); });
        QVERIFY2(unreadable.startsWith(QStringLiteral("Die Antwort des Kalenderservers ist unvollständig oder unlesbar")),
                 qPrintable(unreadable));

        // Takes a free port and closes it again, so nothing listens there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QUrl closed(QStringLiteral("http://127.0.0.1:%1/max/kalender/").arg(probe.serverPort()));
        probe.close();
        QCOMPARE(messageOf([&] { Client(CalDav::Account{closed, {}, {}, 5000}).list(); }),
                 QStringLiteral("Der Kalenderserver 127.0.0.1 ist nicht erreichbar (Verbindung abgelehnt). Bitte die "
                                "Adresse und die Netzwerkverbindung prüfen."));

        VelmoTest::TinyHttp refusing;
        refusing.respond = [](QTcpSocket *s, const QByteArray &) {
            // An HTTP 500 must give the message about a refused request, with the status.
            s->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        };
        QCOMPARE(messageOf([&] { Client(localAccount(refusing)).list(); }),
                 QStringLiteral("Der Kalenderserver hat die Anfrage für den Kalender abgelehnt (HTTP-Status 500)."));
    }

    // An endless chunked answer from a server that writes as fast as it can (its own thread,
    // so it is not slowed by the client's event loop): the bytes are counted as they come
    // and the request ends at the cap, in bounded time and memory.
    void endlessChunkedAnswer() {
        std::atomic<qint64> sent{0};
        std::atomic<bool> done{false};
        QSemaphore listening;
        quint16 port = 0;
        // The server runs on its own thread with blocking calls, so the client's event loop cannot
        // slow it down.
        std::thread server([&] {
            QTcpServer listener;
            listener.listen(QHostAddress::LocalHost, 0);
            // port is written before release, and acquire below waits for it, so the client never
            // reads it early.
            port = listener.serverPort();
            listening.release();
            // Gives up after 20 seconds if the client never connects, so join below cannot hang.
            if (!listener.waitForNewConnection(20000))
                return;
            QTcpSocket *s = listener.nextPendingConnection();
            s->waitForReadyRead(5000);
            s->readAll();
            s->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nTransfer-Encoding: chunked\r\n\r\n");
            const QByteArray head = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">";
            // Chunked encoding: each chunk starts with its size in hex and ends with CRLF.
            s->write(QByteArray::number(head.size(), 16) + "\r\n" + head + "\r\n");
            const QByteArray payload =
                QByteArray("<d:response><d:href>/max/kalender/x.ics</d:href></d:response>").repeated(4000);
            const QByteArray chunk = QByteArray::number(payload.size(), 16) + "\r\n" + payload + "\r\n";
            // At most 400 MB, so a client without a cap fails the test instead of the machine.
            while (!done && s->state() == QAbstractSocket::ConnectedState && sent < 400LL * 1024 * 1024) {
                s->write(chunk);
                sent += chunk.size();
                // Waits once more than four chunks are queued, so the server's own buffer stays
                // small and the client's memory is what gets measured.
                if (s->bytesToWrite() > 4 * chunk.size())
                    s->waitForBytesWritten(200);
            }
            s->abort();
            delete s;
        });
        listening.acquire();
        // Reads VmRSS (in kB) from /proc and gives MB. It returns 0 where the file does not exist,
        // so the memory check then always passes.
        auto residentMb = [] {
            QFile f(QStringLiteral("/proc/self/status"));
            if (!f.open(QIODevice::ReadOnly))
                return qint64(0);
            for (const QByteArray &line : f.readAll().split('\n'))
                if (line.startsWith("VmRSS:"))
                    return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
            return qint64(0);
        };
        qint64 peak = residentMb();
        QTimer sample;
        // Samples every 10 ms; a QTimer can only fire while the client runs an event loop.
        QObject::connect(&sample, &QTimer::timeout, [&] { peak = qMax(peak, residentMb()); });
        sample.start(10);
        QElapsedTimer clock;
        clock.start();
        const QString message = messageOf([&] {
            Client(CalDav::Account{QUrl(QStringLiteral("http://127.0.0.1:%1/max/kalender/").arg(port)), {}, {}, 30000})
                .fetchAll();
        });
        const qint64 took = clock.elapsed();
        sample.stop();
        // Stops the server loop only after the client returned; join comes before any assertion.
        done = true;
        server.join();
        QCOMPARE(message, QStringLiteral("Die Antwort des Kalenderservers ist größer als 50 MB und wurde abgebrochen. "
                                         "Bitte den Kalenderserver prüfen."));
        QVERIFY2(took < 15000, qPrintable(QString::number(took)));
        QVERIFY2(peak < 200, qPrintable(QStringLiteral("%1 MB").arg(peak)));
        QVERIFY(sent < 400LL * 1024 * 1024);
    }

    // Items that cannot be used are listed with the reason, without their text: too large,
    // without ETag, outside the collection.
    void unusableItems() {
        VelmoTest::TinyHttp server;
        const QByteArray good = item(QStringLiteral("gut"), QStringLiteral("Gut"));
        QByteArray huge = item(QStringLiteral("gross"), QStringLiteral("Groß"));
        // Adds 2 MB of description, above the 1024 KB limit named in the expected reason.
        huge.replace("SUMMARY:", "DESCRIPTION:" + QByteArray(2 * 1024 * 1024, 'x') + "\r\nSUMMARY:");
        server.respond = [&](QTcpSocket *s, const QByteArray &) {
            s->write(multistatus(response("/max/kalender/gut.ics", "\"g1\"", good) +
                                 response("/max/kalender/gross.ics", "\"g2\"", huge) +
                                 response("/max/kalender/ohne.ics", "", good) +
                                 response("/anderer/kalender/fremd.ics", "\"g3\"", good) +
                                 response("http://127.0.0.1:1/max/kalender/", "\"c\"", "")));
            s->disconnectFromHost();
        };
        QList<CalDav::Resource> all = Client(localAccount(server)).fetchAll(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        QCOMPARE(all.size(), 4);
        const QHash<QString, QString> expected{
            {QStringLiteral("/max/kalender/gut.ics"), QString()},
            {QStringLiteral("/max/kalender/gross.ics"), QStringLiteral("ist größer als 1024 KB und wird übersprungen")},
            {QStringLiteral("/max/kalender/ohne.ics"), QStringLiteral("hat kein ETag und wird übersprungen")},
            {QStringLiteral("/anderer/kalender/fremd.ics"),
             QStringLiteral("liegt außerhalb des Kalenders und wird übersprungen")}};
        for (const CalDav::Resource &r : all) {
            QVERIFY2(expected.contains(r.href), qPrintable(r.href));
            QCOMPARE(r.problem, expected.value(r.href));
            // The text is empty exactly when a problem is recorded.
            QCOMPARE(r.data.isEmpty(), !r.problem.isEmpty());
        }
        // All items come from the single request; none is fetched on its own.
        QVERIFY(server.requested.size() == 1);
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
            // The error message must not reveal the password.
            QVERIFY(!e.message().contains(wrong.password));
        }
        // A port nobody listens on.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        CalDav::Account gone = *account;
        gone.collection.setPort(probe.serverPort());
        probe.close();
        QCOMPARE(failureOf([&] { Client(gone).list(); }), Error::Unreachable);
        // A relative URL without scheme or host is not usable.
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
        // A host under the reserved .invalid name; the expected kind is Refused, not Unreachable.
        QCOMPARE(failureOf([&] { Client(open).list(); }), Error::Refused);
    }
};

QTEST_GUILESS_MAIN(TestCalDav)
#include "test_caldav.moc"
