/*
 * Turns what users type into dates, times and numbers and builds the German refusal messages.
 * date, time and number give an invalid value for empty text, the parsed value, or nullopt for a
 * refusal; the four-argument number also writes the message to *message. Numbers go through
 * splitNumber, which accepts thousands points with a decimal comma or a lone decimal point. They
 * are then checked against a NumberRange: whole numbers as a qlonglong within min and max,
 * decimals as a double of at most 15 significant digits and the field's places.
 */
#include "base/typed.h"
#include "base/clock.h"

#include <QLocale>
#include <cmath>
#include <limits>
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
    // With now = 2026, low = 1976 and the window is 1976 to 2075: "45" gives 1976 + 69 = 2045 and
    // "80" gives 1980.
    return low + ((twoDigits - low) % 100 + 100) % 100;
}

std::optional<QDate> date(const QString &text, DateKind kind, const QDate &today) {
    const QString t = text.trimmed();
    // Whitespace-only text counts as empty and gives an invalid QDate, which callers take as "no
    // date", not as a refusal.
    if (t.isEmpty())
        return QDate();
    int d = 0, m = 0, y = 0;
    QString yearText;
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{2}|\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    QRegularExpressionMatch match = dotted.match(t);
    // The dotted form is tried before the digit run. "161126" splits as day 16, month 11, year 26,
    // and "16112026" as day 16, month 11, year 2026.
    if (!match.hasMatch())
        match = digits.match(t);
    if (match.hasMatch()) {
        d = match.captured(1).toInt();
        m = match.captured(2).toInt();
        yearText = match.captured(3);
        y = yearText.toInt();
        // Only a two-digit year goes through the century rule; a four-digit one is taken as typed.
        if (yearText.size() == 2)
            y = fullYear(y, kind, today);
    } else if (const QRegularExpressionMatch i = iso.match(t); i.hasMatch()) {
        y = i.captured(1).toInt();
        m = i.captured(2).toInt();
        d = i.captured(3).toInt();
    } else {
        return std::nullopt;
    }
    // "1.1.0026" has year 26 here, not 2026, and is refused.
    if (y < 1800 || y > 2999)
        return std::nullopt;
    const QDate result(y, m, d);
    // A day the month lacks, such as "31.04.2026", gives an invalid QDate and is refused.
    if (!result.isValid())
        return std::nullopt;
    return result;
}

