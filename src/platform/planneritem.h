#pragma once
// One item of the day planner and the month view, as the planner widgets know it: times,
// colour, shape, captions and the values the planner carries for its owner. Nothing here
// knows a table; the calendar maps rows to items and back.
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QVariant>

// An item's colour (0x00BBGGRR) as the widgets paint it.
inline QColor plannerColor(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

struct PlannerItem {
    QVariant key;
    QDateTime start;
    QDateTime end;
    // Start of the series' first occurrence when the item is one occurrence of a series;
    // invalid for a single item.
    QDateTime seriesStart;
    QString subject; // caption text
    QString text;    // notes
    int color = 0;   // 0x00BBGGRR
    int shape = 0;   // 0 rectangle, 1 rounded, 2 hexagon, 3 custom
    int image = -1;  // index of the small image shown in the item
    bool inHeader = false;
    bool reminder = false;
    int reminderMinutes = 15;
    QString url;
    QString attachment;
    int tag = 0;
    QString recurrency;
};
