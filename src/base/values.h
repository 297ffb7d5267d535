#pragma once
#include <QString>
#include <QVariant>

namespace Values {
// True for a value of a numeric type (integers and finite floating point; not bool).
bool isNumber(const QVariant &v);
// True for NULL (an invalid or null variant).
inline bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }
// Equal values, NULL equal only to NULL (a written value against the one read).
bool sameValue(const QVariant &a, const QVariant &b);
// A text quoted in a message: at most `max` characters, a cut marked with "…".
QString excerpt(const QString &text, int max = 80);
} // namespace Values
