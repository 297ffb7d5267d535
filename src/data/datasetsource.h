#pragma once
// The current row of a dataset as a field binder's source: values are written with
// Dataset::setValue (so the dataset's rules run at its one save path); a value typed into
// an empty dataset starts a new row when `appendWhenEmpty` is on.
#include "base/fieldsource.h"

class Dataset;

class DatasetSource : public FieldSource {
public:
    explicit DatasetSource(Dataset &dataset, bool appendWhenEmpty = false)
        : m_ds(dataset), m_append(appendWhenEmpty) {}
    bool hasRow() const override;
    QVariant value(const QString &key) const override;
    bool setValue(const QString &key, const QVariant &value) override;
    bool beginEdit() override;
    bool isEditing() const override;
    int maxLength(const QString &key) const override;
    Typed::NumberRange numberRange(const QString &key) const override;

private:
    Dataset &m_ds;
    bool m_append;
};
