/*
 * Lays out months as rows of 31 day columns and draws items as bars across them.
 * Planner::MultiMonthLayout maps dates to (row, day) cells and cuts items into per-row segments,
 * each with a lane. relayout stores those segments, and m_lanes keeps each row's lane count, which
 * sets the bar heights. Geometry holds the header, label and day sizes plus the row tops:
 * screenGeometry shares the widget evenly, printGeometry sizes rows by their lanes, and paintWith
 * draws with either one. A press on a bar starts a day drag, a move previews the bar at
 * m_dragStart/m_dragEnd, and a release hands the new dates to changeItem, which applies them only
 * when m_moveHandler agrees.
 */
#include "platform/ui/multimonthplanner.h"

#include "base/colors.h"
#include "platform/ui/plannerprint.h"

#include <QFontInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

MultiMonthPlanner::MultiMonthPlanner(QWidget *parent) : QWidget(parent) {
    setMouseTracking(true);
    setMinimumSize(400, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void MultiMonthPlanner::setYear(int year, int firstMonth, int months) {
    m_layout = Planner::MultiMonthLayout(year, firstMonth, months);
    relayout();
}

void MultiMonthPlanner::setItems(const QList<Planner::Item> &items) {
    m_items = items;
    // The drag refers to an item by its index, which a new list makes meaningless.
    m_drag.reset();
    m_dragItem = -1;
    relayout();
}

void MultiMonthPlanner::relayout() {
    m_segments = m_layout.segments(m_items);
    // Every row has at least one lane, and a row's count is its highest lane plus 1. For example,
    // segments on lanes 0 and 2 in row 2 give m_lanes[2] = 3.
    m_lanes.fill(1, m_layout.rows());
    for (const Planner::Segment &s : std::as_const(m_segments))
        m_lanes[s.row] = std::max(m_lanes.at(s.row), s.lane + 1);
    update();
}

void MultiMonthPlanner::clearItems() {
    setItems({});
}

bool MultiMonthPlanner::moveItem(const QVariant &key, int days) {
    for (const Planner::Item &it : std::as_const(m_items))
        if (it.key == key && days != 0) {
            const QDate end = it.end.isValid() ? it.end : it.start;
            return changeItem(key, it.start.addDays(days), end.addDays(days));
        }
    return false;
}

bool MultiMonthPlanner::changeItem(const QVariant &key, const QDate &start, const QDate &end) {
    int idx = -1;
    // The loop keeps going, so the last item with the key is the one used.
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).key == key)
            idx = i;
    if (idx < 0)
        return false;
    const Planner::Item item = m_items.at(idx);
    // Unchanged dates, with an invalid end counting as the start, return false without asking the
    // handler.
    if (start == item.start && end == (item.end.isValid() ? item.end : item.start))
        return false;
    // Without a handler every change is refused. The item was copied above because the handler may
    // replace m_items.
    const bool ok = m_moveHandler && m_moveHandler(item, start, end);
    // The handler may have replaced the items; find the item again by its key.
    if (ok) {
        for (Planner::Item &it : m_items)
            if (it.key == key && it.start == item.start) {
                it.start = start;
                it.end = end;
            }
        relayout();
    }
    update();
    return ok;
}

int MultiMonthPlanner::headerHeight() const {
    return fontMetrics().height() + 6;
}
int MultiMonthPlanner::labelWidth() const {
    // When the last month lies in another year than the layout's, labels carry a year; the width
    // is measured on a long month name plus a four-digit placeholder, plus 12 pixels.
    const bool twoYears = m_layout.monthStart(m_layout.rows() - 1).year() != m_layout.year();
    return fontMetrics().horizontalAdvance(twoYears ? QStringLiteral("September 0000") : QStringLiteral("September")) +
           12;
}
int MultiMonthPlanner::rowHeight() const {
    // Rows share the height left under the header evenly, at least 12 pixels each.
    return std::max(12, (height() - headerHeight()) / m_layout.rows());
}
double MultiMonthPlanner::dayWidth() const {
    // The width beside the labels is split into 31 columns of at least 8 pixels; days past a
    // month's length are still columns.
    return std::max(8.0, double(width() - labelWidth()) / 31.0);
}

