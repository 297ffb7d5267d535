#pragma once
// A timeline planner: one row per resource (e.g. an employee) headed by its name, one
// column per day of a period headed "Mo 04.03.2024", items as bars over their days. The
// mouse moves a bar (also onto another row) or drags one of its ends, in whole days; the
// change is offered to the owner's handler and the bar goes back when it refuses. The
// drag arithmetic is Planner::Drag, shared with the day planner.
#include "platform/plannerdrag.h"
#include "platform/plannerlayout.h"

#include <QAbstractScrollArea>
#include <QStringList>
#include <functional>
#include <optional>

class TimelinePlanner : public QAbstractScrollArea {
    Q_OBJECT
public:
    // True when the item may take the row and days (the owner has stored them).
    using MoveHandler =
        std::function<bool(const Planner::Item &item, int row, const QDate &start, const QDate &end)>;

    explicit TimelinePlanner(QWidget *parent = nullptr);

    void setPeriod(const QDate &first, const QDate &last);
    void setRows(const QStringList &names);
    void setItems(const QList<Planner::Item> &items);
    const QList<Planner::Item> &items() const { return m_items; }
    const Planner::TimelineLayout &layout() const { return m_layout; }
    QStringList rowNames() const { return m_names; }
    void setMoveHandler(MoveHandler handler) { m_moveHandler = std::move(handler); }

    // What a mouse drag ends in: the item takes the row and days through the handler.
    bool changeItem(int index, int row, const QDate &start, const QDate &end);

    // Geometry in viewport coordinates, for hit tests and tests.
    int itemAt(const QPoint &pos) const; // index into items(), or -1
    QRect itemRect(int index) const;     // the first segment of the item; empty when not shown
    QPoint cellCenter(int row, const QDate &day) const;
    // The whole plan without scrolling (printing).
    QSize contentSize() const;
    void paintContent(QPainter &p, int dx, int dy, const QSize &area) const;

signals:
    void itemClicked(const QVariant &key);
    void itemDoubleClicked(const QVariant &key);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    bool viewportEvent(QEvent *e) override;

private:
    void relayout();
    int headerHeight() const;
    int nameWidth() const;
    int columnWidth() const;
    int laneHeight() const;
    int rowTop(int row) const; // content coordinates
    int rowAtY(int y) const;   // content y -> row, clamped
    QDateTime timeAtX(int x) const; // content x -> time on the day grid
    QRect segmentRect(const Planner::Segment &s) const; // content coordinates
    QPoint offset() const;

    Planner::TimelineLayout m_layout;
    QStringList m_names;
    QList<Planner::Item> m_items;
    QList<Planner::Segment> m_segments;
    QList<int> m_rowTops; // rows + 1 entries
    MoveHandler m_moveHandler;
    std::optional<Planner::Drag> m_drag;
    int m_dragItem = -1;
    int m_dragRow = -1;
    QDate m_dragStart;
    QDate m_dragEnd;
};
