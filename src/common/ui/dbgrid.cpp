/*
 * Shows a model or a Dataset in a table view through a GridProxy, with a header that draws sort
 * marks or a title-menu chevron. Column lists set titles, order, widths and read-only flags;
 * layouts load from and save to an ini section; rows export as values; long cell text shows in a
 * hint. When a Dataset is bound, the grid follows its current row, and the dataset owns the sort
 * order, which the proxy mirrors. Widths are remembered by lower-case field in m_widths.
 * m_userWidths holds fields the user sized, and m_fitted holds fields fitted to contents, which
 * saveLayout stores as 0.
 */
#include "common/ui/dbgrid.h"

#include "base/session.h"
#include "base/ui/dateinput.h"
#include "base/values.h"
#include "data/dataset.h"

#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
// Room at the right of each section for the mark: added to size hints and cut from the title's
// rect.
constexpr int kMarkWidth = 14;
// Rows measured when a column is fitted to its contents: those in view and the nearest
// around them. Qt's default of 1,000 per column made a wide list slow to open.
constexpr int kMeasuredRows = 100;

// Null values give empty text; otherwise the text a styled delegate paints in the view's locale,
// so hints and exports match the cells.
QString displayTextOf(const QAbstractItemView *view, const QModelIndex &idx) {
    const QVariant v = idx.data(Qt::DisplayRole);
    if (Values::isNull(v))
        return {};
    QAbstractItemDelegate *d = view->itemDelegateForIndex(idx);
    if (auto *sd = qobject_cast<QStyledItemDelegate *>(d))
        return sd->displayText(v, view->locale());
    return v.toString();
}
} // namespace

DBGridHeader::DBGridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
}

void DBGridHeader::mousePressEvent(QMouseEvent *e) {
    m_pressed = true;
    QHeaderView::mousePressEvent(e);
}

void DBGridHeader::mouseReleaseEvent(QMouseEvent *e) {
    // Kept before the base call, because sectionClicked is emitted from inside it and carries no
    // modifiers.
    m_modifiers = e->modifiers();
    m_pressed = false; // a click's sorting resets columns: those widths are not the user's
    QHeaderView::mouseReleaseEvent(e);
}

// Fitting a column to its contents therefore leaves the title clear of the mark.
QSize DBGridHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
    s.rwidth() += kMarkWidth;
    return s;
}

GridSort::Mark DBGridHeader::markOf(int logicalIndex, const QRect &rect) const {
    const auto *grid = qobject_cast<const DBGrid *>(parentWidget());
    // No mark for a section narrower than 18 px (mark width plus 4) or a header outside a DBGrid.
    if (!grid || rect.width() < kMarkWidth + 4)
        return GridSort::Mark::None;
    return grid->titleMark(grid->fieldAt(logicalIndex));
}

QRect DBGridHeader::markRect(const QRect &rect) {
    return QRect(rect.right() - kMarkWidth, rect.top(), kMarkWidth, rect.height());
}

// The label rect the style uses, narrowed to end left of the mark when one is drawn; shownTitle
// elides to this width, as paintSection does.
QRect DBGridHeader::titleRect(int logicalIndex) const {
    const QRect rect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height());
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    if (markOf(logicalIndex, rect) != GridSort::Mark::None)
        opt.rect.setRight(markRect(rect).left() - 1);
    return style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
}

QString DBGridHeader::shownTitle(int logicalIndex) const {
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    return fontMetrics().elidedText(text, Qt::ElideRight, titleRect(logicalIndex).width());
}

void DBGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    const GridSort::Mark mark = markOf(logicalIndex, rect);
    painter->save();
    if (mark == GridSort::Mark::None) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
    } else {
        // The title keeps clear of the mark: it is laid out left of it (cut with "…" when
        // the column is too narrow), never under it.
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        initStyleOptionForIndex(&opt, logicalIndex);
        opt.rect = rect;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        QStyleOptionHeader label = opt;
        label.rect = rect;
        label.rect.setRight(markRect(rect).left() - 1);
        label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &label, this);
        label.text = fontMetrics().elidedText(opt.text, Qt::ElideRight, label.rect.width());
        // The style's own indicator would overlap the drawn mark.
        label.sortIndicator = QStyleOptionHeader::None;
        style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    }
    painter->restore();
    if (mark == GridSort::Mark::None)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The centre of the mark's strip, for example rect.right() 99 gives cx 99-7-1 = 91; the
    // triangles are 8 px wide and 5 px tall around it.
    const int cx = rect.right() - kMarkWidth / 2 - 1;
    const int cy = rect.center().y();
    QPainterPath path;
    switch (mark) {
    case GridSort::Mark::Ascending:
        path.moveTo(cx - 4, cy + 2);
        path.lineTo(cx + 4, cy + 2);
        path.lineTo(cx, cy - 3);
        break;
    case GridSort::Mark::Descending:
        path.moveTo(cx - 4, cy - 2);
        path.lineTo(cx + 4, cy - 2);
        path.lineTo(cx, cy + 3);
        break;
    // The chevron is stroked, not filled, so it restores and returns before the fill below.
    default: // the title menu: a small open chevron
        painter->setPen(QPen(palette().color(QPalette::Mid), 1.5));
        painter->drawPolyline(QPolygonF{QPointF(cx - 3, cy - 1), QPointF(cx, cy + 2), QPointF(cx + 3, cy - 1)});
        painter->restore();
        return;
    }
    path.closeSubpath();
    painter->fillPath(path, palette().color(QPalette::WindowText));
    painter->restore();
}

DBGrid::DBGrid(QWidget *parent, const QString &name)
    : QTableView(parent), m_proxy(new GridProxy(this)), m_header(new DBGridHeader(this)) {
    if (!name.isEmpty())
        setObjectName(name);
    setHorizontalHeader(m_header);
    // Fitting measures only about 100 rows per column instead of Qt's default.
    m_header->setResizeContentsPrecision(kMeasuredRows);
    QTableView::setModel(m_proxy);
    // Dates with four-digit years, typed dates through the one parser.
    m_delegate = new GridDelegate(this);
    setItemDelegate(m_delegate);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(m_header, &QHeaderView::sectionClicked, this, &DBGrid::onSectionClicked);
    // Repaints the header so its marks follow the proxy's shown sort.
    connect(m_proxy, &GridProxy::sortShown, m_header->viewport(), qOverload<>(&QWidget::update));
    // A new query resets the columns: remember what the user made of them, then apply.
    connect(m_proxy, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        for (const GridColumn &c : headerColumns())
            m_widths.insert(c.field.toLower(), c.width);
        if (!m_columns.isEmpty())
            m_columns = columns();
    });
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &DBGrid::applyColumns);
    connect(m_proxy, &QAbstractItemModel::columnsInserted, this, &DBGrid::applyColumns);
    // Only resizes made while the mouse is pressed count as the user's; those from applyColumns or
    // fitting do not.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logical) {
        if (m_header->isPressed())
            keepUserWidth(fieldAt(logical));
    });
}

// Drops the dataset's sort connections and lets the proxy sort by itself; bindDataset calls this
// first and then turns source sorting back on.
void DBGrid::setSourceModel(QAbstractItemModel *model) {
    disconnect(m_sortConnection);
    disconnect(m_sortShownConnection);
    m_proxy->setSortBySource(false);
    m_proxy->setSourceModel(model);
}

QAbstractItemModel *DBGrid::sourceModel() const { return m_proxy->sourceModel(); }

int DBGrid::sourceRow(int shownRow) const {
    const QModelIndex src = m_proxy->mapToSource(m_proxy->index(shownRow, 0));
    return src.isValid() ? src.row() : -1;
}

int DBGrid::currentSourceRow() const {
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? sourceRow(cur.row()) : -1;
}