QRect MultiMonthPlanner::Geometry::cell(int row, int d) const {
    // Both edges are rounded down from the fractional day width, so neighbouring cells share an
    // edge without gaps. For example, with label 100 and day 9.5, day 1 spans x 109 to 119.
    const int x0 = label + int(d * day);
    const int x1 = label + int((d + 1) * day);
    // value() gives 0 for rows outside rowTops.
    const int y0 = rowTops.value(row);
    return QRect(x0, y0, x1 - x0, rowTops.value(row + 1) - y0);
}

MultiMonthPlanner::Geometry MultiMonthPlanner::screenGeometry() const {
    Geometry g;
    g.header = headerHeight();
    g.label = labelWidth();
    g.day = dayWidth();
    for (int r = 0; r <= m_layout.rows(); ++r)
        g.rowTops.append(g.header + r * rowHeight());
    return g;
}

MultiMonthPlanner::Geometry MultiMonthPlanner::printGeometry(int lane) const {
    // On paper every lane gets two lines of text below its track at least; the rows grow
    // with their lanes.
    const QFontMetrics fm = fontMetrics();
    Geometry g;
    g.header = headerHeight();
    g.label = labelWidth();
    // A fixed column width: two digits plus 14 pixels.
    g.day = fm.horizontalAdvance(QStringLiteral("00")) + 14;
    // The lane argument can only raise the lane height above two text lines plus 10 pixels.
    g.lane = std::max(lane, 2 * fm.height() + 10);
    int y = g.header;
    for (int r = 0; r < m_layout.rows(); ++r) {
        g.rowTops.append(y);
        // Each row takes its lanes times the lane height plus a 4-pixel gap; rowTops ends with one
        // extra entry, the bottom edge.
        y += m_lanes.value(r, 1) * g.lane + 4;
    }
    g.rowTops.append(y);
    return g;
}

QRect MultiMonthPlanner::cellRect(int row, int day) const {
    return screenGeometry().cell(row, day);
}

QPoint MultiMonthPlanner::cellCenter(const QDate &date) const {
    const auto cell = m_layout.cellOf(date);
    if (!cell)
        return {-1, -1};
    return cellRect(cell->first, cell->second).center();
}

QRect MultiMonthPlanner::segmentRect(const Planner::Segment &s, const Geometry &g) const {
    const QRect a = g.cell(s.row, s.firstDay);
    const QRect b = g.cell(s.row, s.lastDay);
    const int lanes = m_lanes.value(s.row, 1);
    // On screen the row height less 4 is shared among its lanes, at least 4 pixels each; a
    // geometry with a lane height uses that instead. For example, a 60-pixel row with 2 lanes
    // gives 28 pixels, and lane 1 starts 30 pixels below the row top.
    const int inner = g.lane > 0 ? g.lane : std::max(4, (a.height() - 4) / lanes);
    return QRect(a.left() + 1, a.top() + 2 + s.lane * inner, b.right() - a.left() - 1, inner - 1);
}

int MultiMonthPlanner::segmentAt(const QPoint &pos) const {
    const Geometry g = screenGeometry();
    for (int i = 0; i < m_segments.size(); ++i)
        if (m_segments.at(i).row == (pos.y() - g.header) / std::max(1, rowHeight()) &&
            segmentRect(m_segments.at(i), g).contains(pos))
            return i;
    return -1;
}

int MultiMonthPlanner::itemAt(const QPoint &pos) const {
    const int s = segmentAt(pos);
    return s < 0 ? -1 : m_segments.at(s).item;
}

QRect MultiMonthPlanner::itemRect(int index) const {
    const Geometry g = screenGeometry();
    for (const Planner::Segment &s : m_segments)
        if (s.item == index)
            return segmentRect(s, g);
    return {};
}

