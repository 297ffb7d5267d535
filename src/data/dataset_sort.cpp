// The dataset's order in memory: the grids' sort text, the same comparison the grids use,
// and a row written going to its place.
#include "data/dataset.h"

#include "base/gridsort.h"

#include <QRegularExpression>
#include <algorithm>

bool Dataset::setSort(const QString &sortText) {
    if (isEditing() && !post())
        return false;
    const bool changed = sortText != m_sort;
    m_sort = sortText;
    if (onDemand() && isOpen()) {
        // The order is the database's: the keys are read again in it.
        try {
            refresh();
        } catch (const Db::Error &e) {
            fail(e.message());
            return false;
        }
    } else {
        sortInPlace();
    }
    if (changed)
        emit sortChanged(m_sort);
    emit afterScroll();
    return true;
}

void Dataset::sortInPlace() {
    relayout(sortOrder(m_sort));
}

void Dataset::relayout(const QList<int> &order) {
    if (order.isEmpty())
        return;
    // The rows move, they stay the same: views keep their current cell and selection.
    const bool wasChanging = m_changing;
    m_changing = true;
    emit m_model->layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = m_model->persistentIndexList();
    const QList<int> newRow = reorderRows(order);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before)
        after << m_model->index(newRow.value(i.row(), i.row()), i.column());
    m_model->changePersistentIndexList(before, after);
    emit m_model->layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    m_changing = wasChanging;
}

QList<Dataset::SortKey> Dataset::sortKeys(const QString &sortText) const {
    QList<SortKey> keys;
    for (const GridSort::Key &k : GridSort::parse(sortText)) {
        const int i = fieldIndex(k.field);
        if (i >= 0)
            keys.append({i, k.descending});
    }
    return keys;
}

int Dataset::compareRows(const QVariantList &a, const QVariantList &b, const QList<SortKey> &keys) {
    // The order of the grids over this dataset: the same keys and the same comparison.
    for (const SortKey &k : keys) {
        const int c = GridSort::compareValues(a.at(k.index), b.at(k.index));
        if (c != 0)
            return k.desc ? -c : c;
    }
    return 0;
}

QList<int> Dataset::sortOrder(const QString &sortText) const {
    const QList<SortKey> keys = sortKeys(sortText);
    if (keys.isEmpty() || m_rows.isEmpty() || onDemand())
        return {};
    QList<int> order(rowCount());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compareRows(m_rows.at(a), m_rows.at(b), keys) < 0; });
    return order;
}

QString Dataset::selectOrder() const {
    // A select of its own keeps its order to itself.
    if (!m_query.isEmpty())
        return {};
    QStringList terms;
    for (const QString &part : {m_germanOrder, m_orderBy})
        if (!part.trimmed().isEmpty())
            terms << part.split(u',');
    static const QRegularExpression plain(QStringLiteral(R"re(^\s*"?([^\s"(),.]+)"?(?:\s+(ASC|DESC))?\s*$)re"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList keys;
    for (const QString &t : std::as_const(terms)) {
        const QRegularExpressionMatch m = plain.match(t);
        if (!m.hasMatch() || fieldIndex(m.captured(1)) < 0)
            return {}; // an expression: the order of a row among the others is not known here
        keys << m.captured(1) + (m.captured(2).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0
                                     ? QStringLiteral(" DESC")
                                     : QString());
    }
    return keys.join(u',');
}

void Dataset::placeCurrentRow(const QString &sortText) {
    const QList<SortKey> keys = sortKeys(sortText);
    if (keys.isEmpty() || m_current < 0 || onDemand())
        return;
    // The other rows are in that order already (as read): the row goes before the first
    // row it precedes, after rows equal to it.
    const QVariantList &row = rowAt(m_current);
    QList<int> order;
    order.reserve(rowCount());
    bool placed = false;
    for (int r = 0; r < rowCount(); ++r) {
        if (r == m_current)
            continue;
        if (!placed && compareRows(row, rowAt(r), keys) < 0) {
            order << m_current;
            placed = true;
        }
        order << r;
    }
    if (!placed)
        order << m_current;
    if (order.indexOf(m_current) != m_current)
        relayout(order);
}

QList<int> Dataset::reorderRows(const QList<int> &order) {
    if (order.isEmpty())
        return {};
    QList<QVariantList> rows;
    QList<QVariant> locs;
    QList<int> newRow(order.size());
    int current = -1;
    for (int i = 0; i < order.size(); ++i) {
        rows << m_rows.at(order.at(i));
        locs << m_locators.at(order.at(i));
        newRow[order.at(i)] = i;
        if (order.at(i) == m_current)
            current = i;
    }
    m_rows = rows;
    m_locators = locs;
    m_current = current;
    m_lastMoves = newRow;
    return newRow;
}
