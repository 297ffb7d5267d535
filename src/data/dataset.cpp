#include "data/dataset.h"

#include "base/colors.h"
#include "base/gridsort.h"
#include "base/typed.h"
#include "base/values.h"
#include "data/schema_catalogue.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <algorithm>
#include <optional>

// ---------------------------------------------------------------- DatasetRow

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

// ---------------------------------------------------------------- button rule

RecordButtons recordButtons(int rowCount, int currentRow, bool editing) {
    RecordButtons b;
    const bool empty = rowCount <= 0;
    b.first = b.prior = !editing && !empty && currentRow > 0;
    b.next = b.last = !editing && !empty && currentRow < rowCount - 1;
    b.insert = !editing;
    b.remove = !editing && !empty;
    b.post = b.cancel = editing;
    return b;
}

// ---------------------------------------------------------------- Dataset

namespace {
const char *kLocator = "velmo_rowloc";

// Empties lists and gives their memory back (a list keeps its capacity when only cleared).
template <typename... Lists> void emptied(Lists &...lists) {
    ((lists = {}), ...);
}

int compareValues(Dataset::Kind kind, const QVariant &a, const QVariant &b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    switch (kind) {
    case Dataset::Kind::Integer:
    case Dataset::Kind::Float:
    case Dataset::Kind::Bool: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case Dataset::Kind::DateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case Dataset::Kind::Text:
        break;
    }
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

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
    case Schema::Type::Image:
        break;
    }
    return std::nullopt;
}

// Decimal comma, no thousands grouping: the lists' formats ("##0.00") have none, and a
// grouped text would not read back when the cell is edited.
QLocale germanNumbers() {
    QLocale de(QLocale::German, QLocale::Germany);
    de.setNumberOptions(QLocale::OmitGroupSeparator);
    return de;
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
    default:
        return Dataset::Kind::Text;
    }
}
} // namespace

namespace {
QList<std::pair<QString, Dataset::TableRules>> &tableRules() {
    static QList<std::pair<QString, Dataset::TableRules>> rules;
    return rules;
}
} // namespace

void Dataset::registerTableRules(const QString &table, TableRules install) {
    tableRules().append({table, std::move(install)});
}

Dataset::Dataset(const QSqlDatabase &db, const QString &table, QObject *parent)
    : QObject(parent), ConnectionUser(db.connectionName()), m_db(db), m_table(table) {
    m_model = new DatasetModel(this);
    for (const auto &[name, install] : std::as_const(tableRules()))
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            install(*this);
}

Dataset::~Dataset() = default;

void Dataset::setDatabase(const QSqlDatabase &db) {
    m_parked.reset();
    close();
    m_db = db;
    m_released = false;
    setConnectionName(db.connectionName());
}

bool Dataset::savePending(QString *message) {
    if (!isEditing() || post())
        return true;
    if (message)
        *message = m_lastError;
    return false;
}

void Dataset::release() {
    m_released = isOpen();
    // The row shown is shown again after the reopen (its key, as read).
    m_reopenAt.clear();
    if (m_current >= 0)
        for (const QString &k : std::as_const(m_keys))
            m_reopenAt << rowValue(m_current, k);
    const bool hold = std::exchange(m_holdPending, false);
    if (!hold)
        m_parked.reset();
    if (isEditing()) {
        if (hold)
            park();
        else
            cancel();
    }
    close();
}

void Dataset::reopen() {
    if (!m_released)
        return;
    try {
        open();
    } catch (const Db::Error &e) {
        fail(QStringLiteral("Die Daten konnten nach dem Wiederverbinden nicht gelesen werden: ") + e.message());
        return;
    }
    const QVariantList at = std::exchange(m_reopenAt, {});
    if (isEditing() || at.size() != m_keys.size() || at.isEmpty())
        return;
    const int row = findKey(at);
    if (row >= 0 && row != m_current) {
        m_current = row;
        emit afterScroll();
    }
}

int Dataset::findKey(const QVariantList &keyValues) const {
    if (onDemand() && keyValues.size() == 1) {
        // Without reading every row.
        try {
            return onDemandRowOf(keyValues.first());
        } catch (const Db::Error &) {
            return -1;
        }
    }
    for (int r = 0; r < rowCount(); ++r) {
        bool match = true;
        for (int k = 0; k < m_keys.size() && match; ++k)
            match = compareValues(fieldKind(m_keys.at(k)), rowValue(r, m_keys.at(k)), keyValues.at(k)) == 0;
        if (match)
            return r;
    }
    return -1;
}

