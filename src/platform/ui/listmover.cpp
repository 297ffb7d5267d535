/*
 * Lets the user move keyed rows between a candidates list and a chosen list, by the arrow buttons
 * or by dragging, and reorder the chosen list by dragging or by a header click. Each row keeps its
 * key in column 0 under KeyRole, and keys are compared by their text. fillCandidates records a
 * rank for every key, and candidates are put back by that rank, so a row sent back returns to its
 * place. Transfers by button or drop end in moveRows, which takes the rows out, inserts them,
 * clears the chosen sort indicator and emits changed.
 */
#include "platform/ui/listmover.h"

#include <QDataStream>
#include <QDrag>
#include <QDropEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {
// Only this format is offered and read, so acceptsFrom refuses drags from other widgets or
// applications.
const QString kMime = QStringLiteral("application/x-velmo-listmover");
// The role that holds the row key, in column 0 beside the displayed text.
constexpr int KeyRole = Qt::UserRole + 1;

// Rows are dropped between rows, never into one.
Qt::ItemFlags itemFlags() {
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

// The dragging list and the dragged rows, as written by mimeData().
bool readMime(const QMimeData *mime, quintptr *source, QList<int> *rows) {
    if (!mime || !mime->hasFormat(kMime))
        return false;
    // The stream holds the sending list's address as a number and its sorted row indices; the
    // address is only compared with the two lists' addresses, never followed.
    QDataStream in(mime->data(kMime));
    in >> *source >> *rows;
    // Truncated or foreign data leaves the stream in an error state, so the drag is refused rather
    // than read with partial rows.
    return in.status() == QDataStream::Ok;
}
} // namespace

ListMoverList::ListMoverList(ListMover *mover, QWidget *parent) : QTreeWidget(parent), m_mover(mover) {
    setRootIsDecorated(false);
    setUniformRowHeights(true); // thousands of rows lay out at once
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
}

QStringList ListMoverList::mimeTypes() const { return {kMime}; }

// Rows are recorded by index, not by item, since the receiving side looks them up again in the
// source list.
QMimeData *ListMoverList::mimeData(const QList<QTreeWidgetItem *> &items) const {
    QList<int> rows;
    for (QTreeWidgetItem *it : items)
        rows << indexOfTopLevelItem(it);
    // Sorted so the rows arrive in list order, whatever order the selection gave.
    std::sort(rows.begin(), rows.end());
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << quintptr(this) << rows;
    auto *mime = new QMimeData;
    mime->setData(kMime, data);
    return mime;
}

void ListMoverList::startDrag(Qt::DropActions) {
    // The drop moves the rows itself, so the source removes nothing afterwards.
    const QList<QTreeWidgetItem *> items = selectedItems();
    if (items.isEmpty())
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeData(items));
    drag->exec(Qt::MoveAction);
}

bool ListMoverList::acceptsFrom(const QMimeData *mime) const {
    quintptr source = 0;
    QList<int> rows;
    if (!readMime(mime, &source, &rows))
        return false;
    // Only the chosen list is reordered by dragging.
    const auto *other = this == m_mover->m_chosen ? m_mover->m_candidates : m_mover->m_chosen;
    // Candidates accept rows only from the chosen list; the chosen list accepts rows from the
    // candidates and from itself, which is a reorder.
    return source == quintptr(other) || (source == quintptr(this) && this == m_mover->m_chosen);
}

