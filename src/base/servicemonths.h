#pragma once
#include <QDate>

namespace ServiceMonths {
// Whole months of service between two days (30.4375 days a month); 0 when a day is missing.
int between(const QDate &entry, const QDate &end);
} // namespace ServiceMonths
