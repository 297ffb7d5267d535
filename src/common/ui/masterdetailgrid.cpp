/*
 * Turns a DBGrid into a master grid whose rows can each host a child DBGrid in the viewport below
 * the row. Open details live in m_open, keyed by the master key as text, so they follow their rows
 * through sorting. relayout gives each row its height (base, plus m_detailHeight when open) and
 * drops details whose key is no longer shown. updateGeometries then moves each detail under its
 * row. A replaced vertical header and item delegate draw the "+"/"−" markers within the base row
 * height. The viewport event filter, header clicks and double clicks all lead to toggle.
 */
#include "common/ui/masterdetailgrid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
// The row title shows "+" for a closed row and "−" for an open one.
class MarkerHeader : public QHeaderView {
public:
    explicit MarkerHeader(MasterDetailGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {
        setSectionsClickable(true);
        setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
    }
    // Height of the band the sign is centred in. The grid sets it to the default row height, so
    // the sign stays at the top of a row that has grown to hold its detail.
    int m_base = 0;

protected:
    void paintSection(QPainter *p, const QRect &rect, int logical) const override {
        QHeaderView::paintSection(p, rect, -1); // the frame without a title
        p->save();
        // Only the top m_base pixels are used, because the section of an open row also spans the
        // detail grid below it.
        p->drawText(QRect(rect.left(), rect.top(), rect.width(), m_base), Qt::AlignCenter,
                    m_grid->isExpanded(logical) ? QStringLiteral("−") : QStringLiteral("+"));
        p->restore();
    }
    // The header has a fixed width of 20 pixels. The height comes from the base class.
    QSize sizeHint() const override { return QSize(20, QHeaderView::sizeHint().height()); }

private:
    MasterDetailGrid *m_grid;
};

// The master row's cells keep their height above the detail grid; the first column shows
// the row's "+" / "−" in a small box before its text.
class MasterDelegate : public QStyledItemDelegate {
public:
    // base points at the grid's m_rowBase, so each paint reads the grid's current base height.
    MasterDelegate(MasterDetailGrid *grid, const int *base) : QStyledItemDelegate(grid), m_grid(grid), m_base(base) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem o(option);
        // Clipping the option rect to the base height keeps the cell in the master row's band. The
        // part of a grown row below that band is where the detail grid sits.
        o.rect.setHeight(qMin(o.rect.height(), *m_base));
        if (index.column() != m_grid->markerColumn()) {
            QStyledItemDelegate::paint(p, o, index);
            return;
        }
        // The box sits at the left of the cell and the text is painted to its right. For example,
        // a cell at x=0 gives a box from x=4 to 13 (right() is 4+10-1) and text from x=17.
        const QRect box = MasterDetailGrid::markerBox(o.rect);
        QStyleOptionViewItem rest(o);
        rest.rect.setLeft(box.right() + 4);
        if (m_grid->keyTextShown())
            QStyledItemDelegate::paint(p, rest, index);
        else
            p->fillRect(o.rect, (o.state & QStyle::State_Selected) ? o.palette.highlight() : o.palette.base());
        p->save();
        // The strip left of the text is repainted in the base colour, also on a selected row, so
        // the box is drawn on a plain background.
        p->fillRect(QRect(o.rect.left(), o.rect.top(), box.right() + 4 - o.rect.left(), o.rect.height()),
                    o.palette.base());
        p->setPen(o.palette.text().color());
        p->drawRect(box);
        const QPoint c = box.center();
        // The horizontal stroke is always drawn and the vertical one only for a closed row, giving
        // "+" for closed and "−" for open.
        p->drawLine(c.x() - 3, c.y(), c.x() + 3, c.y());
        if (!m_grid->isExpanded(index.row()))
            p->drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
        p->restore();
    }

private:
    MasterDetailGrid *m_grid;
    const int *m_base;
};
} // namespace

// The box is a 10-pixel square, 4 pixels in from the cell's left and centred vertically. For
// example, a cell at (0,0) that is 30 high gives (4, 10, 10, 10), since (30-10)/2 = 10.
QRect MasterDetailGrid::markerBox(const QRect &cell) {
    const int side = 10;
    return QRect(cell.left() + 4, cell.top() + (cell.height() - side) / 2, side, side);
}

// Walks visual positions, so the result is the leftmost shown column after any column moves.
// Returns -1 when every column is hidden.
int MasterDetailGrid::markerColumn() const {
    const QHeaderView *h = horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

QRect MasterDetailGrid::markerRect(int shownRow) const {
    const int column = markerColumn();
    if (column < 0 || shownRow < 0)
        return {};
    QRect cell = visualRect(model()->index(shownRow, column));
    // The cell is clipped to the base height as in the delegate. The box is then widened by 3
    // pixels on each side, giving a 16x16 hit area around the 10-pixel box.
    cell.setHeight(qMin(cell.height(), m_rowBase));
    return markerBox(cell).adjusted(-3, -3, 3, 3);
}

bool MasterDetailGrid::eventFilter(QObject *obj, QEvent *e) {
    // A press on a row's marker opens or closes its detail, and does nothing else.
    if (obj == viewport() && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
        const auto *me = static_cast<QMouseEvent *>(e);
        const QModelIndex i = indexAt(me->position().toPoint());
        // A double click on the marker is swallowed as well, so the doubleClicked connection does
        // not toggle a second time. Only the press toggles.
        if (me->button() == Qt::LeftButton && i.isValid() && markerRect(i.row()).contains(me->position().toPoint())) {
            if (e->type() == QEvent::MouseButtonPress)
                toggle(i.row());
            return true;
        }
    }
    return DBGrid::eventFilter(obj, e);
}

MasterDetailGrid::MasterDetailGrid(QWidget *parent, const QString &name, const QString &keyField)
    : DBGrid(parent, name), m_keyField(keyField) {
    auto *header = new MarkerHeader(this);
    // Read before setVerticalHeader, while verticalHeader() is still the original header.
    // m_rowBase keeps the same value for the delegate and markerRect.
    header->m_base = verticalHeader()->defaultSectionSize();
    setVerticalHeader(header);
    header->show();
    m_rowBase = header->m_base;
    setItemDelegate(new MasterDelegate(this, &m_rowBase));
    // The filter sees viewport presses before the view handles them, which lets a marker click
    // bypass selection and editing.
    viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this, [this](int row) { toggle(row); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) { toggle(i.row()); });
    // Sorting or new rows move the open rows.
    connect(proxy(), &QAbstractItemModel::layoutChanged, this, &MasterDetailGrid::relayout);
    // After a reset the old keys no longer match the rows, so every detail is closed and its
    // layout saved.
    connect(proxy(), &QAbstractItemModel::modelReset, this, &MasterDetailGrid::collapseAll);
}

