#pragma once
// What a form's field binder reads and writes: the current row of a dataset
// (DatasetSource in data/datasetsource.h) or a value object with its own save path
// (ValueSource below). Keys are column names or accessor names, compared without case.
#include "base/typed.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class FieldSource {
public:
    virtual ~FieldSource() = default;
    // Whether there is a row to show and edit.
    virtual bool hasRow() const = 0;
    // The value of the current row; an invalid QVariant for an empty field or no row.
    virtual QVariant value(const QString &key) const = 0;
    // Writes one value through the row's one save path, putting the row into editing;
    // false when it was refused (the source reports why, as its window shows errors).
    virtual bool setValue(const QString &key, const QVariant &value) = 0;
    // The first keystroke in a field: the row counts as changed from now on.
    virtual bool beginEdit() = 0;
    virtual bool isEditing() const = 0;
    // The longest text the field takes; 0 when unlimited.
    virtual int maxLength(const QString &) const { return 0; }
    // What a number field's column holds; decimals when the source does not say.
    virtual Typed::NumberRange numberRange(const QString &) const { return Typed::decimalRange(); }
};

// A value object T read and written as a whole: `read` gives the current one (nullopt:
// no row), `write` takes a changed copy through its save path, `editing` tells whether
// the row is being edited. Each key has a getter and a setter (see member()).
template <typename T> class ValueSource : public FieldSource {
public:
    struct Accessor {
        std::function<QVariant(const T &)> get;
        std::function<void(T &, const QVariant &)> set;
    };

    ValueSource(std::function<std::optional<T>()> read, std::function<bool(const T &)> write,
                std::function<bool()> editing, const QList<std::pair<QString, Accessor>> &accessors)
        : m_read(std::move(read)), m_write(std::move(write)), m_editing(std::move(editing)) {
        for (const auto &a : accessors)
            m_accessors.insert(a.first.toLower(), a.second);
    }

    bool hasRow() const override { return m_read().has_value(); }
    QVariant value(const QString &key) const override {
        const std::optional<T> row = m_read();
        const auto it = m_accessors.constFind(key.toLower());
        return row && it != m_accessors.cend() ? it->get(*row) : QVariant();
    }
    bool setValue(const QString &key, const QVariant &value) override {
        std::optional<T> row = m_read();
        const auto it = m_accessors.constFind(key.toLower());
        if (!row || it == m_accessors.cend())
            return false;
        it->set(*row, value);
        return m_write(*row);
    }
    // Writing the unchanged value puts the row into editing.
    bool beginEdit() override {
        const std::optional<T> row = m_read();
        return row && (m_editing() || m_write(*row));
    }
    bool isEditing() const override { return m_editing(); }

private:
    std::function<std::optional<T>()> m_read;
    std::function<bool(const T &)> m_write;
    std::function<bool()> m_editing;
    QHash<QString, typename ValueSource<T>::Accessor> m_accessors;
};

// The accessor of a data member: an empty field (invalid QVariant) gives M's default.
template <typename T, typename M> typename ValueSource<T>::Accessor member(M T::*field) {
    return {[field](const T &row) { return QVariant::fromValue(row.*field); },
            [field](T &row, const QVariant &v) { row.*field = v.isValid() ? v.value<M>() : M(); }};
}
