/*
 * Sorts and filters grid rows on the client. The GridSort functions turn a sort text into keys and
 * back, compute the sort after a title click and compare cell values; GridProxy resolves the keys
 * to source columns by field name, caches them until the source's columns or headers change, and
 * compares rows over all keys. Filtering matches the start of each field's shown text, and titles
 * and read-only flags are kept per lower-case field name.
 */
#include "base/gridsort.h"

#include "base/germanorder.h"
#include "base/values.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace GridSort {

QList<Key> parse(const QString &sortText) {
    QList<Key> keys;
    const QStringList parts = sortText.split(u',', Qt::SkipEmptyParts);
    for (const QString &raw : parts) {
        QString p = raw.trimmed();
        Key k;
        // "Nachname DESC, Vorname ASC" gives Nachname descending and Vorname ascending; the suffix
        // matches in any case, but only after a blank.
        if (p.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
            k.descending = true;
            p = p.left(p.size() - 5).trimmed();
        } else if (p.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive)) {
            p = p.left(p.size() - 4).trimmed();
        }
        if (p.isEmpty())
            continue;
        k.field = p;
        keys << k;
    }
    return keys;
}

QString format(const QList<Key> &keys) {
    QStringList parts;
    for (const Key &k : keys)
        parts << (k.descending ? k.field + QLatin1String(" DESC") : k.field);
    return parts.join(u',');
}

QString nextSort(const QString &current, const QString &feld, bool ctrl) {
    if (ctrl)
        return current.isEmpty() ? feld : current + u',' + feld;
    // Compared exactly, with case: a click on "Name" while the sort is "Name" gives "Name DESC",
    // and the next click starts over with "Name". With Ctrl a field already present is appended
    // once more.
    if (current == feld)
        return feld + QLatin1String(" DESC");
    return feld;
}

Mark titleMark(const QString &sortText, const QString &field, bool titleMenu) {
    Mark m = titleMenu ? Mark::TitleMenu : Mark::None;
    for (const Key &k : parse(sortText))
        if (k.field.compare(field, Qt::CaseInsensitive) == 0) {
            m = k.descending ? Mark::Descending : Mark::Ascending;
            break;
        }
    return m;
}

namespace {
// Booleans count as numbers, so false sorts before true.
bool isNumber(const QVariant &v) { return Values::isNumber(v) || v.metaType().id() == QMetaType::Bool; }

template <typename T> int cmp(const T &a, const T &b) { return a < b ? -1 : (b < a ? 1 : 0); }
} // namespace

int compareValues(const QVariant &a, const QVariant &b) {
    const bool an = Values::isNull(a);
    const bool bn = Values::isNull(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (isNumber(a) && isNumber(b)) {
        const int ta = a.metaType().id();
        const int tb = b.metaType().id();
        // Integers compare as 64-bit values, so large ids keep their exact order; a double, float
        // or unsigned 64-bit value on either side moves both to double.
        const bool integral = ta != QMetaType::Double && ta != QMetaType::Float && tb != QMetaType::Double &&
                              tb != QMetaType::Float && ta != QMetaType::ULongLong && tb != QMetaType::ULongLong;
        if (integral)
            return cmp(a.toLongLong(), b.toLongLong());
        return cmp(a.toDouble(), b.toDouble());
    }
    const int ta = a.metaType().id();
    // Dates and times compare by value only when both have the same type; a date against a text
    // compares as texts.
    if (ta == b.metaType().id()) {
        if (ta == QMetaType::QDateTime)
            return cmp(a.toDateTime(), b.toDateTime());
        if (ta == QMetaType::QDate)
            return cmp(a.toDate(), b.toDate());
        if (ta == QMetaType::QTime)
            return cmp(a.toTime(), b.toTime());
    }
    return GermanOrder::compare(a.toString(), b.toString());
}

} // namespace GridSort

