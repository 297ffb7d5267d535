#pragma once
// Colours are stored as integers in the Windows layout 0x00BBGGRR (255 = red).
#include <QColor>

QColor winColorToQColor(qint64 win);
qint64 qColorToWinColor(const QColor &c);

// Weekend days of the month calendar (0x00BBGGRR).
inline constexpr qint64 kWeekendColor = 213;

// Black or white, whichever reads better on the background (by its luminance).
QColor textColorOn(const QColor &background);
