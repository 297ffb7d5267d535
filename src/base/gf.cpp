/*
 * Shared helpers: a per-day log file under logpfad, the process owner's login name, commercial
 * rounding and a window's geometry section; FormCreate makes the own-reports folder and sets the
 * update settings file from programmpfad.
 */
#include "base/gf.h"

#include "base/clock.h"
#include "base/session.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <pwd.h>
#include <unistd.h>

void TGF::FormCreate() {
    QDir().mkpath(session().eigeneberichtepfad());
    session().setEinstellungenini(Options(session().programmpfad() + QStringLiteral("Aktualisierung.INI")));
}

QString TGF::logFileName(const QDate &day) { return day.toString(QStringLiteral("yyyy_MM_dd")) + QStringLiteral(".txt"); }

QString TGF::logLine(const QDateTime &when, const QString &text) {
    return when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + u' ' + text;
}

void TGF::writelogentry(const QString &entrytext) {
    if (session().logpfad().isEmpty())
        return;
    const QDateTime now = Clock::now();
    // now is read once, so the file's date and the line's time stamp agree even just before
    // midnight.
    QFile f(session().logpfad() + logFileName(now.date()));
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    QString line = logLine(now, entrytext);
    // Keeps each entry on one line of the file.
    line.replace(u'\n', u' ');
    f.write(line.toUtf8() + '\n');
}

QString TGF::getuserfromwindows() {
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    // Used when the user database has no name for the effective user id.
    const QString env = qEnvironmentVariable("USER");
    return env.isEmpty() ? QStringLiteral("Unknown") : env;
}

double TGF::roundkfm(double alterwert, int kommastellen) {
    // With -2 the factor is 100: 1.235 becomes about 123.5, plus 0.50001 and truncated gives 124,
    // so 1.24; negatives mirror this and 0 stays 0.
    const double factor = std::pow(10.0, -kommastellen);
    double v = 0.0;
    if (alterwert > 0)
        v = alterwert * factor + 0.50001;
    else if (alterwert < 0)
        v = alterwert * factor - 0.50001;
    return std::trunc(v) / factor;
}

QString TGF::geometrySection(const QString &formName, const QString &user) {
    static const QStringList shared = {QStringLiteral("Form1"), QStringLiteral("Personalliste"),
                                       QStringLiteral("FormularSammlung"), QStringLiteral("Urlaubsplan")};
    // These four forms share one section for every user; any other form gets one per user,
    // "Abteilungen" for user u1 giving "Abteilungen-u1".
    if (shared.contains(formName))
        return formName;
    return formName + u'-' + user;
}