void MasterDetailGrid::setDetail(const QString &name, const QString &section,
                                 std::function<QAbstractItemModel *(const QVariant &)> rows) {
    m_detailName = name;
    m_detailSection = section;
    m_rows = std::move(rows);
}

// Maps the shown row through the proxy to the source row and reads the key field by its source
// column in EditRole. Returns an invalid QVariant when the field, row or source model is missing;
// every caller treats that as a row that cannot be expanded.
QVariant MasterDetailGrid::keyOf(int shownRow) const {
    const int column = proxy()->sourceColumnOf(m_keyField);
    const int src = sourceRow(shownRow);
    if (column < 0 || src < 0 || !sourceModel())
        return {};
    return sourceModel()->index(src, column).data(Qt::EditRole);
}

bool MasterDetailGrid::isExpanded(int shownRow) const {
    const QVariant key = keyOf(shownRow);
    return key.isValid() && m_open.contains(key.toString());
}

DBGrid *MasterDetailGrid::detailGrid(int shownRow) const {
    const QVariant key = keyOf(shownRow);
    return key.isValid() ? m_open.value(key.toString()) : nullptr;
}

void MasterDetailGrid::setExpanded(int shownRow, bool on) {
    const QVariant key = keyOf(shownRow);
    // Does nothing for a row without a key, or one already in the wanted state, so one key never
    // gets two detail grids.
    if (!key.isValid() || on == isExpanded(shownRow))
        return;
    const QString k = key.toString();
    if (on) {
        // The detail is a child of the viewport, so it is drawn inside the table area and placed
        // in viewport coordinates.
        auto *detail = new DBGrid(viewport(), m_detailName);
        detail->setIniSection(m_detailSection);
        if (m_rows) {
            QAbstractItemModel *model = m_rows(key);
            // A model the callback returns without a parent is handed to the detail grid and is
            // deleted with it. A model that already has a parent stays with its owner.
            if (model && !model->parent())
                model->setParent(detail);
            detail->setSourceModel(model);
        }
        detail->loadLayout();
        detail->show();
        m_open.insert(k, detail);
        // relayout grows the row and positions the new grid before detailOpened is emitted, so
        // receivers get it already in place.
        relayout();
        emit detailOpened(detail);
        return;
    }
    if (DBGrid *detail = m_open.take(k)) {
        detail->saveLayout();
        // deleteLater defers the deletion to the event loop, so a detail still in the middle of
        // handling an event is not destroyed under it.
        detail->deleteLater();
    }
    relayout();
}

void MasterDetailGrid::collapseAll() {
    // Each layout is saved before its grid is scheduled for deletion. The map is cleared
    // afterwards, so nothing is toggled or placed again for the old keys.
    for (DBGrid *d : std::as_const(m_open)) {
        d->saveLayout();
        d->deleteLater();
    }
    m_open.clear();
    relayout();
}

void MasterDetailGrid::relayout() {
    // The default section size is the base height. An open row gets base plus m_detailHeight, e.g.
    // 24 + 140 = 164 pixels.
    const int base = verticalHeader()->defaultSectionSize();
    QHash<QString, int> rowOf;
    for (int r = 0; r < model()->rowCount(); ++r) {
        const QVariant key = keyOf(r);
        const bool open = key.isValid() && m_open.contains(key.toString());
        if (open)
            rowOf.insert(key.toString(), r);
        setRowHeight(r, open ? base + m_detailHeight : base);
    }
    // A master row no longer shown closes its detail.
    for (auto it = m_open.begin(); it != m_open.end();) {
        if (!rowOf.contains(it.key())) {
            it.value()->deleteLater();
            // erase returns the next iterator, so removing entries keeps the walk valid.
            it = m_open.erase(it);
        } else {
            ++it;
        }
    }
    // updateGeometries is called directly so the details move to the new row positions at once.
    updateGeometries();
    viewport()->update();
}

void MasterDetailGrid::updateGeometries() {
    DBGrid::updateGeometries();
    const int base = verticalHeader()->defaultSectionSize();
    // For each open key the shown row is searched again, because sorting may have moved it. A key
    // with no shown row is skipped.
    for (auto it = m_open.cbegin(); it != m_open.cend(); ++it) {
        int row = -1;
        for (int r = 0; r < model()->rowCount() && row < 0; ++r)
            if (keyOf(r).toString() == it.key())
                row = r;
        if (row < 0)
            continue;
        const int y = rowViewportPosition(row) + base;
        // Each detail is placed one base height below its row's top and 20 pixels in. It is at
        // least 100 wide and leaves 4 pixels of the grown row free below it.
        it.value()->setGeometry(20, y, qMax(100, viewport()->width() - 24), m_detailHeight - 4);
    }
}
