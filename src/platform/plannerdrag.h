#pragma once
// The arithmetic of dragging a planner item with the mouse: moving it whole or moving one
// of its edges, snapped to the planner's step (minutes in the day planner, days in a month
// planner). Free of widgets, so every planner shares it and it can be tested on its own.
#include <QDateTime>

namespace Planner {

enum class DragMode { None, Move, ResizeStart, ResizeEnd };

class Drag {
public:
    // `grab` is the time under the mouse when the drag began; `step` the snapping in
    // seconds (at least 1).
    Drag(DragMode mode, const QDateTime &start, const QDateTime &end, const QDateTime &grab, qint64 step);
    DragMode mode() const { return m_mode; }
    // Start and end for the time now under the mouse. Moving keeps the length; an edge
    // stops one step short of the other edge.
    std::pair<QDateTime, QDateTime> at(const QDateTime &pointer) const;
    // Whether the pointer has moved the item at all.
    bool changed(const QDateTime &pointer) const;

private:
    DragMode m_mode;
    QDateTime m_start;
    QDateTime m_end;
    QDateTime m_grab;
    qint64 m_step;
};

// The drag of a bar of whole days from `first` to `last` (inclusive) that the planner shows
// from `shownFirst` to `shownLast` (a month row, a period): an end cut off by the view (an
// absence running on into the next month) is dragged from where the bar is cut, so that
// edge follows the mouse as the bar's own ends do.
Drag dayDrag(DragMode mode, const QDate &first, const QDate &last, const QDate &shownFirst, const QDate &shownLast,
             const QDateTime &grab);

// Rounds a time down to the step, counted from midnight of its day.
QDateTime snapDown(const QDateTime &t, qint64 step);
// A planner's grid is of wall-clock minutes: 03:00 sits three hours below midnight on the
// nights the clocks change, too. The minutes of `t` from the start of `day` on that grid,
// and the local time at a number of them (a time the spring change skips is its first
// minute after the change).
qint64 wallMinutes(const QDate &day, const QDateTime &t);
QDateTime atWallMinutes(const QDate &day, qint64 minutes);
// Which drag an item rectangle offers at a point's distance from its edges (in pixels).
DragMode dragModeAt(int fromTop, int fromBottom, int edge = 5);

} // namespace Planner
