#pragma once
// The one reader of typed dates and numbers: every date field, grid date cell and number
// field of the program reads what the user typed through these.
#include "base/clock.h"

#include <QDate>
#include <QTime>
#include <QString>
#include <optional>

namespace Typed {
// Which century a two-digit year belongs to.
enum class DateKind {
    Birth, // birth dates: the 100 years up to this year ("45" in 2026 is 1945)
    Other  // every other date: the 100 years around this year ("45" in 2026 is 2045)
};

// "16.11.2026", "16.11.26", "1.1.26", "16112026", "161126" and "2026-11-16". An empty
// text gives an invalid QDate (no date); anything else, or a day that does not exist,
// gives nullopt.
std::optional<QDate> date(const QString &text, DateKind kind = DateKind::Other,
                          const QDate &today = Clock::today());
// The form every date is shown in: four-digit year.
QString dateText(const QDate &d);
// The full year of a two-digit year by the century rule of `kind`.
int fullYear(int twoDigits, DateKind kind, const QDate &today = Clock::today());

// A number typed with the German decimal comma ("4,5", "-4,5", "1.234,5"); a decimal
// point is taken too where it cannot be a thousands separator ("4.5"). Only digits, a
// sign, the comma and thousands points: no "inf", "NaN" or exponents ("1e5"), no comma
// without digits after it ("5,"), and at most the 15 digits a decimal column stores
// exactly. Empty or anything else gives nullopt.
std::optional<double> number(const QString &text);

// A typed time of day: "04:20", "4:20", "4.20", "420", "0420", "4" (full hour) and with
// seconds "04:20:15". An empty text gives an invalid QTime (no time); anything else, or a
// time that does not exist ("25:00", "4:60"), gives nullopt.
std::optional<QTime> time(const QString &text);
// The form every time is shown in: "09:30" (with seconds "09:30:15" when `seconds`).
QString timeText(const QTime &t, bool seconds = false);

// A text typed or pasted into a one-line field: each line break or tab becomes one blank.
QString oneLine(const QString &text);

// What a number field's column holds: whole numbers within [min, max] (its integer
// type), or decimals stored exactly (15 significant digits, below 10^15).
struct NumberRange {
    bool whole = false;
    qint64 min = 0;
    qint64 max = 0;
    int decimals = -1; // places after the comma a field shows and stores; -1: any
};
NumberRange decimalRange();
NumberRange wholeRange(qint64 min, qint64 max);
NumberRange smallIntRange(); // -32768 ... 32767
NumberRange integerRange();  // 32 bits

// Reads a typed number for a field of `range`, named `caption` in the refusal: a double
// (decimals) or a qlonglong (whole numbers; "5,0" is 5), an invalid QVariant for an empty
// text; nullopt with the message in *message when refused.
std::optional<QVariant> number(const QString &text, const NumberRange &range, const QString &caption,
                               QString *message);
} // namespace Typed

namespace Typed {
// The message for a refused date, naming the field when a caption is given.
QString dateMessage(const QString &typed, const QString &caption = QString());
// The messages for a refused number: not a number, a fraction where only whole numbers
// are stored, a number outside the field's range.
QString numberMessage(const QString &typed, const QString &caption = QString());
// The message for a refused time.
QString timeMessage(const QString &typed, const QString &caption = QString());
QString wholeNumberMessage(const QString &typed, const QString &caption = QString());
QString numberRangeMessage(const QString &typed, const QString &caption, const NumberRange &range);
QString decimalsMessage(const QString &typed, const QString &caption, int decimals);
// The message for a text longer than its field takes (the one rule of every form and grid:
// such a text is refused, never cut).
QString textLengthMessage(const QString &caption, qsizetype length, int max);
} // namespace Typed
