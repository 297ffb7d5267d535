// The kinds of a dataset's columns and the one conversion of values to them: as read, as
// typed, and as bound for writing.
#include "data/dataset.h"

#include "data/schema_catalogue.h"

#include <QSqlField>
#include <QSqlRecord>
#include <optional>

namespace {
// Maps a declared column type to a kind by case-insensitive substring tests, so the order of the
// tests decides overlaps: "TIMESTAMP" is DateTime, "BIGINT" or "TINYINT" is Integer,
// "DECIMAL(10,2)" is Float, and any unmatched type such as "VARCHAR" is Text.
Dataset::Kind kindFromDeclared(const QString &declared) {
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("BOOL")) || t == QLatin1String("BIT"))
        return Dataset::Kind::Bool;
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return Dataset::Kind::DateTime;
    if (t.contains(QLatin1String("INT")) || t.contains(QLatin1String("COUNTER")))
        return Dataset::Kind::Integer;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("NUM")) ||
        t.contains(QLatin1String("DEC")) || t.contains(QLatin1String("CURRENCY")))
        return Dataset::Kind::Float;
    return Dataset::Kind::Text;
}

// The catalogue knows the kind on both engines (SQLite keeps booleans as INTEGER and
// date-times as TEXT).
std::optional<Dataset::Kind> kindFromCatalogue(const Schema::Table *table, const QString &field) {
    // A null table or a column the catalogue does not list yields no kind, so the caller falls
    // back to the declared type.
    const Schema::Column *c = table ? table->column(field) : nullptr;
    if (!c)
        return std::nullopt;
    switch (c->type) {
    case Schema::Type::Bit:
        return Dataset::Kind::Bool;
    case Schema::Type::SmallInt:
    case Schema::Type::Integer:
    case Schema::Type::Counter:
        return Dataset::Kind::Integer;
    case Schema::Type::Double:
    case Schema::Type::Currency:
        return Dataset::Kind::Float;
    case Schema::Type::DateTime:
        return Dataset::Kind::DateTime;
    case Schema::Type::Text:
    case Schema::Type::Memo:
    case Schema::Type::Guid:
        return Dataset::Kind::Text;
    // Image columns have no kind here, so their kind comes from the declared type or the driver's
    // type instead.
    case Schema::Type::Image:
        break;
    }
    return std::nullopt;
}

Dataset::Kind kindFromMeta(QMetaType t) {
    switch (t.id()) {
    case QMetaType::Bool:
        return Dataset::Kind::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Dataset::Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Dataset::Kind::Float;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return Dataset::Kind::DateTime;
    // Every other driver type, such as strings or byte arrays, is treated as Text.
    default:
        return Dataset::Kind::Text;
    }
}
} // namespace

// Rebuilds m_fields, m_fieldIndex and m_kinds in step, so the same index always names a column and
// its kind.
void Dataset::loadColumns(const QSqlQuery &q) {
    const QSqlRecord rec = q.record();
    m_fields.clear();
    m_fieldIndex.clear();
    m_kinds.clear();
    QHash<QString, QString> declared;
    // Only a non-Postgres table is asked for its declared types, keyed by lower-case name so the
    // lookup below ignores case.
    if (!Db::isPostgres(m_db) && !m_table.isEmpty()) {
        QSqlQuery p = Db::run(m_db, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {m_table});
        while (p.next())
            declared.insert(p.value(0).toString().toLower(), p.value(1).toString());
    }
    const Schema::Table *known = m_table.isEmpty() ? nullptr : Schema::table(m_table);
    // With a locator the query's first column is the locator, not a dataset field, so it is
    // skipped.
    for (int i = m_useLocator ? 1 : 0; i < rec.count(); ++i) {
        const QString name = rec.fieldName(i);
        m_fields << name;
        if (!m_fieldIndex.contains(FieldKey{name})) // the first of a name counts, as before
            m_fieldIndex.insert(FieldKey{name}, int(m_fields.size()) - 1);
        // The kind is chosen in this order of precedence: the override by lower-case name, then
        // the catalogue, then the declared type, then the driver's reported type.
        Kind k = kindFromMeta(rec.field(i).metaType());
        if (const auto fromCatalogue = kindFromCatalogue(known, name))
            k = *fromCatalogue;
        else if (auto it = declared.constFind(name.toLower()); it != declared.cend())
            k = kindFromDeclared(*it);
        m_kinds << m_kindOverride.value(name.toLower(), k);
    }
}

