#pragma once
// A month view: six weeks of seven days with the ISO week number ("KW") in front, each
// day listing its items in their colours. A double-click on an item or a day is passed
// to the owner; a click chooses the day.
#include "platform/planneritem.h"

#include <QDate>
#include <QWidget>

class QLabel;
class QPainter;
class QToolButton;

class TMonthView : public QWidget {
    Q_OBJECT
public:
    explicit TMonthView(QWidget *parent = nullptr);
    void setMonth(int year, int month);
    int year() const { return m_year; }
    int month() const { return m_month; }
    QDate firstShown() const;
    QDate lastShown() const { return firstShown().addDays(41); }
    void setSelectedDate(const QDate &d);
    QDate selectedDate() const { return m_selected; }
    void setItems(const QList<PlannerItem> &items);
    const QList<PlannerItem> &items() const { return m_items; }
    void setCaptionType(int type);

    // Geometry, for hit tests and tests.
    QRect dayRect(const QDate &d) const;
    int itemAt(const QPoint &pos) const;
    QDate dateAt(const QPoint &pos) const;
    // How many item lines a day shows; with more items than lines the last line gives
    // "+N weitere" instead of an item.
    int shownLines(const QDate &d) const;
    // Draws the month as a page: the month as title, vector text (printing).
    void print(QPainter &p, const QRect &page);

signals:
    void dayChosen(const QDate &day);
    void monthChanged(int year, int month);
    void itemDoubleClicked(int index);
    void dayDoubleClicked(const QDate &day);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QRect area() const { return m_printArea.isValid() ? m_printArea : rect(); }
    void paintMonth(QPainter &p);
    QRect gridRect() const;
    QList<int> itemsOn(const QDate &d) const;
    QRect itemLine(const QDate &d, int line) const;
    int m_year;
    int m_month;
    QDate m_selected;
    int m_captionType = 0;
    QList<PlannerItem> m_items;
    QLabel *m_title = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_next = nullptr;
    QRect m_printArea;
};