GridProxy::GridProxy(QObject *parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
    // A new query may bring other columns: the keys are looked up again by name when next
    // compared. Nothing is sorted from inside a reset; the proxy builds its rows sorted.
    const auto stale = [this] { m_keysResolved = false; };
    // The proxy emits these as its source changes; setTitle's headerDataChanged also lands here.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, stale);
    connect(this, &QAbstractItemModel::columnsInserted, this, stale);
    connect(this, &QAbstractItemModel::columnsRemoved, this, stale);
    connect(this, &QAbstractItemModel::columnsMoved, this, stale);
    connect(this, &QAbstractItemModel::headerDataChanged, this, stale);
}

void GridProxy::setSourceModel(QAbstractItemModel *model) {
    // Marked stale before the base call, which resets the proxy and may sort at once.
    m_keysResolved = false;
    QSortFilterProxyModel::setSourceModel(model);
}

void GridProxy::setSortBySource(bool on) {
    if (on == m_sortBySource)
        return;
    m_sortBySource = on;
    applySort();
}

void GridProxy::setSortText(const QString &sortText) {
    if (sortText == m_sortText)
        return;
    m_sortText = sortText;
    // Sorts before emitting, so receivers of both signals see the rows already in the new order.
    applySort();
    emit sortShown(m_sortText);
    emit sortTextChanged(m_sortText);
}

void GridProxy::showSortText(const QString &sortText) {
    if (sortText == m_sortText)
        return;
    m_sortText = sortText;
    applySort();
    emit sortShown(m_sortText);
}

const QList<QPair<int, bool>> &GridProxy::keyColumns() const {
    // Resolved on the first comparison after a change and reused for the rest of that sort; fields
    // the source lacks are dropped. Mutable because lessThan is const.
    if (!m_keysResolved) {
        m_keyColumns.clear();
        if (sourceModel())
            for (const GridSort::Key &k : GridSort::parse(m_sortText)) {
                const int col = sourceColumnOf(k.field);
                if (col >= 0)
                    m_keyColumns.append({col, k.descending});
            }
        m_keysResolved = true;
    }
    return m_keyColumns;
}

void GridProxy::applySort() {
    // The keys are resolved again at the next comparison. sort(-1) shows the source's order;
    // column 0 only switches sorting on, since lessThan takes its columns from the keys, and when
    // it already is the sort column invalidate() sorts again by the new keys.
    m_keysResolved = false;
    // Every comparison goes over all keys; the proxy's sort column only switches sorting on.
    if (m_sortBySource || GridSort::parse(m_sortText).isEmpty())
        sort(-1);
    else if (sortColumn() == 0)
        invalidate(); // one new order for new keys
    else
        sort(0, Qt::AscendingOrder);
}

bool GridProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const {
    const QAbstractItemModel *src = sourceModel();
    for (const auto &[col, desc] : keyColumns()) {
        const QVariant a = value(src->index(left.row(), col, left.parent()));
        const QVariant b = value(src->index(right.row(), col, right.parent()));
        const int c = GridSort::compareValues(a, b);
        // A tie goes on to the next key. With "Nachname DESC", "Meyer" against "Adam" gives c > 0,
        // so Meyer comes first; rows equal in every key give false.
        if (c != 0)
            return desc ? c > 0 : c < 0;
    }
    return false;
}

void GridProxy::setFilter(const QHash<QString, QString> &filter) {
    QHash<QString, QString> kept;
    // {Name:"", Ort:"Ber"} and {Ort:"Ber"} are the same filter, so the second call neither
    // refilters nor signals.
    for (auto it = filter.cbegin(); it != filter.cend(); ++it)
        if (!it.value().isEmpty())
            kept.insert(it.key(), it.value());
    if (kept == m_filter)
        return;
    m_filter = kept;
    invalidateRowsFilter();
    emit filterChanged();
}

// "mü" matches "Müller"; an empty filter text matches every value.
bool GridProxy::matches(const QString &shownText, const QString &filterText) {
    // At the start of the value, as the lists' filter dialogs match by default.
    return filterText.isEmpty() || shownText.startsWith(filterText, Qt::CaseInsensitive);
}

