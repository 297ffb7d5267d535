#pragma once
#include <QVariant>

namespace Values {
// True for a value of a numeric type (integers and finite floating point; not bool).
bool isNumber(const QVariant &v);
// True for NULL (an invalid or null variant).
inline bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }
} // namespace Values
