#pragma once
// The context menu of a grid whose rows are picked several at once: "Alle auswählen",
// "Auswahl aufheben" and the window's own actions on the selected rows, which get the
// keys of those rows (in the order the grid shows them). Turns on extended row selection.
//
//   auto *menu = new GridSelectionMenu(grid, QStringLiteral("ID"));
//   menu->addRowAction(QStringLiteral("Markierte löschen"),
//                      [this](const QVariantList &ids) { deleteItems(ids); });
#include <QObject>
#include <QVariant>
#include <functional>

class DBGrid;
class QAction;
class QMenu;

class GridSelectionMenu : public QObject {
    Q_OBJECT
public:
    // `keyField`: the field whose values identify the selected rows.
    GridSelectionMenu(DBGrid *grid, const QString &keyField);

    // An action on the selected rows; disabled while none is selected.
    QAction *addRowAction(const QString &text, std::function<void(const QVariantList &keys)> run);
    // Keys of the selected rows, in the grid's order.
    QVariantList selectedKeys() const;
    QList<int> selectedSourceRows() const;

    QMenu *menu() const { return m_menu; }
    QAction *actSelectAll;      // "Alle auswählen"
    QAction *actClearSelection; // "Auswahl aufheben"

private:
    void updateActions();
    DBGrid *m_grid;
    QString m_keyField;
    QMenu *m_menu;
    QList<QAction *> m_rowActions;
};
