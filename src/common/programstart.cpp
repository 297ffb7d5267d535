/*
 * Decides start and shutdown matters from plain values and from the session's Aktualisierung.INI
 * options. moveProxyPassword reads the local settings row, may save it back, and only then drops
 * the old key from the INI.
 */
#include "common/programstart.h"

#include "base/session.h"
#include "base/paths.h"
#include "data/localsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ProgramStart {

std::optional<int> parseRefreshInterval(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const int n = t.toInt(&ok);
    // 1440 is the number of minutes in a day. For example, " 90" gives 90, while "-5" and "abc"
    // give no value.
    if (!ok || n < 0 || n > 1440)
        return std::nullopt;
    return n;
}

bool offerQuickBackup(bool serverMode, const QString &databaseFile, const QString &programFolder,
                      int updateFound, bool backupOnExit) {
    // Among the values of updateFound, only 1 blocks the offer.
    if (serverMode || updateFound == 1 || !backupOnExit || databaseFile.isEmpty())
        return false;
    // Both folders are compared in upper case, so a database folder that differs from
    // "<programFolder>Database/" only in letter case still matches.
    const QString folder = Paths::withSlash(QFileInfo(QDir::fromNativeSeparators(databaseFile)).path());
    const QString expected = Paths::withSlash(programFolder) + QStringLiteral("Database/");
    return folder.toUpper() == expected.toUpper();
}

QString captionText(const QString &product, const QString &version, const QDate &buildDate,
                    const QString &anmeldename, const QString &windowsbenutzer) {
    return product + u' ' + version + QStringLiteral("  ") +
           buildDate.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" User: ") + anmeldename +
           QStringLiteral(" (") + windowsbenutzer + u')';
}

QDate programFileDate() {
    const QFileInfo fi(QCoreApplication::applicationFilePath());
    return fi.exists() ? fi.lastModified().date() : QDate();
}

IniSettings readIniSettings() {
    IniSettings s;
    // These defaults stay when the INI is not open. An open INI with an empty interval gives "0"
    // instead of "10".
    s.datensicherungspfad = session().programmpfad();
    s.aktualisierungsintervall = QStringLiteral("10");
    const Options &optionen = session().einstellungenini();
    if (!optionen.isOpen())
        return s;
    s.proxyServer = optionen.proxyServer();
    s.proxyUser = optionen.proxyUser();
    s.aktualisierungsintervall = optionen.aktualisierungsintervall();
    if (s.aktualisierungsintervall.trimmed().isEmpty())
        s.aktualisierungsintervall = QStringLiteral("0");
    s.datensicherungspfad = optionen.datensicherungspfad(session().programmpfad());
    return s;
}

QString moveProxyPassword(const QSqlDatabase &local) {
    LocalSettings::Row row = LocalSettings::load(local);
    Options &optionen = session().einstellungenini();
    const std::optional<QString> alt = optionen.alterProxyPasswort();
    // When the INI has no old key, there is nothing to move and the stored password is used.
    if (!alt)
        return row.proxyPasswort;
    const QString fromIni = *alt;
    // A password already in the local settings wins; the INI value is copied only into an empty
    // one.
    if (row.proxyPasswort.isEmpty() && !fromIni.isEmpty()) {
        row.proxyPasswort = fromIni;
        LocalSettings::save(local, row); // throws: the key then stays until the next start
    }
    // The key is dropped even when the stored password was kept, so the move happens only once.
    optionen.dropAlterProxyPasswort();
    return row.proxyPasswort;
}

} // namespace ProgramStart
