#include "base/colors.h"

QColor winColorToQColor(qint64 win) {
    const auto v = static_cast<quint32>(win);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

qint64 qColorToWinColor(const QColor &c) {
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}