void ListMoverList::dragEnterEvent(QDragEnterEvent *e) {
    if (acceptsFrom(e->mimeData())) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void ListMoverList::dragMoveEvent(QDragMoveEvent *e) {
    if (!acceptsFrom(e->mimeData())) {
        e->ignore();
        return;
    }
    QTreeWidget::dragMoveEvent(e); // draws the drop indicator
    e->setDropAction(Qt::MoveAction);
    e->accept();
}

void ListMoverList::dropEvent(QDropEvent *e) {
    quintptr source = 0;
    QList<int> rows;
    if (!acceptsFrom(e->mimeData()) || !readMime(e->mimeData(), &source, &rows)) {
        e->ignore();
        return;
    }
    // Before the row under the mouse, or after it in its lower half; at the end below the rows.
    int at = -1;
    const QPoint pos = e->position().toPoint();
    if (QTreeWidgetItem *it = itemAt(pos)) {
        at = indexOfTopLevelItem(it);
        // Example: the mouse below the middle of row 3 gives 4, so the rows land after row 3; with
        // no row under the mouse the place stays -1, which appends.
        if (pos.y() > visualItemRect(it).center().y())
            ++at;
    }
    // The rows come from this list for a reorder, otherwise from the opposite list, the only other
    // source acceptsFrom lets through.
    auto *from = source == quintptr(this) ? static_cast<QTreeWidget *>(this)
                 : this == m_mover->m_chosen ? static_cast<QTreeWidget *>(m_mover->m_candidates)
                                              : static_cast<QTreeWidget *>(m_mover->m_chosen);
    // For the candidates list the place is ignored, since moveRows puts candidates back by rank.
    m_mover->moveRows(from, this, rows, at);
    e->setDropAction(Qt::MoveAction);
    e->accept();
}

ListMover::ListMover(const QStringList &columnTitles, QWidget *parent) : QWidget(parent) {
    m_candidates = new ListMoverList(this, this);
    m_candidates->setObjectName(QStringLiteral("listCandidates"));
    m_chosen = new ListMoverList(this, this);
    m_chosen->setObjectName(QStringLiteral("listChosen"));
    for (QTreeWidget *l : {static_cast<QTreeWidget *>(m_candidates), static_cast<QTreeWidget *>(m_chosen)}) {
        l->setColumnCount(int(columnTitles.size()));
        l->setHeaderLabels(columnTitles);
    }
    // A title click sorts the chosen rows once; dragging may reorder them afterwards.
    QHeaderView *h = m_chosen->header();
    h->setSectionsClickable(true);
    // Clicking the column already sorted ascending switches to descending; any other click sorts
    // ascending. moveRows and the setters reset m_sortColumn to -1, so after a change the next
    // click starts ascending again.
    connect(h, &QHeaderView::sectionClicked, this, [this, h](int column) {
        m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                  : Qt::AscendingOrder;
        m_sortColumn = column;
        h->setSortIndicatorShown(true);
        h->setSortIndicator(column, m_sortOrder);
        m_chosen->sortItems(column, m_sortOrder);
        emit changed();
    });

    // Builds one narrow arrow button; setAutoDefault(false) keeps it from becoming the default
    // button of a surrounding dialog.
    auto arrow = [this](const QString &text, const QString &hint, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        b->setFixedWidth(40);
        return b;
    };
    btnTakeSelected = arrow(QStringLiteral(">"), QStringLiteral("selektierte übernehmen"), "btnTakeSelected");
    btnTakeAll = arrow(QStringLiteral(">>"), QStringLiteral("alle übernehmen"), "btnTakeAll");
    btnRemoveSelected = arrow(QStringLiteral("<"), QStringLiteral("selektierte entfernen"), "btnRemoveSelected");
    btnRemoveAll = arrow(QStringLiteral("<<"), QStringLiteral("alle entfernen"), "btnRemoveAll");
    // Each button goes through move(), which collects the selected or all rows and hands them to
    // moveRows with no drop place.
    connect(btnTakeSelected, &QPushButton::clicked, this, [this] { move(m_candidates, m_chosen, false); });
    connect(btnTakeAll, &QPushButton::clicked, this, [this] { move(m_candidates, m_chosen, true); });
    connect(btnRemoveSelected, &QPushButton::clicked, this, [this] { move(m_chosen, m_candidates, false); });
    connect(btnRemoveAll, &QPushButton::clicked, this, [this] { move(m_chosen, m_candidates, true); });

    auto *arrows = new QVBoxLayout;
    arrows->addStretch();
    for (QPushButton *b : {btnTakeSelected, btnTakeAll, btnRemoveSelected, btnRemoveAll})
        arrows->addWidget(b);
    arrows->addStretch();

    m_candidateTitle = new QLabel(this);
    m_chosenTitle = new QLabel(this);
    m_candidateTitle->setWordWrap(true);
    m_chosenTitle->setWordWrap(true);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_candidateTitle, 0, 0);
    grid->addWidget(m_chosenTitle, 0, 2);
    grid->addWidget(m_candidates, 1, 0);
    grid->addLayout(arrows, 1, 1);
    grid->addWidget(m_chosen, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
}

void ListMover::setCandidateTitle(const QString &text) { m_candidateTitle->setText(text); }
void ListMover::setChosenTitle(const QString &text) { m_chosenTitle->setText(text); }

// A null item gives an invalid QVariant.
QVariant ListMover::rowKey(const QTreeWidgetItem *item) { return item ? item->data(0, KeyRole) : QVariant(); }

QTreeWidgetItem *ListMover::makeItem(const ListMoverRow &row) const {
    auto *it = new QTreeWidgetItem;
    for (int c = 0; c < row.columns.size(); ++c)
        it->setData(c, Qt::DisplayRole, row.columns.at(c));
    // Only column 0 carries the key; the other columns hold display values alone.
    it->setData(0, KeyRole, row.key);
    it->setFlags(itemFlags());
    return it;
}

namespace {
// Keys are looked up through their text, so that large lists take no quadratic time.
QString keyText(const QVariant &key) {
    return key.toString();
}
} // namespace

int ListMover::rank(const QVariant &key) const {
    // Keys never given to fillCandidates rank as m_order.size(), after every known key, so such
    // rows sort last among the candidates.
    return m_rank.value(keyText(key), int(m_order.size()));
}

// Rebuilds the candidates and the rank table from rows in their given order. Rows whose key text
// is in leaveOut are ranked but not shown, so they can later return to their place.
void ListMover::fillCandidates(const QList<ListMoverRow> &rows, const QSet<QString> &leaveOut) {
    m_candidates->clear();
    m_order.clear();
    m_rank.clear();
    QList<QTreeWidgetItem *> items;
    for (const ListMoverRow &r : rows) {
        const QString k = keyText(r.key);
        // With duplicate keys the first occurrence fixes the rank.
        if (!m_rank.contains(k))
            m_rank.insert(k, int(m_order.size()));
        m_order << r.key;
        if (!leaveOut.contains(k))
            items << makeItem(r);
    }
    m_candidates->addTopLevelItems(items);
}

// The chosen rows stay as they are; new candidates whose key is already chosen are left out of the
// candidate list.
void ListMover::setCandidates(const QList<ListMoverRow> &rows) {
    QSet<QString> chosen;
    for (int i = 0; i < m_chosen->topLevelItemCount(); ++i)
        chosen.insert(keyText(rowKey(m_chosen->topLevelItem(i))));
    fillCandidates(rows, chosen);
}

// Replaces the chosen rows. Old chosen rows with a known rank and not in the new set return to the
// candidates; the rest are deleted, and so are candidates whose key is now chosen.
void ListMover::setChosen(const QList<ListMoverRow> &rows) {
    QSet<QString> keys;
    for (const ListMoverRow &r : rows)
        keys.insert(keyText(r.key));
    // Rows set aside earlier go back among the candidates; the new chosen rows leave them.
    QList<QTreeWidgetItem *> back;
    for (QTreeWidgetItem *it : m_chosen->invisibleRootItem()->takeChildren()) {
        const QString k = keyText(rowKey(it));
        // A row with no rank was never given as a candidate, so it has no place to go back to.
        if (m_rank.contains(k) && !keys.contains(k))
            back << it;
        else
            delete it;
    }
    QList<QTreeWidgetItem *> candidates;
    for (QTreeWidgetItem *it : m_candidates->invisibleRootItem()->takeChildren()) {
        if (keys.contains(keyText(rowKey(it))))
            delete it;
        else
            candidates << it;
    }
    candidates += back;
    // Stable, so rows of equal rank keep their current relative order. Example: candidates of rank
    // 0 and 4 with a returned row of rank 2 end as 0, 2, 4.
    std::stable_sort(candidates.begin(), candidates.end(), [this](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return rank(rowKey(a)) < rank(rowKey(b));
    });
    m_candidates->addTopLevelItems(candidates);
    QList<QTreeWidgetItem *> chosen;
    for (const ListMoverRow &r : rows)
        chosen << makeItem(r);
    m_chosen->addTopLevelItems(chosen);
    // The new rows are in the caller's order, so no header sort applies to them any more.
    m_chosen->header()->setSortIndicatorShown(false);
    m_sortColumn = -1;
    emit changed();
}

void ListMover::setLists(const QList<ListMoverRow> &candidates, const QList<ListMoverRow> &chosen) {
    // Starts both lists afresh; the chosen keys are ranked among the candidates but not shown
    // there.
    m_chosen->clear();
    QSet<QString> keys;
    for (const ListMoverRow &r : chosen)
        keys.insert(keyText(r.key));
    fillCandidates(candidates, keys);
    QList<QTreeWidgetItem *> items;
    for (const ListMoverRow &r : chosen)
        items << makeItem(r);
    m_chosen->addTopLevelItems(items);
    m_chosen->header()->setSortIndicatorShown(false);
    m_sortColumn = -1;
    emit changed();
}

QVariantList ListMover::chosenKeys() const {
    QVariantList keys;
    for (int i = 0; i < m_chosen->topLevelItemCount(); ++i)
        keys << rowKey(m_chosen->topLevelItem(i));
    return keys;
}

QVariantList ListMover::candidateKeys() const {
    QVariantList keys;
    for (int i = 0; i < m_candidates->topLevelItemCount(); ++i)
        keys << rowKey(m_candidates->topLevelItem(i));
    return keys;
}

QList<ListMoverRow> ListMover::chosenRows() const {
    QList<ListMoverRow> rows;
    for (int i = 0; i < m_chosen->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = m_chosen->topLevelItem(i);
        // Reads back as many columns as the chosen list has; a column never set on the item comes
        // back as an invalid QVariant.
        ListMoverRow r{rowKey(it), {}};
        for (int c = 0; c < m_chosen->columnCount(); ++c)
            r.columns << it->data(c, Qt::DisplayRole);
        rows << r;
    }
    return rows;
}

void ListMover::insertCandidate(QTreeWidgetItem *item) {
    // The candidates keep their natural order: the place is found by halving.
    const int r = rank(rowKey(item));
    int lo = 0, hi = m_candidates->topLevelItemCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        // An upper bound: the row goes after every row of equal or lower rank. Example: ranks 0,
        // 2, 5 and a row of rank 3: mid 1 (rank 2) moves lo to 2, mid 2 (rank 5) moves hi to 2, so
        // it is inserted at 2.
        if (rank(rowKey(m_candidates->topLevelItem(mid))) <= r)
            lo = mid + 1;
        else
            hi = mid;
    }
    m_candidates->insertTopLevelItem(lo, item);
}