// -1 without a model, for a negative row, or for a row the proxy does not show (the mapped index
// is invalid).
int DBGrid::shownRow(int sourceRow) const {
    if (!sourceModel() || sourceRow < 0)
        return -1;
    return m_proxy->mapFromSource(sourceModel()->index(sourceRow, 0)).row();
}

int DBGrid::shownCurrentRow() const {
    if (!m_ds)
        return currentIndex().row();
    const int row = m_ds->currentRow();
    return row < 0 ? -1 : shownRow(row);
}

// False out of range or when the bound dataset refuses to move to the row.
bool DBGrid::moveToShownRow(int shown) {
    if (shown < 0 || shown >= m_proxy->rowCount())
        return false;
    if (!m_ds) {
        setCurrentIndex(m_proxy->index(shown, std::max(0, currentIndex().column())));
        return true;
    }
    if (!m_ds->setCurrentRow(sourceRow(shown)))
        return false;
    syncToDataset();
    return true;
}

void DBGrid::bindDataset(Dataset *ds) {
    m_ds = ds;
    setSourceModel(ds->model());
    // A row counts as changed from the first keystroke in a cell.
    m_delegate->setOnTyping([this] {
        if (m_ds && m_ds->isOpen() && m_ds->currentRow() >= 0 && !m_ds->isEditing())
            m_editByTyping = m_ds->edit();
    });
    // The dataset owns the order (its navigation and reports follow it): a title click
    // sorts its rows once, the proxy shows them in that order.
    m_proxy->setSortBySource(true);
    // A sort chosen on the grid before binding is handed to the dataset; from then on the proxy
    // shows the dataset's sort.
    if (!m_proxy->sortText().isEmpty() && m_proxy->sortText() != ds->sortText())
        ds->setSort(m_proxy->sortText());
    m_proxy->showSortText(ds->sortText());
    m_sortConnection = connect(m_proxy, &GridProxy::sortTextChanged, ds, [this](const QString &text) {
        // A pending row that cannot be stored keeps the old order, and its marks.
        if (m_ds && !m_ds->setSort(text))
            m_proxy->showSortText(m_ds->sortText());
    });
    m_sortShownConnection = connect(ds, &Dataset::sortChanged, m_proxy, &GridProxy::showSortText);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                const int row = sourceRow(current.row());
                // m_syncing drops the echo of syncToDataset's own setCurrentIndex, which would
                // otherwise set the dataset's row again.
                if (m_syncing || !m_ds || !current.isValid() || row < 0 || row == m_ds->currentRow())
                    return;
                // A pending row that cannot be stored keeps the dataset (and the grid) on it.
                if (!m_ds->setCurrentRow(row))
                    syncToDataset();
            });
    connect(ds, &Dataset::afterScroll, this, &DBGrid::syncToDataset);
}

Dataset *DBGrid::dataset() const { return m_ds.data(); }

// Does nothing when the dataset has no current row, the cursor already is on it, or the proxy does
// not show it; the cursor keeps its column.
void DBGrid::syncToDataset() {
    if (!m_ds)
        return;
    const int row = m_ds->currentRow();
    const QModelIndex cur = currentIndex();
    if (row < 0 || (cur.isValid() && sourceRow(cur.row()) == row))
        return;
    const int shown = shownRow(row);
    if (shown < 0)
        return;
    m_syncing = true;
    setCurrentIndex(m_proxy->index(shown, cur.isValid() ? cur.column() : 0));
    m_syncing = false;
}

void DBGrid::setShowUnlistedFields(bool on) {
    m_showUnlisted = on;
    applyColumns();
}

void DBGrid::setTitleMenu(bool on) {
    m_titleMenu = on;
    m_header->viewport()->update();
}

void DBGrid::onSectionClicked(int logicalIndex) {
    if (!m_titleButtons)
        return;
    const QString field = fieldAt(logicalIndex);
    if (field.isEmpty())
        return;
    // The new sort text comes from GridSort::nextSort, given the current text, the field and
    // whether Ctrl was held at release.
    const Qt::KeyboardModifiers mods = m_header->lastModifiers();
    emit titleClicked(field, mods);
    sortByTitle(field, mods.testFlag(Qt::ControlModifier));
}

