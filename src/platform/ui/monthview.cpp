/*
 * Paints a month grid by hand: six rows of seven days starting on the Monday on or before the 1st,
 * a week-number column at the left, and a title row with month buttons above. All geometry comes
 * from area(), which is the widget rect on screen and m_printArea while print runs, so paintMonth
 * and the hit tests serve both screen and paper. itemsOn chooses and orders a day's items,
 * shownLines decides how many fit, and itemLine places them. Painting, itemAt and dateAt all use
 * these same three, so a click lands on what was drawn. setMonth emits monthChanged only when the
 * month really changes.
 */
#include "platform/ui/monthview.h"
#include "base/clock.h"

#include "platform/plannerlayout.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {
// Band above the weekday names where the title and the arrow buttons sit; resizeEvent places them
// at y 4 with height 22.
constexpr int kTop = 30;     // title row
constexpr int kHead = 20;    // weekday names
constexpr int kWeekCol = 34; // "KW"
// Height of one item line. The lines start 16 pixels below a cell's top, under the day number.
constexpr int kLine = 15;
} // namespace

TMonthView::TMonthView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DBPlannerMonthView1"));
    // The view starts on today's month with today selected.
    const QDate today = Clock::today();
    m_year = today.year();
    m_month = today.month();
    m_selected = today;
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setBold(true);
    m_title->setFont(f);
    m_prev = new QToolButton(this);
    m_prev->setArrowType(Qt::LeftArrow);
    m_prev->setToolTip(QStringLiteral("vorheriger Monat"));
    m_next = new QToolButton(this);
    m_next->setArrowType(Qt::RightArrow);
    m_next->setToolTip(QStringLiteral("nächster Monat"));
    connect(m_prev, &QToolButton::clicked, this, [this] {
        // Stepping from the 1st avoids day overflow across month lengths. For example, January
        // 2024 minus one month gives December 2023.
        const QDate d = QDate(m_year, m_month, 1).addMonths(-1);
        setMonth(d.year(), d.month());
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        const QDate d = QDate(m_year, m_month, 1).addMonths(1);
        setMonth(d.year(), d.month());
    });
    setMinimumSize(500, 350);
    // Year and month already equal the members here, so this only sets the title and does not emit
    // monthChanged.
    setMonth(m_year, m_month);
}

void TMonthView::setMonth(int year, int month) {
    // Computed before the members are overwritten, since it compares against the old values.
    const bool changed = year != m_year || month != m_month;
    m_year = year;
    m_month = month;
    m_title->setText(Planner::monthName(month) + u' ' + QString::number(year));
    update();
    if (changed)
        emit monthChanged(year, month);
}

QDate TMonthView::firstShown() const {
    const QDate first(m_year, m_month, 1);
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday), so this steps back to that week's Monday. For
    // example, a 1st on a Thursday (4) gives addDays(-3); a 1st on a Monday stays put.
    return first.addDays(1 - first.dayOfWeek());
}

void TMonthView::setSelectedDate(const QDate &d) {
    m_selected = d;
    // A day outside the shown month turns the page and emits monthChanged; a day inside it only
    // repaints.
    if (d.year() != m_year || d.month() != m_month)
        setMonth(d.year(), d.month());
    update();
}

void TMonthView::setItems(const QList<PlannerItem> &items) {
    m_items = items;
    update();
}

void TMonthView::setCaptionType(int type) {
    m_captionType = type;
    update();
}

QRect TMonthView::gridRect() const {
    // The grid starts right of the week column and below the title and head bands; the -1 keeps
    // the right and bottom borders inside the area.
    return area().adjusted(kWeekCol, kTop + kHead, -1, -1);
}

int TMonthView::shownLines(const QDate &d) const {
    const QRect r = dayRect(d);
    // Counts lines below the 16-pixel day-number band, less one border pixel. For example, a
    // 60-pixel cell gives (60-17)/15 = 2 lines.
    const int fit = std::max(0, (r.height() - 16 - 1) / kLine);
    const int n = int(itemsOn(d).size());
    // If all items fit, all are shown; otherwise one line is kept for the "+N weitere" text. For
    // example, room for 2 with 5 items shows 1 item and "+4 weitere".
    return n <= fit ? n : std::max(0, fit - 1);
}

