/*
 * QVariant helpers for a numeric test, a NULL-aware comparison and shortened quotes.
 */
#include "base/values.h"

#include <cmath>

namespace Values {

bool isNumber(const QVariant &v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        // NaN and infinities are not numbers here; bool falls to the default case.
        return std::isfinite(v.toDouble());
    default:
        return false;
    }
}

bool sameValue(const QVariant &a, const QVariant &b) {
    if (isNull(a) || isNull(b))
        return isNull(a) == isNull(b);
    return a == b;
}

QString excerpt(const QString &text, int max) {
    if (text.size() <= max)
        return text;
    // The mark comes after max characters: "abcdef" with max 3 gives "abc" and the mark.
    return text.left(max) + QChar(0x2026);
}

} // namespace Values
