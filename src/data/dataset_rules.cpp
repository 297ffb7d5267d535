// The rules' side of the dataset: the row they see, and the rules registered with a table
// that every dataset over it runs.
#include "data/dataset.h"

DatasetRow::DatasetRow(QStringList fields, QVariantList values, QVariantList oldValues, bool isNew)
    : m_fields(std::move(fields)), m_values(std::move(values)), m_old(std::move(oldValues)), m_new(isNew) {}

int DatasetRow::indexOf(const QString &field) const {
    // Rules mostly name a field as the row spells it: that plain match first (rules run
    // for every row of a table in the data check).
    const qsizetype exact = m_fields.indexOf(field);
    if (exact >= 0)
        return int(exact);
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant DatasetRow::value(const QString &field) const {
    return m_values.value(indexOf(field));
}

QVariant DatasetRow::oldValue(const QString &field) const {
    return m_old.value(indexOf(field));
}

void DatasetRow::setValue(const QString &field, const QVariant &value) {
    const int i = indexOf(field);
    if (i < 0)
        throw Db::Error(QStringLiteral("Feld '%1' nicht gefunden").arg(field));
    m_values[i] = value;
}

namespace {
QList<std::pair<QString, Dataset::TableRules>> &tableRules() {
    static QList<std::pair<QString, Dataset::TableRules>> rules;
    return rules;
}
} // namespace

void Dataset::registerTableRules(const QString &table, TableRules install) {
    tableRules().append({table, std::move(install)});
}

void Dataset::installTableRules() {
    for (const auto &[name, install] : std::as_const(tableRules()))
        if (name.compare(m_table, Qt::CaseInsensitive) == 0)
            install(*this);
}

QVariant Dataset::storedValue(const QString &column) const {
    if (!isOpen() || m_current < 0 || m_current >= rowCount())
        return {};
    QVariantList params;
    const QString cond = rowCondition(m_current, &params);
    return Db::scalar(
        m_db, QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(Db::sqlName(column), quotedTable(), cond),
        params);
}
