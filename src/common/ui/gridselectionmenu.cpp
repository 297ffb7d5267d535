/*
 * Adds a row-selection context menu to a DBGrid and runs the window's row actions on the key
 * values of the selected rows. The constructor switches the grid to extended row selection and a
 * custom context menu, and each right-click first enables or disables the actions for the current
 * selection before showing the menu at the clicked point. A triggered row action collects the
 * selected rows as shown, sorts them, maps them to source rows and reads the key field from the
 * source model.
 */
#include "common/ui/gridselectionmenu.h"

#include "common/ui/dbgrid.h"

#include <QItemSelectionModel>
#include <QMenu>

GridSelectionMenu::GridSelectionMenu(DBGrid *grid, const QString &keyField)
    : QObject(grid), m_grid(grid), m_keyField(keyField), m_menu(new QMenu(grid)) {
    m_menu->setObjectName(QStringLiteral("GridSelectionMenu"));
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    actSelectAll = m_menu->addAction(QStringLiteral("Alle auswählen"), grid, &QAbstractItemView::selectAll);
    actSelectAll->setObjectName(QStringLiteral("actAlleAuswaehlen"));
    actClearSelection = m_menu->addAction(QStringLiteral("Auswahl aufheben"), grid, &QAbstractItemView::clearSelection);
    actClearSelection->setObjectName(QStringLiteral("actAuswahlAufheben"));
    m_menu->addSeparator();
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        updateActions();
        m_menu->popup(m_grid->viewport()->mapToGlobal(pos));
    });
}

// The run function is called only when at least one key is found, so a missing key field or an
// empty selection leaves it uncalled.
QAction *GridSelectionMenu::addRowAction(const QString &text, std::function<void(const QVariantList &)> run) {
    QAction *a = m_menu->addAction(text);
    connect(a, &QAction::triggered, this, [this, run] {
        const QVariantList keys = selectedKeys();
        if (!keys.isEmpty() && run)
            run(keys);
    });
    m_rowActions << a;
    return a;
}

QList<int> GridSelectionMenu::selectedSourceRows() const {
    QList<int> shown;
    if (QItemSelectionModel *sel = m_grid->selectionModel())
        for (const QModelIndex &i : sel->selectedRows())
            shown << i.row();
    // The rows are sorted as shown because the selection model lists them by selection range, not
    // in display order; the source rows therefore follow the order the grid shows.
    std::sort(shown.begin(), shown.end());
    QList<int> rows;
    for (int r : shown)
        rows << m_grid->sourceRow(r);
    return rows;
}

QVariantList GridSelectionMenu::selectedKeys() const {
    QVariantList keys;
    const QAbstractItemModel *src = m_grid->sourceModel();
    const int column = m_grid->proxy()->sourceColumnOf(m_keyField);
    if (!src || column < 0)
        return keys;
    for (int r : selectedSourceRows())
        keys << src->index(r, column).data(Qt::EditRole);
    return keys;
}

void GridSelectionMenu::updateActions() {
    const bool any = m_grid->selectionModel() && m_grid->selectionModel()->hasSelection();
    for (QAction *a : m_rowActions)
        a->setEnabled(any);
    // The select-all entry is always left enabled.
    actClearSelection->setEnabled(any);
}
