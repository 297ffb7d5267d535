#pragma once
// A timeline planner: one row per resource (e.g. an employee) headed by its name, one
// column per day of a period headed "Mo 04.03.2024", items as bars over their days. The
// mouse moves a bar (also onto another row) or drags one of its ends, in whole days; the
// change is offered to the owner's handler and the bar goes back when it refuses. The
// drag arithmetic is Planner::Drag, shared with the day planner.
#include "platform/plannerdrag.h"
#include "platform/plannerlayout.h"

#include <QAbstractScrollArea>
#include <QPagedPaintDevice>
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
    // Read-only: the mouse moves no bar; a drag tried on one is reported (moveRefused).
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }

    // What a mouse drag ends in: the item takes the row and days through the handler.
    bool changeItem(int index, int row, const QDate &start, const QDate &end);

    // Geometry in viewport coordinates, for hit tests and tests.
    int itemAt(const QPoint &pos) const; // index into items(), or -1
    QRect itemRect(int index) const;     // the first segment of the item; empty when not shown
    QPoint cellCenter(int row, const QDate &day) const;
    // The whole plan without scrolling (printing).
    QSize contentSize() const;
    void paintContent(QPainter &p, int dx, int dy, const QSize &area) const;
    // Prints the whole plan as pages onto the painter's device (begun), each headed by the
    // title and the days it shows; the page count.
    int print(QPainter &p, QPagedPaintDevice &device, const QString &title, const QString &footer) const;

signals:
    void itemClicked(const QVariant &key);
    void itemDoubleClicked(const QVariant &key);
    // A bar was dragged while the planner is read-only (once per press).
    void moveRefused();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    // Measures the names and the font once; the row tops, lanes and the index of bars by
    // row follow the items. Painting and hit tests then touch only the rows in view.
    void measure();
    void relayout();
    int headerHeight() const { return m_headerHeight; }
    int nameWidth() const { return m_nameWidth; }
    int columnWidth() const { return m_columnWidth; }
    int laneHeight() const { return m_laneHeight; }
    int rowTop(int row) const; // content coordinates
    int rowAtY(int y) const;   // content y -> row, clamped
    // Rows [first, last] that touch content y in [top, bottom).
    std::pair<int, int> rowsBetween(int top, int bottom) const;
    QDateTime timeAtX(int x) const; // content x -> time on the day grid
    QRect segmentRect(const Planner::Segment &s) const; // content coordinates
    struct Columns {
        int name;
        int width;
        bool shortHeadings;
    };
    QRect segmentRect(const Planner::Segment &s, const Columns &cols) const;
    void paintWith(QPainter &p, int dx, int dy, const QSize &area, const Columns &cols) const;
    QPoint offset() const;

    Planner::TimelineLayout m_layout;
    QStringList m_names;
    QList<Planner::Item> m_items;
    QList<Planner::Segment> m_segments;
    QList<int> m_rowTops;      // rows + 1 entries
    QList<int> m_rowSegments;  // rows + 1 entries: the first segment of each row
    QList<int> m_itemSegment;  // per item: its segment, -1 when not shown
    int m_nameWidth = 120;
    int m_columnWidth = 0;
    int m_laneHeight = 0;
    int m_headerHeight = 0;
    MoveHandler m_moveHandler;
    bool m_readOnly = false;
    bool m_refusedPress = false; // a press on a bar of a read-only planner, not yet reported
    std::optional<Planner::Drag> m_drag;
    int m_dragItem = -1;
    int m_dragRow = -1;
    QDate m_dragStart;
    QDate m_dragEnd;
};
