/*
 * Draws a plan of rows against days as a scrolling widget, with one bar per item that can be
 * dragged to move or resize it, and prints the same drawing across pages. setPeriod, setRows and
 * setItems feed m_layout, m_names and m_items. relayout turns them into segments, the segment
 * range of each row, each item's segment, row tops sized by lane counts, and the scroll ranges.
 * measure derives the pixel sizes from the font and then relayouts. Screen painting, hit testing
 * and printing share paintWith and segmentRect, each given a Columns value, so paper uses the same
 * drawing with narrower columns. A drag starts on press, updates a preview span on move, and on
 * release hands the new span to changeItem and the move handler.
 */
#include "platform/ui/timelineplanner.h"

#include "base/colors.h"
#include "platform/plannerhtml.h"
#include "platform/ui/plannerprint.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace {
const QColor kWeekend(0xE6, 0xE6, 0xE6);
const QColor kGrid(0xC8, 0xC8, 0xC8);
} // namespace

// The sizes are measured before the first paint, which also runs a first relayout.
TimelinePlanner::TimelinePlanner(QWidget *parent) : QAbstractScrollArea(parent) {
    setMinimumSize(400, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    viewport()->setMouseTracking(true);
    measure();
}

void TimelinePlanner::setPeriod(const QDate &first, const QDate &last) {
    // The row count comes from m_names, so setPeriod and setRows can be called in either order;
    // each rebuilds the layout with the other's current values.
    m_layout = Planner::TimelineLayout(first, last, int(m_names.size()));
    relayout();
}

void TimelinePlanner::setRows(const QStringList &names) {
    m_names = names;
    m_layout = Planner::TimelineLayout(m_layout.first(), m_layout.last(), int(names.size()));
    measure();
}

void TimelinePlanner::setItems(const QList<Planner::Item> &items) {
    m_items = items;
    // Any drag in progress is dropped, since the item index it holds may no longer match the new
    // list.
    m_drag.reset();
    m_dragItem = -1;
    relayout();
}

void TimelinePlanner::changeEvent(QEvent *e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        measure();
}

void TimelinePlanner::measure() {
    const QFontMetrics fm = fontMetrics();
    // The header holds two lines of text, as the day headings are split onto two lines.
    m_headerHeight = 2 * fm.height() + 8;
    // A column fits a full date plus 12 px of padding.
    m_columnWidth = fm.horizontalAdvance(QStringLiteral("00.00.0000")) + 12;
    m_laneHeight = fm.height() + 8;
    // The widest name up to 260 pixels: once the limit is reached the rest need no measuring.
    int w = 120;
    for (const QString &n : std::as_const(m_names)) {
        w = std::max(w, fm.horizontalAdvance(n) + 12);
        if (w >= 260)
            break;
    }
    m_nameWidth = std::min(w, 260);
    relayout();
}

void TimelinePlanner::relayout() {
    m_segments = m_layout.segments(m_items); // by row, then first day
    const int rows = m_layout.rows();
    // A row without bars still gets one lane of height.
    QList<int> lanes(rows, 1);
    // m_rowSegments[r] becomes the index of row r's first segment, and entry rows marks the end.
    // The segment count stands for "none yet". Walking backwards, the last write for each row is
    // its smallest index.
    m_rowSegments.fill(int(m_segments.size()), rows + 1);
    m_itemSegment.fill(-1, m_items.size());
    for (int i = int(m_segments.size()) - 1; i >= 0; --i) {
        const Planner::Segment &s = m_segments.at(i);
        m_rowSegments[s.row] = i;
        lanes[s.row] = std::max(lanes.at(s.row), s.lane + 1);
        // If an item has several segments, the backward walk leaves it with the earliest one.
        m_itemSegment[s.item] = i;
    }
    // A row without bars starts where the next one does.
    for (int r = rows - 1; r >= 0; --r)
        m_rowSegments[r] = std::min(m_rowSegments.at(r), m_rowSegments.at(r + 1));
    m_rowTops.resize(rows + 1);
    int y = headerHeight();
    for (int r = 0; r < rows; ++r) {
        m_rowTops[r] = y;
        // A row's height is its lane count times the lane height, plus 6 px of spacing.
        y += lanes.at(r) * laneHeight() + 6;
    }
    m_rowTops[rows] = y;
    const QSize c = contentSize();
    const QSize v = viewport()->size();
    // The scroll range is the content size minus the viewport, never below zero.
    horizontalScrollBar()->setRange(0, std::max(0, c.width() - v.width()));
    horizontalScrollBar()->setPageStep(v.width());
    horizontalScrollBar()->setSingleStep(columnWidth());
    verticalScrollBar()->setRange(0, std::max(0, c.height() - v.height()));
    verticalScrollBar()->setPageStep(v.height());
    verticalScrollBar()->setSingleStep(laneHeight());
    viewport()->update();
}

int TimelinePlanner::rowTop(int row) const {
    // A row outside m_rowTops falls back to the header's bottom.
    return m_rowTops.value(row, headerHeight());
}

int TimelinePlanner::rowAtY(int y) const {
    const int rows = m_layout.rows();
    if (rows == 0)
        return 0;
    // The first row whose bottom lies below y.
    const auto it = std::upper_bound(m_rowTops.cbegin() + 1, m_rowTops.cend(), y);
    // Example: tops [30, 60, 90, 120] for three rows. y = 70 finds 90 at index 2 and gives row 1.
    // y = 10 gives row 0. y = 200 reaches the end and is clamped to row 2.
    return std::min(int(it - m_rowTops.cbegin()) - 1, rows - 1);
}

std::pair<int, int> TimelinePlanner::rowsBetween(int top, int bottom) const {
    return {rowAtY(top), rowAtY(bottom)};
}

QSize TimelinePlanner::contentSize() const {
    // The extra pixel keeps the last grid line inside the content. Before any relayout the height
    // is just the header.
    return QSize(nameWidth() + m_layout.days() * columnWidth() + 1, m_rowTops.isEmpty() ? headerHeight() : m_rowTops.last() + 1);
}

QPoint TimelinePlanner::offset() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QDateTime TimelinePlanner::timeAtX(int x) const {
    // x is a content coordinate. A fraction of a column is a fraction of a day, turned into
    // minutes after the first day. With columns 80 px wide, 120 px past the name column is 1.5
    // days, or 2160 minutes.
    const double days = double(x - nameWidth()) / columnWidth();
    return Planner::atWallMinutes(m_layout.first(), qint64(days * 24 * 60));
}

QRect TimelinePlanner::segmentRect(const Planner::Segment &s) const {
    return segmentRect(s, {nameWidth(), columnWidth(), false});
}

int TimelinePlanner::itemAt(const QPoint &pos) const {
    // The header and name-column checks use the viewport position, because those areas stay fixed
    // while the plan scrolls.
    const QPoint c = pos + offset();
    if (pos.x() < nameWidth() || pos.y() < headerHeight() || m_layout.rows() == 0)
        return -1;
    const int row = rowAtY(c.y());
    // Only the segments of the row under the pointer are tested, using that row's range.
    for (int i = m_rowSegments.at(row); i < m_rowSegments.at(row + 1); ++i)
        if (segmentRect(m_segments.at(i)).contains(c))
            return m_segments.at(i).item;
    return -1;
}

QRect TimelinePlanner::itemRect(int index) const {
    const int seg = m_itemSegment.value(index, -1);
    // Returns viewport coordinates, or an empty rect when the item has no segment in the period.
    return seg < 0 ? QRect() : segmentRect(m_segments.at(seg)).translated(-offset());
}

QPoint TimelinePlanner::cellCenter(int row, const QDate &day) const {
    const int col = m_layout.columnOf(day);
    if (col < 0 || row < 0 || row >= m_layout.rows())
        return {-1, -1};
    const int x = nameWidth() + col * columnWidth() + columnWidth() / 2;
    // The vertical centre of the row's whole band, across all its lanes.
    const int y = (rowTop(row) + m_rowTops.at(row + 1)) / 2;
    return QPoint(x, y) - offset();
}

bool TimelinePlanner::changeItem(int index, int row, const QDate &start, const QDate &end) {
    if (index < 0 || index >= m_items.size())
        return false;
    const Planner::Item item = m_items.at(index);
    // An unchanged span returns false without calling the handler.
    if (row == item.row && start == item.start && end == item.end)
        return false;
    // Without a move handler every change is refused.
    const bool ok = m_moveHandler && m_moveHandler(item, row, start, end);
    // The stored item is updated only if the index still holds the same key, since the list may
    // have been replaced while the handler ran.
    if (ok && index < m_items.size() && m_items.at(index).key == item.key) {
        m_items[index].row = row;
        m_items[index].start = start;
        m_items[index].end = end;
    }
    relayout();
    return ok;
}

void TimelinePlanner::paintContent(QPainter &p, int dx, int dy, const QSize &area) const {
    paintWith(p, dx, dy, area, {nameWidth(), columnWidth(), false});
}

QRect TimelinePlanner::segmentRect(const Planner::Segment &s, const Columns &cols) const {
    // Days firstDay through lastDay are inclusive. Example: name column 150, width 80, days 2 to 4
    // give x0 310 and x1 550, so the bar is 236 px wide starting at 312.
    const int x0 = cols.name + s.firstDay * cols.width;
    const int x1 = cols.name + (s.lastDay + 1) * cols.width;
    return QRect(x0 + 2, rowTop(s.row) + 3 + s.lane * laneHeight(), x1 - x0 - 4, laneHeight() - 2);
}

void TimelinePlanner::paintWith(QPainter &p, int dx, int dy, const QSize &area, const Columns &cols) const {
    const QPalette &pal = palette();
    const QFontMetrics fm = fontMetrics();
    p.fillRect(QRect(QPoint(0, 0), area), pal.base());
    const int nw = cols.name;
    const int hh = headerHeight();
    const int cw = cols.width;
    // Shading and grid lines stop at the last row's bottom, not at the end of the area.
    const int bottom = std::min(area.height(), m_rowTops.last() - dy);
    // Only the rows in view are touched.
    const int rows = m_layout.rows();
    // Only rows from just under the header down to the area's bottom are drawn.
    const auto [r0, r1] = rowsBetween(dy + hh, dy + area.height());
    // Day columns: weekends shaded, grid lines.
    for (int c = 0; c < m_layout.days(); ++c) {
        const int x = nw + c * cw - dx;
        if (x + cw < nw || x >= area.width())
            continue;
        // QDate counts Saturday as 6 and Sunday as 7.
        if (m_layout.dateAt(c).dayOfWeek() >= 6)
            p.fillRect(QRect(x, hh, cw, bottom - hh), kWeekend);
        p.setPen(kGrid);
        p.drawLine(x, hh, x, bottom);
    }
    if (rows > 0) {
        p.setPen(kGrid);
        // The line below the last visible row is included. m_rowTops has rows + 1 entries, so
        // index rows is valid.
        for (int r = r0; r <= std::min(rows, r1 + 1); ++r) {
            const int y = m_rowTops.at(r) - dy;
            p.drawLine(nw, y, area.width(), y);
        }
    }
    // Bars.
    p.save();
    // The clip keeps bars off the day headings and the name column.
    p.setClipRect(QRect(nw, hh, area.width() - nw, area.height() - hh));
    const auto drawBar = [&](QRect r, const Planner::Item &it) {
        r.translate(-dx, -dy);
        const QColor body = it.bodyColor.isValid() ? it.bodyColor : it.color;
        p.fillRect(r, body);
        // A 4 px strip on top of each bar takes the item's colour, and the body falls back to that
        // colour too.
        p.fillRect(QRect(r.left(), r.top(), r.width(), 4), it.color);
        p.setPen(body.darker(150));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(textColorOn(body));
        p.drawText(r.adjusted(3, 3, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, it.caption);
    };
    // An invalid m_dragStart means the pointer has not yet moved a whole day, so the bar stays
    // drawn at its own place.
    const bool dragging = m_dragItem >= 0 && m_dragStart.isValid();
    if (rows > 0)
        for (int i = m_rowSegments.at(r0); i < m_rowSegments.at(r1 + 1); ++i) {
            const Planner::Segment &s = m_segments.at(i);
            const QRect r = segmentRect(s, cols);
            // The dragged item's own segments are skipped and it is drawn once at the drag span
            // instead. Bars wholly outside the view are skipped as well.
            if ((dragging && s.item == m_dragItem) || r.right() < dx + nw || r.left() > dx + area.width())
                continue;
            drawBar(r, m_items.at(s.item));
        }
    if (dragging) {
        const int seg = m_itemSegment.value(m_dragItem, -1);
        // The span is clamped to the period so columnOf gets dates in range. The lane comes from
        // the item's segment.
        const int first = m_layout.columnOf(std::max(m_dragStart, m_layout.first()));
        const int last = m_layout.columnOf(std::min(m_dragEnd, m_layout.last()));
        if (seg >= 0 && first >= 0 && last >= 0)
            drawBar(QRect(nw + first * cw + 2, rowTop(m_dragRow) + 3 + m_segments.at(seg).lane * laneHeight(),
                          (last - first + 1) * cw - 4, laneHeight() - 2),
                    m_items.at(m_dragItem));
    }
    p.restore();
    // Day headings and row headings stay in place while the plan scrolls.
    p.fillRect(QRect(0, 0, area.width(), hh), pal.button());
    p.setPen(pal.buttonText().color());
    for (int c = 0; c < m_layout.days(); ++c) {
        const int x = nw + c * cw - dx;
        if (x + cw < nw || x >= area.width())
            continue;
        const QDate day = m_layout.dateAt(c);
        const QString heading = cols.shortHeadings
                                    ? Planner::dayHeading(day).left(2) + u'\n' + day.toString(QStringLiteral("dd.MM."))
                                    : Planner::dayHeading(day).replace(u' ', u'\n');
        p.drawText(QRect(x, 2, cw, hh - 4), Qt::AlignCenter, heading);
        p.setPen(kGrid);
        p.drawLine(x, 0, x, hh);
        p.setPen(pal.buttonText().color());
    }
    p.fillRect(QRect(0, hh, nw, area.height() - hh), pal.button());
    // The corner is filled separately, covering day headings that have scrolled under the name
    // column.
    p.fillRect(QRect(0, 0, nw, hh), pal.button());
    if (rows > 0) {
        p.save();
        p.setClipRect(QRect(0, hh, nw, area.height() - hh));
        for (int r = r0; r <= r1; ++r) {
            const int y0 = m_rowTops.at(r) - dy;
            const int y1 = m_rowTops.at(r + 1) - dy;
            p.setPen(pal.buttonText().color());
            p.drawText(QRect(4, y0, nw - 8, y1 - y0), Qt::AlignVCenter | Qt::AlignLeft,
                       fm.elidedText(m_names.value(r), Qt::ElideRight, nw - 8));
            p.setPen(kGrid);
            p.drawLine(0, y1, nw, y1);
        }
        p.restore();
    }
    p.setPen(kGrid);
    p.drawLine(nw, 0, nw, area.height());
    p.drawLine(0, hh, area.width(), hh);
}

int TimelinePlanner::print(QPainter &p, QPagedPaintDevice &device, const QString &title,
                           const QString &footer) const {
    // On paper the days take short headings ("Mo" over "04.03.") and narrower columns.
    const QFontMetrics fm = fontMetrics();
    // On paper the name column is capped at 200 px, and a day column fits "00.00." plus 8 px.
    const Columns cols{std::min(nameWidth(), 200), fm.horizontalAdvance(QStringLiteral("00.00.")) + 8, true};
    Planner::PrintSource src;
    src.fixedWidth = cols.name;
    src.columns = m_layout.days();
    src.columnWidth = cols.width;
    src.headerHeight = headerHeight();
    // The breaks are the bottom of each row, which is the list of row tops without the header
    // entry.
    src.breaks = m_rowTops.mid(1);
    src.font = font();
    // A page shows whole months where it can; one month always fits a page.
    src.keepColumns = 31;
    // A band starts at column 0 and at every first day of a month.
    for (int c = 0; c < m_layout.days(); ++c)
        if (c == 0 || m_layout.dateAt(c).day() == 1)
            src.bandStarts.append(c);
    src.period = [this](int first, int last) {
        return m_layout.dateAt(first).toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" bis ") +
               m_layout.dateAt(last).toString(QStringLiteral("dd.MM.yyyy"));
    };
    // The first printed column becomes an x offset measured in the paper's column width.
    src.paint = [this, cols](QPainter &painter, int firstColumn, int dy, const QSize &area) {
        paintWith(painter, firstColumn * cols.width, dy, area, cols);
    };
    return Planner::printPaged(p, device, src, title, footer);
}

void TimelinePlanner::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    const QPoint o = offset();
    paintContent(p, o.x(), o.y(), viewport()->size());
}