QRect TMonthView::dayRect(const QDate &d) const {
    // Dates before the first shown day or after the 42nd get an empty rect.
    const qint64 n = firstShown().daysTo(d);
    if (n < 0 || n > 41)
        return {};
    const QRect g = gridRect();
    // Integer division, so leftover pixels at the grid's right and bottom belong to no cell.
    const int w = g.width() / 7;
    const int h = g.height() / 6;
    // For example, n = 9 falls in column 2 (Wednesday) of row 1.
    return QRect(g.left() + int(n % 7) * w, g.top() + int(n / 7) * h, w, h);
}

QDate TMonthView::dateAt(const QPoint &pos) const {
    // Checks all 42 cells in turn. A point in the head, the week column or the leftover margin
    // gives an invalid date.
    for (int n = 0; n < 42; ++n) {
        const QDate d = firstShown().addDays(n);
        if (dayRect(d).contains(pos))
            return d;
    }
    return {};
}

QList<int> TMonthView::itemsOn(const QDate &d) const {
    QList<int> out;
    for (int i = 0; i < m_items.size(); ++i) {
        const PlannerItem &it = m_items.at(i);
        // An end at exactly midnight belongs to the day before. For example, 10 May 09:00 to 11
        // May 00:00 covers only 10 May. A midnight end on the start day itself is kept, so the
        // item still shows that day.
        QDate last = it.end.date();
        if (it.end.time() == QTime(0, 0) && last > it.start.date())
            last = last.addDays(-1);
        // The max keeps an item whose end lies before its start visible on its start day.
        if (it.start.date() <= d && std::max(it.start.date(), last) >= d)
            out << i;
    }
    // Returns indices into m_items, ordered by start time.
    std::sort(out.begin(), out.end(), [this](int a, int b) { return m_items.at(a).start < m_items.at(b).start; });
    return out;
}

QRect TMonthView::itemLine(const QDate &d, int line) const {
    const QRect r = dayRect(d);
    return QRect(r.left() + 2, r.top() + 16 + line * kLine, r.width() - 4, kLine - 1);
}

int TMonthView::itemAt(const QPoint &pos) const {
    const QDate d = dateAt(pos);
    if (!d.isValid())
        return -1;
    const QList<int> items = itemsOn(d);
    const int lines = shownLines(d);
    // Only item lines hit; the "+N weitere" line and the day-number band give -1.
    for (int l = 0; l < lines; ++l)
        if (itemLine(d, l).contains(pos))
            return items.at(l);
    return -1;
}

void TMonthView::resizeEvent(QResizeEvent *) {
    // Placed in widget coordinates, not area(), so printing does not move the buttons or the
    // title.
    m_prev->setGeometry(4, 4, 24, 22);
    m_next->setGeometry(width() - 28, 4, 24, 22);
    m_title->setGeometry(32, 4, width() - 64, 22);
}

void TMonthView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintMonth(p);
}

void TMonthView::print(QPainter &p, const QRect &page) {
    // The title on top, the month below it, drawn as on screen.
    QFont f = p.font();
    f.setBold(true);
    // A font carries either a pixel size or a point size, and the other reads -1, hence the
    // branch. Both cases scale by 1.4.
    if (f.pixelSize() > 0)
        f.setPixelSize(f.pixelSize() * 7 / 5);
    else
        f.setPointSizeF(f.pointSizeF() * 1.4);
    p.save();
    p.setFont(f);
    const int titleHeight = p.fontMetrics().height() + 8;
    p.setPen(Qt::black);
    p.drawText(QRect(page.left(), page.top(), page.width(), titleHeight), Qt::AlignCenter, m_title->text());
    p.restore();
    // The area is shifted up by kTop - 4 so that gridRect's kTop offset puts the weekday head 4
    // pixels below the printed title, and it grows by the same amount so its bottom stays at the
    // page bottom. For example, page top 100 and titleHeight 30 give an area top of 104 and a head
    // at 134.
    m_printArea = QRect(page.left(), page.top() + titleHeight - kTop + 4, page.width(), page.height() - titleHeight + kTop - 4);
    paintMonth(p);
    // Cleared so area() is the widget rect again for screen painting and hit tests.
    m_printArea = {};
}

