/*
 * A scrollable planner for 1 to 7 day columns, with a time grid of m_step-minute rows, timed items
 * in side-by-side lanes and all-day items in a header widget. relayout packs the header lines
 * (layoutHeader) and the per-day lanes into m_placed, reserves the header height and sets the
 * scroll range. Layout setters call it, while painting, hit tests and printing read its results. A
 * mouse drag is kept in m_drag, previewed in paintEvent and committed on release through
 * changeItem, which asks m_changeHandler first. Selections, clicks and keys are reported as
 * signals.
 */
#include "platform/ui/dayplanner.h"
#include "base/clock.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

namespace {
constexpr int kHeaderTop = 24;   // day captions
constexpr int kAllDayRow = 20;   // one line of all-day items
// The smallest row height in pixels when the rows fit the window; it is halved for steps under 15
// minutes.
constexpr int kMinRow = 18;

// The longest form that fits the column: "Do. 17.12.2026", "Do. 17.12.", "17.12.".
QString dayCaption(const QDate &d, const QFontMetrics &fm, int width) {
    // German weekday abbreviations. The formats are tried longest first and the first that fits
    // the width is used; if none fits, only the day number is shown.
    const QLocale de(QLocale::German);
    for (const char *f : {"ddd dd.MM.yyyy", "ddd dd.MM.", "dd.MM."}) {
        const QString text = de.toString(d, QLatin1String(f));
        if (fm.horizontalAdvance(text) <= width)
            return text;
    }
    return de.toString(d, QStringLiteral("dd."));
}
} // namespace

// The header: day captions with the navigator buttons and the all-day items.
class TDayPlannerHeader : public QWidget {
public:
    // A child of the planner that paints from the planner's layout state and forwards clicks as
    // the planner's signals.
    explicit TDayPlannerHeader(TDayPlanner *planner) : QWidget(planner), m_planner(planner) {
        setObjectName(QStringLiteral("header"));
    }
    // The caption strip, one row per header line and 2 pixels. m_headerLines is at least 1, so an
    // empty header still keeps one all-day row.
    int heightFor() const { return kHeaderTop + m_planner->m_headerLines * kAllDayRow + 2; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().color(QPalette::Mid));
        for (int d = 0; d < m_planner->m_days; ++d) {
            const int x = m_planner->dayLeft(d);
            const QRect cap(x, 0, m_planner->dayWidth(), kHeaderTop);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(cap, Qt::AlignCenter, m_planner->dayCaptionShown(d));
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(x, 0, x, height());
        }
        p.drawLine(0, height() - 1, width(), height() - 1);
        for (auto it = m_planner->m_headerLine.cbegin(); it != m_planner->m_headerLine.cend(); ++it)
            m_planner->paintItem(p, m_planner->headerItemRect(it.key()), m_planner->m_items.at(it.key()),
                                 it.key() == m_planner->m_selectedItem);
    }
    // Items without a header line get an empty rect, so only header items can be hit. A click on
    // empty header space keeps the current selection.
    void mousePressEvent(QMouseEvent *e) override {
        m_planner->setFocus();
        for (int i = 0; i < m_planner->m_items.size(); ++i)
            if (m_planner->headerItemRect(i).contains(e->position().toPoint())) {
                m_planner->selectItem(i);
                return;
            }
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override {
        for (int i = 0; i < m_planner->m_items.size(); ++i)
            if (m_planner->headerItemRect(i).contains(e->position().toPoint())) {
                emit m_planner->itemDoubleClicked(i);
                return;
            }
    }
    // An item under the cursor gets the item menu, otherwise the day under the cursor gets the
    // header menu. The time column, where dayAt gives -1, gets neither.
    void contextMenuEvent(QContextMenuEvent *e) override {
        for (int i = 0; i < m_planner->m_items.size(); ++i)
            if (m_planner->headerItemRect(i).contains(e->pos())) {
                m_planner->selectItem(i);
                emit m_planner->itemContextMenu(i, e->globalPos());
                return;
            }
        const int d = m_planner->dayAt(e->pos().x());
        if (d >= 0)
            emit m_planner->headerContextMenu(m_planner->m_first.addDays(d), e->globalPos());
    }

private:
    TDayPlanner *m_planner;
};

