/*
 * Converts colours between Qt and the integer layout of the settings, with red in the lowest byte,
 * and picks black or white text by the contrast ratio of each against the background's relative
 * luminance.
 */
#include "base/colors.h"

#include <cmath>

QColor winColorToQColor(qint64 win) {
    const auto v = static_cast<quint32>(win);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

qint64 qColorToWinColor(const QColor &c) {
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}

QColor textColorOn(const QColor &background) {
    // Relative luminance (sRGB); white wins where its contrast is the higher one.
    const auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor c = background.toRgb();
    const double l = 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    // Example, pure red: l is 0.2126, so white gives 1.05/0.2626 ≈ 4.0 and black 0.2626/0.05 ≈
    // 5.3, and the text is black.
    return (1.05 / (l + 0.05)) > ((l + 0.05) / 0.05) ? QColor(Qt::white) : QColor(Qt::black);
}
