/*
 * Gives the current time, or a fixed time set by setFixed() until reset().
 */
#include "base/clock.h"

namespace {
QDateTime g_fixed;
}

QDateTime Clock::now() { return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime(); }
QDate Clock::today() { return now().date(); }
void Clock::setFixed(const QDateTime &when) { g_fixed = when; }
void Clock::reset() { g_fixed = QDateTime(); }