void DBGrid::sortByTitle(const QString &field, bool ctrl) {
    if (!field.isEmpty())
        setSortText(GridSort::nextSort(sortText(), field, ctrl));
}

void DBGrid::setDesignColumns(const GridColumns &columns) {
    // Every design width leaves room for its title and the sort mark; a layout the user
    // saved keeps the widths he chose.
    const QFontMetrics fm(m_header->font());
    // For example, a title 60 px wide with a header margin of 3 needs 60 + 6 + 14 + 6 = 86; a
    // design width of 70 becomes 86, and 0 takes the larger of the default width and 86.
    const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_header) + kMarkWidth + 6;
    m_design = columns;
    for (GridColumn &c : m_design) {
        const int need = fm.horizontalAdvance(c.title.isEmpty() ? c.field : c.title) + margins;
        c.width = std::max(c.width > 0 ? c.width : m_header->defaultSectionSize(), need);
    }
    setColumns(m_design);
}

void DBGrid::restoreDesignColumns() {
    // Forgetting the user's widths lets fitColumnsToContents fit those columns again.
    m_userWidths.clear();
    setColumns(m_design);
}

// Hidden and user-sized columns are skipped; a positive maxWidth caps each fitted width, and
// fitted fields are saved with width 0.
void DBGrid::fitColumnsToContents(int maxWidth) {
    for (int c = 0; c < m_header->count(); ++c) {
        const QString field = fieldAt(c).toLower();
        if (m_header->isSectionHidden(c) || m_userWidths.contains(field))
            continue;
        resizeColumnToContents(c);
        if (maxWidth > 0 && m_header->sectionSize(c) > maxWidth)
            m_header->resizeSection(c, maxWidth);
        m_fitted.insert(field);
    }
}

void DBGrid::keepUserWidth(const QString &field) {
    // The field stops counting as fitted, so its width is saved and no longer refitted.
    m_userWidths.insert(field.toLower());
    m_fitted.remove(field.toLower());
}

// Only positive widths are recorded; a width of 0 keeps whatever width the field had been given
// before.
void DBGrid::setColumns(const GridColumns &columns) {
    m_columns = columns;
    for (const GridColumn &c : columns)
        if (c.width > 0)
            m_widths.insert(c.field.toLower(), c.width);
    applyColumns();
}

// Visible columns in visual order, each with its current size, the proxy's title and its read-only
// flag.
GridColumns DBGrid::headerColumns() const {
    GridColumns cols;
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        if (m_header->isSectionHidden(logical))
            continue;
        const QString field = fieldAt(logical);
        cols << GridColumn{field, m_header->sectionSize(logical), m_proxy->title(field), m_proxy->isReadOnly(field)};
    }
    return cols;
}

GridColumns DBGrid::columns() const {
    if (m_columns.isEmpty() || m_proxy->columnCount() == 0)
        return m_columns;
    GridColumns cols = headerColumns();
    // Chosen fields that the present data lacks keep their place in the list.
    const QStringList present = fieldNames();
    for (const GridColumn &c : m_columns)
        if (!present.contains(c.field, Qt::CaseInsensitive))
            cols << c;
    return cols;
}

GridColumns DBGrid::shownColumns() const { return m_proxy->columnCount() == 0 ? m_columns : headerColumns(); }

// The shown column's size, else the remembered width, else the header's default.
int DBGrid::widthOf(const QString &field) const {
    const int c = m_proxy->sourceColumnOf(field);
    if (c >= 0 && !m_header->isSectionHidden(c))
        return m_header->sectionSize(c);
    return m_widths.value(field.toLower(), m_header->defaultSectionSize());
}

