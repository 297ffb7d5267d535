#include "base/germanorder.h"

#include <QByteArray>
#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstring>

namespace {

// Letters, digits and blanks of ASCII: ICU orders them as their lower-case characters
// (blank before digits before letters), then lower case before upper case at the first
// place the case differs. Such names, most of them, are compared without ICU.
template <typename C> bool plainAscii(const C *s, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = char16_t(s[i]);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '))
            return false;
    }
    return true;
}

template <typename C> int plainAsciiCompare(const C *a, qsizetype n1, const C *b, qsizetype n2) {
    const auto lower = [](C c) {
        const int u = char16_t(c);
        return (u >= 'A' && u <= 'Z') ? u + 32 : u;
    };
    const qsizetype n = std::min(n1, n2);
    for (qsizetype i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i]))
            return lower(a[i]) - lower(b[i]);
    if (n1 != n2)
        return n1 < n2 ? -1 : 1;
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return char16_t(a[i]) >= 'a' ? -1 : 1; // the lower-case letter first
    return 0;
}

int icuCompare(QStringView a, QStringView b) {
    thread_local const QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
    return collator.compare(a, b);
}

int byteCompare(const char *a, int n1, const char *b, int n2) {
    const int m = std::memcmp(a, b, size_t(std::min(n1, n2)));
    return m != 0 ? m : n1 - n2;
}

} // namespace

int GermanOrder::compareUtf8(const char *a, int n1, const char *b, int n2) {
    const auto *ua = reinterpret_cast<const unsigned char *>(a);
    const auto *ub = reinterpret_cast<const unsigned char *>(b);
    if (plainAscii(ua, n1) && plainAscii(ub, n2))
        return plainAsciiCompare(ua, n1, ub, n2);
    const int c = icuCompare(QString::fromUtf8(a, n1), QString::fromUtf8(b, n2));
    return c != 0 ? c : byteCompare(a, n1, b, n2);
}

int GermanOrder::compare(QStringView a, QStringView b) {
    if (plainAscii(a.utf16(), a.size()) && plainAscii(b.utf16(), b.size()))
        return plainAsciiCompare(a.utf16(), a.size(), b.utf16(), b.size());
    const int c = icuCompare(a, b);
    if (c != 0)
        return c;
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    return byteCompare(x.constData(), int(x.size()), y.constData(), int(y.size()));
}
