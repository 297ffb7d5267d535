#pragma once
// A grid column drawn as a link (link colour, underlined, hand cursor over it) whose click
// runs a callback with the clicked row (the source row of the grid's model). When an
// action is given, the column is a link only while that action is enabled (rights).
//
//   new LinkColumn(grid, QStringLiteral("Email"), [this](int row) { writeMail(row); },
//                  ActMailSchreiben);
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

class DBGrid;
class QAction;

class LinkColumn : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Installs itself on the grid's column of `field` (found by name, wherever it is shown).
    LinkColumn(DBGrid *grid, const QString &field, std::function<void(int sourceRow)> onClick,
               QAction *action = nullptr);

    // A link is drawn and clicked only while this holds (the action enabled, the cell not empty).
    bool isLink(const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    DBGrid *m_grid;
    QString m_field;
    std::function<void(int)> m_onClick;
    QPointer<QAction> m_action;
    bool m_hasAction;
    int m_column = -1;
};
