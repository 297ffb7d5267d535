#pragma once
// The one reader of typed dates and numbers: every date field, grid date cell and number
// field of the program reads what the user typed through these.
#include "base/clock.h"

#include <QDate>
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
// point is taken too where it cannot be a thousands separator ("4.5"). Empty or
// anything else gives nullopt.
std::optional<double> number(const QString &text);
} // namespace Typed

namespace Typed {
// The message for a refused date, naming the field when a caption is given.
QString dateMessage(const QString &typed, const QString &caption = QString());
// The message for a refused number.
QString numberMessage(const QString &typed, const QString &caption = QString());
} // namespace Typed
