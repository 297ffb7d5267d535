#pragma once
// A multi-month planner: one row per month ("Januar" ... "Dezember"), one cell per day,
// items as coloured bars. The mouse moves a bar in whole days or drags one of its ends
// (the drag arithmetic is Planner::Drag, as in the other planners); the change is offered
// to the owner's handler, and when it refuses the bar goes back where it was.
#include "platform/plannerdrag.h"
#include "platform/plannerlayout.h"

#include <QWidget>
#include <functional>
#include <optional>

class QPagedPaintDevice;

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
    // Read-only: the mouse moves no bar; a drag tried on one is reported (moveRefused).
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }
    // Reading stops: the planner shows nothing until items are set again.
    void clearItems();

    // Moves an item by whole days through the handler.
    bool moveItem(const QVariant &key, int days);
    // Gives an item new dates through the handler; what a mouse drag ends in.
    bool changeItem(const QVariant &key, const QDate &start, const QDate &end);

    // Geometry, for hit tests and tests.
    QRect cellRect(int row, int day) const;
    QPoint cellCenter(const QDate &date) const;
    int itemAt(const QPoint &pos) const; // index into items(), or -1
    QRect itemRect(int index) const;     // the item's first segment; empty when not shown
    QSize sizeHint() const override;

    // Prints the plan as pages onto the painter's device (begun), each headed by the title
    // and the months; the page count.
    int print(QPainter &p, QPagedPaintDevice &device, const QString &title, const QString &footer) const;

signals:
    void itemClicked(const QVariant &key);
    // A bar was dragged while the planner is read-only (once per press).
    void moveRefused();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool event(QEvent *e) override;

private:
    // Where the months, days and bars lie: the widget's own or the printed page's.
    struct Geometry {
        int header = 0;
        int label = 0;
        double day = 0;
        int lane = 0;       // height of one lane in print; 0: the lanes share the row
        QList<int> rowTops; // rows + 1 entries
        QRect cell(int row, int day) const;
    };
    Geometry screenGeometry() const;
    Geometry printGeometry(int lane = 0) const;
    static int trackHeight(const QRect &bar);
    static void drawCaption(QPainter &p, const QRect &bar, const Planner::Item &it, const Geometry &g);
    void paintWith(QPainter &p, const Geometry &g, int dx, int dy, const QSize &area) const;
    QRect segmentRect(const Planner::Segment &s, const Geometry &g) const;
    int segmentAt(const QPoint &pos) const;
    QDate dateAtPos(const QPoint &pos) const;
    int headerHeight() const;
    int labelWidth() const;
    int rowHeight() const;
    double dayWidth() const;
    void relayout();

    Planner::MultiMonthLayout m_layout;
    QList<Planner::Item> m_items;
    QList<Planner::Segment> m_segments;
    QList<int> m_lanes; // per row
    MoveHandler m_moveHandler;
    bool m_readOnly = false;
    bool m_refusedPress = false; // a press on a bar of a read-only planner, not yet reported
    std::optional<Planner::Drag> m_drag;
    int m_dragItem = -1;
    QDate m_dragStart;
    QDate m_dragEnd;
};