// Starts on today with a selection of one grid step from 08:00. The arrow buttons only emit
// dayStepped; the dates change when the owner calls setDays. Mouse tracking lets the event filter
// set the cursor while no button is pressed.
TDayPlanner::TDayPlanner(QWidget *parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("DBPlanner1"));
    m_first = Clock::today();
    m_header = new TDayPlannerHeader(this);
    m_prev = new QToolButton(m_header);
    m_prev->setObjectName(QStringLiteral("btnPrevDay"));
    m_prev->setArrowType(Qt::LeftArrow);
    m_prev->setToolTip(QStringLiteral("Vorheriger Tag"));
    m_prev->setAutoRaise(true);
    m_next = new QToolButton(m_header);
    m_next->setObjectName(QStringLiteral("btnNextDay"));
    m_next->setArrowType(Qt::RightArrow);
    m_next->setToolTip(QStringLiteral("Nächster Tag"));
    m_next->setAutoRaise(true);
    connect(m_prev, &QToolButton::clicked, this, [this] { emit dayStepped(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { emit dayStepped(1); });
    viewport()->setMouseTracking(true);
    viewport()->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(300, 200);
    const QDateTime s(m_first, QTime(8, 0));
    m_selStart = s;
    m_selEnd = s.addSecs(m_step * 60);
    relayout();
}

void TDayPlanner::setDays(const QDate &first, int count) {
    m_first = first;
    // Clamped to 1..7, so a count of 10 shows seven days.
    m_days = std::clamp(count, 1, 7);
    m_selectedItem = -1;
    relayout();
}

void TDayPlanner::setGridMinutes(int minutes) {
    // Clamped to 5..60 minutes per row.
    m_step = std::clamp(minutes, 5, 60);
    relayout();
}

// These are row numbers, not times: row n starts at n*m_step minutes, and rows first..last-1 are
// painted as working time. Layout does not depend on them, so a repaint is enough.
void TDayPlanner::setWorkingRows(int first, int last) {
    m_workFirst = first;
    m_workLast = last;
    viewport()->update();
}

void TDayPlanner::setFitToWindow(bool on) {
    m_fit = on;
    relayout();
}

// Type 0 puts the start and end times in front of the caption of items in the grid.
void TDayPlanner::setCaptionType(int type) {
    m_captionType = type;
    viewport()->update();
    m_header->update();
}

void TDayPlanner::setItems(const QList<PlannerItem> &items) {
    m_items = items;
    // The version bump tells changeItem that the list was replaced while its handler ran. A
    // running drag is dropped, because its index may now point to another item.
    ++m_itemsVersion;
    if (m_selectedItem >= m_items.size())
        m_selectedItem = -1;
    m_drag.reset();
    m_dragItem = -1;
    relayout();
}

std::pair<QDateTime, QDateTime> TDayPlanner::selection() const {
    return {m_selStart, m_selEnd};
}

void TDayPlanner::setSelection(const QDateTime &start, const QDateTime &end) {
    m_selStart = start;
    m_selEnd = end;
    viewport()->update();
}

// -1 clears the selection without a signal.
void TDayPlanner::selectItem(int index) {
    m_selectedItem = index;
    viewport()->update();
    m_header->update();
    if (index >= 0)
        emit itemSelected(index);
}

void TDayPlanner::scrollToTime(const QTime &t) {
    // Converts the time to whole rows, then to pixels. With 30-minute rows of 20 px, 09:40 gives
    // 580/30 = 19 rows, so the view scrolls to 380, the start of the 09:30 row.
    verticalScrollBar()->setValue(QTime(0, 0).secsTo(t) / 60 / m_step * rowHeight());
}

// Rows are 20 px unless fit is on. Then the viewport height is shared among the rows with the
// kMinRow floor: 48 rows in 600 px give 12, raised to 18.
int TDayPlanner::rowHeight() const {
    if (!m_fit)
        return 20;
    return std::max(kMinRow / (m_step < 15 ? 2 : 1), viewport()->height() / std::max(1, rowCount()));
}

int TDayPlanner::dayWidth() const {
    return std::max(40, (viewport()->width() - timeColumnWidth()) / std::max(1, m_days));
}

int TDayPlanner::dayLeft(int day) const {
    return timeColumnWidth() + day * dayWidth();
}

// Returns -1 for the time column and for x past the last day.
int TDayPlanner::dayAt(int x) const {
    if (x < timeColumnWidth())
        return -1;
    const int d = (x - timeColumnWidth()) / dayWidth();
    return d < m_days ? d : -1;
}

// y is in viewport coordinates, with the scroll offset subtracted.
QRect TDayPlanner::cellRect(int day, int row) const {
    return QRect(dayLeft(day), row * rowHeight() - verticalScrollBar()->value(), dayWidth(), rowHeight());
}

// Gives the first and last shown day as indices from m_first, clipped to the view. Example: with
// Monday first, an item from Sunday 10:00 to Tuesday 00:00 gives (0, 0). An item outside the view
// gives a > b, which layoutHeader skips.
std::pair<int, int> TDayPlanner::headerSpan(const PlannerItem &it) const {
    QDate last = it.end.date();
    // An entry that ends at midnight does not touch that day.
    if (it.end.time() == QTime(0, 0) && last > it.start.date())
        last = last.addDays(-1);
    last = std::max(last, it.start.date());
    const int a = int(std::max<qint64>(0, m_first.daysTo(it.start.date())));
    const int b = int(std::min<qint64>(m_days - 1, m_first.daysTo(last)));
    return {a, b};
}

void TDayPlanner::layoutHeader() {
    // Lines like lanes: an item keeps one line over all its days.
    m_headerLine.clear();
    QList<int> idx;
    for (int i = 0; i < m_items.size(); ++i) {
        const auto [a, b] = headerSpan(m_items.at(i));
        if (m_items.at(i).inHeader && a <= b)
            idx << i;
    }
    std::sort(idx.begin(), idx.end(), [this](int x, int y) {
        const auto sx = headerSpan(m_items.at(x));
        const auto sy = headerSpan(m_items.at(y));
        return sx.first != sy.first ? sx.first < sy.first : sx.second > sy.second;
    });
    QList<int> lineEnds; // last day taken on each line
    for (int i : idx) {
        const auto [a, b] = headerSpan(m_items.at(i));
        int line = 0;
        while (line < lineEnds.size() && lineEnds.at(line) >= a)
            ++line;
        if (line == lineEnds.size())
            lineEnds << b;
        else
            lineEnds[line] = b;
        m_headerLine.insert(i, line);
    }
    m_headerLines = std::max(1, int(lineEnds.size()));
}

// An empty rect for items that have no header line; the header's mouse handlers depend on this.
QRect TDayPlanner::headerItemRect(int index) const {
    const auto line = m_headerLine.constFind(index);
    if (line == m_headerLine.cend())
        return {};
    const auto [a, b] = headerSpan(m_items.at(index));
    return QRect(dayLeft(a) + 2, kHeaderTop + *line * kAllDayRow, (b - a + 1) * dayWidth() - 4, kAllDayRow - 2);
}

QString TDayPlanner::dayCaptionShown(int day) const {
    return dayCaption(m_first.addDays(day), m_header->fontMetrics(), dayWidth() - 6);
}

// Inside a day, items are packed into clusters of overlapping items. A cluster ends when an item
// starts at or after the latest end so far, and every item of a cluster gets the cluster's lane
// count. Ends count as at least one grid step. Example: A 9:00-10:00 and B 9:30-11:00 get lanes 0
// and 1 with 2 lanes each, and C at 11:00 starts a new cluster with 1 lane.
void TDayPlanner::relayout() {
    layoutHeader();
    // Lanes per day: overlapping items of a day share its width.
    m_placed.clear();
    for (int d = 0; d < m_days; ++d) {
        const QDateTime dayStart(m_first.addDays(d), QTime(0, 0));
        const QDateTime dayEnd = dayStart.addDays(1);
        QList<int> idx;
        for (int i = 0; i < m_items.size(); ++i) {
            const PlannerItem &it = m_items.at(i);
            // Items overlapping the day, plus zero-length items that start inside it.
            if (!it.inHeader && it.start < dayEnd && (it.end > dayStart || it.start >= dayStart))
                idx << i;
        }
        std::sort(idx.begin(), idx.end(), [this](int a, int b) { return m_items.at(a).start < m_items.at(b).start; });
        QList<QDateTime> laneEnds;
        const int firstPlaced = int(m_placed.size());
        int groupStart = firstPlaced;
        QDateTime groupEnd;
        for (int i : idx) {
            const PlannerItem &it = m_items.at(i);
            if (groupEnd.isValid() && it.start >= groupEnd) {
                for (int k = groupStart; k < m_placed.size(); ++k)
                    m_placed[k].lanes = int(laneEnds.size());
                laneEnds.clear();
                groupStart = int(m_placed.size());
                groupEnd = {};
            }
            int lane = 0;
            // The first lane whose last item ends at or before this start.
            while (lane < laneEnds.size() && laneEnds.at(lane) > it.start)
                ++lane;
            const QDateTime end = std::max(it.end, it.start.addSecs(m_step * 60));
            if (lane == laneEnds.size())
                laneEnds << end;
            else
                laneEnds[lane] = end;
            groupEnd = groupEnd.isValid() ? std::max(groupEnd, end) : end;
            m_placed.append({i, d, lane, 1});
        }
        // Closes the last cluster of the day.
        for (int k = groupStart; k < m_placed.size(); ++k)
            m_placed[k].lanes = std::max(1, int(laneEnds.size()));
    }
    // Must follow layoutHeader, which sets the line count the height depends on; the viewport
    // margin keeps this space above the grid.
    const int h = static_cast<TDayPlannerHeader *>(m_header)->heightFor();
    setViewportMargins(0, h, 0, 0);
    m_header->setGeometry(frameWidth(), frameWidth(), viewport()->width(), h);
    m_prev->setGeometry(2, 2, 20, 20);
    m_next->setGeometry(timeColumnWidth() - 22, 2, 20, 20);
    updateScrollBar();
    viewport()->update();
    m_header->update();
}

void TDayPlanner::updateScrollBar() {
    const int total = rowCount() * rowHeight();
    // The range is the content height minus the viewport height, never below 0.
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(rowHeight());
}

// Uses the item's first placement in m_placed. Minutes are clipped to the day (0..1440) and the
// item is at least half a step long. Example: with 30-minute rows of 20 px, 09:00-09:45 spans
// 540-585 minutes, so 360-390 px before scrolling.
QRect TDayPlanner::itemRect(int index) const {
    for (const Placed &pl : m_placed) {
        if (pl.item != index)
            continue;
        const PlannerItem &it = m_items.at(index);
        const QDate day = m_first.addDays(pl.day);
        const qint64 minPerRow = m_step;
        const double pxPerMin = double(rowHeight()) / double(minPerRow);
        const qint64 fromMin = std::max<qint64>(0, Planner::wallMinutes(day, it.start));
        qint64 toMin = std::min<qint64>(24 * 60, Planner::wallMinutes(day, it.end));
        toMin = std::max(toMin, fromMin + minPerRow / 2);
        const int laneW = (dayWidth() - 8) / std::max(1, pl.lanes);
        const int top = int(fromMin * pxPerMin) - verticalScrollBar()->value();
        const int bottom = int(toMin * pxPerMin) - verticalScrollBar()->value();
        return QRect(dayLeft(pl.day) + 2 + pl.lane * laneW, top, laneW - 2, std::max(6, bottom - top - 1));
    }
    return {};
}

int TDayPlanner::itemAt(const QPoint &pos) const {
    // Searches backwards, so the item painted last, which lies on top, wins.
    for (int k = int(m_placed.size()) - 1; k >= 0; --k)
        if (itemRect(m_placed.at(k).item).contains(pos))
            return m_placed.at(k).item;
    return -1;
}

// x outside the days falls to the first or last day, and y is clamped to the grid. With 15-minute
// rows of 20 px, y 130 gives 97 minutes.
QDateTime TDayPlanner::timeAt(const QPoint &pos) const {
    int d = dayAt(pos.x());
    if (d < 0)
        d = pos.x() < timeColumnWidth() ? 0 : m_days - 1;
    const int y = std::clamp(pos.y() + verticalScrollBar()->value(), 0, rowCount() * rowHeight());
    const int minutes = int(qint64(y) * m_step / std::max(1, rowHeight()));
    return Planner::atWallMinutes(m_first.addDays(d), minutes);
}

// Times that do not change count as success without asking the handler. A refusal triggers a
// repaint that removes the drag preview.
bool TDayPlanner::changeItem(int index, const QDateTime &start, const QDateTime &end) {
    if (index < 0 || index >= m_items.size())
        return false;
    const PlannerItem before = m_items.at(index);
    if (before.start == start && before.end == end)
        return true;
    const int version = m_itemsVersion;
    if (m_changeHandler && !m_changeHandler(before, start, end)) {
        viewport()->update();
        return false;
    }
    // The owner showed what it stored: that stands.
    if (version != m_itemsVersion)
        return true;
    m_items[index].start = start;
    m_items[index].end = end;
    relayout();
    return true;
}

void TDayPlanner::paintItem(QPainter &p, const QRect &r, const PlannerItem &item, bool selected) const {
    p.save();
    // Shape 0 is a plain rectangle drawn without antialiasing, 1 is rounded, 2 has pointed left
    // and right ends, and 3 has flat rounded corners. The text is white on fills darker than
    // lightness 110.
    p.setRenderHint(QPainter::Antialiasing, item.shape != 0);
    const QColor fill = plannerColor(item.color);
    QPainterPath path;
    switch (item.shape) {
    case 1:
        path.addRoundedRect(QRectF(r), 6, 6);
        break;
    case 2: {
        const qreal c = std::min<qreal>(6, r.height() / 2.0);
        QPolygonF poly;
        poly << QPointF(r.left() + c, r.top()) << QPointF(r.right() - c, r.top())
             << QPointF(r.right(), r.center().y()) << QPointF(r.right() - c, r.bottom())
             << QPointF(r.left() + c, r.bottom()) << QPointF(r.left(), r.center().y());
        path.addPolygon(poly);
        path.closeSubpath();
        break;
    }
    case 3:
        path.addRoundedRect(QRectF(r), 12, 3);
        break;
    default:
        path.addRect(QRectF(r));
    }
    p.fillPath(path, fill);
    p.setPen(QPen(selected ? QColor(Qt::blue) : fill.darker(160), selected ? 2 : 1));
    p.drawPath(path);
    QRect text = r.adjusted(4, 1, -3, -1);
    if (item.reminder) {
        // The reminder image: a small bell.
        const QRect bell(text.left(), text.top() + 2, 10, 10);
        p.setPen(Qt::black);
        p.setBrush(QColor(255, 215, 0));
        p.drawEllipse(bell);
        text.setLeft(bell.right() + 4);
    }
    p.setPen(fill.lightness() < 110 ? Qt::white : Qt::black);
    // Only whole lines: a line that does not fit is left out, not cut through.
    const int line = std::max(1, p.fontMetrics().lineSpacing());
    // The height is cut to whole lines, e.g. 50 px with 16 px lines gives 48. A box under two
    // lines keeps its height, and fittedCaption elides the text instead.
    if (text.height() >= 2 * line)
        text.setHeight(text.height() / line * line);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, fittedCaption(item, p.fontMetrics(), text));
    p.restore();
}

