#include "common/ui/unit_gridconfig.h"

#include "base/ui/gf_ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
enum Col { ColField, ColSize, ColAtt };
// Rows are dropped between rows, never into one.
Qt::ItemFlags itemFlags() {
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}
} // namespace

TGridConfig::TGridConfig(const GridColumns &available, const GridColumns &chosen, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GridConfig"));
    setWindowTitle(QStringLiteral("GridConfig"));
    resize(620, 420);

    listSelected = makeList();
    listSelected->setObjectName(QStringLiteral("listSelected"));
    listAvailable = makeList();
    listAvailable->setObjectName(QStringLiteral("listAvailable"));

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
    // The buttons do what their hints say: take fields into the chosen list or remove them.
    connect(btnTakeSelected, &QPushButton::clicked, this, [this] { move(listAvailable, listSelected, false); });
    connect(btnTakeAll, &QPushButton::clicked, this, [this] { move(listAvailable, listSelected, true); });
    connect(btnRemoveSelected, &QPushButton::clicked, this, [this] { move(listSelected, listAvailable, false); });
    connect(btnRemoveAll, &QPushButton::clicked, this, [this] { move(listSelected, listAvailable, true); });

    btnOk = new QPushButton(QStringLiteral("ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnDefaults = new QPushButton(QStringLiteral("zurück auf Defaults"), this);
    btnDefaults->setObjectName(QStringLiteral("btnDefaults"));
    btnCancel = new QPushButton(QStringLiteral("abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnDefaults, &QPushButton::clicked, this, [this] { done(Defaults); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *arrows = new QVBoxLayout;
    arrows->addStretch();
    for (QPushButton *b : {btnTakeSelected, btnTakeAll, btnRemoveSelected, btnRemoveAll})
        arrows->addWidget(b);
    arrows->addStretch();

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("bereits ausgewählte Felder"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("noch mögliche Felder"), this), 0, 2);
    grid->addWidget(listSelected, 1, 0);
    grid->addLayout(arrows, 1, 1);
    grid->addWidget(listAvailable, 1, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnDefaults);
    buttons->addWidget(btnCancel);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);

    for (const GridColumn &c : available)
        m_fieldOrder << c.field.toLower();
    for (const GridColumn &c : chosen)
        listSelected->addTopLevelItem(makeItem(c));
    for (const GridColumn &c : available)
        if (listSelected->findItems(c.field, Qt::MatchFixedString, ColField).isEmpty())
            listAvailable->addTopLevelItem(makeItem(c));

    TGF::translation(this);
}

QTreeWidget *TGridConfig::makeList() {
    auto *l = new QTreeWidget(this);
    l->setColumnCount(3);
    l->setHeaderLabels({QStringLiteral("Feld"), QStringLiteral("Size"), QStringLiteral("ATT")});
    l->setRootIsDecorated(false);
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setDragDropMode(QAbstractItemView::DragDrop);
    l->setDefaultDropAction(Qt::MoveAction);
    l->setDragEnabled(true);
    l->setAcceptDrops(true);
    l->setDropIndicatorShown(true);
    l->header()->resizeSection(ColField, 150);
    // Rows dragged in from the other list get the same flags as the others.
    connect(l->model(), &QAbstractItemModel::rowsInserted, l, [l](const QModelIndex &parent, int first, int last) {
        if (parent.isValid())
            return;
        for (int i = first; i <= last; ++i)
            if (QTreeWidgetItem *it = l->topLevelItem(i))
                it->setFlags(itemFlags());
    });
    return l;
}

QTreeWidgetItem *TGridConfig::makeItem(const GridColumn &c) const {
    auto *it = new QTreeWidgetItem(
        QStringList{c.field, QString::number(c.width), c.readOnly ? QStringLiteral("-1") : QStringLiteral("0")});
    it->setFlags(itemFlags());
    return it;
}

void TGridConfig::move(QTreeWidget *from, QTreeWidget *to, bool all) {
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < from->topLevelItemCount(); ++i)
        if (all || from->topLevelItem(i)->isSelected())
            items << from->topLevelItem(i);
    for (QTreeWidgetItem *it : items) {
        from->takeTopLevelItem(from->indexOfTopLevelItem(it));
        it->setSelected(false);
        if (to == listAvailable) {
            // Back among the possible fields at the place of the data's order.
            const int rank = int(m_fieldOrder.indexOf(it->text(ColField).toLower()));
            int pos = 0;
            while (pos < to->topLevelItemCount() &&
                   m_fieldOrder.indexOf(to->topLevelItem(pos)->text(ColField).toLower()) < rank)
                ++pos;
            to->insertTopLevelItem(pos, it);
        } else {
            to->addTopLevelItem(it);
        }
    }
}

GridColumns TGridConfig::chosenColumns() const {
    GridColumns cols;
    for (int i = 0; i < listSelected->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = listSelected->topLevelItem(i);
        GridColumn c;
        c.field = it->text(ColField);
        c.width = it->text(ColSize).toInt();
        c.readOnly = it->text(ColAtt).trimmed() == QLatin1String("-1");
        cols << c;
    }
    return cols;
}
