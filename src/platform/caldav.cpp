/*
 * Talks CalDAV to one calendar collection over HTTP. Client normalizes the account's collection
 * URL, and every request goes through send, which refuses unusable addresses, adds Basic
 * credentials, bounds the answer in size and time, and throws Error when no HTTP answer comes.
 * list, fetchAll, get, put, remove and makeCalendar each check the status they expect and pass any
 * other to fail, which throws an Error whose kind depends on the status. multistatus turns 207
 * bodies into Resources, keeps only members inside the collection, and gives those that are too
 * large or lack an ETag a problem text instead of data. Each call blocks in a local event loop
 * until its answer is complete.
 */
#include "platform/caldav.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QTimer>
#include <QXmlStreamReader>

namespace CalDav {

namespace {
// Namespace URIs compared against each element in multistatus.
const QString kDav = QStringLiteral("DAV:");
const QString kCalDav = QStringLiteral("urn:ietf:params:xml:ns:caldav");

QString decodedPath(const QString &href) {
    const QUrl u(href);
    QString path = u.isValid() && !u.scheme().isEmpty() ? u.path(QUrl::FullyDecoded)
                                                        : QUrl::fromPercentEncoding(href.toUtf8());
    return path;
}

// Qt's own texts are English; the user reads these.
QString networkErrorText(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Verbindung abgelehnt");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Verbindung vom Server geschlossen");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Servername nicht gefunden");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Zeitüberschreitung");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("sichere Verbindung fehlgeschlagen");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("Netzwerk nicht verfügbar");
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("fehlerhafte Antwort des Servers");
    default:
        // Codes without a German text show their enum number.
        return QStringLiteral("Netzwerkfehler %1").arg(int(e));
    }
}

// Only surrounding whitespace is removed. Any quotes around the ETag stay, and put and remove send
// it back in that form in If-Match.
QString unquoted(const QByteArray &etag) {
    return QString::fromUtf8(etag.trimmed());
}
} // namespace

