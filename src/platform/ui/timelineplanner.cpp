#include "platform/ui/timelineplanner.h"

#include "platform/plannerhtml.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace {
constexpr qint64 kDay = 86400;
const QColor kWeekend(0xE6, 0xE6, 0xE6);
const QColor kGrid(0xC8, 0xC8, 0xC8);
} // namespace

TimelinePlanner::TimelinePlanner(QWidget *parent) : QAbstractScrollArea(parent) {
    setMinimumSize(400, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    viewport()->setMouseTracking(true);
    relayout();
}

void TimelinePlanner::setPeriod(const QDate &first, const QDate &last) {
    m_layout = Planner::TimelineLayout(first, last, int(m_names.size()));
    relayout();
}

void TimelinePlanner::setRows(const QStringList &names) {
    m_names = names;
    m_layout = Planner::TimelineLayout(m_layout.first(), m_layout.last(), int(names.size()));
    relayout();
}

void TimelinePlanner::setItems(const QList<Planner::Item> &items) {
    m_items = items;
    m_drag.reset();
    m_dragItem = -1;
    relayout();
}

int TimelinePlanner::headerHeight() const {
    return 2 * fontMetrics().height() + 8;
}
int TimelinePlanner::nameWidth() const {
    int w = 120;
    for (const QString &n : m_names)
        w = std::max(w, fontMetrics().horizontalAdvance(n) + 12);
    return std::min(w, 260);
}
int TimelinePlanner::columnWidth() const {
    return fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000")) + 12;
}
int TimelinePlanner::laneHeight() const {
    return fontMetrics().height() + 8;
}

void TimelinePlanner::relayout() {
    m_segments = m_layout.segments(m_items);
    m_rowTops.clear();
    int y = headerHeight();
    for (int r = 0; r < m_layout.rows(); ++r) {
        m_rowTops.append(y);
        y += Planner::laneCount(m_segments, r) * laneHeight() + 6;
    }
    m_rowTops.append(y);
    const QSize c = contentSize();
    const QSize v = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, c.width() - v.width()));
    horizontalScrollBar()->setPageStep(v.width());
    horizontalScrollBar()->setSingleStep(columnWidth());
    verticalScrollBar()->setRange(0, std::max(0, c.height() - v.height()));
    verticalScrollBar()->setPageStep(v.height());
    verticalScrollBar()->setSingleStep(laneHeight());
    viewport()->update();
}

int TimelinePlanner::rowTop(int row) const {
    return m_rowTops.value(row, headerHeight());
}

int TimelinePlanner::rowAtY(int y) const {
    for (int r = 0; r < m_layout.rows(); ++r)
        if (y < m_rowTops.at(r + 1))
            return r;
    return std::max(0, m_layout.rows() - 1);
}

QSize TimelinePlanner::contentSize() const {
    return QSize(nameWidth() + m_layout.days() * columnWidth() + 1, m_rowTops.isEmpty() ? headerHeight() : m_rowTops.last() + 1);
}

QPoint TimelinePlanner::offset() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QDateTime TimelinePlanner::timeAtX(int x) const {
    const double days = double(x - nameWidth()) / columnWidth();
    return QDateTime(m_layout.first(), QTime(0, 0)).addSecs(qint64(days * kDay));
}

QRect TimelinePlanner::segmentRect(const Planner::Segment &s) const {
    const int x0 = nameWidth() + s.firstDay * columnWidth();
    const int x1 = nameWidth() + (s.lastDay + 1) * columnWidth();
    return QRect(x0 + 2, rowTop(s.row) + 3 + s.lane * laneHeight(), x1 - x0 - 4, laneHeight() - 2);
}

int TimelinePlanner::itemAt(const QPoint &pos) const {
    const QPoint c = pos + offset();
    if (pos.x() < nameWidth() || pos.y() < headerHeight())
        return -1;
    for (const Planner::Segment &s : m_segments)
        if (segmentRect(s).contains(c))
            return s.item;
    return -1;
}

QRect TimelinePlanner::itemRect(int index) const {
    for (const Planner::Segment &s : m_segments)
        if (s.item == index)
            return segmentRect(s).translated(-offset());
    return {};
}

QPoint TimelinePlanner::cellCenter(int row, const QDate &day) const {
    const int col = m_layout.columnOf(day);
    if (col < 0 || row < 0 || row >= m_layout.rows())
        return {-1, -1};
    const int x = nameWidth() + col * columnWidth() + columnWidth() / 2;
    const int y = (rowTop(row) + m_rowTops.at(row + 1)) / 2;
    return QPoint(x, y) - offset();
}

bool TimelinePlanner::changeItem(int index, int row, const QDate &start, const QDate &end) {
    if (index < 0 || index >= m_items.size())
        return false;
    const Planner::Item item = m_items.at(index);
    if (row == item.row && start == item.start && end == item.end)
        return false;
    const bool ok = m_moveHandler && m_moveHandler(item, row, start, end);
    if (ok && index < m_items.size() && m_items.at(index).key == item.key) {
        m_items[index].row = row;
        m_items[index].start = start;
        m_items[index].end = end;
    }
    relayout();
    return ok;
}

