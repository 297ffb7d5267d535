#include "base/typed.h"
#include "base/clock.h"

#include <QLocale>
#include <QRegularExpression>

namespace Typed {

int fullYear(int twoDigits, DateKind kind, const QDate &today) {
    const int now = today.isValid() ? today.year() : Clock::today().year();
    if (kind == DateKind::Birth) {
        // The latest year ending in these digits that is not after this year.
        int y = now - ((now - twoDigits) % 100 + 100) % 100;
        return y;
    }
    // The year ending in these digits within 50 years back and 49 ahead.
    const int low = now - 50;
    return low + ((twoDigits - low) % 100 + 100) % 100;
}

std::optional<QDate> date(const QString &text, DateKind kind, const QDate &today) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    int d = 0, m = 0, y = 0;
    QString yearText;
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{2}|\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    QRegularExpressionMatch match = dotted.match(t);
    if (!match.hasMatch())
        match = digits.match(t);
    if (match.hasMatch()) {
        d = match.captured(1).toInt();
        m = match.captured(2).toInt();
        yearText = match.captured(3);
        y = yearText.toInt();
        if (yearText.size() == 2)
            y = fullYear(y, kind, today);
    } else if (const QRegularExpressionMatch i = iso.match(t); i.hasMatch()) {
        y = i.captured(1).toInt();
        m = i.captured(2).toInt();
        d = i.captured(3).toInt();
    } else {
        return std::nullopt;
    }
    if (y < 1800 || y > 2999)
        return std::nullopt;
    const QDate result(y, m, d);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

QString dateText(const QDate &d) {
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

std::optional<double> number(const QString &text) {
    QString t = text.trimmed();
    t.replace(QChar(0x2212), u'-'); // the typographic minus
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const QLocale german(QLocale::German, QLocale::Germany);
    double v = german.toDouble(t, &ok);
    if (!ok && !t.contains(u',')) {
        // "4.5": a point with other than three digits after it is a decimal point.
        static const QRegularExpression plain(QStringLiteral("^[+-]?\\d*\\.\\d+$"));
        if (plain.match(t).hasMatch())
            v = QLocale::c().toDouble(t, &ok);
    }
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace Typed

namespace Typed {
QString dateMessage(const QString &typed, const QString &caption) {
    QString c = caption.trimmed();
    if (c.endsWith(u':'))
        c.chop(1);
    const QString field = c.isEmpty() ? QString() : QStringLiteral(" für \"%1\"").arg(c);
    return QStringLiteral("\"%1\" ist kein gültiges Datum%2; bitte im Format TT.MM.JJJJ eingeben.")
        .arg(typed.trimmed(), field);
}

QString numberMessage(const QString &typed, const QString &caption) {
    QString c = caption.trimmed();
    if (c.endsWith(u':'))
        c.chop(1);
    const QString field = c.isEmpty() ? QString() : QStringLiteral(" für \"%1\"").arg(c);
    return QStringLiteral("\"%1\" ist keine gültige Zahl%2.").arg(typed.trimmed(), field);
}
} // namespace Typed