void DBGrid::applyColumns() {
    // Design entries are applied first, so an entry of the chosen list for the same field wins.
    for (const GridColumns *list : {&m_design, &m_columns})
        for (const GridColumn &c : *list) {
            if (!c.title.isEmpty())
                m_proxy->setTitle(c.field, c.title);
            m_proxy->setReadOnly(c.field, c.readOnly);
        }
    const int n = m_proxy->columnCount();
    QList<int> order;
    // For example, with data fields A, B, C and the list C, A, order is [2, 0] and B is hidden;
    // with unlisted fields shown, order becomes [2, 0, 1].
    for (const GridColumn &c : m_columns) {
        const int col = m_proxy->sourceColumnOf(c.field);
        if (col >= 0 && !order.contains(col))
            order << col;
    }
    // No chosen list, or none of its fields in these data: every field in data order.
    const bool all = order.isEmpty() || m_showUnlisted;
    for (int c = 0; c < n && all; ++c)
        if (!order.contains(c))
            order << c;
    for (int c = 0; c < n; ++c)
        m_header->setSectionHidden(c, !order.contains(c));
    // Positions are filled from the left; each move leaves the positions already placed as they
    // are.
    for (int pos = 0; pos < order.size(); ++pos) {
        const int from = m_header->visualIndex(order.at(pos));
        if (from != pos)
            m_header->moveSection(from, pos);
    }
    for (int c : std::as_const(order)) {
        int w = m_widths.value(fieldAt(c).toLower(), 0);
        // A column without a width of its own is at least as wide as its title.
        if (w <= 0) {
            const QString title = m_proxy->headerData(c, Qt::Horizontal).toString();
            // For example, a title 50 px wide gives 74, but never less than the default width.
            w = std::max(m_header->defaultSectionSize(), m_header->fontMetrics().horizontalAdvance(title) + 24);
        }
        m_header->resizeSection(c, w);
    }
}

QString DBGrid::iniFile() const { return m_iniFile.isEmpty() ? session().gridinidatei() : m_iniFile; }

// The section is built from m_section, the window's object name and the grid's object name.
QString DBGrid::iniSection() const {
    return GridLayout::section(m_section, window() ? window()->objectName() : QString(), objectName());
}

bool DBGrid::loadLayout() {
    GridColumns cols;
    if (!GridLayout::load(iniFile(), iniSection(), &cols))
        return false;
    // Saved widths count as the user's; fields saved with 0 (fitted) stay open to fitting.
    for (const GridColumn &c : std::as_const(cols))
        if (c.width > 0)
            keepUserWidth(c.field);
    setColumns(cols);
    return true;
}

bool DBGrid::saveLayout() const {
    if (m_columns.isEmpty() && m_proxy->columnCount() == 0)
        return false; // nothing shown yet: an existing layout stays
    GridColumns cols = m_columns.isEmpty() ? headerColumns() : columns();
    // Fitted widths are written as 0, so a later load leaves them to fitting again.
    for (GridColumn &c : cols)
        if (m_fitted.contains(c.field.toLower()))
            c.width = 0;
    return GridLayout::save(iniFile(), iniSection(), cols);
}

// Exports visible columns in visual order and rows in shown order: check boxes as bool, nulls as
// invalid values, numbers unchanged, everything else as displayed text.
void DBGrid::exportData(QStringList *titles, QList<QVariantList> *rows) const {
    QList<int> cols;
    titles->clear();
    rows->clear();
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        if (m_header->isSectionHidden(logical))
            continue;
        cols << logical;
        *titles << m_proxy->headerData(logical, Qt::Horizontal).toString();
    }
    for (int r = 0; r < m_proxy->rowCount(); ++r) {
        QVariantList row;
        for (int c : std::as_const(cols)) {
            const QModelIndex idx = m_proxy->index(r, c);
            const QVariant v = GridProxy::value(idx);
            // a check box shows no text: its state is the cell's value
            const QVariant check = idx.data(Qt::CheckStateRole);
            if (check.isValid())
                row << QVariant(check.toInt() == Qt::Checked);
            else if (Values::isNull(v))
                row << QVariant();
            else if (Values::isNumber(v))
                row << v;
            else
                row << displayTextOf(this, idx);
        }
        *rows << row;
    }
}

