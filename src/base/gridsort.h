#pragma once
// Client-side sorting of grids: the sort text ("Nachname DESC,Vorname"), the next sort
// after a title click, the title marks, and the proxy model that sorts by it.
#include <QHash>
#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>

namespace GridSort {

struct Key {
    QString field;
    bool descending = false;
    bool operator==(const Key &o) const = default;
};

// Field names separated by ",", each optionally followed by " DESC".
QList<Key> parse(const QString &sortText);
QString format(const QList<Key> &keys);

// The sort after a click on the title of `feld`: without Ctrl the first click sorts
// ascending, a click on the field that is the whole ascending sort turns it descending,
// anything else starts over with `feld` alone; with Ctrl `feld` is added as a further
// ascending key (on an empty sort it becomes the only key).
QString nextSort(const QString &current, const QString &feld, bool ctrl);

enum class Mark { None, TitleMenu, Ascending, Descending };
// The mark of a field's title: the title-menu mark when the grid has a title menu,
// overridden by the direction when the field itself is a sort key (exact name, not a
// part of another key's name).
Mark titleMark(const QString &sortText, const QString &field, bool titleMenu);

// Compares two cell values for sorting: NULL first, numbers and dates by value, texts in
// the database's German order (GermanOrder), so a grid sorted here lists its rows as the
// same ORDER BY does.
int compareValues(const QVariant &a, const QVariant &b);

} // namespace GridSort

// The sort, filter and column model between a grid and its data: sorts by a sort text
// over several fields, filters by a text per field, gives the window's titles and keeps
// columns read-only by field.
class GridProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    // A source model may answer this header role with a column's field name.
    static constexpr int FieldNameRole = Qt::UserRole + 100;
    // A source model may answer this role with a cell's stored value (a number where the
    // edit text is formatted); sorting and export use it, else the edit role.
    static constexpr int ValueRole = Qt::UserRole + 101;
    static QVariant value(const QModelIndex &index);
    // A source model answers this role with true for a row that stays shown whatever the
    // filter (the row being typed), so that it does not vanish under the user's hands.
    static constexpr int KeepShownRole = Qt::UserRole + 102;
    // A source model answers this role with true for a cell of a date column (so that an
    // empty cell is edited as a date too).
    static constexpr int DateFieldRole = Qt::UserRole + 103;

    explicit GridProxy(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *model) override;

    QString sortText() const { return m_sortText; }
    // Sets the sort text and sorts by it (or leaves it to the source); emits sortTextChanged.
    void setSortText(const QString &sortText);
    // The sort text of a source that sorted itself: kept for the title marks, without
    // sortTextChanged.
    void showSortText(const QString &sortText);
    // The source sorts its rows itself (a dataset, whose order its navigation and reports
    // follow): the proxy keeps the sort text but shows the rows in the source's order.
    void setSortBySource(bool on);
    bool sortsBySource() const { return m_sortBySource; }

    // Field name of a source column (FieldNameRole, the SQL record, else the header).
    QString fieldName(int sourceColumn) const;
    // Source column of a field (without case), or -1.
    int sourceColumnOf(const QString &field) const;
    QStringList fieldNames() const;

    // Filter: field -> text. A row is kept when the shown text of every field with a
    // non-empty text begins with that text, without case. Empty texts are dropped.
    void setFilter(const QHash<QString, QString> &filter);
    QHash<QString, QString> filter() const { return m_filter; }
    bool isFiltered() const { return !m_filter.isEmpty(); }
    static bool matches(const QString &shownText, const QString &filterText);

    void setTitle(const QString &field, const QString &title);
    QString title(const QString &field) const;
    void setReadOnly(const QString &field, bool readOnly);
    bool isReadOnly(const QString &field) const;

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // The user or the window asked for another sort.
    void sortTextChanged(const QString &sortText);
    // The sort text changed (also by showSortText): the title marks follow.
    void sortShown(const QString &sortText);
    void filterChanged();

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void applySort();
    const QList<QPair<int, bool>> &keyColumns() const;
    QString m_sortText;
    bool m_sortBySource = false;
    mutable bool m_keysResolved = false;
    mutable QList<QPair<int, bool>> m_keyColumns; // source column, descending
    QHash<QString, QString> m_filter;     // field -> text
    QHash<QString, QString> m_titles;     // lower-case field -> title
    QSet<QString> m_readOnly;             // lower-case fields
};
