/*
 * Builds the column chooser on a ListMover and converts between GridColumn values and three-text
 * rows: field name, width and a read-only flag. The constructor fills the right list from the
 * grid's columns and the left list from every available field. It then lays out the three result
 * buttons: ok accepts, "zurück auf Defaults" ends with Defaults, and abbrechen rejects. After
 * exec, chosenColumns reads the right list back in its displayed order, reversing the row mapping,
 * so any drag reordering carries into the result.
 */
#include "common/ui/unit_gridconfig.h"

#include "base/ui/gf_ui.h"
#include "platform/ui/listmover.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Indices of the three texts in each row; they must match the order of the header captions handed
// to the ListMover.
enum Col { ColField, ColSize, ColAtt };
// Fields match without case; the key is the lower-case name.
ListMoverRow row(const GridColumn &c) {
    // ATT holds "-1" for read-only and "0" otherwise. For example, a read-only column "Name" of
    // width 80 becomes the key "name" with the texts "Name", "80" and "-1".
    return {c.field.toLower(),
            {c.field, QString::number(c.width), c.readOnly ? QStringLiteral("-1") : QStringLiteral("0")}};
}
} // namespace

TGridConfig::TGridConfig(const GridColumns &available, const GridColumns &chosen, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GridConfig"));
    setWindowTitle(QStringLiteral("GridConfig"));
    resize(620, 420);

    mover = new ListMover({QStringLiteral("Feld"), QStringLiteral("Size"), QStringLiteral("ATT")}, this);
    mover->setCandidateTitle(QStringLiteral("noch mögliche Felder"));
    mover->setChosenTitle(QStringLiteral("bereits ausgewählte Felder"));
    listAvailable = mover->candidateList();
    listAvailable->setObjectName(QStringLiteral("listAvailable"));
    listSelected = mover->chosenList();
    listSelected->setObjectName(QStringLiteral("listSelected"));
    for (QTreeWidget *l : {listAvailable, listSelected})
        l->header()->resizeSection(ColField, 150);
    btnTakeSelected = mover->btnTakeSelected;
    btnTakeAll = mover->btnTakeAll;
    btnRemoveSelected = mover->btnRemoveSelected;
    btnRemoveAll = mover->btnRemoveAll;

    QList<ListMoverRow> candidates;
    for (const GridColumn &c : available)
        candidates << row(c);
    QList<ListMoverRow> rows;
    for (const GridColumn &c : chosen)
        rows << row(c);
    mover->setChosen(rows);
    mover->setCandidates(candidates);

    btnOk = new QPushButton(QStringLiteral("ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnDefaults = new QPushButton(QStringLiteral("zurück auf Defaults"), this);
    btnDefaults->setObjectName(QStringLiteral("btnDefaults"));
    btnCancel = new QPushButton(QStringLiteral("abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // exec returns 2 here, apart from Accepted (1) and Rejected (0), so the caller can tell a
    // reset from ok or cancel.
    connect(btnDefaults, &QPushButton::clicked, this, [this] { done(Defaults); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnDefaults);
    buttons->addWidget(btnCancel);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(mover);
    lay->addLayout(buttons);

    TGF::translation(this);
}

GridColumns TGridConfig::chosenColumns() const {
    GridColumns cols;
    for (int i = 0; i < listSelected->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = listSelected->topLevelItem(i);
        GridColumn c;
        c.field = it->text(ColField);
        // A Size text that is not a number gives width 0.
        c.width = it->text(ColSize).toInt();
        // Only "-1", after trimming, counts as read-only; any other text, including "0" or empty,
        // gives an editable column.
        c.readOnly = it->text(ColAtt).trimmed() == QLatin1String("-1");
        cols << c;
    }
    return cols;
}
