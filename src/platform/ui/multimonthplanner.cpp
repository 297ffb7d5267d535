#include "platform/ui/multimonthplanner.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

MultiMonthPlanner::MultiMonthPlanner(QWidget *parent) : QWidget(parent) {
    setMouseTracking(false);
    setMinimumSize(400, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void MultiMonthPlanner::setYear(int year, int firstMonth, int months) {
    m_layout = Planner::MultiMonthLayout(year, firstMonth, months);
    m_segments = m_layout.segments(m_items);
    update();
}

void MultiMonthPlanner::setItems(const QList<Planner::Item> &items) {
    m_items = items;
    m_segments = m_layout.segments(m_items);
    m_dragItem = -1;
    update();
}

void MultiMonthPlanner::clearItems() {
    setItems({});
}

bool MultiMonthPlanner::moveItem(const QVariant &key, int days) {
    int idx = -1;
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).key == key)
            idx = i;
    if (idx < 0 || days == 0)
        return false;
    const Planner::Item item = m_items.at(idx);
    const QDate start = item.start.addDays(days);
    const QDate end = (item.end.isValid() ? item.end : item.start).addDays(days);
    const bool ok = m_moveHandler && m_moveHandler(item, start, end);
    // The handler may have replaced the items; find the item again by its key.
    if (ok) {
        for (Planner::Item &it : m_items)
            if (it.key == key && it.start == item.start) {
                it.start = start;
                it.end = end;
            }
        m_segments = m_layout.segments(m_items);
        emit itemMoved(key, start, end);
    }
    update();
    return ok;
}

int MultiMonthPlanner::headerHeight() const {
    return fontMetrics().height() + 6;
}
int MultiMonthPlanner::labelWidth() const {
    const bool twoYears = m_layout.monthStart(m_layout.rows() - 1).year() != m_layout.year();
    return fontMetrics().horizontalAdvance(twoYears ? QStringLiteral("September 0000") : QStringLiteral("September")) +
           12;
}
int MultiMonthPlanner::rowHeight() const {
    return std::max(12, (height() - headerHeight()) / m_layout.rows());
}
double MultiMonthPlanner::dayWidth() const {
    return std::max(8.0, double(width() - labelWidth()) / 31.0);
}

QRect MultiMonthPlanner::cellRect(int row, int day) const {
    const double w = dayWidth();
    const int x0 = labelWidth() + int(day * w);
    const int x1 = labelWidth() + int((day + 1) * w);
    return QRect(x0, headerHeight() + row * rowHeight(), x1 - x0, rowHeight());
}

QPoint MultiMonthPlanner::cellCenter(const QDate &date) const {
    const auto cell = m_layout.cellOf(date);
    if (!cell)
        return {-1, -1};
    return cellRect(cell->first, cell->second).center();
}

QRect MultiMonthPlanner::segmentRect(const Planner::Segment &s) const {
    const QRect a = cellRect(s.row, s.firstDay);
    const QRect b = cellRect(s.row, s.lastDay);
    const int lanes = Planner::MultiMonthLayout::laneCount(m_segments, s.row);
    const int inner = std::max(4, (rowHeight() - 4) / lanes);
    return QRect(a.left() + 1, a.top() + 2 + s.lane * inner, b.right() - a.left() - 1, inner - 1);
}

int MultiMonthPlanner::itemAt(const QPoint &pos) const {
    for (const Planner::Segment &s : m_segments)
        if (segmentRect(s).contains(pos))
            return s.item;
    return -1;
}

QDate MultiMonthPlanner::dateAtPos(const QPoint &pos) const {
    const int row = (pos.y() - headerHeight()) / std::max(1, rowHeight());
    const int day = int((pos.x() - labelWidth()) / dayWidth());
    return m_layout.clampedDateAt(row, day);
}

QSize MultiMonthPlanner::sizeHint() const {
    return QSize(labelWidth() + 31 * 24, headerHeight() + 12 * 26);
}

void MultiMonthPlanner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setPen(palette().text().color());
    for (int day = 0; day < 31; ++day) {
        const QRect c = cellRect(0, day);
        p.drawText(QRect(c.left(), 0, c.width(), headerHeight()), Qt::AlignCenter, QString::number(day + 1));
    }
    const QColor weekend(0xE6, 0xE6, 0xE6);
    const QColor outside(0xB4, 0xB4, 0xB4);
    for (int row = 0; row < m_layout.rows(); ++row) {
        const QDate first = m_layout.monthStart(row);
        p.setPen(palette().text().color());
        // A run across the year end names the year of each month.
        const bool twoYears = m_layout.monthStart(m_layout.rows() - 1).year() != m_layout.year();
        p.drawText(QRect(4, cellRect(row, 0).top(), labelWidth() - 6, rowHeight()),
                   Qt::AlignVCenter | Qt::AlignLeft,
                   Planner::monthName(first.month()) +
                       (twoYears ? u' ' + QString::number(first.year()) : QString()));
        for (int day = 0; day < 31; ++day) {
            const QRect c = cellRect(row, day);
            const QDate d = m_layout.dateAt(row, day);
            if (!d.isValid())
                p.fillRect(c, outside);
            else if (d.dayOfWeek() >= 6)
                p.fillRect(c, weekend);
            p.setPen(QColor(0xC8, 0xC8, 0xC8));
            p.drawRect(c.adjusted(0, 0, -1, -1));
        }
    }
    for (const Planner::Segment &s : m_segments) {
        QRect r = segmentRect(s);
        if (s.item == m_dragItem && m_dragDays != 0)
            r.translate(int(m_dragDays * dayWidth()), 0);
        const Planner::Item &it = m_items.at(s.item);
        const QColor body = it.bodyColor.isValid() ? it.bodyColor : it.color;
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, body.lighter(160));
        g.setColorAt(1, body);
        p.fillRect(r, g);
        if (it.bodyColor.isValid()) // the second colour as a track along the top
            p.fillRect(QRect(r.left(), r.top(), r.width(), std::min(4, r.height() / 3)), it.color);
        p.setPen(body.darker(150));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(body.lightness() < 110 ? Qt::white : Qt::black);
        p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, it.caption);
    }
}

void MultiMonthPlanner::mousePressEvent(QMouseEvent *e) {
    m_dragItem = e->button() == Qt::LeftButton ? itemAt(e->position().toPoint()) : -1;
    m_dragFrom = dateAtPos(e->position().toPoint());
    m_dragDays = 0;
    if (m_dragItem >= 0)
        emit itemClicked(m_items.at(m_dragItem).key);
}

void MultiMonthPlanner::mouseMoveEvent(QMouseEvent *e) {
    if (m_dragItem < 0)
        return;
    m_dragDays = int(m_dragFrom.daysTo(dateAtPos(e->position().toPoint())));
    update();
}

void MultiMonthPlanner::mouseReleaseEvent(QMouseEvent *e) {
    if (m_dragItem < 0)
        return;
    const int days = int(m_dragFrom.daysTo(dateAtPos(e->position().toPoint())));
    const QVariant key = m_items.at(m_dragItem).key;
    m_dragItem = -1;
    m_dragDays = 0;
    if (days != 0)
        moveItem(key, days);
    update();
}

bool MultiMonthPlanner::event(QEvent *e) {
    if (e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        const int i = itemAt(he->pos());
        if (i >= 0)
            QToolTip::showText(he->globalPos(), m_items.at(i).hint, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}
