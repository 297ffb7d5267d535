/*
 * Passes a field binder's reads and writes to a Dataset's current row, reads nothing without a
 * row, and takes text lengths and number ranges for the dataset's table from the schema catalogue.
 */
#include "data/datasetsource.h"

#include "data/dataset.h"
#include "data/schema_catalogue.h"

bool DatasetSource::hasRow() const {
    return m_ds.isOpen() && m_ds.currentRow() >= 0;
}

QVariant DatasetSource::value(const QString &key) const {
    return hasRow() ? m_ds.value(key) : QVariant();
}

bool DatasetSource::setValue(const QString &key, const QVariant &value) {
    if (!m_ds.isOpen() || m_ds.fieldIndex(key) < 0)
        return false;
    // Without a current row, a write first appends one, but only if appending is on and the append
    // succeeds.
    if (m_ds.currentRow() < 0 && !(m_append && m_ds.append()))
        return false;
    return m_ds.setValue(key, value);
}

bool DatasetSource::beginEdit() {
    // edit() is called only when no edit is already under way.
    return hasRow() && (m_ds.isEditing() || m_ds.edit());
}

bool DatasetSource::isEditing() const {
    return m_ds.isEditing();
}

int DatasetSource::maxLength(const QString &key) const {
    return Schema::textLength(m_ds.table(), key);
}

Typed::NumberRange DatasetSource::numberRange(const QString &key) const {
    return Schema::numberRange(m_ds.table(), key);
}