void TimelinePlanner::resizeEvent(QResizeEvent *e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

void TimelinePlanner::scrollContentsBy(int, int) {
    // The scroll deltas are ignored: painting reads offset(), so the whole viewport is repainted.
    viewport()->update();
}

void TimelinePlanner::mousePressEvent(QMouseEvent *e) {
    const QPoint pos = e->position().toPoint();
    const int i = itemAt(pos);
    // Only a left press on a bar does anything.
    if (e->button() != Qt::LeftButton || i < 0)
        return;
    emit itemClicked(m_items.at(i).key);
    // In read-only mode the click is still reported. The press is remembered so a following drag
    // can report the refusal.
    if (m_readOnly) {
        m_refusedPress = true;
        return;
    }
    const QRect r = itemRect(i);
    const Planner::Item &it = m_items.at(i);
    // The edges shown resize, also where the period cuts the bar.
    const Planner::DragMode mode = Planner::dragModeAt(pos.x() - r.left(), r.right() - pos.x());
    // The pointer time is taken at the content x, so scrolling does not shift it.
    m_drag.emplace(Planner::dayDrag(mode, it.start, it.end, m_layout.first(), m_layout.last(),
                                    timeAtX(pos.x() + offset().x())));
    m_dragItem = i;
    m_dragRow = it.row;
    // No preview bar is drawn until the pointer moves.
    m_dragStart = {};
}

void TimelinePlanner::mouseMoveEvent(QMouseEvent *e) {
    const QPoint pos = e->position().toPoint();
    // The first move with the button held after a refused press emits moveRefused once; the flag
    // is cleared so it is not repeated.
    if (m_refusedPress && (e->buttons() & Qt::LeftButton)) {
        m_refusedPress = false;
        emit moveRefused();
        return;
    }
    if (!m_drag) {
        // While hovering, the cursor shows the drag mode: four arrows in the move zone, a
        // horizontal arrow near the edges, a plain arrow when read-only.
        const int i = m_readOnly ? -1 : itemAt(pos);
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (i >= 0) {
            const QRect r = itemRect(i);
            shape = Planner::dragModeAt(pos.x() - r.left(), r.right() - pos.x()) == Planner::DragMode::Move
                        ? Qt::SizeAllCursor
                        : Qt::SizeHorCursor;
        }
        viewport()->setCursor(shape);
        return;
    }
    if (!(e->buttons() & Qt::LeftButton))
        return;
    const QDateTime pointer = timeAtX(pos.x() + offset().x());
    const auto [s, en] = m_drag->at(pointer);
    if (m_drag->mode() != Planner::DragMode::Move && !m_drag->changed(pointer)) {
        // Not moved by a day: a cut edge stays where the bar really begins or ends.
        m_dragStart = {};
        viewport()->update();
        return;
    }
    m_dragStart = s.date();
    // The end from at() is treated as exclusive, so one day back gives the last day drawn and
    // passed on.
    m_dragEnd = en.addDays(-1).date();
    if (m_drag->mode() == Planner::DragMode::Move)
        m_dragRow = rowAtY(pos.y() + offset().y());
    viewport()->update();
}

void TimelinePlanner::mouseReleaseEvent(QMouseEvent *) {
    m_refusedPress = false;
    if (!m_drag)
        return;
    // The drag result is copied before the state is cleared, so changeItem and its relayout run
    // with no drag active.
    const int i = m_dragItem;
    const int row = m_dragRow;
    const QDate s = m_dragStart;
    const QDate en = m_dragEnd;
    m_drag.reset();
    m_dragItem = -1;
    m_dragStart = {};
    // An invalid start means the pointer never moved a whole day, so nothing is changed.
    if (s.isValid())
        changeItem(i, row, s, en);
    viewport()->update();
}

void TimelinePlanner::mouseDoubleClickEvent(QMouseEvent *e) {
    // The first press of a double-click may have started a drag; it is discarded here.
    m_drag.reset();
    m_dragItem = -1;
    const int i = itemAt(e->position().toPoint());
    if (i >= 0)
        emit itemDoubleClicked(m_items.at(i).key);
}

bool TimelinePlanner::viewportEvent(QEvent *e) {
    if (e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        const int i = itemAt(he->pos());
        if (i >= 0 && !m_items.at(i).hint.isEmpty())
            QToolTip::showText(he->globalPos(), m_items.at(i).hint, viewport());
        else
            QToolTip::hideText();
        // Tooltip events are always consumed. Items without a hint hide any tooltip shown.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}