Client::Client(const Account &account) : m_account(account) {
    // The collection path is made to end in "/", so "/dav/cal" becomes "/dav/cal/". m_path keeps
    // the decoded form for hrefFor, owns and the self-entry check in multistatus.
    QUrl c = m_account.collection;
    QString path = c.path(QUrl::FullyDecoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    c.setPath(path, QUrl::DecodedMode);
    m_account.collection = c;
    m_path = path;
    // The calendar server is on the office network: no proxy.
    m_net.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

bool Client::usable(const Account &account) {
    const QUrl &u = account.collection;
    if (!u.isValid() || u.host().isEmpty())
        return false;
    if (u.scheme() == QLatin1String("https"))
        return true;
    // Plain http would send the password readable to anyone on the network: only to a
    // server on this machine.
    const QHostAddress host(u.host());
    return u.scheme() == QLatin1String("http") &&
           (u.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host.isLoopback());
}

// Same scheme, host and port as the collection, with href as its decoded path.
QUrl Client::urlOf(const QString &href) const {
    QUrl u = m_account.collection;
    u.setPath(href, QUrl::DecodedMode);
    return u;
}

QString Client::hrefFor(const QString &uid) const {
    QString name;
    for (const QChar c : uid)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name += c;
        else if (c == u'-')
            name += c;
    if (name.isEmpty())
        name = QStringLiteral("termin");
    return m_path + name + QStringLiteral(".ics");
}

// An href must be longer than the collection path, so the collection never owns itself, and it
// must begin with that path once both pass through linkKey.
bool Client::owns(const QString &href) const {
    return href.length() > m_path.length() && linkKey(href).startsWith(linkKey(m_path));
}

Client::Reply Client::send(const QByteArray &verb, const QUrl &url, const QByteArray &body,
                           const QList<std::pair<QByteArray, QByteArray>> &headers) {
    // Checked on every request, so an account changed to an unusable address fails before any
    // credentials are sent.
    if (!usable(m_account))
        throw Error(Error::Refused, QStringLiteral("Die Adresse des Kalenderservers ist ungültig. Sie muss mit https:// "
                                                   "beginnen (http:// nur für einen Server auf diesem Rechner)."));
    QNetworkRequest req(url);
    // A redirect could carry the credentials elsewhere: none is followed.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Basic credentials go with the first request whenever a user is set; with no user, no
    // Authorization header is sent.
    if (!m_account.user.isEmpty())
        req.setRawHeader("Authorization",
                         "Basic " + (m_account.user + u':' + m_account.password).toUtf8().toBase64());
    for (const auto &[name, value] : headers)
        req.setRawHeader(name, value);
    QNetworkReply *reply = m_net.sendCustomRequest(req, verb, body);
    // Qt holds at most this much of the answer unread: the rest waits in the socket until
    // it is taken here and counted against the cap. Qt's reading thread learns the bound
    // only once the request has started there, which Qt queues first: so it is given again
    // in the queue behind it (given later, a fast server's answer would fill the memory first).
    constexpr qint64 kUnread = 256 * 1024;
    reply->setReadBufferSize(kUnread);
    QMetaObject::invokeMethod(reply, [reply] { reply->setReadBufferSize(kUnread); }, Qt::QueuedConnection);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // timedOut separates a timer abort from other failures. tooLarge is set once by cut and stops
    // any further reading.
    bool timedOut = false, tooLarge = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A server that never ends its answer is cut off before it fills the memory: the bytes
    // are counted as they are read (the progress signal comes too late for a fast server),
    // and an announced length above the cap ends it at once.
    const qint64 cap = m_account.maxResponseBytes;
    Reply r;
    // Drops what was read and aborts the request. The flag makes repeated calls harmless, since
    // both the read loop and the progress handler may call cut.
    auto cut = [&] {
        if (tooLarge)
            return;
        tooLarge = true;
        r.body.clear();
        r.body.squeeze();
        reply->abort();
    };
    auto take = [&] {
        while (!tooLarge && reply->isOpen() && reply->bytesAvailable() > 0) {
            // Reads at most one byte past the cap, so the check fires at exactly cap + 1. With a
            // cap of 1000 and 900 bytes read, a further chunk of 500 yields only 101 bytes,
            // reaching 1001 and cutting.
            r.body += reply->read(qMin<qint64>(reply->bytesAvailable(), cap + 1 - r.body.size()));
            if (r.body.size() > cap)
                cut();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    // Without an announced length, total is -1 and never exceeds the cap.
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64, qint64 total) {
        if (total > cap)
            cut();
    });
    // Answered with a plain 401 instead of asking for credentials again.
    QObject::connect(&m_net, &QNetworkAccessManager::authenticationRequired, reply,
                     [](QNetworkReply *, QAuthenticator *) {});
    timer.start(m_account.timeoutMs);
    // A reply that has already finished would not emit finished again, so the loop is entered only
    // while the reply runs. User input is held back during the wait.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    // A reply with no HTTP answer has no status attribute, so the status is 0.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    if (!tooLarge) {
        // Collects bytes that arrived after the last readyRead.
        take();
        r.etag = reply->rawHeader("ETag");
    }
    reply->deleteLater();
    if (tooLarge)
        throw Error(Error::Refused,
                    QStringLiteral("Die Antwort des Kalenderservers ist größer als %1 MB und wurde abgebrochen. "
                                   "Bitte den Kalenderserver prüfen.")
                        .arg(cap / (1024 * 1024)));
    // Status 0 means no HTTP answer at all. A timeout counts as unreachable only when it ended the
    // request with an error, so an answer that arrived just as the timer fired is still returned.
    if (r.status == 0 || (timedOut && error != QNetworkReply::NoError)) {
        const QString why = timedOut ? QStringLiteral("keine Antwort innerhalb von %1 Sekunden")
                                           .arg(m_account.timeoutMs / 1000)
                                     : networkErrorText(error);
        throw Error(Error::Unreachable,
                    QStringLiteral("Der Kalenderserver %1 ist nicht erreichbar (%2). Bitte die Adresse und die "
                                   "Netzwerkverbindung prüfen.")
                        .arg(m_account.collection.host(), why));
    }
    return r;
}

// Never returns: every status becomes an Error whose kind separates login, missing item, conflict
// and other refusals. what picks "Kalender" or "Termin" for the text.
void Client::fail(const Reply &r, Target what) const {
    const bool calendar = what == Target::Calendar;
    switch (r.status) {
    case 401:
    case 403:
        throw Error(Error::Login, QStringLiteral("Der Kalenderserver hat die Anmeldung abgelehnt. Bitte Benutzer und "
                                                 "Passwort in den Einstellungen prüfen."));
    case 404:
    case 410:
        throw Error(Error::NotFound, calendar ? QStringLiteral("Den Kalender gibt es auf dem Kalenderserver nicht.")
                                              : QStringLiteral("Den Termin gibt es auf dem Kalenderserver nicht."));
    case 409:
    case 412:
        throw Error(Error::Changed, calendar
                                        ? QStringLiteral("Der Kalender wurde inzwischen auf dem Kalenderserver geändert.")
                                        : QStringLiteral("Der Termin wurde inzwischen auf dem Kalenderserver geändert."));
    default:
        throw Error(Error::Refused, QStringLiteral("Der Kalenderserver hat die Anfrage für %1 abgelehnt "
                                                   "(HTTP-Status %2).")
                                        .arg(calendar ? QStringLiteral("den Kalender") : QStringLiteral("den Termin"))
                                        .arg(r.status));
    }
}

// open mirrors the element stack, holding the local name of each DAV element and an empty string
// for any other. An href therefore counts only as the direct child of response, not as one nested
// deeper.
QList<Resource> Client::multistatus(const QByteArray &xml) const {
    QList<Resource> out;
    QXmlStreamReader x(xml);
    Resource cur;
    bool inResponse = false, collection = false;
    QStringList open; // names of the open DAV: elements
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const auto ns = x.namespaceUri();
            const auto name = x.name();
            const QString parent = open.isEmpty() ? QString() : open.last();
            open.append(ns == kDav ? name.toString() : QString());
            if (ns == kDav && name == QLatin1String("response")) {
                cur = Resource{};
                inResponse = true;
                collection = false;
            } else if (!inResponse) {
                continue;
            } else if (ns == kDav && name == QLatin1String("href") && parent == QLatin1String("response")) {
                // readElementText consumes the end tag, so the entry just pushed is popped here
                // instead of in the end-element branch.
                cur.href = decodedPath(x.readElementText().trimmed());
                open.removeLast();
            } else if (ns == kDav && name == QLatin1String("getetag")) {
                cur.etag = x.readElementText().trimmed();
                open.removeLast();
            } else if (ns == kDav && name == QLatin1String("collection")) {
                collection = true;
            } else if (ns == kCalDav && name == QLatin1String("calendar-data")) {
                const QString text = x.readElementText();
                open.removeLast();
                // Checked twice. The character count is a lower bound for the UTF-8 size, so a
                // clear excess is caught before converting, and the byte count after converting
                // catches the rest: with a cap of 1000, 600 'ä' pass the first test but make 1200
                // bytes.
                if (text.size() > m_account.maxItemBytes) // characters: at least that many bytes
                    cur.problem = QStringLiteral("ist größer als %1 KB und wird übersprungen")
                                      .arg(m_account.maxItemBytes / 1024);
                else
                    cur.data = text.toUtf8();
                if (cur.data.size() > m_account.maxItemBytes) {
                    cur.data.clear();
                    cur.problem = QStringLiteral("ist größer als %1 KB und wird übersprungen")
                                      .arg(m_account.maxItemBytes / 1024);
                }
            }
        } else if (x.isEndElement()) {
            if (!open.isEmpty())
                open.removeLast();
            if (x.namespaceUri() == kDav && x.name() == QLatin1String("response")) {
                inResponse = false;
                // The collection's own entry, sub-collections and responses without an href are
                // left out. Every other response is returned, with its data emptied when it has a
                // problem text, so callers see which items were skipped and why.
                if (collection || cur.href.isEmpty() || cur.href == m_path)
                    continue;
                if (!owns(cur.href))
                    cur.problem = QStringLiteral("liegt außerhalb des Kalenders und wird übersprungen");
                else if (cur.etag.isEmpty() && cur.problem.isEmpty())
                    cur.problem = QStringLiteral("hat kein ETag und wird übersprungen");
                if (!cur.problem.isEmpty())
                    cur.data.clear();
                out.append(cur);
            }
        }
    }
    // A truncated or malformed body throws instead of returning the responses parsed so far.
    if (x.hasError())
        throw Error(Error::Refused,
                    QStringLiteral("Die Antwort des Kalenderservers ist unvollständig oder unlesbar (Zeile %1).")
                        .arg(x.lineNumber()));
    return out;
}