bool GridProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const {
    if (m_filter.isEmpty())
        return true;
    const QAbstractItemModel *src = sourceModel();
    // Asked of the row's column 0 only.
    if (src->index(sourceRow, 0, sourceParent).data(KeepShownRole).toBool())
        return true;
    for (auto it = m_filter.cbegin(); it != m_filter.cend(); ++it) {
        const int col = sourceColumnOf(it.key());
        // A field the data lacks (another query) hides nothing.
        if (col < 0)
            continue;
        const QModelIndex idx = src->index(sourceRow, col, sourceParent);
        QVariant shown = idx.data(Qt::DisplayRole);
        // A check box shows no text: it is matched as "Ja" / "Nein".
        if (Values::isNull(shown) || shown.toString().isEmpty()) {
            const QVariant check = idx.data(Qt::CheckStateRole);
            // A filter "j" thus keeps checked rows and "n" unchecked ones.
            if (check.isValid())
                shown = check.toInt() == Qt::Checked ? QStringLiteral("Ja") : QStringLiteral("Nein");
        }
        // A NULL cell gives an empty text, which fails every filter, since setFilter keeps only
        // non-empty texts.
        if (!matches(Values::isNull(shown) ? QString() : shown.toString(), it.value()))
            return false;
    }
    return true;
}

QVariant GridProxy::value(const QModelIndex &index) {
    const QVariant v = index.data(ValueRole);
    return v.isValid() ? v : index.data(Qt::EditRole);
}

QString GridProxy::fieldName(int sourceColumn) const {
    const QAbstractItemModel *src = sourceModel();
    // No source or an out-of-range column gives an empty name.
    if (!src || sourceColumn < 0 || sourceColumn >= src->columnCount())
        return {};
    const QVariant named = src->headerData(sourceColumn, Qt::Horizontal, FieldNameRole);
    if (named.isValid() && !named.toString().isEmpty())
        return named.toString();
    if (auto *q = qobject_cast<const QSqlQueryModel *>(src))
        return q->record().fieldName(sourceColumn);
    return src->headerData(sourceColumn, Qt::Horizontal, Qt::DisplayRole).toString();
}

int GridProxy::sourceColumnOf(const QString &field) const {
    const QAbstractItemModel *src = sourceModel();
    if (!src)
        return -1;
    // The first column whose name matches without case wins.
    for (int c = 0; c < src->columnCount(); ++c)
        if (fieldName(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QStringList GridProxy::fieldNames() const {
    QStringList names;
    if (const QAbstractItemModel *src = sourceModel())
        for (int c = 0; c < src->columnCount(); ++c)
            names << fieldName(c);
    return names;
}

void GridProxy::setTitle(const QString &field, const QString &title) {
    // Kept even when the field is no column yet; the header signal goes out only when it is, and
    // also marks the sort keys stale.
    m_titles.insert(field.toLower(), title);
    if (const int c = sourceColumnOf(field); c >= 0)
        emit headerDataChanged(Qt::Horizontal, c, c);
}

QString GridProxy::title(const QString &field) const { return m_titles.value(field.toLower()); }

void GridProxy::setReadOnly(const QString &field, bool readOnly) {
    // Takes effect only through flags; no signal is emitted, so views see it when they next ask.
    if (readOnly)
        m_readOnly.insert(field.toLower());
    else
        m_readOnly.remove(field.toLower());
}

bool GridProxy::isReadOnly(const QString &field) const { return m_readOnly.contains(field.toLower()); }

QVariant GridProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == FieldNameRole)) {
        // The section is taken as the source column, as this proxy keeps every source column in
        // place.
        const QString field = fieldName(section);
        if (role == FieldNameRole)
            return field;
        const QString t = m_titles.value(field.toLower());
        if (!t.isEmpty())
            return t;
        // Else the title the window gave its column, else the field's name.
        const QString own = sourceModel() ? sourceModel()->headerData(section, orientation, role).toString()
                                          : QString();
        return own.isEmpty() ? field : own;
    }
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags GridProxy::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
    // The empty check spares the name lookup when no field is read-only.
    if (index.isValid() && !m_readOnly.isEmpty() && m_readOnly.contains(fieldName(index.column()).toLower()))
        f &= ~Qt::ItemIsEditable;
    return f;
}