QString TDayPlanner::fittedCaption(const PlannerItem &item, const QFontMetrics &fm, const QRect &text) const {
    QString caption = item.subject;
    if (m_captionType == 0 && !item.inHeader)
        caption = item.start.time().toString(QStringLiteral("HH:mm")) + u'-' +
                  item.end.time().toString(QStringLiteral("HH:mm")) + u' ' + caption;
    // An item one line high (a narrow day of the 7-day view) shows its caption on that one
    // line, cut with "…", instead of the top of a second line.
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    if (text.height() < 2 * fm.lineSpacing() && fm.boundingRect(text, flags, caption).height() > text.height())
        return fm.elidedText(caption, Qt::ElideRight, text.width());
    return caption;
}

// Rebuilds paintItem's text rect, including the 10 px bell and its 4 px gap, so the result matches
// what is painted, using the widget's own font metrics.
QString TDayPlanner::itemCaptionShown(int index) const {
    const QRect r = itemRect(index);
    if (r.isEmpty())
        return {};
    const PlannerItem &item = m_items.at(index);
    QRect text = r.adjusted(4, 1, -3, -1);
    if (item.reminder)
        text.setLeft(text.left() + 14);
    return fittedCaption(item, fontMetrics(), text);
}

void TDayPlanner::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    const QPalette pal = palette();
    p.fillRect(viewport()->rect(), pal.base());
    const int rh = rowHeight();
    const int off = verticalScrollBar()->value();
    // Only the visible rows are painted. Each cell's start time comes from Planner::atWallMinutes,
    // and the time selection is shaded only while no item is selected.
    const int firstRow = off / std::max(1, rh);
    const int lastRow = std::min(rowCount() - 1, (off + viewport()->height()) / std::max(1, rh));
    for (int row = firstRow; row <= lastRow; ++row) {
        const int y = row * rh - off;
        const bool work = row >= m_workFirst && row < m_workLast;
        for (int d = 0; d < m_days; ++d) {
            const QRect c = cellRect(d, row);
            p.fillRect(c, work ? pal.base().color() : QColor(235, 235, 220));
            const QDateTime t = Planner::atWallMinutes(m_first.addDays(d), qint64(row) * m_step);
            if (t >= m_selStart && t < m_selEnd && m_selectedItem < 0)
                p.fillRect(c, QColor(180, 205, 240));
        }
        const int minutes = row * m_step;
        // Hour lines use the darker Mid colour and carry the hour label.
        p.setPen(pal.color(minutes % 60 == 0 ? QPalette::Mid : QPalette::Midlight));
        p.drawLine(timeColumnWidth(), y, viewport()->width(), y);
        if (minutes % 60 == 0) {
            p.setPen(pal.color(QPalette::WindowText));
            p.drawText(QRect(0, y, timeColumnWidth() - 4, rh), Qt::AlignRight | Qt::AlignTop,
                       QStringLiteral("%1:00").arg(minutes / 60, 2, 10, QLatin1Char('0')));
        }
    }
    p.setPen(pal.color(QPalette::Mid));
    for (int d = 0; d <= m_days; ++d)
        p.drawLine(dayLeft(d), 0, dayLeft(d), viewport()->height());
    for (const Placed &pl : m_placed) {
        PlannerItem it = m_items.at(pl.item);
        QRect r = itemRect(pl.item);
        // Once the mouse has moved the item, it is drawn at its target time across the full day
        // width when the target day is shown. Otherwise it keeps its old rect and shows the new
        // times.
        if (m_drag && pl.item == m_dragItem && m_dragStart.isValid()) {
            // Show where the item lands while the mouse drags it.
            PlannerItem moved = it;
            moved.start = m_dragStart;
            moved.end = m_dragEnd;
            const int day = int(m_first.daysTo(m_dragStart.date()));
            if (day >= 0 && day < m_days) {
                const double pxPerMin = double(rh) / m_step;
                const int top = int(QTime(0, 0).secsTo(m_dragStart.time()) / 60 * pxPerMin) - off;
                const qint64 len =
                    std::max<qint64>(m_step / 2, Planner::wallMinutes(m_dragStart.date(), m_dragEnd) -
                                                     Planner::wallMinutes(m_dragStart.date(), m_dragStart));
                r = QRect(dayLeft(day) + 2, top, dayWidth() - 8, int(len * pxPerMin) - 1);
            }
            it = moved;
        }
        paintItem(p, r, it, pl.item == m_selectedItem);
    }
}

