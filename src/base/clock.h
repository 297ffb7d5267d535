#pragma once
// The one source of "now" and "today"; tests fix it.
#include <QDateTime>

namespace Clock {
QDateTime now();
QDate today();
void setFixed(const QDateTime &when); // an invalid value returns to the real clock
void reset();
} // namespace Clock
