#pragma once
// Two lists joined by arrow buttons: the candidates on the left, the chosen rows on the
// right. ">" takes the selected candidates, ">>" all of them, "<" gives the selected
// chosen rows back, "<<" all of them; rows are also dragged between the lists, the chosen
// list is reordered by dragging and sorted by a click on a column title. A row carries a
// key and its display columns; rows given back return to their place among the candidates.
//
//   auto *mover = new ListMover({"Nummer", "Nachname", "Vorname"}, this);
//   mover->setCandidateTitle("Mitarbeiterauswahl");
//   mover->setChosenTitle("Mitarbeiter in diesem Kreis:");
//   mover->setCandidates({{12, {12, "Meier", "Udo"}}, {14, {14, "Abel", "Eva"}}});
//   mover->setChosen({{14, {14, "Abel", "Eva"}}});   // 14 leaves the candidate list
//   connect(mover, &ListMover::changed, this, [=] { save(mover->chosenKeys()); });
#include <QHash>
#include <QSet>
#include <QTreeWidget>
#include <QVariant>
#include <QWidget>

class QLabel;
class QPushButton;

struct ListMoverRow {
    QVariant key;
    QVariantList columns; // numbers stay numbers, so a title click sorts them as numbers
};

class ListMover;

// One of the two lists; drops are handled by the mover, never by the model.
class ListMoverList : public QTreeWidget {
    Q_OBJECT
public:
    ListMoverList(ListMover *mover, QWidget *parent);

protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    QStringList mimeTypes() const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    bool acceptsFrom(const QMimeData *mime) const;
    ListMover *m_mover;
};

class ListMover : public QWidget {
    Q_OBJECT
public:
    explicit ListMover(const QStringList &columnTitles, QWidget *parent = nullptr);

    // The candidates in their natural order (where rows given back return to); rows whose
    // key is chosen are left out of the candidate list.
    void setCandidates(const QList<ListMoverRow> &rows);
    // The chosen rows in their order; their keys leave the candidate list.
    void setChosen(const QList<ListMoverRow> &rows);
    // Both at once, as setCandidates and then setChosen do, without making candidate rows
    // that are chosen anyway.
    void setLists(const QList<ListMoverRow> &candidates, const QList<ListMoverRow> &chosen);
    QVariantList chosenKeys() const;
    QList<ListMoverRow> chosenRows() const;
    QVariantList candidateKeys() const;

    void setCandidateTitle(const QString &text);
    void setChosenTitle(const QString &text);

    QTreeWidget *candidateList() const { return m_candidates; }
    QTreeWidget *chosenList() const { return m_chosen; }
    QPushButton *btnTakeSelected;   // ">"  "selektierte übernehmen"
    QPushButton *btnTakeAll;        // ">>" "alle übernehmen"
    QPushButton *btnRemoveSelected; // "<"  "selektierte entfernen"
    QPushButton *btnRemoveAll;      // "<<" "alle entfernen"

    static QVariant rowKey(const QTreeWidgetItem *item);

signals:
    // The chosen list changed (rows taken, given back, reordered or sorted).
    void changed();

private:
    friend class ListMoverList;
    void move(QTreeWidget *from, QTreeWidget *to, bool all);
    // Moves `rows` (positions in `from`) into `to`: into the chosen list before `at`
    // (-1 = at the end), into the candidates at their natural place.
    void moveRows(QTreeWidget *from, QTreeWidget *to, QList<int> rows, int at);
    void insertCandidate(QTreeWidgetItem *item);
    int rank(const QVariant &key) const;
    QTreeWidgetItem *makeItem(const ListMoverRow &row) const;
    // The candidates in their order; rows whose key is in `leaveOut` get a rank but no row.
    void fillCandidates(const QList<ListMoverRow> &rows, const QSet<QString> &leaveOut);
    ListMoverList *m_candidates;
    ListMoverList *m_chosen;
    QLabel *m_candidateTitle;
    QLabel *m_chosenTitle;
    QVariantList m_order; // keys of the candidates in their natural order
    QHash<QString, int> m_rank; // key text -> place in m_order
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
