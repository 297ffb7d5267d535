#pragma once
// The change log memo "Protokoll" of Personal, Fehlzeiten and PersonalUeberstunden.
#include <QDateTime>
#include <QString>

namespace Protokoll {
// The first line of a new row: date and time, marker (" NEU: " or " NEU aus Multi: "), user, CR LF.
QString neu(const QDateTime &now, const QString &user, const QString &marker = QStringLiteral(" NEU: "));
// The line every save appends: date and time, a blank, user, CR LF.
QString zeile(const QDateTime &now, const QString &user);
} // namespace Protokoll
