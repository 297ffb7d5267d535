#pragma once
// Colours are stored as integers in the Windows layout 0x00BBGGRR (255 = red).
#include <QColor>

QColor winColorToQColor(qint64 win);
qint64 qColorToWinColor(const QColor &c);