void TDayPlanner::resizeEvent(QResizeEvent *e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

// Geometry is computed from the scroll bar's value at paint time, so a repaint is enough.
void TDayPlanner::scrollContentsBy(int, int) {
    viewport()->update();
}

bool TDayPlanner::eventFilter(QObject *o, QEvent *e) {
    // Only while not dragging, so the cursor stays fixed during a drag. dragModeAt chooses from
    // the distances to the item's top and bottom edges.
    if (o == viewport() && e->type() == QEvent::MouseMove && !m_drag) {
        // The cursor tells what a press would do.
        const QPoint pos = static_cast<QMouseEvent *>(e)->position().toPoint();
        const int i = itemAt(pos);
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (i >= 0) {
            const QRect r = itemRect(i);
            const Planner::DragMode m = Planner::dragModeAt(pos.y() - r.top(), r.bottom() - pos.y());
            shape = m == Planner::DragMode::Move ? Qt::SizeAllCursor : Qt::SizeVerCursor;
        }
        viewport()->setCursor(shape);
    }
    return QAbstractScrollArea::eventFilter(o, e);
}

void TDayPlanner::mousePressEvent(QMouseEvent *e) {
    setFocus();
    const QPoint pos = e->position().toPoint();
    const int i = itemAt(pos);
    // Focus is taken for any button, but only a left press selects or starts a drag.
    if (e->button() != Qt::LeftButton)
        return;
    if (i >= 0) {
        selectItem(i);
        const QRect r = itemRect(i);
        const PlannerItem &it = m_items.at(i);
        const Planner::DragMode m = Planner::dragModeAt(pos.y() - r.top(), r.bottom() - pos.y());
        // Stores the mode, the original times, the pointer time and the step in seconds.
        // m_dragStart stays invalid until a move changes the target, so a plain click previews and
        // commits nothing.
        m_drag.emplace(m, it.start, it.end, timeAt(pos), qint64(m_step) * 60);
        m_dragItem = i;
        m_dragStart = {};
        return;
    }
    m_selectedItem = -1;
    m_header->update();
    const QDateTime t = Planner::snapDown(timeAt(pos), qint64(m_step) * 60);
    m_selAnchor = t;
    // The press sets the anchor and a one-step selection.
    setSelection(t, t.addSecs(qint64(m_step) * 60));
}

void TDayPlanner::mouseMoveEvent(QMouseEvent *e) {
    const QPoint pos = e->position().toPoint();
    if (m_drag) {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        // Another day column carries the item there: the time under the mouse counts the days.
        const QDateTime pointer = timeAt(pos);
        if (m_drag->changed(pointer)) {
            std::tie(m_dragStart, m_dragEnd) = m_drag->at(pointer);
            viewport()->update();
        }
        return;
    }
    // Both ends are snapped, and the row under the pointer is included: with anchor 9:00, pointer
    // 10:10 and 30-minute steps, the selection is 9:00-10:30.
    if ((e->buttons() & Qt::LeftButton) && m_selAnchor.isValid()) {
        const QDateTime t = Planner::snapDown(timeAt(pos), qint64(m_step) * 60);
        const QDateTime a = std::min(t, m_selAnchor);
        const QDateTime b = std::max(t, m_selAnchor).addSecs(qint64(m_step) * 60);
        setSelection(a, b);
    }
}

void TDayPlanner::mouseReleaseEvent(QMouseEvent *) {
    if (m_drag) {
        const int i = m_dragItem;
        const QDateTime s = m_dragStart;
        const QDateTime en = m_dragEnd;
        // The drag state is cleared before changeItem, because its handler may replace the items
        // and lay them out again.
        m_drag.reset();
        m_dragItem = -1;
        m_dragStart = {};
        if (s.isValid())
            changeItem(i, s, en);
        viewport()->update();
    }
    m_selAnchor = {};
}

void TDayPlanner::mouseDoubleClickEvent(QMouseEvent *e) {
    // Ends the drag started by the press that came before the double click. A grid double click
    // reports the selection that press made.
    m_drag.reset();
    m_dragItem = -1;
    const QPoint pos = e->position().toPoint();
    const int i = itemAt(pos);
    if (i >= 0) {
        emit itemDoubleClicked(i);
        return;
    }
    const auto [s, en] = selection();
    emit gridDoubleClicked(s, en);
}

void TDayPlanner::contextMenuEvent(QContextMenuEvent *e) {
    // A mouse click arrives through the viewport in its coordinates; the menu key on the
    // planner itself.
    const QPoint pos = e->reason() == QContextMenuEvent::Keyboard ? viewport()->mapFrom(this, e->pos()) : e->pos();
    const int i = itemAt(pos);
    if (i >= 0) {
        selectItem(i);
        emit itemContextMenu(i, e->globalPos());
        return;
    }
    const QDateTime t = Planner::snapDown(timeAt(pos), qint64(m_step) * 60);
    // A click inside the current selection keeps a multi-row selection for the menu.
    if (!(t >= m_selStart && t < m_selEnd))
        setSelection(t, t.addSecs(qint64(m_step) * 60));
    emit gridContextMenu(m_selStart, m_selEnd, e->globalPos());
}

void TDayPlanner::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Delete) {
        if (m_selectedItem >= 0)
            emit deletePressed(m_selectedItem);
        return;
    }
    if (e->key() == Qt::Key_Insert) {
        emit insertPressed(m_selStart, m_selEnd);
        return;
    }
    const QString text = e->text();
    // Printable text without Ctrl or Alt goes out as textTyped with the selected range. Other keys
    // go to the scroll area, e.g. the page keys scroll.
    if (!text.isEmpty() && text.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        emit textTyped(text, m_selStart, m_selEnd);
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

// The title is bold at 1.4 times the size and centred above everything else. The grid is then
// stretched over the rest of the page.
void TDayPlanner::print(QPainter &p, const QRect &page, const QString &title) const {
    p.save();
    QFont titleFont = p.font();
    titleFont.setBold(true);
    if (titleFont.pixelSize() > 0)
        titleFont.setPixelSize(titleFont.pixelSize() * 7 / 5);
    else
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    p.setFont(titleFont);
    p.setPen(Qt::black);
    const int titleHeight = p.fontMetrics().height() + 8;
    p.drawText(QRect(page.left(), page.top(), page.width(), titleHeight), Qt::AlignCenter, title);
    p.restore();

    // The working period, widened to whole hours around the items of the shown days.
    int fromMin = m_workFirst * m_step;
    int toMin = m_workLast * m_step;
    if (toMin <= fromMin) {
        fromMin = 0;
        toMin = 24 * 60;
    }
    for (const Placed &pl : m_placed) {
        const PlannerItem &it = m_items.at(pl.item);
        const QDate day = m_first.addDays(pl.day);
        const qint64 a = std::clamp<qint64>(Planner::wallMinutes(day, it.start), 0, 24 * 60);
        const qint64 b = std::clamp<qint64>(Planner::wallMinutes(day, it.end), 0, 24 * 60);
        fromMin = std::min<int>(fromMin, int(a / 60 * 60));
        // The a+1 rounds even a zero-length item up to the next hour: 17:00-17:00 gives an end of
        // 18:00.
        toMin = std::max<int>(toMin, int((std::max(a + 1, b) + 59) / 60 * 60));
    }

    const QFontMetrics fm = p.fontMetrics();
    const int timeCol = fm.horizontalAdvance(QStringLiteral("00:00")) + 10;
    const int days = m_days;
    const int dayW = (page.width() - timeCol) / std::max(1, days);
    auto left = [&](int d) { return page.left() + timeCol + d * dayW; };
    int top = page.top() + titleHeight;
    const int capH = fm.height() + 6;

    // Day captions and the all-day items on their lines.
    p.setPen(Qt::black);
    for (int d = 0; d < days; ++d)
        p.drawText(QRect(left(d), top, dayW, capH), Qt::AlignCenter,
                   dayCaption(m_first.addDays(d), fm, dayW - 6));
    top += capH;
    const int allDayH = fm.height() + 4;
    // With no all-day items, no header space is used at all, unlike the screen, which keeps one
    // row.
    const int headerH = m_headerLine.isEmpty() ? 0 : m_headerLines * allDayH;
    for (auto it = m_headerLine.cbegin(); it != m_headerLine.cend(); ++it) {
        const auto [a, b] = headerSpan(m_items.at(it.key()));
        paintItem(p, QRect(left(a) + 2, top + *it * allDayH, (b - a + 1) * dayW - 4, allDayH - 2), m_items.at(it.key()),
                  false);
    }
    top += headerH;

    // The time grid: one line per grid row, the hours labelled.
    const QRect grid(page.left() + timeCol, top, dayW * days, page.bottom() - top);
    const double pxPerMin = double(grid.height()) / std::max(1, toMin - fromMin);
    auto yAt = [&](qint64 minute) { return grid.top() + int((minute - fromMin) * pxPerMin); };
    p.setPen(QColor(160, 160, 160));
    for (int m = fromMin; m <= toMin; m += m_step) {
        const int y = yAt(m);
        p.setPen(m % 60 == 0 ? QColor(120, 120, 120) : QColor(205, 205, 205));
        p.drawLine(grid.left(), y, grid.right(), y);
        // The bottom line gets no label.
        if (m % 60 == 0 && m < toMin) {
            p.setPen(Qt::black);
            p.drawText(QRect(page.left(), y, timeCol - 6, fm.height()), Qt::AlignRight | Qt::AlignTop,
                       QStringLiteral("%1:00").arg(m / 60, 2, 10, QLatin1Char('0')));
        }
    }
    p.setPen(QColor(120, 120, 120));
    for (int d = 0; d <= days; ++d)
        p.drawLine(left(d), top - headerH - capH, left(d), grid.bottom());

    for (const Placed &pl : m_placed) {
        const PlannerItem &it = m_items.at(pl.item);
        const QDate day = m_first.addDays(pl.day);
        // Items are clipped to the printed range and are at least half a step high.
        const qint64 a = std::clamp<qint64>(Planner::wallMinutes(day, it.start), fromMin, toMin);
        qint64 b = std::clamp<qint64>(Planner::wallMinutes(day, it.end), fromMin, toMin);
        b = std::max(b, a + m_step / 2);
        const int laneW = (dayW - 6) / std::max(1, pl.lanes);
        paintItem(p, QRect(left(pl.day) + 2 + pl.lane * laneW, yAt(a), laneW - 2, std::max(4, yAt(b) - yAt(a) - 1)), it,
                  false);
    }
}