void TMonthView::paintMonth(QPainter &p) {
    const QPalette pal = palette();
    // On paper no background is filled.
    if (!m_printArea.isValid())
        p.fillRect(rect(), pal.base());
    const QRect g = gridRect();
    const int w = g.width() / 7;
    const int h = g.height() / 6;
    static const char *names[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    p.setPen(pal.color(QPalette::WindowText));
    const int left = area().left();
    p.drawText(QRect(left, g.top() - kHead, kWeekCol, kHead), Qt::AlignCenter, QStringLiteral("KW"));
    for (int c = 0; c < 7; ++c)
        p.drawText(QRect(g.left() + c * w, g.top() - kHead, w, kHead), Qt::AlignCenter, QLatin1String(names[c]));
    for (int row = 0; row < 6; ++row) {
        const QDate monday = firstShown().addDays(row * 7);
        p.setPen(pal.color(QPalette::WindowText));
        // Each row's number is the ISO week of its Monday, drawn in the top 16 pixels of the row.
        p.drawText(QRect(left, g.top() + row * h, kWeekCol, 16), Qt::AlignCenter, QString::number(monday.weekNumber()));
    }
    for (int n = 0; n < 42; ++n) {
        const QDate d = firstShown().addDays(n);
        const QRect r = dayRect(d);
        // Days from the neighbouring months are grey; the selected day's colour overrides both.
        QColor bg = d.month() == m_month ? pal.base().color() : QColor(240, 240, 240);
        if (d == m_selected)
            bg = QColor(215, 228, 248);
        p.fillRect(r, bg);
        p.setPen(pal.color(QPalette::Mid));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(d.dayOfWeek() >= 6 ? QColor(213, 0, 0) : pal.color(QPalette::WindowText));
        QFont f = p.font();
        // Only today's number is bold; the font is reset before the item texts.
        f.setBold(d == Clock::today());
        p.setFont(f);
        p.drawText(r.adjusted(3, 1, -3, 0), Qt::AlignRight | Qt::AlignTop, QString::number(d.day()));
        f.setBold(false);
        p.setFont(f);
        const QList<int> items = itemsOn(d);
        const int lines = shownLines(d);
        if (lines < items.size()) {
            // In the line after the last shown item, never over it.
            p.setPen(pal.color(QPalette::WindowText));
            p.drawText(itemLine(d, lines), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("+%1 weitere").arg(items.size() - lines));
        }
        for (int l = 0; l < lines; ++l) {
            const QRect line = itemLine(d, l);
            const PlannerItem &it = m_items.at(items.at(l));
            const QColor c = plannerColor(it.color);
            // Shape 1 is drawn as a rounded bar, every other shape as a plain rectangle.
            if (it.shape == 1) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                p.setBrush(c);
                p.setPen(Qt::NoPen);
                p.drawRoundedRect(line, 4, 4);
                p.restore();
            } else {
                p.fillRect(line, c);
            }
            // Dark item colours get white text, light ones black.
            p.setPen(c.lightness() < 110 ? Qt::white : Qt::black);
            QString text = it.subject;
            // Caption type 0 puts the start time in front unless the item is inHeader; other
            // caption types show only the subject.
            if (m_captionType == 0 && !it.inHeader)
                text = it.start.time().toString(QStringLiteral("HH:mm")) + u' ' + text;
            if (it.reminder)
                text = QStringLiteral("♪ ") + text;
            p.drawText(line.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(text, Qt::ElideRight, line.width() - 4));
        }
    }
}

void TMonthView::mousePressEvent(QMouseEvent *e) {
    // A click outside every cell changes no selection and emits nothing.
    const QDate d = dateAt(e->position().toPoint());
    if (!d.isValid())
        return;
    m_selected = d;
    update();
    emit dayChosen(d);
}

void TMonthView::mouseDoubleClickEvent(QMouseEvent *e) {
    // A hit on an item line wins over the day, and the index given refers to items().
    const int i = itemAt(e->position().toPoint());
    if (i >= 0) {
        emit itemDoubleClicked(i);
        return;
    }
    const QDate d = dateAt(e->position().toPoint());
    if (d.isValid())
        emit dayDoubleClicked(d);
}
