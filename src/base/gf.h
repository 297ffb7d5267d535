#pragma once
// Helpers every module shares (the system's helper form, without its windows and its database work).
#include <QDateTime>
#include <QString>

namespace TGF {
// Creation of the helper: weekday names, Aktualisierung.INI and its flags.
void FormCreate();
// One line into log/YYYY_MM_DD.txt; never fails.
void writelogentry(const QString &entrytext);
QString logFileName(const QDate &day);
QString logLine(const QDateTime &when, const QString &text);
// The login name of the process owner, or "Unknown".
QString getuserfromwindows();
// Commercial rounding: kommastellen 0 or -1 ... -4.
double roundkfm(double alterwert, int kommastellen);
// Section of a window's geometry in velmoform.ini.
QString geometrySection(const QString &formName, const QString &user);
} // namespace TGF
