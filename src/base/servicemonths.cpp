#include "base/servicemonths.h"

#include <cstdlib>

int ServiceMonths::between(const QDate &entry, const QDate &end) {
    if (!entry.isValid() || !end.isValid())
        return 0;
    // 30.4375 days = 304375 / 10000; whole numbers avoid rounding at a month's edge.
    const qint64 days = std::llabs(entry.daysTo(end));
    return int(days * 10000 / 304375);
}
