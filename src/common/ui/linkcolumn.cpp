/*
 * Turns one field's column of a DBGrid into links: cells with text are drawn underlined in the
 * palette's link colour, a left click on one calls a function with the row's source row, and the
 * mouse cursor becomes a pointing hand over them. The column is found again whenever the proxy's
 * model is reset, its layout changes or columns are added or removed, and the delegate moves to
 * that column. When an action is given, links work only while that action exists and is enabled.
 */
#include "common/ui/linkcolumn.h"

#include "common/ui/dbgrid.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>

LinkColumn::LinkColumn(DBGrid *grid, const QString &field, std::function<void(int)> onClick, QAction *action)
    : QStyledItemDelegate(grid), m_grid(grid), m_field(field), m_onClick(std::move(onClick)), m_action(action),
      m_hasAction(action != nullptr) {
    // Mouse tracking delivers MouseMove events without a pressed button, which the event filter
    // needs to change the cursor.
    grid->viewport()->setMouseTracking(true);
    grid->viewport()->installEventFilter(this);
    place();
    // The model may come or change after the column is made.
    connect(grid->proxy(), &QAbstractItemModel::modelReset, this, &LinkColumn::place);
    connect(grid->proxy(), &QAbstractItemModel::layoutChanged, this, &LinkColumn::place);
    connect(grid->proxy(), &QAbstractItemModel::columnsInserted, this, &LinkColumn::place);
    connect(grid->proxy(), &QAbstractItemModel::columnsRemoved, this, &LinkColumn::place);
}

void LinkColumn::place() {
    const int column = m_grid->proxy()->sourceColumnOf(m_field);
    if (column == m_column)
        return;
    // The old column is cleared only while this object is still its delegate, so a delegate set
    // there since then is left in place.
    if (m_column >= 0 && m_grid->itemDelegateForColumn(m_column) == this)
        m_grid->setItemDelegateForColumn(m_column, nullptr);
    m_column = column;
    if (m_column >= 0)
        m_grid->setItemDelegateForColumn(m_column, this);
}

bool LinkColumn::isLink(const QModelIndex &index) const {
    if (!index.isValid() || index.column() != m_column)
        return false;
    // When an action was given, a deleted or disabled action turns off every link, while a column
    // made without an action stays linked.
    if (m_hasAction && (!m_action || !m_action->isEnabled()))
        return false;
    // Cells with empty text are drawn and handled as plain cells.
    return !index.data().toString().isEmpty();
}

void LinkColumn::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    if (!isLink(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.font.setUnderline(true);
    const QColor link = option.palette.color(QPalette::Link);
    opt.palette.setColor(QPalette::Text, link);
    // A selected link cell keeps the palette's highlighted text colour; only unselected cells get
    // the link colour for it as well.
    if (!(opt.state & QStyle::State_Selected))
        opt.palette.setColor(QPalette::HighlightedText, link);
    QStyledItemDelegate::paint(painter, opt, index);
}

bool LinkColumn::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                             const QModelIndex &index) {
    if (event->type() == QEvent::MouseButtonRelease && isLink(index)) {
        auto *me = static_cast<QMouseEvent *>(event);
        // Only a left-button release inside the cell counts as a click; consuming it stops the
        // base delegate from treating it as the start of an edit.
        if (me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint())) {
            if (m_onClick)
                m_onClick(m_grid->sourceRow(index.row()));
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool LinkColumn::eventFilter(QObject *watched, QEvent *event) {
    // Viewport events are never consumed; they only set or clear the cursor.
    if (watched == m_grid->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto *me = static_cast<QMouseEvent *>(event);
            if (isLink(m_grid->indexAt(me->position().toPoint())))
                m_grid->viewport()->setCursor(Qt::PointingHandCursor);
            else
                m_grid->viewport()->unsetCursor();
        } else if (event->type() == QEvent::Leave) {
            m_grid->viewport()->unsetCursor();
        }
        // The viewport is no cell editor: the delegate's editor handling (an Enter that
        // reaches it closes "its editor") is not for it.
        return false;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}
