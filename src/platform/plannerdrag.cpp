/*
 * Computes drags on a grid of wall-clock time. Drag keeps start, end and grab as UTC values with
 * the same clock reading, so second counts ignore clock changes; at converts the pointer likewise,
 * snaps its offset to whole steps, applies it by mode and returns local times. dayDrag builds a
 * one-day-step Drag for whole-day bars, and the free functions map times to grid minutes and pick
 * a mode from edge distances.
 */
#include "platform/plannerdrag.h"

#include "base/localzone.h"

#include <QTimeZone>

namespace Planner {

namespace {
// Wall-clock arithmetic: a change of the clocks does not shift the grid.
QDateTime wall(const QDateTime &t) {
    // Local 02:30 becomes 02:30 UTC, so secsTo between two such values counts wall-clock seconds.
    return QDateTime(t.date(), t.time(), Qt::UTC);
}
QDateTime local(const QDateTime &t) {
    return LocalZone::dateTime(t.date(), t.time());
}
} // namespace

Drag::Drag(DragMode mode, const QDateTime &start, const QDateTime &end, const QDateTime &grab, qint64 step)
    : m_mode(mode), m_start(wall(start)), m_end(wall(end)), m_grab(wall(grab)), m_step(qMax<qint64>(1, step)) {}

std::pair<QDateTime, QDateTime> Drag::at(const QDateTime &pointer) const {
    const qint64 raw = m_grab.secsTo(wall(pointer));
    // Whole steps, rounded to the nearest.
    const qint64 delta = (raw >= 0 ? (raw + m_step / 2) : (raw - m_step / 2)) / m_step * m_step;
    QDateTime s = m_start;
    QDateTime e = m_end;
    switch (m_mode) {
    case DragMode::None:
        break;
    case DragMode::Move:
        s = s.addSecs(delta);
        e = e.addSecs(delta);
        break;
    case DragMode::ResizeStart:
        s = s.addSecs(delta);
        if (s > e.addSecs(-m_step))
            s = e.addSecs(-m_step);
        break;
    case DragMode::ResizeEnd:
        e = e.addSecs(delta);
        if (e < s.addSecs(m_step))
            e = s.addSecs(m_step);
        break;
    }
    return {local(s), local(e)};
}

bool Drag::changed(const QDateTime &pointer) const {
    const auto [s, e] = at(pointer);
    return wall(s) != m_start || wall(e) != m_end;
}

Drag dayDrag(DragMode mode, const QDate &first, const QDate &last, const QDate &shownFirst, const QDate &shownLast,
             const QDateTime &grab) {
    QDate from = first;
    QDate to = last.isValid() ? last : first;
    if (mode == DragMode::ResizeStart && shownFirst.isValid() && from < shownFirst)
        from = shownFirst;
    if (mode == DragMode::ResizeEnd && shownLast.isValid() && to > shownLast)
        to = shownLast;
    return Drag(mode, QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0)), grab, 86400);
}

QDateTime snapDown(const QDateTime &t, qint64 step) {
    step = qMax<qint64>(1, step);
    const qint64 secs = QTime(0, 0).secsTo(t.time());
    return LocalZone::dateTime(t.date(), QTime(0, 0).addSecs(int(secs / step * step)));
}

qint64 wallMinutes(const QDate &day, const QDateTime &t) {
    return day.daysTo(t.date()) * 24 * 60 + QTime(0, 0).secsTo(t.time()) / 60;
}

QDateTime atWallMinutes(const QDate &day, qint64 minutes) {
    // Floor division for negative minutes: -1 gives days -1 and rest 1439, i.e. 23:59 of the day
    // before.
    const qint64 days = minutes >= 0 ? minutes / (24 * 60) : -((-minutes + 24 * 60 - 1) / (24 * 60));
    const qint64 rest = minutes - days * 24 * 60;
    return LocalZone::dateTime(day.addDays(days), QTime(0, 0).addSecs(int(rest * 60)));
}

DragMode dragModeAt(int fromTop, int fromBottom, int edge) {
    if (fromTop < 0 || fromBottom < 0)
        return DragMode::None;
    // The bottom edge is checked first, so on an item no taller than twice `edge` a point near
    // both edges resizes the end.
    if (fromBottom <= edge)
        return DragMode::ResizeEnd;
    if (fromTop <= edge)
        return DragMode::ResizeStart;
    return DragMode::Move;
}

} // namespace Planner
