/*
 * Implements the dataset controller. open() and refresh() read rows inside a model reset, and
 * m_changing tells setCurrentRow() to ignore index moves from views meanwhile. Edits live in
 * m_buffer, with m_old holding the values as read, until post() writes them or cancel() drops
 * them. Before the connection closes, release() records the current row's key values, parks or
 * cancels an edit and closes the dataset. reopen() opens it again: open() restores a parked edit,
 * then reopen() moves back to the recorded row. Values set from outside pass takeNumber() and
 * normalize() before they reach the buffer.
 */
#include "data/dataset.h"

#include "base/typed.h"
#include "data/schema_catalogue.h"

#include <cmath>

#include <QMetaMethod>
#include <QSqlIndex>
#include <QSqlRecord>
#include <algorithm>
#include <optional>

// ---------------------------------------------------------------- button rule

RecordButtons recordButtons(int rowCount, int currentRow, bool editing) {
    // Example: 3 rows, current 0, not editing: first and prior are off, next, last, insert and
    // remove are on, post and cancel are off. With an empty table only insert is on.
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
int compareValues(Dataset::Kind kind, const QVariant &a, const QVariant &b) {
    // NULL sorts before any value, and two NULLs compare equal.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    switch (kind) {
    case Dataset::Kind::Integer:
    case Dataset::Kind::Float:
    case Dataset::Kind::Bool: {
        // Booleans compare as numbers: false 0, true 1.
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
    // Text, and any kind not handled above, compares as strings without case.
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}
} // namespace

Dataset::Dataset(const QSqlDatabase &db, const QString &table, QObject *parent)
    : QObject(parent), ConnectionUser(db.connectionName()), m_db(db), m_table(table) {
    m_model = new DatasetModel(this);
    installTableRules();
}

Dataset::~Dataset() = default;

void Dataset::setDatabase(const QSqlDatabase &db) {
    // A parked edit belongs to the old connection and is dropped. m_released is cleared, so a
    // later reopen() does not open the dataset on the new connection.
    m_parked.reset();
    close();
    m_db = db;
    m_released = false;
    setConnectionName(db.connectionName());
}

bool Dataset::savePending(QString *message) {
    // Nothing pending, or a post that succeeds, allows the close; a failed post answers the last
    // error as the refusal.
    if (!isEditing() || post())
        return true;
    if (message)
        *message = m_lastError;
    return false;
}

bool Dataset::refusalShown() const {
    // fail() emits errorOccurred, so any listener counts as having shown the refusal already.
    return isSignalConnected(QMetaMethod::fromSignal(&Dataset::errorOccurred));
}

void Dataset::release() {
    // Only a dataset that was open is opened again by reopen().
    m_released = isOpen();
    // The row shown is shown again after the reopen (its key, as read).
    m_reopenAt.clear();
    if (m_current >= 0)
        for (const QString &k : std::as_const(m_keys))
            m_reopenAt << rowValue(m_current, k);
    // The hold request is used up by this release; the next release without a new holdPending()
    // cancels the edit.
    const bool hold = std::exchange(m_holdPending, false);
    // Without a hold, an edit parked by an earlier release is dropped as well.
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
    // A dataset closed at release stays closed.
    if (!m_released)
        return;
    try {
        open();
    } catch (const Db::Error &e) {
        fail(QStringLiteral("Die Daten konnten nach dem Wiederverbinden nicht gelesen werden: ") + e.message());
        return;
    }
    const QVariantList at = std::exchange(m_reopenAt, {});
    // No move when restoreParked() already put an edit on its row, when no key was recorded, or
    // when the number of keys changed.
    if (isEditing() || at.size() != m_keys.size() || at.isEmpty())
        return;
    const int row = findKey(at);
    // open() left the current row at 0, so afterScroll is emitted only when the recorded row is
    // elsewhere.
    if (row >= 0 && row != m_current) {
        m_current = row;
        emit afterScroll();
    }
}

int Dataset::findKey(const QVariantList &keyValues) const {
    // With a single key on demand, the row is found without reading every row; a database error
    // counts as not found.
    if (onDemand() && keyValues.size() == 1) {
        // Without reading every row.
        try {
            return onDemandRowOf(keyValues.first());
        } catch (const Db::Error &) {
            return -1;
        }
    }
    // Linear scan, first match wins; each key is compared by its column's kind. Example: an
    // Integer key holding 7 matches "7", since both read as 7.0.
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
    // A table without keys records the current row's locator instead of key values.
    Parked p{m_state, {}, m_useLocator ? m_locators.value(m_current) : QVariant(), m_buffer, m_old};
    for (const QString &k : std::as_const(m_keys))
        p.keys << m_old.value(fieldIndex(k));
    m_buffer.clear();
    m_old.clear();
    // No stateChanged here; close() follows in release() and ends in Inactive.
    m_state = State::Browse; // quietly: the rows are dropped next
    m_parked = std::move(p);
}

void Dataset::restoreParked() {
    if (!m_parked)
        return;
    const Parked p = *std::exchange(m_parked, std::nullopt);
    // The buffer is only put back when its length equals the field count read again.
    if (p.buffer.size() != m_fields.size())
        return; // the table changed its columns meanwhile; nothing fits any more
    if (p.state == State::Insert) {
        // A parked insert becomes a new row at the end with its buffer; no lookup is needed.
        startNewRow(rowCount());
        m_buffer = p.buffer;
        m_model->rowChanged(m_current);
        emit afterScroll();
        return;
    }
    // A table without keys looks the row up by locator; a table with keys uses findKey(); with
    // neither the row counts as not found and the failure is a refusal.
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
    // Kept by lower-case name for when the columns are read; a field already known takes the kind
    // at once.
    m_kindOverride.insert(field.toLower(), kind);
    const int i = fieldIndex(field);
    if (i >= 0)
        m_kinds[i] = kind;
}

QString Dataset::quotedTable() const {
    return Db::sqlName(m_table);
}

QString Dataset::locatorSelect() const {
    // The locator is ctid as text on PostgreSQL and rowid otherwise. It ends with a comma because
    // "*" follows.
    return Db::isPostgres(m_db) ? QStringLiteral("ctid::text AS %1, ").arg(QLatin1String(kLocator))
                                : QStringLiteral("rowid AS %1, ").arg(QLatin1String(kLocator));
}

QString Dataset::selectSql() const {
    // An own query replaces the whole select: the where condition, the order and the locator are
    // not added.
    if (!m_query.isEmpty())
        return m_query;
    QString sql = QStringLiteral("SELECT ") + (m_useLocator ? locatorSelect() : QString()) +
                  QStringLiteral("* FROM ") + quotedTable();
    if (!m_where.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_where;
    QStringList order;
    // Example: setGermanOrderBy("name", "id") gives ORDER BY with the German order of name first,
    // then id.
    if (!m_germanOrder.isEmpty())
        order << Db::germanOrder(m_db, m_germanOrder);
    if (!m_orderBy.isEmpty())
        order << m_orderBy;
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return sql;
}

void Dataset::open() {
    m_released = false;
    const QSqlDatabase db = m_db.db();
    // Primary key columns are looked up only when no keys were set, for a plain table select.
    if (m_keys.isEmpty() && m_query.isEmpty() && !m_table.isEmpty()) {
        const QSqlRecord pk = Db::primaryIndex(db, Db::tableName(db, m_table));
        for (int i = 0; i < pk.count(); ++i)
            m_keys << pk.fieldName(i);
    }
    m_useLocator = m_keys.isEmpty() && m_query.isEmpty();
    m_tableColumns.clear();
    if (!m_table.isEmpty()) {
        const QSqlRecord rec = Db::record(db, Db::tableName(db, m_table));
        for (int i = 0; i < rec.count(); ++i)
            m_tableColumns.insert(rec.fieldName(i).toLower());
    }
    // Everything is read before the rows change.
    std::optional<QSqlQuery> q;
    // With groups, readForOpen() answers them; otherwise it leaves the row statement in q.
    const std::optional<QList<GroupCount>> groups = readForOpen(q);
    // While set, setCurrentRow() ignores views moving their index during the reset.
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
    // The sort may have moved rows, so the current row is put back to the first row of the new
    // order.
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_model->fieldsChanged();
    m_model->endResetModel();
    m_changing = false;
    emit stateChanged(m_state);
    emit afterOpen();
    emit afterScroll();
    // Runs after the open signals, so listeners see the fresh rows first; it may move the current
    // row and emit afterScroll again.
    restoreParked();
}

void Dataset::refresh() {
    if (!isOpen()) {
        open();
        return;
    }
    // A pending row is posted first; if that fails, the refresh stops with the post's error as a
    // Db::Error.
    if (isEditing() && !post())
        throw Db::Error(m_lastError);
    // Key values of the current row are taken before the rows are read again.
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
    // The old position is clamped. Example: old row 5 and 3 rows now gives 2; old row -1 gives 0.
    m_current = m_rows.isEmpty() ? -1 : std::min(std::max(oldCurrent, 0), rowCount() - 1);
    if (onDemand() && !keyValues.isEmpty()) {
        // The current row by its key, without reading the rows.
        if (const int r = findKey(keyValues); r >= 0)
            m_current = r;
    } else if (!onDemand())
        reorderRows(sortOrder(m_sort));
    // After the sort, a row still holding the old key becomes current; otherwise the clamped
    // position stays.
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
    // emptied() assigns empty lists, so their memory is given back and not only cleared.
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

size_t qHash(const FieldKey &key, size_t seed) noexcept {
    size_t h = seed;
    for (const QChar c : key.name)
        h = h * 31 + QChar::toCaseFolded(c.unicode());
    return h;
}

int Dataset::fieldIndex(const QString &field) const {
    return m_fieldIndex.value(FieldKey{field}, -1);
}

Dataset::Kind Dataset::fieldKind(const QString &field) const {
    const int i = fieldIndex(field);
    // An unknown field is treated as text.
    return i < 0 ? Kind::Text : m_kinds.at(i);
}

QVariant Dataset::rowValue(int row, const QString &field) const {
    const int i = fieldIndex(field);
    if (i < 0 || row < 0 || row >= rowCount())
        return {};
    // While editing, the current row answers from the pending buffer.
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
    // While editing, oldValue() answers the values as read before the edit; otherwise the current
    // row as stored.
    return isEditing() ? m_old.value(i) : rowAt(m_current).value(i);
}

bool Dataset::moveTo(int row) {
    // moveTo() does not check the range; setCurrentRow() does that first.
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
    // False for a closed dataset or a row out of range.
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
    // The value is converted to the column's kind when it can be; otherwise the raw value is
    // compared. Example: "42" on an Integer column is compared as 42.
    const QVariant want = normalize(k, value, &err);
    for (int r = 0; r < rowCount(); ++r)
        if (compareValues(k, rowValue(r, field), err.isEmpty() ? want : value) == 0)
            return r;
    return -1;
}

bool Dataset::locate(const QString &field, const QVariant &value) {
    const int r = findRow(field, value);
    // Moving through setCurrentRow() posts a pending edit first; a failed post leaves the current
    // row where it was.
    return r >= 0 && setCurrentRow(r);
}

bool Dataset::edit() {
    if (m_readOnly || !isOpen())
        return false;
    if (isEditing())
        return true;
    // Editing with no current row, as on an empty table, appends a new row.
    if (m_current < 0)
        return append();
    // The buffer and the old values both start as a copy of the stored row.
    m_buffer = rowAt(m_current);
    m_old = m_buffer;
    setState(State::Edit);
    return true;
}

void Dataset::startNewRow(int at) {
    // While set, views moving their index during the insert are ignored.
    m_changing = true;
    m_model->beginInsertRows(QModelIndex(), at, at);
    QVariantList empty;
    for (int i = 0; i < m_fields.size(); ++i)
        empty << QVariant();
    m_rows.insert(at, empty);
    m_locators.insert(at, QVariant());
    m_current = at;
    m_old = empty;
    // New-row hooks see empty values; a hook error is reported, but the row is still created with
    // whatever the hooks had set.
    DatasetRow row(m_fields, empty, empty, true);
    try {
        for (const RowHook &h : std::as_const(m_newRowHooks))
            h(row);
    } catch (const Db::Error &e) {
        fail(e.message());
    }
    m_buffer = row.values();
    // Hook values are converted to their column's kind where they fit; the others stay as the hook
    // set them.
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
    // The new row goes before the current one, or at 0 when there is none.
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

namespace {
// A value for a number column: typed text read as a German number within the column's
// range and with no more places than the column shows (`decimals`, -1: any), a number
// refused when not finite or past a whole-number column; false with the message in *error.
bool takeNumber(Dataset::Kind kind, const QString &table, const QString &field, int decimals,
                const QVariant &current, QVariant *v, QString *error) {
    // Only non-null values of number columns are checked; anything else passes unchanged.
    if ((kind != Dataset::Kind::Integer && kind != Dataset::Kind::Float) || !v->isValid() || v->isNull())
        return true;
    Typed::NumberRange range = Schema::numberRange(table, field);
    range.decimals = decimals;
    // Named as the catalogue spells it (PostgreSQL hands the names over in lower case).
    const Schema::Table *t = Schema::table(table);
    const Schema::Column *c = t ? t->column(field) : nullptr;
    const QString caption = c ? c->name : field;
    // An Integer column is always checked against a whole-number range, even when the schema's
    // range allows places.
    if (kind == Dataset::Kind::Integer && !range.whole)
        range = Typed::wholeRange(range.min, range.max);
    // A number typed as text (a grid cell, a raw edit) is read by the one number reader.
    if (v->metaType().id() == QMetaType::QString) {
        // A cell left as it was keeps its stored value, places beyond those shown included.
        if (range.decimals >= 0 && current.isValid() && !current.isNull()) {
            Typed::NumberRange any = range;
            any.decimals = -1;
            const std::optional<QVariant> n = Typed::number(v->toString(), any, caption, nullptr);
            // Example: a column shown with 2 places stores 1.234; the cell text "1,234" reads back
            // as 1.234, which equals the stored value, so it is kept despite its 3 places.
            if (n && n->isValid() && n->toDouble() == current.toDouble()) {
                *v = *n;
                return true;
            }
        }
        const std::optional<QVariant> n = Typed::number(v->toString(), range, caption, error);
        if (!n)
            return false;
        *v = *n;
        return true;
    }
    // A number from elsewhere: finite, and a whole number within its column's type.
    bool ok = false;
    const double d = v->toDouble(&ok);
    // A value that is not a number is left for normalize() to refuse.
    if (!ok)
        return true; // normalize says what it is not
    if (!std::isfinite(d)) {
        *error = Typed::numberMessage(QString::number(d), caption);
        return false;
    }
    // Min and max are only checked for whole-number columns.
    if (range.whole && (d < double(range.min) || d > double(range.max))) {
        *error = Typed::numberRangeMessage(QString::number(d, 'f', 0), caption, range);
        return false;
    }
    return true;
}
} // namespace

bool Dataset::setValue(const QString &field, const QVariant &value) {
    const int i = fieldIndex(field);
    if (i < 0) {
        fail(QStringLiteral("Feld '%1' nicht gefunden").arg(field));
        return false;
    }
    QString err;
    QVariant typed = value;
    // The current value is passed in, so text left as it was keeps the stored places.
    if (!takeNumber(m_kinds.at(i), m_table, field, m_model->decimals(field), Dataset::value(field), &typed, &err)) {
        fail(err);
        return false;
    }
    const QVariant v = normalize(m_kinds.at(i), typed, &err);
    if (!err.isEmpty()) {
        fail(err);
        return false;
    }
    // The value is checked before the edit starts, so a refused value never puts the row into edit
    // state.
    if (!isEditing() && !edit())
        return false;
    m_buffer[i] = v;
    m_model->rowChanged(m_current);
    return true;
}

void Dataset::cancel() {
    if (!isEditing())
        return;
    // Cancelling an insert removes its placeholder row and keeps the position, clamped. Example: a
    // row inserted at 3 among 4 rows leaves 3 rows and current min(3, 2) = 2.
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
    // An edit only drops the buffer; the stored row was never touched.
    m_buffer.clear();
    m_old.clear();
    setState(State::Browse);
    m_model->rowChanged(m_current);
}