QList<Resource> Client::list() {
    // Depth 1 asks for the collection and its direct members; only ETags and resource types come
    // back, with no calendar data.
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                            "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:getetag/><d:resourcetype/></d:prop>"
                            "</d:propfind>";
    const Reply r = send("PROPFIND", m_account.collection, body,
                         {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}});
    if (r.status != 207)
        fail(r, Target::Calendar);
    return multistatus(r.body);
}

QList<Resource> Client::fetchAll(const QDateTime &from, const QDateTime &to) {
    QByteArray range;
    // Times are sent as UTC in the compact iCalendar form. Without from there is no range and
    // every event is returned; to is used only together with from.
    const QString form = QStringLiteral("yyyyMMdd'T'HHmmss'Z'");
    if (from.isValid())
        range = "<c:time-range start=\"" + from.toUTC().toString(form).toLatin1() + "\"" +
                (to.isValid() ? " end=\"" + to.toUTC().toString(form).toLatin1() + "\"" : QByteArray()) + "/>";
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                            "<c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                            "<d:prop><d:getetag/><c:calendar-data/></d:prop>"
                            "<c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\">" +
                            range + "</c:comp-filter></c:comp-filter></c:filter></c:calendar-query>";
    const Reply r = send("REPORT", m_account.collection, body,
                         {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}});
    if (r.status != 207)
        fail(r, Target::Calendar);
    return multistatus(r.body);
}

