/*
 * Turns QCalendarWidget into a German month calendar: Monday first, ISO week numbers, short day
 * names and weekend colour, with a head-row delegate and two year buttons added. To do this it
 * looks up the widget's inner children by their Qt object names (the table view, the month buttons
 * and the navigation bar), and each step is skipped when its child is not found. setEvents keeps
 * the day map and turns each day into a bold date format whose tooltip holds the lines; dayHint
 * reads that tooltip back.
 */
#include "platform/ui/monthcalendar.h"

#include "base/colors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>

namespace {
// Paints the head row itself ("KW", "Mo" ... "So") and leaves the days to the
// calendar's own delegate.
class HeadDelegate : public QStyledItemDelegate {
public:
    // Keeps the view's previous delegate, which still paints every day cell and sizes every cell.
    HeadDelegate(QAbstractItemDelegate *base, QObject *parent) : QStyledItemDelegate(parent), m_base(base) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // Row 0 of the inner table is the head row. Column 0 is the week-number column, so the day
        // names sit in columns 1 to 7.
        if (index.row() != 0) {
            m_base->paint(p, option, index);
            return;
        }
        // save and restore keep the pen and brush changes from reaching the wrapped delegate's
        // later paints.
        p->save();
        p->fillRect(option.rect, option.palette.window());
        // Column 0 holds "KW", so columns 6 and 7 are "Sa" and "So". For example, column 6 is
        // drawn as "Sa" in the weekend colour.
        const bool weekend = index.column() >= 6;
        p->setPen(weekend ? TMonthCalendar::weekendColor() : option.palette.color(QPalette::WindowText));
        p->drawText(option.rect, Qt::AlignCenter, TMonthCalendar::headText(index.column()));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // The head cells take the base delegate's size, so the head row lines up with the day
        // rows.
        return m_base->sizeHint(option, index);
    }

private:
    QAbstractItemDelegate *m_base;
};
} // namespace

TMonthCalendar::TMonthCalendar(QWidget *parent) : QCalendarWidget(parent) {
    setLocale(QLocale(QLocale::German, QLocale::Germany));
    setFirstDayOfWeek(Qt::Monday);
    setGridVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);

    QTextCharFormat weekend;
    weekend.setForeground(weekendColor());
    setWeekdayTextFormat(Qt::Saturday, weekend);
    setWeekdayTextFormat(Qt::Sunday, weekend);

    // Without a child of this name the head row keeps the calendar's own painting.
    if (auto *view = findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview")))
        view->setItemDelegate(new HeadDelegate(view->itemDelegate(), view));

    // These may stay null, in which case their tooltips are not set.
    prevMonth = findChild<QToolButton *>(QStringLiteral("qt_calendar_prevmonth"));
    nextMonth = findChild<QToolButton *>(QStringLiteral("qt_calendar_nextmonth"));
    if (prevMonth)
        prevMonth->setToolTip(QStringLiteral("vorheriger Monat"));
    if (nextMonth)
        nextMonth->setToolTip(QStringLiteral("nächster Monat"));

    // Each button moves the shown page by `step` years and keeps the month. For example, March
    // 2024 with step -1 shows March 2023.
    auto makeYearButton = [this](const QString &name, const QString &hint, Qt::ArrowType arrow, int step) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setArrowType(arrow);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this,
                [this, step] { setCurrentPage(yearShown() + step, monthShown()); });
        return b;
    };
    prevYear = makeYearButton(QStringLiteral("prevYear"), QStringLiteral("vorheriges Jahr"), Qt::UpArrow, -1);
    nextYear = makeYearButton(QStringLiteral("nextYear"), QStringLiteral("nächstes Jahr"), Qt::DownArrow, 1);
    // The previous-year button goes before everything in the navigation bar and the next-year
    // button after it. Without that bar or a horizontal layout the buttons exist but are not
    // placed.
    if (auto *nav = findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar")))
        if (auto *lay = qobject_cast<QHBoxLayout *>(nav->layout())) {
            lay->insertWidget(0, prevYear);
            lay->addWidget(nextYear);
        }
}

QString TMonthCalendar::headText(int column) {
    static const char *const heads[] = {"KW", "Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    // Any column outside 0..7, such as -1 or 8, gives an empty string.
    return column >= 0 && column < 8 ? QString::fromLatin1(heads[column]) : QString();
}

QColor TMonthCalendar::weekendColor() {
    return winColorToQColor(kWeekendColor);
}

void TMonthCalendar::setEvents(const QMap<QDate, QStringList> &days) {
    // A null QDate resets the formats of all dates, so days from an earlier call lose their bold
    // and their hint.
    setDateTextFormat(QDate(), QTextCharFormat()); // clears every day
    m_events = days;
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        QTextCharFormat f;
        f.setFontWeight(QFont::Bold);
        // The lines become a multi-line tooltip. A day with an empty list is still bold but has an
        // empty hint.
        f.setToolTip(it.value().join(u'\n'));
        setDateTextFormat(it.key(), f);
    }
}

QString TMonthCalendar::dayHint(const QDate &day) const {
    // A day without its own format returns a default format, whose tooltip is empty.
    return dateTextFormat(day).toolTip();
}