QDate MultiMonthPlanner::dateAtPos(const QPoint &pos) const {
    const int row = (pos.y() - headerHeight()) / std::max(1, rowHeight());
    // Row and day go to the layout unchecked, even for points over the header or the labels.
    const int day = int((pos.x() - labelWidth()) / dayWidth());
    return m_layout.clampedDateAt(row, day);
}

QSize MultiMonthPlanner::sizeHint() const {
    // 24 pixels per day and 26 per row for twelve rows.
    return QSize(labelWidth() + 31 * 24, headerHeight() + 12 * 26);
}

void MultiMonthPlanner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintWith(p, screenGeometry(), 0, 0, size());
}

void MultiMonthPlanner::paintWith(QPainter &p, const Geometry &g, int dx, int dy, const QSize &area) const {
    p.fillRect(QRect(QPoint(0, 0), area), palette().base());
    // The first column drawn when shifted by dx, rounded to the nearest column.
    const int firstDay = int(dx / g.day + 0.5);
    p.save();
    // Everything below is drawn in geometry coordinates and shifted so the requested part lands at
    // the origin.
    p.translate(-dx, -dy);
    const QColor weekend(0xE6, 0xE6, 0xE6);
    const QColor outside(0xB4, 0xB4, 0xB4);
    const bool twoYears = m_layout.monthStart(m_layout.rows() - 1).year() != m_layout.year();
    for (int row = 0; row < m_layout.rows(); ++row) {
        for (int day = firstDay; day < 31; ++day) {
            const QRect c = g.cell(row, day);
            const QDate d = m_layout.dateAt(row, day);
            // An invalid date is a column past the month's length, such as day index 30 in
            // February.
            if (!d.isValid())
                p.fillRect(c, outside);
            else if (d.dayOfWeek() >= 6)
                p.fillRect(c, weekend);
            p.setPen(QColor(0xC8, 0xC8, 0xC8));
            p.drawRect(c.adjusted(0, 0, -1, -1));
        }
    }
    for (const Planner::Segment &s : m_segments) {
        // The bar being dragged is left out here and drawn at its new days further down.
        if (s.item == m_dragItem && m_dragStart.isValid())
            continue;
        const QRect r = segmentRect(s, g);
        // Bars that end left of the visible part are skipped.
        if (r.right() < dx + g.label)
            continue;
        const Planner::Item &it = m_items.at(s.item);
        const QColor body = it.bodyColor.isValid() ? it.bodyColor : it.color;
        QLinearGradient grad(r.topLeft(), r.bottomLeft());
        grad.setColorAt(0, body.lighter(160));
        grad.setColorAt(1, body);
        p.fillRect(r, grad);
        if (it.bodyColor.isValid()) // the second colour as a track along the top
            p.fillRect(QRect(r.left(), r.top(), r.width(), trackHeight(r)), it.color);
        p.setPen(body.darker(150));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(textColorOn(body));
        drawCaption(p, r, it, g);
    }
    // The bar being dragged, at its new days.
    if (m_dragItem >= 0 && m_dragStart.isValid()) {
        Planner::Item moved = m_items.at(m_dragItem);
        moved.start = m_dragStart;
        moved.end = m_dragEnd;
        const Planner::MultiMonthLayout &l = m_layout;
        // Lays out a copy at the new dates, keeping the item's own lane but no more than the row's
        // lanes, so the preview stays inside the row.
        for (Planner::Segment s : l.segments({moved})) {
            s.item = m_dragItem;
            for (const Planner::Segment &o : m_segments)
                if (o.item == m_dragItem)
                    s.lane = std::min(o.lane, m_lanes.value(s.row, 1) - 1);
            const QRect r = segmentRect(s, g);
            const QColor body = moved.bodyColor.isValid() ? moved.bodyColor : moved.color;
            p.fillRect(r, body);
            p.setPen(body.darker(150));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(textColorOn(body));
            drawCaption(p, r, moved, g);
        }
    }
    p.restore();
    // The day numbers and the month names stay in place.
    p.fillRect(QRect(0, 0, area.width(), g.header), palette().base());
    QFont small = p.font();
    const QFontMetrics fm(small);
    // Two digits that do not fit the day's width get a smaller font, never running together.
    const int need = fm.horizontalAdvance(QStringLiteral("00")) + 2;
    if (need > g.day) {
        // Scales the pixel size by the room available. For example, need 20, day 14 and 13 pixels
        // give 9 pixels; never below 6.
        const int px = std::max(6, int(QFontInfo(small).pixelSize() * g.day / need));
        small.setPixelSize(px);
    }
    p.save();
    p.setFont(small);
    p.setPen(palette().text().color());
    for (int day = firstDay; day < 31; ++day) {
        const QRect c = g.cell(0, day).translated(-dx, 0);
        p.drawText(QRect(c.left(), 0, c.width(), g.header), Qt::AlignCenter | Qt::TextDontClip,
                   QString::number(day + 1));
    }
    p.restore();
    // The label column covers anything shifted left under it.
    p.fillRect(QRect(0, g.header, g.label, area.height() - g.header), palette().base());
    p.setPen(palette().text().color());
    for (int row = 0; row < m_layout.rows(); ++row) {
        const QDate first = m_layout.monthStart(row);
        const QRect c = g.cell(row, 0).translated(0, -dy);
        // A run across the year end names the year of each month.
        p.drawText(QRect(4, c.top(), g.label - 6, c.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   Planner::monthName(first.month()) + (twoYears ? u' ' + QString::number(first.year()) : QString()));
    }
}

int MultiMonthPlanner::trackHeight(const QRect &bar) {
    // The track is at most 4 pixels high and at most a third of the bar.
    return std::min(4, bar.height() / 3);
}

void MultiMonthPlanner::drawCaption(QPainter &p, const QRect &bar, const Planner::Item &it, const Geometry &g) {
    // The text begins below the track, so no accent is covered; on paper it wraps over the
    // lane's lines and shows the whole caption where the bar is long enough.
    const int track = it.bodyColor.isValid() ? trackHeight(bar) : 0;
    // Only a geometry with a lane height, as printGeometry sets, wraps the caption from the top.
    if (g.lane > 0)
        p.drawText(bar.adjusted(3, track + 1, -2, 0), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, it.caption);
    else
        p.drawText(bar.adjusted(3, track, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, it.caption);
}

int MultiMonthPlanner::print(QPainter &p, QPagedPaintDevice &device, const QString &title,
                             const QString &footer) const {
    // fill and paint capture g by reference, so the geometry recomputed for the page is the one
    // painted.
    Geometry g = printGeometry();
    // A page may end after any lane.
    const auto breaks = [this](const Geometry &geo) {
        QList<int> b;
        for (int r = 0; r < m_layout.rows(); ++r) {
            for (int k = 1; k < m_lanes.value(r, 1); ++k)
                b.append(geo.rowTops.at(r) + 2 + k * geo.lane);
            b.append(geo.rowTops.at(r + 1));
        }
        return b;
    };
    Planner::PrintSource src;
    src.fixedWidth = g.label;
    src.columns = 31;
    src.columnWidth = int(g.day);
    src.headerHeight = g.header;
    src.breaks = breaks(g);
    src.font = font();
    src.fitPage = true;
    src.keepColumns = 31;
    // The months fill the page: the lanes share its height.
    src.fill = [&](int room) {
        int lanes = 0;
        for (int r = 0; r < m_layout.rows(); ++r)
            lanes += m_lanes.value(r, 1);
        // Takes away the 4-pixel gap of each row and one pixel, then shares the rest among all
        // lanes. For example, room 1000 with 12 rows and 20 lanes gives 47.
        g = printGeometry((room - 4 * m_layout.rows() - 1) / std::max(1, lanes));
        return breaks(g);
    };
    src.period = [this](int, int) {
        const QDate first = m_layout.monthStart(0);
        const QDate last = m_layout.monthStart(m_layout.rows() - 1);
        const auto name = [](const QDate &d) { return Planner::monthName(d.month()) + u' ' + QString::number(d.year()); };
        // A single month is named alone; otherwise the first and last months are joined by " bis
        // ".
        return first == last ? name(first) : name(first) + QStringLiteral(" bis ") + name(last);
    };
    src.paint = [this, &g](QPainter &painter, int firstColumn, int dy, const QSize &area) {
        paintWith(painter, g, int(firstColumn * g.day), dy, area);
    };
    return Planner::printPaged(p, device, src, title, footer);
}

void MultiMonthPlanner::mousePressEvent(QMouseEvent *e) {
    // Any press clears the drag state left over from before.
    m_drag.reset();
    m_dragItem = -1;
    m_dragStart = {};
    const QPoint pos = e->position().toPoint();
    const int seg = e->button() == Qt::LeftButton ? segmentAt(pos) : -1;
    if (seg < 0)
        return;
    const Planner::Segment &s = m_segments.at(seg);
    const Planner::Item &it = m_items.at(s.item);
    emit itemClicked(it.key);
    // Read-only still reports the click, and remembers the press so that a following drag emits
    // moveRefused once.
    if (m_readOnly) {
        m_refusedPress = true;
        return;
    }
    const QRect r = segmentRect(s, screenGeometry());
    // The edges of the part in this month resize, also where the month cuts the bar.
    const Planner::DragMode mode = Planner::dragModeAt(pos.x() - r.left(), r.right() - pos.x());
    // Passes the dates of this segment's own first and last days, so the edges of the part in this
    // row resize. The pointer is taken as midnight of the day under it.
    m_drag.emplace(Planner::dayDrag(mode, it.start, it.end, m_layout.dateAt(s.row, s.firstDay),
                                    m_layout.dateAt(s.row, s.lastDay), QDateTime(dateAtPos(pos), QTime(0, 0))));
    m_dragItem = s.item;
}

void MultiMonthPlanner::mouseMoveEvent(QMouseEvent *e) {
    const QPoint pos = e->position().toPoint();
    if (m_refusedPress && (e->buttons() & Qt::LeftButton)) {
        m_refusedPress = false;
        emit moveRefused();
        return;
    }
    if (!m_drag) {
        // A read-only planner always shows the arrow cursor.
        const int seg = m_readOnly ? -1 : segmentAt(pos);
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (seg >= 0) {
            const Planner::Segment &s = m_segments.at(seg);
            const QRect r = segmentRect(s, screenGeometry());
            const Planner::DragMode mode = Planner::dragModeAt(pos.x() - r.left(), r.right() - pos.x());
            shape = mode == Planner::DragMode::Move ? Qt::SizeAllCursor : Qt::SizeHorCursor;
        }
        setCursor(shape);
        return;
    }
    if (!(e->buttons() & Qt::LeftButton))
        return;
    const auto [s, en] = m_drag->at(QDateTime(dateAtPos(pos), QTime(0, 0)));
    m_dragStart = s.date();
    // The drag gives an exclusive end, so one day is taken off to get the last day covered.
    m_dragEnd = en.addDays(-1).date();
    update();
}

void MultiMonthPlanner::mouseReleaseEvent(QMouseEvent *e) {
    m_refusedPress = false;
    if (!m_drag)
        return;
    const QDateTime pointer(dateAtPos(e->position().toPoint()), QTime(0, 0));
    const auto [s, en] = m_drag->at(pointer);
    // A click on a cut edge, without moving, changes nothing.
    const bool moved = m_drag->changed(pointer);
    // The key is read before m_dragItem is cleared.
    const QVariant key = m_items.at(m_dragItem).key;
    m_drag.reset();
    m_dragItem = -1;
    m_dragStart = {};
    if (moved)
        changeItem(key, s.date(), en.addDays(-1).date());
    update();
}

bool MultiMonthPlanner::event(QEvent *e) {
    if (e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        // ToolTip events are always consumed: the hint of the item under the pointer is shown,
        // otherwise any tooltip is hidden.
        const int i = itemAt(he->pos());
        if (i >= 0)
            QToolTip::showText(he->globalPos(), m_items.at(i).hint, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}