// False when the current cell has no open editor; otherwise its data is written to the model
// before the editor closes.
bool DBGrid::commitEdit() {
    QWidget *editor = indexWidget(currentIndex());
    if (!editor)
        return false;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void DBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
    // Tab and Shift+Tab move on from here rather than in the view: a move to another row
    // stores the row left, a sorted grid then places it anew, and the view would go on
    // with an index of the old order.
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    const bool previous = hint == QAbstractItemDelegate::EditPreviousItem;
    QTableView::closeEditor(editor, next || previous ? QAbstractItemDelegate::NoHint : hint);
    if (next || previous) {
        m_editByTyping = false;
        // A persistent index follows the target cell through the re-sorting that leaving the row
        // may cause.
        const QPersistentModelIndex to(moveCursor(next ? MoveNext : MovePrevious, Qt::NoModifier));
        if (!to.isValid())
            return;
        setCurrentIndex(to);
        // The editor opens here only when the target is editable and the view would not open it
        // itself on a change of the current cell.
        if (to.isValid() && currentIndex() == to && (to.flags() & Qt::ItemIsEditable) &&
            !(editTriggers() & CurrentChanged))
            edit(to);
        return;
    }
    // A cell left with Esc leaves a row that only the keystrokes put into edit unchanged.
    if (hint == QAbstractItemDelegate::RevertModelCache && m_editByTyping && m_ds &&
        m_ds->state() == Dataset::State::Edit) {
        bool changed = false;
        // Any single field that differs from its old value keeps the row in edit.
        for (const QString &f : m_ds->fieldNames())
            changed = changed || !Values::sameValue(m_ds->value(f), m_ds->oldValue(f));
        if (!changed)
            m_ds->cancel();
    }
    m_editByTyping = false;
    // Only a submit (as on Enter) emits editorSubmitted; Esc and plain closes do not.
    if (hint == QAbstractItemDelegate::SubmitModelCache)
        emit editorSubmitted();
}

bool DBGrid::showCellHint(const QModelIndex &index, const QPoint &globalPos) {
    const QString text = displayTextOf(this, index);
    if (text.isEmpty())
        return false;
    const QFontMetrics fm(font());
    const QStringList lines = text.split(u'\n');
    int longest = 0;
    for (const QString &l : lines)
        longest = qMax(longest, fm.horizontalAdvance(l));
    // A hint shows only for multi-line text or a line wider than the column less 8 px; its width
    // is the longest line plus 12, at most 400 (a 250 px line gives 262).
    if (lines.size() == 1 && longest <= columnWidth(index.column()) - 8)
        return false;
    // The label is created once, as a tool-tip window, and reused for every hint.
    if (!m_hint) {
        m_hint = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
        m_hint->setObjectName(QStringLiteral("CellHint"));
        m_hint->setTextFormat(Qt::PlainText);
        m_hint->setWordWrap(true);
        m_hint->setMaximumWidth(400);
        m_hint->setStyleSheet(
            QStringLiteral("QLabel { background-color: #EBEBEB; color: black; border: 1px solid #A0A0A0; padding: 2px; }"));
    }
    m_hint->setText(text);
    const int w = qMin(400, longest + 12);
    m_hint->setFixedWidth(w);
    m_hint->setFixedHeight(m_hint->heightForWidth(w));
    m_hint->move(globalPos + QPoint(12, 16));
    m_hint->show();
    return true;
}

// A tool-tip event over a cell with a hint is consumed; otherwise the hint hides and the view
// handles the event. Leaving, pressing, wheeling or moving the mouse also hides it.
bool DBGrid::viewportEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto *he = static_cast<QHelpEvent *>(event);
        const QModelIndex idx = indexAt(he->pos());
        if (idx.isValid() && showCellHint(idx, he->globalPos()))
            return true;
        if (m_hint)
            m_hint->hide();
        break;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::MouseMove:
        if (m_hint && m_hint->isVisible())
            m_hint->hide();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}
