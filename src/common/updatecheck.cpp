/*
 * Checks a server for a newer program version. The base address comes from the settings file and
 * is validated by setBaseUrl before being stored there. check() appends the description path to it
 * and fetches that file through the proxy from the settings. It blocks in a local event loop until
 * the reply finishes or is aborted by the timeout. It then reads the version line and compares it
 * with the program's own version, returning kind, version and error in a Result.
 */
#include "common/updatecheck.h"

#include "base/session.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>

namespace UpdateCheck {

QString baseUrl() {
    return session().einstellungenini().basisadresse().trimmed();
}

bool setBaseUrl(const QString &url, QString *error) {
    const QString t = url.trimmed();
    // An empty address skips validation and is stored as is, which makes check() return its
    // default Result without any request.
    if (!t.isEmpty()) {
        const QUrl u(t, QUrl::StrictMode);
        const QString scheme = u.scheme().toLower();
        if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            u.host().isEmpty() || !u.userInfo().isEmpty()) {
            *error = QStringLiteral("Die Serveradresse \"%1\" ist keine gültige Adresse. Bitte geben Sie sie mit "
                                    "http:// oder https:// und ohne Benutzer und Passwort ein, z. B. "
                                    "https://vorlagen.example.de/ - oder lassen Sie das Feld leer.")
                         .arg(t);
            return false;
        }
    }
    Options &optionen = session().einstellungenini();
    // Nothing is written unless the settings file is open; the caller gets the error text instead.
    if (!optionen.isOpen()) {
        *error = QStringLiteral("Die Einstellungsdatei ist nicht geöffnet.");
        return false;
    }
    optionen.setBasisadresse(t);
    return true;
}

Proxy proxyFromSettings(const QString &proxyPassword) {
    Proxy p;
    p.server = session().einstellungenini().proxyServer().trimmed();
    p.user = session().einstellungenini().proxyUser();
    p.password = proxyPassword;
    return p;
}

QNetworkProxy networkProxy(const Proxy &proxy) {
    if (proxy.server.trimmed().isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    // A bare host such as "proxy.local" becomes an HTTP proxy on port 8080, because no port was
    // given.
    const QUrl pu = QUrl::fromUserInput(proxy.server.trimmed());
    return QNetworkProxy(QNetworkProxy::HttpProxy, pu.host(), quint16(pu.port(8080)), proxy.user, proxy.password);
}

QString versionFromDescription(const QByteArray &text) {
    const QString t = QString::fromUtf8(text);
    static const QRegularExpression line(QStringLiteral("^\\s*version\\s*=\\s*(\\S+)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::MultilineOption);
    // A "version = x" line anywhere wins, in any case: "Version = 2.4.1" yields "2.4.1".
    if (const auto m = line.match(t); m.hasMatch())
        return m.captured(1);
    // Otherwise only the first line that is not blank, a "[" section or a ";" comment counts; if
    // it is not a version number the result is empty.
    for (const QString &l : t.split(u'\n')) {
        const QString s = l.trimmed();
        if (!s.isEmpty() && !s.startsWith(u'[') && !s.startsWith(u';'))
            return QVersionNumber::fromString(s).isNull() ? QString() : s;
    }
    return {};
}

bool isNewer(const QString &offered, const QString &own) {
    const QVersionNumber a = QVersionNumber::fromString(offered);
    // Compares numerically, so "2.10" is newer than "2.9"; an unparseable offer is never newer.
    return !a.isNull() && QVersionNumber::compare(a, QVersionNumber::fromString(own)) > 0;
}

Result check(const QString &base, const Proxy &proxy, const QString &ownVersion, int timeoutMs) {
    Result r;
    if (base.trimmed().isEmpty())
        return r;
    QUrl url(base.trimmed());
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        r.kind = Result::Failed;
        r.error = QStringLiteral("ungültige Adresse");
        return r;
    }
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QLatin1String(kDescriptionPath));

    QNetworkAccessManager nam;
    nam.setProxy(networkProxy(proxy));
    QNetworkRequest req(url);
    req.setTransferTimeout(timeoutMs);
    // Redirects that would go from https to http are refused.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = nam.get(req);
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    // The guard aborts the whole request after timeoutMs, while the transfer timeout only covers
    // stalls; the abort still emits finished and so ends the loop.
    QObject::connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    guard.start(timeoutMs);
    // Only network events run meanwhile; the user cannot act during the check.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // At most 64 KiB of the description is read.
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->read(64 * 1024) : QByteArray();
    if (reply->error() != QNetworkReply::NoError) {
        r.kind = Result::Failed;
        r.error = reply->errorString();
    } else {
        r.version = versionFromDescription(body);
        if (r.version.isEmpty()) {
            r.kind = Result::Failed;
            r.error = QStringLiteral("keine Versionsangabe");
        } else {
            r.kind = isNewer(r.version, ownVersion) ? Result::NewVersion : Result::UpToDate;
        }
    }
    reply->deleteLater();
    return r;
}

} // namespace UpdateCheck
