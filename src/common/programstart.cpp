#include "common/programstart.h"

#include "base/globals.h"
#include "base/inifile.h"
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
    if (!ok || n < 0 || n > 1440)
        return std::nullopt;
    return n;
}

bool offerQuickBackup(bool serverMode, const QString &databaseFile, const QString &programFolder,
                      int updateFound, bool backupOnExit) {
    if (serverMode || updateFound == 1 || !backupOnExit || databaseFile.isEmpty())
        return false;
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
    s.datensicherungspfad = programmpfad;
    s.aktualisierungsintervall = QStringLiteral("10");
    if (!einstellungenini)
        return s;
    s.proxyServer = einstellungenini->readString(QStringLiteral("PS"), QStringLiteral("Server"));
    s.proxyUser = einstellungenini->readString(QStringLiteral("PS"), QStringLiteral("User"));
    s.aktualisierungsintervall = einstellungenini->readString(
        QStringLiteral("Aktualisierung"), QStringLiteral("Aktualisierungsintervall"), QStringLiteral("10"));
    if (s.aktualisierungsintervall.trimmed().isEmpty())
        s.aktualisierungsintervall = QStringLiteral("0");
    s.datensicherungspfad = einstellungenini->readString(QStringLiteral("Pfade"),
                                                         QStringLiteral("Datensicherungspfad"), programmpfad);
    return s;
}

QString moveProxyPassword(const QSqlDatabase &local) {
    LocalSettings::Row row = LocalSettings::load(local);
    if (!einstellungenini || !einstellungenini->valueExists(QStringLiteral("PS"), QStringLiteral("PPP")))
        return row.proxyPasswort;
    const QString fromIni = einstellungenini->readString(QStringLiteral("PS"), QStringLiteral("PPP"));
    if (row.proxyPasswort.isEmpty() && !fromIni.isEmpty()) {
        row.proxyPasswort = fromIni;
        LocalSettings::save(local, row); // throws: the key then stays until the next start
    }
    einstellungenini->deleteKey(QStringLiteral("PS"), QStringLiteral("PPP"));
    return row.proxyPasswort;
}

} // namespace ProgramStart