QString dateText(const QDate &d) {
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

namespace {
constexpr int kExactDigits = 15;
constexpr qint64 kDecimalMax = 999'999'999'999'999; // 15 digits

// The parts of a typed number: sign, the digits before and after the decimal mark.
struct Digits {
    bool negative = false;
    QString whole;
    QString fraction;
};

std::optional<Digits> splitNumber(const QString &text) {
    QString t = text.trimmed();
    t.replace(QChar(0x2212), u'-'); // the typographic minus
    // German: thousands points in groups of three, a comma with digits after it.
    static const QRegularExpression german(
        QStringLiteral("^([+-]?)(\\d{1,3}(?:\\.\\d{3})+|\\d*)(?:,(\\d+))?$"));
    // A point with other than three digits after it is a decimal point ("4.5").
    static const QRegularExpression point(QStringLiteral("^([+-]?)(\\d*)\\.(\\d{1,2}|\\d{4,})$"));
    // German form first: "1.234" matches it as 1234. "4.5" and "1.2345" fail it and match the
    // point form, giving whole 4 with fraction 5 and whole 1 with fraction 2345.
    QRegularExpressionMatch m = german.match(t);
    if (!m.hasMatch())
        m = point.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    Digits d;
    d.negative = m.captured(1) == QLatin1String("-");
    d.whole = m.captured(2).remove(u'.');
    d.fraction = m.captured(3);
    // A lone sign such as "-" matches the German form with no digits at all and is refused here.
    if (d.whole.isEmpty() && d.fraction.isEmpty())
        return std::nullopt;
    return d;
}

QString withoutLeadingZeros(QString s) {
    int i = 0;
    while (i < s.size() && s.at(i) == u'0')
        ++i;
    // An all-zero text becomes empty, which callers read as 0.
    return s.mid(i);
}

QString withoutTrailingZeros(QString s) {
    while (s.endsWith(u'0'))
        s.chop(1);
    return s;
}

// A field's caption as a name: without its mnemonic and closing colon.
QString plainCaption(const QString &caption) {
    QString c = caption;
    // Only an '&' not followed by another is removed: "&Name:" gives "Name", and "A&&B" loses the
    // second '&' and gives "A&B".
    c.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    c = c.trimmed();
    if (c.endsWith(u':'))
        c.chop(1);
    return c.trimmed();
}

QString fieldOf(const QString &caption) {
    const QString c = plainCaption(caption);
    // Without a caption the messages end right after their main clause, with no field named.
    return c.isEmpty() ? QString() : QStringLiteral(" für \"%1\"").arg(c);
}
} // namespace

QString oneLine(const QString &text) {
    // "\r\n" is matched first, so a Windows line break becomes one blank, not two.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\r\\n\\t\\v\\f\\x{2028}\\x{2029}]"));
    return QString(text).replace(breaks, QStringLiteral(" "));
}

std::optional<QTime> time(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QTime();
    static const QRegularExpression parted(QStringLiteral("^(\\d{1,2})(?:[:.](\\d{2})(?::(\\d{2}))?)?$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{1,2})(\\d{2})$"));
    // The bare-digit form is tried first, so "420" reads as 4:20 and "1230" as 12:30. "4" and "12"
    // are too short for it and fall through to the parted form as full hours.
    QRegularExpressionMatch m = digits.match(t);
    if (!m.hasMatch())
        m = parted.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    const int sec = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    // "25:00" and "4:60" get past both patterns and are refused here.
    if (!QTime::isValid(h, min, sec))
        return std::nullopt;
    return QTime(h, min, sec);
}

QString timeText(const QTime &t, bool seconds) {
    return t.isValid() ? t.toString(seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm")) : QString();
}

NumberRange decimalRange() {
    return {false, -kDecimalMax, kDecimalMax};
}

NumberRange wholeRange(qint64 min, qint64 max) {
    return {true, min, max};
}

NumberRange smallIntRange() {
    return wholeRange(-32768, 32767);
}

NumberRange integerRange() {
    return wholeRange(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
}

std::optional<QVariant> number(const QString &text, const NumberRange &range, const QString &caption,
                               QString *message) {
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return QVariant();
    // The message is written only when the caller passed a pointer; the one-argument number passes
    // nullptr.
    const auto refuse = [&](const QString &m) -> std::optional<QVariant> {
        if (message)
            *message = m;
        return std::nullopt;
    };
    const std::optional<Digits> d = splitNumber(typed);
    if (!d)
        return refuse(numberMessage(typed, caption));
    // Zeros that carry no value are dropped: "007,50" gives whole "7" and fraction "5", and "0,0"
    // leaves both empty.
    const QString whole = withoutLeadingZeros(d->whole);
    const QString fraction = withoutTrailingZeros(d->fraction);
    if (range.whole) {
        // "5,0" passes as 5 because its fraction is now empty; "5,5" is refused.
        if (!fraction.isEmpty())
            return refuse(wholeNumberMessage(typed, caption));
        // Past 18 digits no integer type holds it.
        if (whole.size() > 18)
            return refuse(numberRangeMessage(typed, caption, range));
        // An empty whole part, as from "-0", reads as 0.
        qint64 v = whole.isEmpty() ? 0 : whole.toLongLong();
        if (d->negative)
            v = -v;
        if (v < range.min || v > range.max)
            return refuse(numberRangeMessage(typed, caption, range));
        return QVariant(qlonglong(v));
    }
    // The field stores what it shows: no places past those it shows.
    if (range.decimals >= 0 && fraction.size() > range.decimals)
        return refuse(decimalsMessage(typed, caption, range.decimals));
    // A double holds 15 significant digits exactly; more would be stored rounded.
    const QString significant = withoutTrailingZeros(withoutLeadingZeros(whole + fraction));
    if (whole.size() > kExactDigits || significant.size() > kExactDigits)
        return refuse(numberRangeMessage(typed, caption, range));
    // The parts are rebuilt with a point for the C locale: "-1.234,5" becomes "-1234.5", and ",5"
    // becomes "0.5".
    const double v = QLocale::c().toDouble(
        QStringLiteral("%1%2.%3").arg(d->negative ? QStringLiteral("-") : QString(),
                                      whole.isEmpty() ? QStringLiteral("0") : whole,
                                      fraction.isEmpty() ? QStringLiteral("0") : fraction));
    // The range here is decimalRange's ±(10^15 − 1) or the caller's bounds, compared as doubles.
    if (!std::isfinite(v) || v < double(range.min) || v > double(range.max))
        return refuse(numberRangeMessage(typed, caption, range));
    // A typed "-0,0" compares equal to 0 and is stored as plain 0.0, never as a negative zero.
    return QVariant(v == 0 ? 0.0 : v);
}

std::optional<double> number(const QString &text) {
    const std::optional<QVariant> v = number(text, decimalRange(), QString(), nullptr);
    // Both an empty text and a refused one give nullopt here.
    if (!v || !v->isValid())
        return std::nullopt;
    return v->toDouble();
}

} // namespace Typed

namespace Typed {
QString dateMessage(const QString &typed, const QString &caption) {
    return QStringLiteral("\"%1\" ist kein gültiges Datum%2; bitte im Format TT.MM.JJJJ eingeben.")
        .arg(typed.trimmed(), fieldOf(caption));
}

QString numberMessage(const QString &typed, const QString &caption) {
    return QStringLiteral("\"%1\" ist keine gültige Zahl%2.").arg(typed.trimmed(), fieldOf(caption));
}

QString timeMessage(const QString &typed, const QString &caption) {
    return QStringLiteral("\"%1\" ist keine gültige Uhrzeit%2; bitte im Format HH:MM eingeben.")
        .arg(typed.trimmed(), fieldOf(caption));
}

QString wholeNumberMessage(const QString &typed, const QString &caption) {
    return QStringLiteral("\"%1\" ist keine ganze Zahl%2.").arg(typed.trimmed(), fieldOf(caption));
}

QString decimalsMessage(const QString &typed, const QString &caption, int decimals) {
    return QStringLiteral("\"%1\" hat zu viele Nachkommastellen%2; erlaubt sind höchstens %3.")
        .arg(typed.trimmed(), fieldOf(caption))
        .arg(decimals);
}

QString textLengthMessage(const QString &caption, qsizetype length, int max) {
    const QString c = plainCaption(caption);
    return QStringLiteral("Der Text im Feld \"%1\" ist %2 Zeichen lang; höchstens %3 Zeichen sind erlaubt. "
                          "Bitte kürzen Sie ihn.")
        .arg(c)
        .arg(length)
        .arg(max);
}

QString numberRangeMessage(const QString &typed, const QString &caption, const NumberRange &range) {
    // A decimal field names its 15-digit limit instead of min and max.
    if (!range.whole)
        return QStringLiteral("\"%1\" hat zu viele Stellen%2; erlaubt sind Zahlen mit höchstens %3 Stellen.")
            .arg(typed.trimmed(), fieldOf(caption))
            .arg(kExactDigits);
    // The bounds are written with German thousands points, for example "-32.768 bis 32.767".
    const QLocale german(QLocale::German, QLocale::Germany);
    return QStringLiteral("\"%1\" liegt außerhalb des Bereichs%2; erlaubt sind ganze Zahlen von %3 bis %4.")
        .arg(typed.trimmed(), fieldOf(caption), german.toString(range.min), german.toString(range.max));
}
} // namespace Typed
