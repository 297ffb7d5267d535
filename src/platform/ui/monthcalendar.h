#pragma once
// Month calendar of the main window: event days in bold with their entries as hints,
// ISO week numbers headed "KW", German two-letter day names, weekends in their own
// colour, buttons for the previous and next year beside the month buttons.
#include <QCalendarWidget>
#include <QMap>
#include <QStringList>

class QToolButton;

class TMonthCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    explicit TMonthCalendar(QWidget *parent = nullptr);

    // Replaces the marked days; each day's lines become its hint.
    void setEvents(const QMap<QDate, QStringList> &days);
    const QMap<QDate, QStringList> &events() const { return m_events; }
    // The hint of a day (empty without entries).
    QString dayHint(const QDate &day) const;

    // Text of a head cell: column 0 "KW", then "Mo" ... "So".
    static QString headText(int column);
    static QColor weekendColor();

    QToolButton *prevYear = nullptr;
    QToolButton *nextYear = nullptr;
    QToolButton *prevMonth = nullptr;
    QToolButton *nextMonth = nullptr;

private:
    QMap<QDate, QStringList> m_events;
};