QString Dataset::pendingOwner() const {
    // The nearest titled object above: the window (no widget is known down here); a kept
    // window's own parent, the main window, has a title too.
    for (const QObject *o = parent(); o; o = o->parent())
        if (const QString t = o->property("windowTitle").toString(); !t.isEmpty())
            return t;
    return {};
}

void Dataset::park() {
    Parked p{m_state, {}, m_useLocator ? m_locators.value(m_current) : QVariant(), m_buffer, m_old};
    for (const QString &k : std::as_const(m_keys))
        p.keys << m_old.value(fieldIndex(k));
    m_buffer.clear();
    m_old.clear();
    m_state = State::Browse; // quietly: the rows are dropped next
    m_parked = std::move(p);
}

void Dataset::restoreParked() {
    if (!m_parked)
        return;
    const Parked p = *std::exchange(m_parked, std::nullopt);
    if (p.buffer.size() != m_fields.size())
        return; // the table changed its columns meanwhile; nothing fits any more
    if (p.state == State::Insert) {
        startNewRow(rowCount());
        m_buffer = p.buffer;
        m_model->rowChanged(m_current);
        emit afterScroll();
        return;
    }
    const int found = m_useLocator ? int(m_locators.indexOf(p.locator)) : m_keys.isEmpty() ? -1 : findKey(p.keys);
    if (found < 0) {
        fail(QStringLiteral("Der bearbeitete Datensatz wurde inzwischen an einem anderen Arbeitsplatz gelöscht; "
                            "Ihre Änderung konnte nicht gespeichert werden."),
             true);
        return;
    }
    m_current = found;
    // The values read before the edit stay the ones compared: a change made elsewhere
    // meanwhile is refused at the post, never overwritten.
    m_buffer = p.buffer;
    m_old = p.old;
    setState(State::Edit);
    m_model->rowChanged(m_current);
    emit afterScroll();
}

void Dataset::setWhere(const QString &condition, const QVariantList &params) {
    m_where = condition;
    m_whereParams = params;
}

void Dataset::setQuery(const QString &sql, const QVariantList &params) {
    m_query = sql;
    m_queryParams = params;
}

void Dataset::setFieldKind(const QString &field, Kind kind) {
    m_kindOverride.insert(field.toLower(), kind);
    const int i = fieldIndex(field);
    if (i >= 0)
        m_kinds[i] = kind;
}

QString Dataset::quotedTable() const {
    return Db::sqlName(m_table);
}

QString Dataset::locatorSelect() const {
    return Db::isPostgres(m_db) ? QStringLiteral("ctid::text AS %1, ").arg(QLatin1String(kLocator))
                                : QStringLiteral("rowid AS %1, ").arg(QLatin1String(kLocator));
}

