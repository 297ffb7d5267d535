// Reading a dataset's rows: all at once, or on demand (the keys in order first, the values
// of a row with the page around it).
#include "data/dataset.h"

#include "base/gridsort.h"

#include <QHash>
#include <QSqlRecord>
#include <algorithm>
#include <optional>

QVariantList Dataset::readRow(const QSqlQuery &q, int offset) const {
    QVariantList row;
    row.reserve(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i) {
        QString err;
        const QVariant raw = q.value(i + offset);
        QVariant v = normalize(m_kinds.at(i), raw, &err);
        if (!err.isEmpty())
            v = raw; // a stored value the kind cannot read is shown as it is
        row << v;
    }
    return row;
}

void Dataset::readRows(QSqlQuery &q) {
    // The rows come in one piece: the server tells how many, else a new order or a refresh
    // reads about as many as are held now.
    const qsizetype expected = q.size() >= 0 ? q.size() : m_rows.size();
    emptied(m_rows, m_locators, m_groupValues, m_groupStarts, m_placedKeys);
    m_fetched = 0;
    m_rows.reserve(expected);
    m_locators.reserve(expected);
    if (onDemand()) {
        while (q.next()) {
            m_rows << QVariantList();
            m_locators << q.value(0);
        }
        return;
    }
    const int offset = m_useLocator ? 1 : 0;
    while (q.next()) {
        m_rows << readRow(q, offset);
        m_locators << (m_useLocator ? q.value(0) : QVariant());
    }
}