void TimelinePlanner::paintContent(QPainter &p, int dx, int dy, const QSize &area) const {
    const QPalette &pal = palette();
    p.fillRect(QRect(QPoint(0, 0), area), pal.base());
    const int nw = nameWidth();
    const int hh = headerHeight();
    const int cw = columnWidth();
    const int bottom = std::min(area.height(), m_rowTops.last() - dy);
    // Day columns: weekends shaded, grid lines.
    for (int c = 0; c < m_layout.days(); ++c) {
        const int x = nw + c * cw - dx;
        if (x + cw < nw || x > area.width())
            continue;
        if (m_layout.dateAt(c).dayOfWeek() >= 6)
            p.fillRect(QRect(x, hh, cw, bottom - hh), kWeekend);
        p.setPen(kGrid);
        p.drawLine(x, hh, x, bottom);
    }
    for (int r = 0; r <= m_layout.rows(); ++r) {
        const int y = m_rowTops.at(r) - dy;
        p.setPen(kGrid);
        p.drawLine(nw, y, area.width(), y);
    }
    // Bars.
    p.save();
    p.setClipRect(QRect(nw, hh, area.width() - nw, area.height() - hh));
    for (const Planner::Segment &s : m_segments) {
        QRect r = segmentRect(s);
        const Planner::Item &it = m_items.at(s.item);
        if (s.item == m_dragItem && m_dragStart.isValid()) {
            const int row = m_dragRow;
            const int first = m_layout.columnOf(std::max(m_dragStart, m_layout.first()));
            const int last = m_layout.columnOf(std::min(m_dragEnd, m_layout.last()));
            if (first < 0 || last < 0)
                continue;
            r = QRect(nw + first * cw + 2, rowTop(row) + 3 + s.lane * laneHeight(), (last - first + 1) * cw - 4,
                      laneHeight() - 2);
        }
        r.translate(-dx, -dy);
        const QColor body = it.bodyColor.isValid() ? it.bodyColor : it.color;
        p.fillRect(r, body);
        p.fillRect(QRect(r.left(), r.top(), r.width(), 4), it.color);
        p.setPen(body.darker(150));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(body.lightness() < 110 ? Qt::white : Qt::black);
        p.drawText(r.adjusted(3, 3, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, it.caption);
    }
    p.restore();
    // Day headings and row headings stay in place while the plan scrolls.
    p.fillRect(QRect(0, 0, area.width(), hh), pal.button());
    p.setPen(pal.buttonText().color());
    for (int c = 0; c < m_layout.days(); ++c) {
        const int x = nw + c * cw - dx;
        if (x + cw < nw || x > area.width())
            continue;
        const QStringList parts = Planner::dayHeading(m_layout.dateAt(c)).split(u' ');
        p.drawText(QRect(x, 2, cw, hh - 4), Qt::AlignCenter, parts.join(u'\n'));
        p.setPen(kGrid);
        p.drawLine(x, 0, x, hh);
        p.setPen(pal.buttonText().color());
    }
    p.fillRect(QRect(0, hh, nw, area.height() - hh), pal.button());
    p.fillRect(QRect(0, 0, nw, hh), pal.button());
    for (int r = 0; r < m_layout.rows(); ++r) {
        const int y0 = m_rowTops.at(r) - dy;
        const int y1 = m_rowTops.at(r + 1) - dy;
        if (y1 < hh)
            continue;
        p.save();
        p.setClipRect(QRect(0, hh, nw, area.height() - hh));
        p.setPen(pal.buttonText().color());
        p.drawText(QRect(4, y0, nw - 8, y1 - y0), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(m_names.value(r), Qt::ElideRight, nw - 8));
        p.setPen(kGrid);
        p.drawLine(0, y1, nw, y1);
        p.restore();
    }
    p.setPen(kGrid);
    p.drawLine(nw, 0, nw, area.height());
    p.drawLine(0, hh, area.width(), hh);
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
    viewport()->update();
}

void TimelinePlanner::mousePressEvent(QMouseEvent *e) {
    const QPoint pos = e->position().toPoint();
    const int i = itemAt(pos);
    if (e->button() != Qt::LeftButton || i < 0)
        return;
    emit itemClicked(m_items.at(i).key);
    const QRect r = itemRect(i);
    const Planner::Item &it = m_items.at(i);
    // The end of a bar is the end of its last day.
    const QDateTime s(it.start, QTime(0, 0));
    const QDateTime en(it.end.addDays(1), QTime(0, 0));
    const Planner::DragMode mode = Planner::dragModeAt(pos.x() - r.left(), r.right() - pos.x());
    m_drag.emplace(mode, s, en, timeAtX(pos.x() + offset().x()), kDay);
    m_dragItem = i;
    m_dragRow = it.row;
    m_dragStart = {};
}

void TimelinePlanner::mouseMoveEvent(QMouseEvent *e) {
    const QPoint pos = e->position().toPoint();
    if (!m_drag) {
        const int i = itemAt(pos);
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
    const auto [s, en] = m_drag->at(timeAtX(pos.x() + offset().x()));
    m_dragStart = s.date();
    m_dragEnd = en.addDays(-1).date();
    if (m_drag->mode() == Planner::DragMode::Move)
        m_dragRow = rowAtY(pos.y() + offset().y());
    viewport()->update();
}

void TimelinePlanner::mouseReleaseEvent(QMouseEvent *) {
    if (!m_drag)
        return;
    const int i = m_dragItem;
    const int row = m_dragRow;
    const QDate s = m_dragStart;
    const QDate en = m_dragEnd;
    m_drag.reset();
    m_dragItem = -1;
    m_dragStart = {};
    if (s.isValid())
        changeItem(i, row, s, en);
    viewport()->update();
}

void TimelinePlanner::mouseDoubleClickEvent(QMouseEvent *e) {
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
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}