void ListMover::move(QTreeWidget *from, QTreeWidget *to, bool all) {
    QList<int> rows;
    for (int i = 0; i < from->topLevelItemCount(); ++i)
        if (all || from->topLevelItem(i)->isSelected())
            rows << i;
    // A place of -1 appends to the chosen list; the candidates ignore it.
    moveRows(from, to, rows, -1);
}

void ListMover::moveRows(QTreeWidget *from, QTreeWidget *to, QList<int> rows, int at) {
    // Sorted so the taken rows keep their list order when inserted; indices with no row are
    // skipped.
    std::sort(rows.begin(), rows.end());
    QList<QTreeWidgetItem *> items;
    for (int r : rows)
        if (QTreeWidgetItem *it = from->topLevelItem(r))
            items << it;
    if (items.isEmpty())
        return;
    // Moving every row empties the source in one call; for a reorder of the whole list the place
    // is dropped, so the rows are appended back in their old order.
    if (items.size() == from->topLevelItemCount()) {
        if (from == to)
            at = -1;
        from->invisibleRootItem()->takeChildren();
    } else {
        // Example: rows A B C D E, dragging A and B to place 4: taking A makes the place 3, taking
        // B makes it 2, and inserting at 2 and 3 gives C D A B E.
        for (QTreeWidgetItem *it : items) {
            const int row = from->indexOfTopLevelItem(it);
            // Rows taken out above the drop place shift it up by one each.
            if (from == to && at >= 0 && row < at)
                --at;
            from->takeTopLevelItem(row);
        }
    }
    // Only the moved rows are selected afterwards, so they can be sent straight back.
    to->clearSelection();
    for (QTreeWidgetItem *it : items) {
        if (to == m_candidates) {
            insertCandidate(it);
        } else if (at < 0 || at > to->topLevelItemCount()) {
            to->addTopLevelItem(it);
        } else {
            // Advancing the place after each insert keeps several rows in their order.
            to->insertTopLevelItem(at++, it);
        }
        it->setSelected(true);
    }
    // Adding, removing or reordering chosen rows breaks any header sort, so the indicator and the
    // remembered column are cleared.
    if (to == m_chosen || from == m_chosen) {
        m_chosen->header()->setSortIndicatorShown(false);
        m_sortColumn = -1;
    }
    emit changed();
}