QString Dataset::onDemandBase() const {
    if (!m_query.isEmpty())
        return m_query;
    QString sql = QStringLiteral("SELECT * FROM ") + quotedTable();
    if (!m_where.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_where;
    return sql;
}

void Dataset::loadOnDemandColumns() {
    // The columns first: the order names them.
    loadColumns(Db::run(m_db, QStringLiteral("SELECT * FROM (") + onDemandBase() + QStringLiteral(") q WHERE 1 = 0"),
                        onDemandParams()));
}

QStringList Dataset::sqlOrderTerms(int from) const {
    QStringList order;
    // Empty values first, as the rows held in memory sort.
    const bool pg = Db::isPostgres(m_db);
    const QList<SortKey> keys = sortKeys(m_sort);
    for (int i = from; i < keys.size(); ++i) {
        const SortKey &k = keys.at(i);
        const QString col = Db::quoteIdent(m_fields.at(k.index)) + (k.desc ? QStringLiteral(" DESC") : QString());
        order << (m_kinds.at(k.index) == Kind::Text ? Db::germanOrder(m_db, col) : col) +
                     (!pg ? QString() : k.desc ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"));
    }
    return order;
}

QSqlQuery Dataset::readKeysQuery() {
    const QString key = Db::quoteIdent(m_fields.value(fieldIndex(m_keys.first()), m_keys.first()));
    QStringList order = sqlOrderTerms(0);
    if (order.isEmpty()) {
        if (!m_germanOrder.isEmpty())
            order << Db::germanOrder(m_db, m_germanOrder);
        if (!m_orderBy.isEmpty())
            order << m_orderBy;
    }
    order << key;
    return Db::run(m_db, QStringLiteral("SELECT ") + key + QStringLiteral(" FROM (") + onDemandBase() +
                             QStringLiteral(") q ORDER BY ") + order.join(QStringLiteral(", ")),
                   onDemandParams());
}

namespace {
// On demand by groups: a row not read yet, known by its group and its place in it.
struct GroupSlot {
    int group = -1;
    int offset = 0;
};

} // namespace
// Held in the variant itself: a slot costs no allocation (a million at an opening).
Q_DECLARE_TYPEINFO(GroupSlot, Q_PRIMITIVE_TYPE);
namespace {

bool isSlot(const QVariant &locator) {
    return locator.metaType() == QMetaType::fromType<GroupSlot>();
}
} // namespace

bool Dataset::byGroups() const {
    if (!onDemand() || m_groupColumn.isEmpty())
        return false;
    const QList<SortKey> keys = sortKeys(m_sort);
    return !keys.isEmpty() && keys.first().index == fieldIndex(m_groupColumn);
}

QList<Dataset::GroupCount> Dataset::readGroupCounts() const {
    QList<GroupCount> groups;
    QSqlQuery q = Db::run(m_db, m_groupCountSql, m_groupParams);
    while (q.next())
        if (const int n = q.value(1).toInt(); n > 0)
            groups.append({q.value(0), n});
    const SortKey first = sortKeys(m_sort).first();
    std::stable_sort(groups.begin(), groups.end(), [&](const GroupCount &a, const GroupCount &b) {
        const int c = GridSort::compareValues(a.value, b.value);
        return first.desc ? c > 0 : c < 0;
    });
    return groups;
}

void Dataset::takeGroups(const QList<GroupCount> &groups) {
    emptied(m_rows, m_locators, m_groupValues, m_groupStarts, m_placedKeys);
    m_fetched = 0;
    qsizetype total = 0;
    for (const GroupCount &g : groups)
        total += g.count;
    m_rows.resize(total);
    m_locators.reserve(total);
    for (int g = 0; g < groups.size(); ++g) {
        m_groupValues << groups.at(g).value;
        m_groupStarts << int(m_locators.size());
        for (int i = 0; i < groups.at(g).count; ++i)
            m_locators << QVariant::fromValue(GroupSlot{g, i});
    }
}

void Dataset::resolveGroup(int row) const {
    const int group = m_locators.at(row).value<GroupSlot>().group;
    // The group's slots lie together (rows are inserted only beside rows read).
    QHash<int, int> rowOfOffset;
    auto slotOf = [&](int r) {
        return r >= 0 && r < rowCount() && isSlot(m_locators.at(r)) &&
               m_locators.at(r).value<GroupSlot>().group == group;
    };
    for (int r = row; slotOf(r); --r)
        rowOfOffset.insert(m_locators.at(r).value<GroupSlot>().offset, r);
    for (int r = row + 1; slotOf(r); ++r)
        rowOfOffset.insert(m_locators.at(r).value<GroupSlot>().offset, r);
    const QString key = Db::quoteIdent(m_fields.value(fieldIndex(m_keys.first()), m_keys.first()));
    const QString column = Db::quoteIdent(m_fields.at(fieldIndex(m_groupColumn)));
    const QVariant value = m_groupValues.at(group);
    QVariantList params = onDemandParams();
    if (!value.isNull())
        params << value;
    QStringList order = sqlOrderTerms(1);
    order << key;
    QSqlQuery q = Db::run(m_db,
                          QStringLiteral("SELECT %1 FROM (%2) q WHERE %3 ORDER BY %4")
                              .arg(key, onDemandBase(),
                                   column + (value.isNull() ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?")),
                                   order.join(QStringLiteral(", "))),
                          params);
    int offset = 0;
    while (q.next()) {
        // A row written here since the groups were read stays where it is shown.
        if (m_placedKeys.contains(q.value(0).toString()))
            continue;
        const auto it = rowOfOffset.constFind(offset++);
        if (it == rowOfOffset.cend())
            break; // rows added elsewhere meanwhile show after the next refresh
        m_locators[*it] = q.value(0);
        rowOfOffset.erase(it);
    }
    // Rows deleted elsewhere meanwhile are shown empty, as on the other way of reading.
    for (const int r : std::as_const(rowOfOffset)) {
        m_locators[r] = QVariant();
        m_rows[r] = QVariantList(m_fields.size());
    }
}

int Dataset::onDemandRowOf(const QVariant &key) const {
    const QString text = key.toString();
    auto held = [&]() -> int {
        for (int r = 0; r < rowCount(); ++r)
            if (!isSlot(m_locators.at(r)) && !m_locators.at(r).isNull() && m_locators.at(r).toString() == text)
                return r;
        return -1;
    };
    const int r = held();
    if (r >= 0 || m_groupValues.isEmpty() || key.isNull())
        return r;
    // The group of the key, read when its slots are still there.
    const QString keyColumn = Db::quoteIdent(m_fields.value(fieldIndex(m_keys.first()), m_keys.first()));
    const QString column = Db::quoteIdent(m_fields.at(fieldIndex(m_groupColumn)));
    QVariantList params = onDemandParams();
    params << key;
    const QVariant value = Db::scalar(
        m_db, QStringLiteral("SELECT %1 FROM (%2) q WHERE %3 = ?").arg(column, onDemandBase(), keyColumn), params);
    for (int g = 0; g < m_groupValues.size(); ++g) {
        if (GridSort::compareValues(m_groupValues.at(g), value) != 0)
            continue;
        // Its first row as read, moved by rows inserted or deleted before it since.
        for (int s = m_groupStarts.at(g); s >= 0 && s < rowCount(); ++s)
            if (isSlot(m_locators.at(s)) && m_locators.at(s).value<GroupSlot>().group == g) {
                resolveGroup(s);
                return held();
            }
        for (int s = std::min(m_groupStarts.at(g), rowCount() - 1); s >= 0; --s)
            if (isSlot(m_locators.at(s)) && m_locators.at(s).value<GroupSlot>().group == g) {
                resolveGroup(s);
                return held();
            }
        break;
    }
    return -1;
}

const QVariantList &Dataset::rowAt(int row) const {
    constexpr int kPage = 200;       // rows read at once
    constexpr int kKeptRows = 20000; // rows kept before the older ones are dropped
    if (!m_rows.at(row).isEmpty() || !onDemand() || m_locators.at(row).isNull())
        return m_rows.at(row);
    if (m_fetched + kPage > kKeptRows) {
        for (int r = 0; r < m_rows.size(); ++r)
            if (r != m_current && !m_locators.at(r).isNull() && !isSlot(m_locators.at(r)))
                m_rows[r] = QVariantList(); // read again when needed
        m_fetched = 0;
    }
    const int key = fieldIndex(m_keys.first());
    const int from = row - row % kPage;
    const int to = std::min(int(m_rows.size()), from + kPage);
    // Rows of groups not read yet get their keys first.
    for (int r = from; r < to; ++r)
        if (isSlot(m_locators.at(r))) {
            try {
                resolveGroup(r);
            } catch (const Db::Error &) {
                break; // shown empty; tried again when shown again
            }
        }
    QVariantList params = onDemandParams();
    QHash<QString, int> wanted;
    QStringList marks;
    for (int r = from; r < to; ++r)
        if (m_rows.at(r).isEmpty() && !m_locators.at(r).isNull() && !isSlot(m_locators.at(r))) {
            wanted.insert(m_locators.at(r).toString(), r);
            params << m_locators.at(r);
            marks << QStringLiteral("?");
        }
    try {
        if (marks.isEmpty())
            return m_rows.at(row);
        QSqlQuery q = Db::run(m_db, QStringLiteral("SELECT * FROM (%1) q WHERE %2 IN (%3)")
                                        .arg(onDemandBase(), Db::quoteIdent(m_fields.at(key)), marks.join(u',')),
                              params);
        while (q.next()) {
            QVariantList values = readRow(q, 0);
            const auto it = wanted.constFind(values.at(key).toString());
            if (it == wanted.cend())
                continue;
            m_rows[*it] = values;
            wanted.erase(it);
            ++m_fetched;
        }
    } catch (const Db::Error &) {
        // Shown empty like a row deleted meanwhile; read again after the next refresh.
    }
    for (const int r : std::as_const(wanted)) {
        QVariantList gone(m_fields.size());
        gone[key] = m_locators.at(r);
        m_rows[r] = gone;
        ++m_fetched;
    }
    return m_rows.at(row);
}

std::optional<QList<Dataset::GroupCount>> Dataset::readForOpen(std::optional<QSqlQuery> &q) {
    if (!onDemand()) {
        q = Db::run(m_db, selectSql(), onDemandParams());
        return std::nullopt;
    }
    loadOnDemandColumns();
    if (byGroups())
        return readGroupCounts();
    q = readKeysQuery();
    return std::nullopt;
}