Resource Client::get(const QString &href) {
    const Reply r = send("GET", urlOf(href), {}, {});
    if (r.status != 200)
        fail(r, Target::Item);
    // send already bounds the body by maxResponseBytes; here the item limit applies. A larger item
    // comes back with its ETag and a problem text but no data.
    if (r.body.size() > m_account.maxItemBytes)
        return Resource{href, unquoted(r.etag), {},
                        QStringLiteral("ist größer als %1 KB und wird übersprungen").arg(m_account.maxItemBytes / 1024)};
    return Resource{href, unquoted(r.etag), r.body, {}};
}

QString Client::put(const QString &href, const QByteArray &ics, const QString &etag) {
    QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "text/calendar; charset=utf-8"}};
    // Without an ETag the PUT only creates (If-None-Match: *); with one it only replaces that
    // version. A server refusing either answers 412, which fail turns into Changed.
    if (etag.isEmpty())
        headers.append(std::pair<QByteArray, QByteArray>("If-None-Match", "*"));
    else
        headers.append(std::pair<QByteArray, QByteArray>("If-Match", etag.toUtf8()));
    const Reply r = send("PUT", urlOf(href), ics, headers);
    if (r.status != 200 && r.status != 201 && r.status != 204)
        fail(r, Target::Item);
    // The returned ETag is empty when the server sends none.
    return unquoted(r.etag);
}

void Client::remove(const QString &href, const QString &etag) {
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Without an ETag the item is deleted whatever its version.
    if (!etag.isEmpty())
        headers.append(std::pair<QByteArray, QByteArray>("If-Match", etag.toUtf8()));
    const Reply r = send("DELETE", urlOf(href), {}, headers);
    if (r.status != 200 && r.status != 204)
        fail(r, Target::Item);
}

void Client::makeCalendar(const QString &displayName) {
    // Escaped so that <, > and & in the name cannot break the XML body.
    QString name = displayName.toHtmlEscaped();
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                            "<c:mkcalendar xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                            "<d:set><d:prop><d:displayname>" +
                            name.toUtf8() +
                            "</d:displayname></d:prop></d:set></c:mkcalendar>";
    const Reply r = send("MKCALENDAR", m_account.collection, body,
                         {{"Content-Type", "application/xml; charset=utf-8"}});
    // Only 201 Created counts; an existing calendar comes back as an error through fail.
    if (r.status != 201)
        fail(r, Target::Calendar);
}

} // namespace CalDav
