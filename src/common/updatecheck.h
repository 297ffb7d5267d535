#pragma once
// Version check against the maker's web server: reads the update description
// "/secure/VelmoPersonal.INF" below a configured base address and compares its version
// with the program's own. Nothing is downloaded or run.
#include <QNetworkProxy>
#include <QString>

namespace UpdateCheck {

inline constexpr const char *kDescriptionPath = "/secure/VelmoPersonal.INF";

struct Proxy {
    QString server; // "host", "host:port" or a URL; empty = no proxy
    QString user;
    QString password;
};

struct Result {
    enum Kind { Off, UpToDate, NewVersion, Failed } kind = Off;
    QString version; // the offered version
    QString error;
};

// The base address of the maker's web server (Aktualisierung.INI [Web] Basisadresse);
// empty switches every download from there off.
QString baseUrl();
// Stores the base address (trimmed; empty switches the downloads off). Only an http or
// https address with a server and without user or password is taken; otherwise false
// with a German *error and nothing is stored.
bool setBaseUrl(const QString &url, QString *error);
// The proxy of section [PS]; its password comes from the local settings.
Proxy proxyFromSettings(const QString &proxyPassword);
// The network proxy of those settings: an HTTP proxy, none when the server is empty.
QNetworkProxy networkProxy(const Proxy &proxy);

// The version named in an update description: a "Version=" line, else the first line.
QString versionFromDescription(const QByteArray &text);
// True when `offered` is a newer version than `own`.
bool isNewer(const QString &offered, const QString &own);

// Blocks for at most timeoutMs.
Result check(const QString &baseUrl, const Proxy &proxy, const QString &ownVersion, int timeoutMs = 3000);

} // namespace UpdateCheck