QString Dataset::selectSql() const {
    if (!m_query.isEmpty())
        return m_query;
    QString sql = QStringLiteral("SELECT ") + (m_useLocator ? locatorSelect() : QString()) +
                  QStringLiteral("* FROM ") + quotedTable();
    if (!m_where.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_where;
    QStringList order;
    if (!m_germanOrder.isEmpty())
        order << Db::germanOrder(m_db, m_germanOrder);
    if (!m_orderBy.isEmpty())
        order << m_orderBy;
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return sql;
}

void Dataset::loadColumns(const QSqlQuery &q) {
    const QSqlRecord rec = q.record();
    m_fields.clear();
    m_kinds.clear();
    QHash<QString, QString> declared;
    if (!Db::isPostgres(m_db) && !m_table.isEmpty()) {
        QSqlQuery p = Db::run(m_db, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {m_table});
        while (p.next())
            declared.insert(p.value(0).toString().toLower(), p.value(1).toString());
    }
    const Schema::Table *known = m_table.isEmpty() ? nullptr : Schema::table(m_table);
    for (int i = m_useLocator ? 1 : 0; i < rec.count(); ++i) {
        const QString name = rec.fieldName(i);
        m_fields << name;
        Kind k = kindFromMeta(rec.field(i).metaType());
        if (const auto fromCatalogue = kindFromCatalogue(known, name))
            k = *fromCatalogue;
        else if (auto it = declared.constFind(name.toLower()); it != declared.cend())
            k = kindFromDeclared(*it);
        m_kinds << m_kindOverride.value(name.toLower(), k);
    }
}

QVariant Dataset::normalize(Kind kind, const QVariant &v, QString *error) const {
    if (!v.isValid() || v.isNull())
        return {};
    switch (kind) {
    case Kind::Text:
        return v.toString();
    case Kind::Bool: {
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
    return v;
}

QVariant Dataset::bindValue(Kind kind, const QVariant &v) const {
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
        return s.isEmpty() ? Db::nullText() : QVariant(s);
    }
    case Kind::DateTime:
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
    emptied(m_rows, m_locators, m_groupValues, m_groupStarts, m_placedKeys);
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
    static const QCollator collator = GridSort::germanCollator();
    std::stable_sort(groups.begin(), groups.end(), [&](const GroupCount &a, const GroupCount &b) {
        const int c = GridSort::compareValues(a.value, b.value, collator);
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
    static const QCollator collator = GridSort::germanCollator();
    for (int g = 0; g < m_groupValues.size(); ++g) {
        if (GridSort::compareValues(m_groupValues.at(g), value, collator) != 0)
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

void Dataset::open() {
    m_released = false;
    const QSqlDatabase db = m_db.db();
    if (m_keys.isEmpty() && m_query.isEmpty() && !m_table.isEmpty()) {
        const QSqlRecord pk = db.primaryIndex(Db::tableName(db, m_table));
        for (int i = 0; i < pk.count(); ++i)
            m_keys << pk.fieldName(i);
    }
    m_useLocator = m_keys.isEmpty() && m_query.isEmpty();
    m_tableColumns.clear();
    if (!m_table.isEmpty()) {
        const QSqlRecord rec = db.record(Db::tableName(db, m_table));
        for (int i = 0; i < rec.count(); ++i)
            m_tableColumns.insert(rec.fieldName(i).toLower());
    }
    // Everything is read before the rows change.
    std::optional<QSqlQuery> q;
    const std::optional<QList<GroupCount>> groups = readForOpen(q);
    m_changing = true;
    m_model->beginResetModel();
    if (!onDemand())
        loadColumns(*q);
    if (groups)
        takeGroups(*groups);
    else
        readRows(*q);
    m_buffer.clear();
    m_old.clear();
    m_state = State::Browse;
    m_current = m_rows.isEmpty() ? -1 : 0;
    if (!onDemand())
        reorderRows(sortOrder(m_sort));
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_model->fieldsChanged();
    m_model->endResetModel();
    m_changing = false;
    emit stateChanged(m_state);
    emit afterOpen();
    emit afterScroll();
    restoreParked();
}

void Dataset::refresh() {
    if (!isOpen()) {
        open();
        return;
    }
    if (isEditing() && !post())
        throw Db::Error(m_lastError);
    QVariantList keyValues;
    if (m_current >= 0)
        for (const QString &k : std::as_const(m_keys))
            keyValues << rowValue(m_current, k);
    const int oldCurrent = m_current;
    std::optional<QSqlQuery> q;
    const std::optional<QList<GroupCount>> groups = readForOpen(q);
    m_changing = true;
    m_model->beginResetModel();
    if (groups)
        takeGroups(*groups);
    else
        readRows(*q);
    m_current = m_rows.isEmpty() ? -1 : std::min(std::max(oldCurrent, 0), rowCount() - 1);
    if (onDemand() && !keyValues.isEmpty()) {
        // The current row by its key, without reading the rows.
        if (const int r = findKey(keyValues); r >= 0)
            m_current = r;
    } else if (!onDemand())
        reorderRows(sortOrder(m_sort));
    if (!onDemand() && !keyValues.isEmpty() && !m_keys.isEmpty())
        if (const int r = findKey(keyValues); r >= 0)
            m_current = r;
    m_model->endResetModel();
    m_changing = false;
    emit afterScroll();
    emit afterRefresh();
}

void Dataset::close() {
    m_changing = true;
    m_model->beginResetModel();
    emptied(m_rows, m_locators, m_groupValues, m_groupStarts, m_placedKeys);
    m_fetched = 0;
    m_buffer.clear();
    m_old.clear();
    m_current = -1;
    m_model->endResetModel();
    m_changing = false;
    setState(State::Inactive);
}

void Dataset::setState(State s) {
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

void Dataset::fail(const QString &message, bool refused) {
    m_lastError = message;
    m_lastRefused = refused;
    m_lastConflict = false;
    emit errorOccurred(message);
}

int Dataset::fieldIndex(const QString &field) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Dataset::Kind Dataset::fieldKind(const QString &field) const {
    const int i = fieldIndex(field);
    return i < 0 ? Kind::Text : m_kinds.at(i);
}

QVariant Dataset::rowValue(int row, const QString &field) const {
    const int i = fieldIndex(field);
    if (i < 0 || row < 0 || row >= rowCount())
        return {};
    if (row == m_current && isEditing())
        return m_buffer.value(i);
    return rowAt(row).value(i);
}

QVariant Dataset::value(const QString &field) const {
    return rowValue(m_current, field);
}

QVariant Dataset::oldValue(const QString &field) const {
    const int i = fieldIndex(field);
    if (i < 0 || m_current < 0)
        return {};
    return isEditing() ? m_old.value(i) : rowAt(m_current).value(i);
}

bool Dataset::moveTo(int row) {
    if (row == m_current)
        return true;
    m_current = row;
    emit afterScroll();
    return true;
}

bool Dataset::setCurrentRow(int row) {
    // Views move their current index while rows come and go; the dataset places its
    // current row itself then.
    if (m_changing)
        return true;
    if (!isOpen() || row < 0 || row >= rowCount())
        return false;
    if (row == m_current)
        return true;
    if (isEditing()) {
        // The row stored may move to its place in the order: the target row moves along.
        m_lastMoves.clear();
        if (!post())
            return false;
        row = m_lastMoves.value(row, row);
    }
    return moveTo(row);
}

int Dataset::findRow(const QString &field, const QVariant &value) const {
    const int i = fieldIndex(field);
    if (i < 0)
        return -1;
    const Kind k = m_kinds.at(i);
    QString err;
    const QVariant want = normalize(k, value, &err);
    for (int r = 0; r < rowCount(); ++r)
        if (compareValues(k, rowValue(r, field), err.isEmpty() ? want : value) == 0)
            return r;
    return -1;
}

bool Dataset::locate(const QString &field, const QVariant &value) {
    const int r = findRow(field, value);
    return r >= 0 && setCurrentRow(r);
}

bool Dataset::edit() {
    if (m_readOnly || !isOpen())
        return false;
    if (isEditing())
        return true;
    if (m_current < 0)
        return append();
    m_buffer = rowAt(m_current);
    m_old = m_buffer;
    setState(State::Edit);
    return true;
}

void Dataset::startNewRow(int at) {
    m_changing = true;
    m_model->beginInsertRows(QModelIndex(), at, at);
    QVariantList empty;
    for (int i = 0; i < m_fields.size(); ++i)
        empty << QVariant();
    m_rows.insert(at, empty);
    m_locators.insert(at, QVariant());
    m_current = at;
    m_old = empty;
    DatasetRow row(m_fields, empty, empty, true);
    try {
        for (const RowHook &h : std::as_const(m_newRowHooks))
            h(row);
    } catch (const Db::Error &e) {
        fail(e.message());
    }
    m_buffer = row.values();
    for (int i = 0; i < m_buffer.size(); ++i) {
        QString err;
        const QVariant v = normalize(m_kinds.at(i), m_buffer.at(i), &err);
        if (err.isEmpty())
            m_buffer[i] = v;
    }
    m_state = State::Insert;
    m_model->endInsertRows();
    m_changing = false;
    emit stateChanged(m_state);
    emit afterScroll();
}

bool Dataset::insert() {
    if (m_readOnly || !isOpen())
        return false;
    if (isEditing() && !post())
        return false;
    startNewRow(m_current < 0 ? 0 : m_current);
    return true;
}

bool Dataset::append() {
    if (m_readOnly || !isOpen())
        return false;
    if (isEditing() && !post())
        return false;
    startNewRow(rowCount());
    return true;
}

bool Dataset::setValue(const QString &field, const QVariant &value) {
    const int i = fieldIndex(field);
    if (i < 0) {
        fail(QStringLiteral("Feld '%1' nicht gefunden").arg(field));
        return false;
    }
    QString err;
    const QVariant v = normalize(m_kinds.at(i), value, &err);
    if (!err.isEmpty()) {
        fail(err);
        return false;
    }
    if (!isEditing() && !edit())
        return false;
    m_buffer[i] = v;
    m_model->rowChanged(m_current);
    return true;
}

QString Dataset::rowCondition(int row, QVariantList *params) const {
    if (m_useLocator) {
        params->append(m_locators.at(row));
        return Db::isPostgres(m_db) ? QStringLiteral("ctid = CAST(? AS tid)") : QStringLiteral("rowid = ?");
    }
    QStringList parts;
    for (const QString &k : m_keys) {
        const int i = fieldIndex(k);
        const QString col = Db::quoteIdent(i >= 0 ? m_fields.at(i) : k);
        const QVariant v = i >= 0 ? rowAt(row).at(i) : QVariant();
        if (v.isNull()) {
            parts << col + QStringLiteral(" IS NULL");
        } else {
            parts << col + QStringLiteral(" = ?");
            params->append(bindValue(fieldKind(k), v));
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

bool Dataset::isTableColumn(int field) const {
    return m_tableColumns.contains(m_fields.at(field).toLower());
}

QString Dataset::unchangedCondition(int row, const QList<int> &fields, QVariantList *params) const {
    QString cond = rowCondition(row, params);
    for (int i : fields) {
        const QVariant read = rowAt(row).value(i);
        // Pictures and columns of a query of its own are not compared.
        if (!isTableColumn(i) || read.metaType() == QMetaType::fromType<QByteArray>())
            continue;
        Db::Compare how = Db::Compare::Plain;
        switch (m_kinds.at(i)) {
        case Kind::Text:
            how = Db::Compare::Text;
            break;
        case Kind::DateTime:
            how = Db::Compare::DateTime;
            break;
        case Kind::Bool:
            how = Db::Compare::Bool;
            break;
        case Kind::Integer:
        case Kind::Float:
            break;
        }
        cond += QStringLiteral(" AND ") + Db::unchangedCondition(m_db, Db::quoteIdent(m_fields.at(i)), how,
                                                                 bindValue(m_kinds.at(i), read), params);
    }
    return cond;
}

bool Dataset::rowGone() const {
    // A row another workstation deleted cannot be stored: it is dropped from the view
    // as after a changed row, instead of staying on screen.
    if (m_current < 0)
        return false;
    try {
        return !rowStillExists(m_current);
    } catch (const Db::Error &) {
        return false;
    }
}

bool Dataset::rowStillExists(int row) const {
    QVariantList params;
    const QString cond = rowCondition(row, &params);
    return Db::scalar(m_db,
                      QStringLiteral("SELECT 1 FROM ") + quotedTable() + QStringLiteral(" WHERE ") + cond,
                      params)
        .isValid();
}

void Dataset::conflict(const QString &message) {
    // Nothing is written over the other workstation's change: the rows are read again.
    cancel();
    QString reread;
    try {
        refresh();
    } catch (const Db::Error &e) {
        reread = QStringLiteral("\n\nDie Daten konnten nicht neu gelesen werden: ") + e.message();
    }
    fail(message + reread, true);
    m_lastConflict = true;
}

void Dataset::takeReturned(QSqlQuery &q, int row) {
    const QSqlRecord rec = q.record();
    QVariantList values = m_buffer;
    for (int i = 0; i < m_fields.size(); ++i) {
        const int j = rec.indexOf(m_fields.at(i));
        if (j < 0)
            continue;
        QString err;
        const QVariant v = normalize(m_kinds.at(i), q.value(j), &err);
        values[i] = err.isEmpty() ? v : q.value(j);
    }
    m_rows[row] = values;
    if (m_useLocator)
        m_locators[row] = q.value(QString::fromLatin1(kLocator));
    else if (onDemand()) {
        m_locators[row] = values.value(fieldIndex(m_keys.first()));
        if (!m_groupValues.isEmpty())
            m_placedKeys.insert(m_locators.at(row).toString());
    }
}

bool Dataset::post() {
    if (!isEditing())
        return true;
    const bool inserting = m_state == State::Insert;
    DatasetRow row(m_fields, m_buffer, m_old, inserting);
    QVariantList values;
    // What the hooks write besides the row (rights carried to a new login name, ...)
    // stands or falls with the row.
    std::optional<Db::Transaction> tx;
    try {
        tx.emplace(m_db);
        for (const RowHook &h : std::as_const(m_beforePostHooks))
            h(row);
        values = row.values();
        for (int i = 0; i < values.size(); ++i) {
            QString err;
            values[i] = normalize(m_kinds.at(i), values.at(i), &err);
            if (!err.isEmpty())
                throw DatasetRefused(err);
            if (m_kinds.at(i) == Kind::Text && values.at(i).toString().isEmpty())
                values[i] = QVariant();
            // What is written keeps to the column's length (a stored longer text may stay).
            if (m_kinds.at(i) == Kind::Text &&
                (inserting || !Values::sameValue(values.at(i), m_old.value(i)))) {
                const QString tooLong = Schema::textTooLong(m_table, m_fields.at(i), values.at(i).toString());
                if (!tooLong.isEmpty())
                    throw DatasetRefused(tooLong);
            }
        }
    } catch (const DatasetRefused &e) {
        tx.reset();
        if (!inserting && rowGone()) {
            conflict(e.message());
            return false;
        }
        fail(e.message(), true);
        return false;
    } catch (const Db::Error &e) {
        tx.reset();
        if (!inserting && rowGone()) {
            conflict(e.message());
            return false;
        }
        fail(e.message());
        return false;
    }
    m_buffer = values;

    QStringList cols;
    QVariantList params;
    if (inserting) {
        QStringList marks;
        for (int i = 0; i < values.size(); ++i) {
            if (values.at(i).isNull())
                continue; // the column's default applies
            cols << Db::quoteIdent(m_fields.at(i));
            marks << QStringLiteral("?");
            params << bindValue(m_kinds.at(i), values.at(i));
        }
        QString sql = QStringLiteral("INSERT INTO ") + quotedTable();
        if (cols.isEmpty())
            sql += QStringLiteral(" DEFAULT VALUES");
        else
            sql += QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                   marks.join(QStringLiteral(", ")) + u')';
        sql += QStringLiteral(" RETURNING ") + (m_useLocator ? locatorSelect() : QString()) + u'*';
        try {
            QSqlQuery q = Db::run(m_db, sql, params);
            if (q.next())
                takeReturned(q, m_current);
            else
                m_rows[m_current] = values;
            while (q.next()) {
            }
            q.finish();
        } catch (const Db::Error &e) {
            fail(e.message());
            return false;
        }
    } else {
        QList<int> written;
        for (int i = 0; i < values.size(); ++i) {
            if (Values::sameValue(values.at(i), m_old.value(i)))
                continue;
            const QString col = Db::quoteIdent(m_fields.at(i));
            // New lines of the change log go on whatever the row holds by now.
            const QString logOld = m_old.value(i).toString();
            const QString logNew = values.at(i).toString();
            if (!m_logColumn.isEmpty() && m_fields.at(i).compare(m_logColumn, Qt::CaseInsensitive) == 0 &&
                logNew.startsWith(logOld)) {
                cols << Db::appendAssignment(col);
                params << logNew.mid(logOld.size());
                continue;
            }
            cols << col + QStringLiteral(" = ?");
            params << bindValue(m_kinds.at(i), values.at(i));
            written << i;
        }
        if (!cols.isEmpty()) {
            const QString cond = unchangedCondition(m_current, written, &params);
            const QString sql = QStringLiteral("UPDATE ") + quotedTable() + QStringLiteral(" SET ") +
                                cols.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + cond +
                                QStringLiteral(" RETURNING ") + (m_useLocator ? locatorSelect() : QString()) +
                                u'*';
            try {
                QSqlQuery q = Db::run(m_db, sql, params);
                if (!q.next()) {
                    q.finish();
                    const bool exists = rowStillExists(m_current);
                    tx.reset();
                    conflict(exists ? Db::changedElsewhereMessage()
                                    : QStringLiteral("Der Datensatz wurde nicht gefunden. Er wurde von einem "
                                                     "anderen Benutzer geändert oder gelöscht."));
                    return false;
                }
                takeReturned(q, m_current);
                while (q.next()) {
                }
                q.finish();
            } catch (const Db::Error &e) {
                fail(e.message());
                return false;
            }
        } else {
            m_rows[m_current] = values;
        }
    }
    try {
        tx->commit();
    } catch (const Db::Error &e) {
        fail(e.message());
        return false;
    }
    m_buffer.clear();
    m_old.clear();
    m_lastError.clear();
    m_lastRefused = false;
    m_lastConflict = false;
    setState(State::Browse);
    m_model->rowChanged(m_current);
    // The row written goes to its place in the order: the grid's sort, else the select's.
    if (!m_sort.isEmpty())
        sortInPlace();
    else
        placeCurrentRow(selectOrder());
    emit afterPost();
    return true;
}

void Dataset::cancel() {
    if (!isEditing())
        return;
    if (m_state == State::Insert) {
        const int at = m_current;
        m_changing = true;
        m_model->beginRemoveRows(QModelIndex(), at, at);
        m_rows.removeAt(at);
        m_locators.removeAt(at);
        m_buffer.clear();
        m_old.clear();
        m_state = State::Browse;
        m_current = m_rows.isEmpty() ? -1 : std::min(at, rowCount() - 1);
        m_model->endRemoveRows();
        m_changing = false;
        emit stateChanged(m_state);
        emit afterScroll();
        return;
    }
    m_buffer.clear();
    m_old.clear();
    setState(State::Browse);
    m_model->rowChanged(m_current);
}

bool Dataset::remove() {
    if (m_readOnly || !isOpen() || m_current < 0)
        return false;
    if (m_state == State::Insert) {
        cancel();
        return true;
    }
    if (m_state == State::Edit)
        cancel();
    const int at = m_current;
    try {
        // What the hooks delete besides the row (a user's rights, ...) stands or falls with it.
        Db::Transaction tx(m_db);
        // A row changed elsewhere since it was read is not deleted: its hooks would
        // remove dependent rows for a row the user has not seen.
        QList<int> all;
        for (int i = 0; i < m_fields.size(); ++i)
            all << i;
        QVariantList params;
        const QString cond = unchangedCondition(at, all, &params);
        const QString existsSql =
            QStringLiteral("SELECT 1 FROM ") + quotedTable() + QStringLiteral(" WHERE ");
        if (!Db::scalar(m_db, existsSql + cond, params).isValid() && rowStillExists(at)) {
            conflict(Db::changedElsewhereMessage());
            return false;
        }
        DatasetRow row(m_fields, rowAt(at), rowAt(at), false);
        for (const DeleteHook &h : std::as_const(m_beforeDeleteHooks))
            h(row);
        QSqlQuery q = Db::run(
            m_db, QStringLiteral("DELETE FROM ") + quotedTable() + QStringLiteral(" WHERE ") + cond, params);
        if (q.numRowsAffected() == 0 && rowStillExists(at)) {
            conflict(Db::changedElsewhereMessage());
            return false;
        }
        tx.commit();
    } catch (const Db::Error &e) {
        fail(e.message());
        return false;
    }
    m_changing = true;
    m_model->beginRemoveRows(QModelIndex(), at, at);
    m_rows.removeAt(at);
    m_locators.removeAt(at);
    m_current = m_rows.isEmpty() ? -1 : std::min(at, rowCount() - 1);
    m_model->endRemoveRows();
    m_changing = false;
    emit afterDelete();
    emit afterScroll();
    return true;
}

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
    static const QCollator collator = GridSort::germanCollator();
    for (const SortKey &k : keys) {
        const int c = GridSort::compareValues(a.at(k.index), b.at(k.index), collator);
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

// ---------------------------------------------------------------- DatasetModel

DatasetModel::DatasetModel(Dataset *ds) : QAbstractTableModel(ds), m_ds(ds) {
    // The row marker "*" follows the state: the grid's row titles are read again, once
    // the change (perhaps amid an insert or a reset) is complete.
    connect(
        ds, &Dataset::stateChanged, this,
        [this] {
            if (rowCount() > 0)
                emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
        },
        Qt::QueuedConnection);
}

QStringList DatasetModel::shownFields() const {
    // Surrogate keys of the catalogue stay out of sight.
    QStringList out;
    for (const QString &f : std::as_const(m_ds->m_fields))
        if (!Schema::isHiddenColumn(m_ds->m_table, f))
            out << f;
    return out;
}

QString DatasetModel::defaultTitle(const QString &field) const {
    // PostgreSQL gives the field names folded to lower case: the title is the name as the
    // catalogue or the window's own statement spells it.
    if (const Schema::Table *t = Schema::table(m_ds->m_table))
        if (const Schema::Column *c = t->column(field))
            return c->name;
    const QString spelled = Schema::columnSpelling(field);
    if (spelled != field && spelled.compare(field, Qt::CaseInsensitive) == 0)
        return spelled;
    const QRegularExpression word(QStringLiteral("(?<![A-Za-z0-9_])%1(?![A-Za-z0-9_])")
                                      .arg(QRegularExpression::escape(field)),
                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = word.match(m_ds->m_query);
    return m.hasMatch() ? m.captured(0) : field;
}

QStringList DatasetModel::defaultTitles(const QStringList &fields) const {
    QStringList out;
    out.reserve(fields.size());
    for (const QString &f : fields)
        out << defaultTitle(f);
    return out;
}

void DatasetModel::fieldsChanged() {
    if (m_allFields) {
        m_columns = shownFields();
        m_titles = defaultTitles(m_columns);
    }
}

void DatasetModel::setColumns(const QStringList &fields, const QStringList &titles) {
    beginResetModel();
    m_allFields = fields.isEmpty();
    m_columns = m_allFields ? shownFields() : fields;
    m_titles = defaultTitles(m_columns);
    for (int i = 0; i < titles.size() && i < m_titles.size(); ++i)
        m_titles[i] = titles.at(i);
    endResetModel();
}

int DatasetModel::columnOf(const QString &field) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DatasetModel::setDecimals(const QString &field, int decimals) {
    m_decimals.insert(field.toLower(), decimals);
}

void DatasetModel::rowChanged(int row) {
    if (row < 0 || row >= rowCount() || m_columns.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int DatasetModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_ds->rowCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    // The row being typed stays in a filtered grid until it is posted or cancelled.
    if (role == GridProxy::KeepShownRole)
        return m_ds->isEditing() && index.row() == m_ds->currentRow();
    const QString field = m_columns.value(index.column());
    if (m_roleHook) {
        const QVariant own = m_roleHook(index.row(), field, role);
        if (own.isValid())
            return own;
    }
    const QVariant v = m_ds->rowValue(index.row(), field);
    const Dataset::Kind kind = m_ds->fieldKind(field);
    switch (role) {
    case Qt::DisplayRole:
        if (v.isNull())
            return QString();
        if (kind == Dataset::Kind::Bool)
            return QVariant();
        if (kind == Dataset::Kind::DateTime) {
            const QDateTime dt = v.toDateTime();
            // A time of day is kept on 30.12.1899 and shown as the time alone.
            if (dt.date() == QDate(1899, 12, 30))
                return Typed::timeText(dt.time());
            return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                            : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        }
        if (kind == Dataset::Kind::Float) {
            const auto it = m_decimals.constFind(field.toLower());
            const QLocale de = germanNumbers();
            if (it != m_decimals.cend())
                return de.toString(v.toDouble(), 'f', *it);
            return de.toString(v.toDouble(), 'g', 15);
        }
        return v.toString();
    case Qt::EditRole:
        if (kind == Dataset::Kind::DateTime && !v.isNull()) {
            const QDateTime dt = v.toDateTime();
            if (dt.time() == QTime(0, 0))
                return dt.date();
            return dt;
        }
        if (kind == Dataset::Kind::Float && !v.isNull())
            return germanNumbers().toString(v.toDouble(), 'g', 15);
        return v;
    case Qt::CheckStateRole:
        if (kind == Dataset::Kind::Bool)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        if (!m_colorField.isEmpty() && field.compare(m_colorField, Qt::CaseInsensitive) == 0 && !v.isNull())
            return winColorToQColor(v.toLongLong());
        return {};
    case Qt::TextAlignmentRole:
        if (kind == Dataset::Kind::Integer || kind == Dataset::Kind::Float)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case GridProxy::ValueRole:
        return v;
    case GridProxy::DateFieldRole:
        return kind == Dataset::Kind::DateTime;
    default:
        return {};
    }
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || m_ds->isReadOnly())
        return false;
    const QString field = m_columns.value(index.column());
    QVariant v = value;
    if (role == Qt::CheckStateRole)
        v = value.toInt() == Qt::Checked;
    else if (role != Qt::EditRole)
        return false;
    if (!isEditableColumn(field) || (m_editCheck && !m_editCheck(field, v)))
        return false;
    if (!m_ds->setCurrentRow(index.row()))
        return false;
    return m_ds->setValue(field, v);
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_titles.value(section);
    if (orientation == Qt::Horizontal && role == GridProxy::FieldNameRole)
        return m_columns.value(section);
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section == m_ds->currentRow() && m_ds->isEditing() ? QStringLiteral("*") : QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_ds->isReadOnly() || !isEditableColumn(m_columns.value(index.column())))
        return f;
    if (m_ds->fieldKind(m_columns.value(index.column())) == Dataset::Kind::Bool)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

bool DatasetModel::isEditableColumn(const QString &field) const {
    if (m_editable.isEmpty())
        return true;
    for (const QString &f : m_editable)
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void DatasetModel::sort(int column, Qt::SortOrder order) {
    const QString field = m_columns.value(column);
    if (field.isEmpty())
        return;
    m_ds->setSort(order == Qt::DescendingOrder ? field + QStringLiteral(" DESC") : field);
}
