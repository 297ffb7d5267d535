#pragma once
// A small CalDAV client (RFC 4791) for one calendar collection: list the items with their
// ETags, read them, write them only when nobody changed them meanwhile, delete them.
// Requests wait in a local event loop, so the windows keep painting while they run.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <stdexcept>

namespace CalDav {

struct Account {
    QUrl collection; // the calendar collection, e.g. http://server:5232/user/kalender/
    QString user;
    QString password;
    int timeoutMs = 30000;
    // Bounds of what a server may send: a whole response, and one item's text.
    qint64 maxResponseBytes = 50LL * 1024 * 1024;
    qint64 maxItemBytes = 1024 * 1024;
};

// One item of the collection. `href` is the decoded path on the server; the calendar
// keeps it as the link of a row.
struct Resource {
    QString href;
    QString etag;
    QByteArray data; // the iCalendar text (empty when only listed)
    // Why the item cannot be used (no ETag, outside the collection, too large); empty
    // when it can. Such items are listed so the caller can log them.
    QString problem;
};

class Error : public std::runtime_error {
public:
    enum Kind { Unreachable, Login, Changed, NotFound, Refused };
    Error(Kind kind, const QString &message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_msg(message) {}
    Kind kind() const { return m_kind; }
    const QString &message() const { return m_msg; }

private:
    Kind m_kind;
    QString m_msg;
};

class Client {
public:
    explicit Client(const Account &account);

    // Whether the account names a collection the password may be sent to: https, or plain http
    // to a server on this machine.
    static bool usable(const Account &account);

    // PROPFIND (depth 1): the items with their ETags, without their text.
    QList<Resource> list();
    // REPORT calendar-query: every item holding an appointment that lasts until `from` or
    // later (every one when `from` is invalid) and, with `to`, begins before it, with its
    // text and ETag, in one request.
    QList<Resource> fetchAll(const QDateTime &from = QDateTime(), const QDateTime &to = QDateTime());
    Resource get(const QString &href);
    // PUT. With an empty etag the item must not exist yet (If-None-Match: *); otherwise
    // it must still carry that ETag (If-Match). Answers the new ETag (empty when the
    // server gives none). Error::Changed when the condition fails.
    QString put(const QString &href, const QByteArray &ics, const QString &etag);
    // DELETE, only while the item still carries that ETag (any ETag when empty).
    void remove(const QString &href, const QString &etag);
    // MKCALENDAR of the collection itself.
    void makeCalendar(const QString &displayName);

    // Where a new item with this key is stored: the collection's path and a file name
    // made of the key's letters, digits and hyphens.
    QString hrefFor(const QString &uid) const;
    // Whether a stored link points into this collection (case-blind).
    bool owns(const QString &href) const;
    // Links compare without case.
    static QString linkKey(const QString &href) { return href.toLower(); }

private:
    struct Reply {
        int status = 0;
        QByteArray body;
        QByteArray etag;
    };
    Reply send(const QByteArray &verb, const QUrl &url, const QByteArray &body,
               const QList<std::pair<QByteArray, QByteArray>> &headers);
    QUrl urlOf(const QString &href) const;
    QList<Resource> multistatus(const QByteArray &xml) const;
    enum class Target { Calendar, Item };
    [[noreturn]] void fail(const Reply &reply, Target what) const;

    Account m_account;
    QString m_path; // decoded path of the collection, ending in '/'
    QNetworkAccessManager m_net;
};

} // namespace CalDav
