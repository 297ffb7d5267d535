#pragma once
// Rules of the program start and shutdown that need no window.
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace ProgramStart {

// The refresh interval of the dashboard in minutes: 0 (off) ... 1440. An empty text is 0;
// anything else (no number, negative, above a day) has no value.
std::optional<int> parseRefreshInterval(const QString &text);

// The quick backup is offered at shutdown only in file mode, for a database inside
// "Database/" of the data root (compared without case), when no update was found at
// start and the backup-on-exit switch is on.
bool offerQuickBackup(bool serverMode, const QString &databaseFile, const QString &programFolder,
                      int updateFound, bool backupOnExit);

// "<product> <version>  <DD.MM.YYYY> User: <anmeldename> (<windowsbenutzer>)"
QString captionText(const QString &product, const QString &version, const QDate &buildDate,
                    const QString &anmeldename, const QString &windowsbenutzer);
// The day the program file was built (its modification date).
QDate programFileDate();

// Settings of Aktualisierung.INI the first showing reads.
struct IniSettings {
    QString proxyServer;
    QString proxyUser;
    QString aktualisierungsintervall; // "0" when empty
    QString datensicherungspfad;      // programmpfad by default
};
IniSettings readIniSettings();
// Moves a proxy password still kept in Aktualisierung.INI ([PS] PPP) into the local
// settings and removes it from the file. Returns the password to use.
QString moveProxyPassword(const QSqlDatabase &local);

} // namespace ProgramStart
