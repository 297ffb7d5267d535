#pragma once
// A multi-month planner: one row per month ("Januar" ... "Dezember"), one cell per day,
// items as coloured bars that the mouse moves in whole days. A move is offered to the
// owner's handler; when it refuses, the bar goes back where it was.
#include "platform/plannerlayout.h"

#include <QWidget>
#include <functional>

class MultiMonthPlanner : public QWidget {
    Q_OBJECT
public:
    // Returns true when the item may take the new dates (the owner has stored them).
    using MoveHandler = std::function<bool(const Planner::Item &item, const QDate &start, const QDate &end)>;

    explicit MultiMonthPlanner(QWidget *parent = nullptr);

    void setYear(int year, int firstMonth = 1, int months = 12);
    int year() const { return m_layout.year(); }
    void setItems(const QList<Planner::Item> &items);
    const QList<Planner::Item> &items() const { return m_items; }
    void setMoveHandler(MoveHandler handler) { m_moveHandler = std::move(handler); }
    // Reading stops: the planner shows nothing until items are set again.
    void clearItems();

    // Moves an item by whole days through the handler; what a mouse drag does.
    bool moveItem(const QVariant &key, int days);

    // Geometry, for hit tests and tests.
    QRect cellRect(int row, int day) const;
    QPoint cellCenter(const QDate &date) const;
    int itemAt(const QPoint &pos) const; // index into items(), or -1
    QSize sizeHint() const override;

signals:
    void itemClicked(const QVariant &key);
    void itemMoved(const QVariant &key, const QDate &start, const QDate &end);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool event(QEvent *e) override;

private:
    QDate dateAtPos(const QPoint &pos) const;
    int headerHeight() const;
    int labelWidth() const;
    int rowHeight() const;
    double dayWidth() const;
    QRect segmentRect(const Planner::Segment &s) const;

    Planner::MultiMonthLayout m_layout;
    QList<Planner::Item> m_items;
    QList<Planner::Segment> m_segments;
    MoveHandler m_moveHandler;
    int m_dragItem = -1;
    QDate m_dragFrom;
    int m_dragDays = 0;
};