QVariant Dataset::normalize(Kind kind, const QVariant &v, QString *error) const {
    // Invalid or null input always becomes a null variant and never sets an error.
    if (!v.isValid() || v.isNull())
        return {};
    switch (kind) {
    case Kind::Text:
        return v.toString();
    case Kind::Bool: {
        // Typed text accepts true/false, wahr/falsch, 1, 0 and -1 (as true), in any case. Any
        // other non-blank text sets *error, so callers must pass a non-null error.
        if (v.metaType().id() == QMetaType::QString) {
            const QString s = v.toString().trimmed().toLower();
            if (s.isEmpty())
                return {};
            if (s == QLatin1String("wahr") || s == QLatin1String("true") || s == QLatin1String("1") ||
                s == QLatin1String("-1"))
                return true;
            if (s == QLatin1String("falsch") || s == QLatin1String("false") || s == QLatin1String("0"))
                return false;
            *error = QStringLiteral("'%1' ist kein gültiger Wahrheitswert").arg(v.toString());
            return {};
        }
        return v.toBool();
    }
    case Kind::Integer:
    case Kind::Float: {
        // Typed text: blank is NULL, a decimal comma counts as a point.
        const bool isText = v.metaType().id() == QMetaType::QString;
        QString t = isText ? v.toString().trimmed() : QString();
        if (isText && t.isEmpty())
            return {};
        // For example "1,5" becomes "1.5": as Float it gives 1.5, but as Integer toLongLong fails
        // and an error is reported. Non-text input leaves t empty, so this replace does nothing.
        t.replace(u',', u'.');
        bool ok = false;
        QVariant n;
        if (kind == Kind::Integer)
            n = isText ? t.toLongLong(&ok) : v.toLongLong(&ok);
        else
            n = isText ? t.toDouble(&ok) : v.toDouble(&ok);
        if (!ok) {
            *error = (kind == Kind::Integer ? QStringLiteral("'%1' ist kein gültiger Integerwert")
                                            : QStringLiteral("'%1' ist kein gültiger Gleitkommawert"))
                         .arg(v.toString());
            return {};
        }
        return n;
    }
    case Kind::DateTime: {
        // Blank text is null, but any other text that Db::toDateTime cannot read is an error.
        if (v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty())
            return {};
        const QDateTime dt = Db::toDateTime(v);
        if (!dt.isValid()) {
            *error = QStringLiteral("'%1' ist kein gültiges Datum").arg(v.toString());
            return {};
        }
        return dt;
    }
    }
    // Reached only for a kind value outside the enum.
    return v;
}

QVariant Dataset::bindValue(Kind kind, const QVariant &v) const {
    // A null is bound with the column's type, so the driver writes a typed null for Bool, Integer
    // and Float. Text and DateTime nulls use Db::nullText().
    if (!v.isValid() || v.isNull()) {
        switch (kind) {
        case Kind::Bool:
            return QVariant(QMetaType::fromType<bool>());
        case Kind::Integer:
            return QVariant(QMetaType::fromType<qlonglong>());
        case Kind::Float:
            return QVariant(QMetaType::fromType<double>());
        default:
            return Db::nullText();
        }
    }
    switch (kind) {
    case Kind::Text: {
        const QString s = v.toString();
        // An empty string is written as the same null as a missing value, so "" is not stored as
        // itself.
        return s.isEmpty() ? Db::nullText() : QVariant(s);
    }
    case Kind::DateTime:
        // The value is not checked here: it is expected to have passed through normalize first.
        return Db::dateTimeValue(Db::toDateTime(v));
    case Kind::Bool:
        return v.toBool();
    case Kind::Integer:
        return v.toLongLong();
    case Kind::Float:
        return v.toDouble();
    }
    return v;
}
