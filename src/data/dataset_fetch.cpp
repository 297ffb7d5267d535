// Reading a dataset's rows: all at once, or on demand (the keys in order first, the values
// of a row with the page around it).
#include "data/dataset.h"

#include <QSqlRecord>
#include <algorithm>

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
    m_rows.clear();
    m_locators.clear();
    m_fetched = 0;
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

QSqlQuery Dataset::readKeysQuery() {
    const QVariantList params = m_query.isEmpty() ? m_whereParams : m_queryParams;
    const QString base = QStringLiteral("(") + onDemandBase() + QStringLiteral(") q");
    // The columns first: the order names them.
    loadColumns(Db::run(m_db, QStringLiteral("SELECT * FROM ") + base + QStringLiteral(" WHERE 1 = 0"), params));
    const QString key = Db::quoteIdent(m_fields.value(fieldIndex(m_keys.first()), m_keys.first()));
    QStringList order;
    // Empty values first, as the rows held in memory sort.
    const bool pg = Db::isPostgres(m_db);
    for (const SortKey &k : sortKeys(m_sort)) {
        const QString col = Db::quoteIdent(m_fields.at(k.index)) + (k.desc ? QStringLiteral(" DESC") : QString());
        order << (m_kinds.at(k.index) == Kind::Text ? Db::germanOrder(m_db, col) : col) +
                     (!pg ? QString() : k.desc ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"));
    }
    if (order.isEmpty()) {
        if (!m_germanOrder.isEmpty())
            order << Db::germanOrder(m_db, m_germanOrder);
        if (!m_orderBy.isEmpty())
            order << m_orderBy;
    }
    order << key;
    return Db::run(m_db, QStringLiteral("SELECT ") + key + QStringLiteral(" FROM ") + base +
                             QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")),
                   params);
}

const QVariantList &Dataset::rowAt(int row) const {
    constexpr int kPage = 200;       // rows read at once
    constexpr int kKeptRows = 20000; // rows kept before the older ones are dropped
    if (!m_rows.at(row).isEmpty() || !onDemand() || m_locators.at(row).isNull())
        return m_rows.at(row);
    if (m_fetched + kPage > kKeptRows) {
        for (int r = 0; r < m_rows.size(); ++r)
            if (r != m_current && !m_locators.at(r).isNull())
                m_rows[r] = QVariantList(); // read again when needed
        m_fetched = 0;
    }
    const int key = fieldIndex(m_keys.first());
    const int from = row - row % kPage;
    const int to = std::min(int(m_rows.size()), from + kPage);
    QVariantList params = m_query.isEmpty() ? m_whereParams : m_queryParams;
    QHash<QString, int> wanted;
    QStringList marks;
    for (int r = from; r < to; ++r)
        if (m_rows.at(r).isEmpty() && !m_locators.at(r).isNull()) {
            wanted.insert(m_locators.at(r).toString(), r);
            params << m_locators.at(r);
            marks << QStringLiteral("?");
        }
    try {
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
