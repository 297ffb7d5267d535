/*
 * Converts between Windows-1252 bytes and QString: bytes 0x80..0x9F go through kHigh, every other
 * byte keeps its value as its code point, and decodeUtf8OrCp1252 tries UTF-8 first.
 */
#include "base/cp1252.h"

#include <QStringDecoder>

namespace {
// 0x80..0x9F; 0 marks the five undefined positions (kept as the C1 control).
const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

QString Cp1252::decode(const QByteArray &bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // A zero entry keeps the byte as its C1 control, which encode writes back as that same
        // byte, so those five bytes survive a round trip.
        if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0)
            out.append(QChar(kHigh[b - 0x80]));
        else
            out.append(QChar(b));
    }
    return out;
}

QByteArray Cp1252::encode(const QString &text) {
    QByteArray out;
    out.reserve(text.size());
    // Walks UTF-16 units, so a character outside the Basic Multilingual Plane becomes two '?'.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == u && u != 0) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        if (u >= 0x80 && u <= 0x9F)
            mapped = static_cast<char>(u);
        out.append(mapped);
    }
    return out;
}

QString Cp1252::decodeUtf8OrCp1252(const QByteArray &bytes) {
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Empty input decodes without error; any invalid sequence sends the whole buffer to decode, so
    // the result never mixes both decodings.
    QString s = dec.decode(bytes);
    if (!dec.hasError())
        return s;
    return decode(bytes);
}
