#pragma once
// A day planner: 1 to 7 days side by side, a time grid of 5 to 60 minutes per row with a
// highlighted working period, an all-day header row, and items drawn in their colour and
// shape with a small reminder image. The mouse moves items and drags their edges; each
// change is offered to the owner's handler and goes back when the owner refuses it.
// It knows no table: the owner gives items and hears of what the user does.
#include "platform/plannerdrag.h"
#include "platform/planneritem.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <functional>
#include <optional>

class QToolButton;
class QLabel;
class QPainter;

class TDayPlanner : public QAbstractScrollArea {
    Q_OBJECT
public:
    // True when the item may take the new times (the owner has stored them).
    using ChangeHandler = std::function<bool(const PlannerItem &item, const QDateTime &start, const QDateTime &end)>;

    explicit TDayPlanner(QWidget *parent = nullptr);

    void setDays(const QDate &first, int count);
    QDate firstDay() const { return m_first; }
    int dayCount() const { return m_days; }
    void setGridMinutes(int minutes);
    int gridMinutes() const { return m_step; }
    // Rows [first, last) are the working period.
    void setWorkingRows(int first, int last);
    void setFitToWindow(bool on);
    // 0: "hh:mm-hh:mm text", 1: text only.
    void setCaptionType(int type);
    int captionType() const { return m_captionType; }
    void setItems(const QList<PlannerItem> &items);
    const QList<PlannerItem> &items() const { return m_items; }
    void setChangeHandler(ChangeHandler handler) { m_changeHandler = std::move(handler); }

    // The selected cells (a click or a drag over the grid), or the current row of the
    // first day.
    std::pair<QDateTime, QDateTime> selection() const;
    void setSelection(const QDateTime &start, const QDateTime &end);
    int selectedItem() const { return m_selectedItem; }
    void selectItem(int index);
    void scrollToTime(const QTime &t);

    // Geometry, for hit tests and tests (viewport coordinates).
    int rowHeight() const;
    int rowCount() const { return 24 * 60 / m_step; }
    QRect cellRect(int day, int row) const;
    QRect itemRect(int index) const; // empty when not on the time grid
    int itemAt(const QPoint &viewportPos) const;
    QDateTime timeAt(const QPoint &viewportPos) const;
    QWidget *header() const { return m_header; }
    // An all-day item spans every shown day it covers, on one line (header coordinates).
    QRect headerItemRect(int index) const;
    // The caption of a shown day as drawn: shortened when the column is too narrow.
    QString dayCaptionShown(int day) const;
    // An item's caption as drawn on the time grid (one line, cut with "…", when it has
    // room for one line only).
    QString itemCaptionShown(int index) const;
    // Draws the shown days as a page: the title on top, the day captions with the
    // all-day items, and the whole working period (widened to the items of those days),
    // with vector text (printing).
    void print(QPainter &p, const QRect &page, const QString &title) const;
    // Moves an item through the handler; what a mouse drag does.
    bool changeItem(int index, const QDateTime &start, const QDateTime &end);

signals:
    void itemSelected(int index);
    void itemDoubleClicked(int index);
    void itemContextMenu(int index, const QPoint &globalPos);
    void gridDoubleClicked(const QDateTime &start, const QDateTime &end);
    void gridContextMenu(const QDateTime &start, const QDateTime &end, const QPoint &globalPos);
    void headerContextMenu(const QDate &day, const QPoint &globalPos);
    // A printable character typed on the grid.
    void textTyped(const QString &text, const QDateTime &start, const QDateTime &end);
    void insertPressed(const QDateTime &start, const QDateTime &end);
    void deletePressed(int index);
    // The navigator buttons: a day back or forward.
    void dayStepped(int days);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    friend class TDayPlannerHeader;
    struct Placed {
        int item;
        int day;
        int lane;
        int lanes;
    };
    void relayout();
    void updateScrollBar();
    int timeColumnWidth() const { return 50; }
    int dayWidth() const;
    int dayLeft(int day) const;
    int dayAt(int x) const;
    // The shown days [first, last] an all-day item covers; first > last when none.
    std::pair<int, int> headerSpan(const PlannerItem &it) const;
    void layoutHeader();
    void paintItem(QPainter &p, const QRect &r, const PlannerItem &item, bool selected) const;
    QString fittedCaption(const PlannerItem &item, const QFontMetrics &fm, const QRect &text) const;

    QDate m_first;
    int m_days = 2;
    int m_step = 60;
    int m_workFirst = 0;
    int m_workLast = 0;
    bool m_fit = true;
    int m_captionType = 0;
    QList<PlannerItem> m_items;
    int m_itemsVersion = 0; // counts setItems: an owner may set new items in its handler
    QList<Placed> m_placed;
    QHash<int, int> m_headerLine; // all-day item -> its line in the header
    int m_headerLines = 1;
    ChangeHandler m_changeHandler;
    int m_selectedItem = -1;
    QDateTime m_selStart;
    QDateTime m_selEnd;
    QDateTime m_selAnchor;
    // A drag in progress.
    int m_dragItem = -1;
    std::optional<Planner::Drag> m_drag;
    QDateTime m_dragStart;
    QDateTime m_dragEnd;
    QWidget *m_header = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_next = nullptr;
};
