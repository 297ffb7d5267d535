// The dataset's one save path: a row is written with bound values after its rules, only
// where it still holds what was read, and read back as the database stored it.
#include "data/dataset.h"

#include "base/values.h"
#include "data/schema_catalogue.h"

#include <QSqlRecord>
#include <optional>

namespace {
// The change log records changes: a row whose values are as read (the log itself untouched
// by the user) keeps its log as read, so it gets no line and no write.
void keepLogOfUnchangedRow(const QStringList &fields, const QString &logColumn, const QVariantList &typed,
                           const QVariantList &old, QVariantList *values) {
    const auto isLog = [&](int i) {
        return !logColumn.isEmpty() && fields.at(i).compare(logColumn, Qt::CaseInsensitive) == 0;
    };
    for (int i = 0; i < values->size(); ++i)
        if (!Values::sameValue(isLog(i) ? typed.value(i) : values->at(i), old.value(i)))
            return;
    for (int i = 0; i < values->size(); ++i)
        if (isLog(i))
            (*values)[i] = old.value(i);
}
} // namespace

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

QVariantList Dataset::checkedValues(bool inserting) {
    DatasetRow row(m_fields, m_buffer, m_old, inserting);
    for (const RowHook &h : std::as_const(m_beforePostHooks))
        h(row);
    QVariantList values = row.values();
    for (int i = 0; i < values.size(); ++i) {
        QString err;
        values[i] = normalize(m_kinds.at(i), values.at(i), &err);
        if (!err.isEmpty())
            throw DatasetRefused(err);
        if (m_kinds.at(i) == Kind::Text && values.at(i).toString().isEmpty())
            values[i] = QVariant();
        // What is written keeps to the column's length (a stored longer text may stay).
        if (m_kinds.at(i) == Kind::Text && (inserting || !Values::sameValue(values.at(i), m_old.value(i)))) {
            const QString tooLong = Schema::textTooLong(m_table, m_fields.at(i), values.at(i).toString());
            if (!tooLong.isEmpty())
                throw DatasetRefused(tooLong);
        }
    }
    return values;
}

QString Dataset::insertStatement(const QVariantList &values, QVariantList *params) const {
    QStringList cols;
    QStringList marks;
    for (int i = 0; i < values.size(); ++i) {
        if (values.at(i).isNull())
            continue; // the column's default applies
        cols << Db::quoteIdent(m_fields.at(i));
        marks << QStringLiteral("?");
        params->append(bindValue(m_kinds.at(i), values.at(i)));
    }
    QString sql = QStringLiteral("INSERT INTO ") + quotedTable();
    if (cols.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
               marks.join(QStringLiteral(", ")) + u')';
    return sql + QStringLiteral(" RETURNING ") + (m_useLocator ? locatorSelect() : QString()) + u'*';
}

QString Dataset::updateStatement(const QVariantList &values, QVariantList *params) const {
    QStringList cols;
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
            params->append(logNew.mid(logOld.size()));
            continue;
        }
        cols << col + QStringLiteral(" = ?");
        params->append(bindValue(m_kinds.at(i), values.at(i)));
        written << i;
    }
    if (cols.isEmpty())
        return {};
    const QString cond = unchangedCondition(m_current, written, params);
    return QStringLiteral("UPDATE ") + quotedTable() + QStringLiteral(" SET ") + cols.join(QStringLiteral(", ")) +
           QStringLiteral(" WHERE ") + cond + QStringLiteral(" RETURNING ") +
           (m_useLocator ? locatorSelect() : QString()) + u'*';
}

QString Dataset::duplicateKeyMessage(const QVariantList &values) const {
    // The only unique keys of the tables are their primary keys: the row's key values.
    QList<std::pair<QString, QString>> named;
    for (const QString &k : m_keys) {
        const int i = fieldIndex(k);
        if (i < 0 || values.value(i).isNull())
            return Db::duplicateKeyMessage({});
        const QVariant v = values.at(i);
        QString text = v.toString();
        if (m_kinds.at(i) == Kind::DateTime) {
            const QDateTime dt = Db::toDateTime(v);
            text = dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                            : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        }
        // The column as the catalogue spells it (PostgreSQL gives it in lower case).
        const Schema::Table *t = Schema::table(m_table);
        const Schema::Column *c = t ? t->column(m_fields.at(i)) : nullptr;
        named.append({c ? c->name : m_fields.at(i), text});
    }
    return Db::duplicateKeyMessage(named);
}

bool Dataset::writeCurrentRow(const QString &sql, const QVariantList &params) {
    QSqlQuery q = Db::run(m_db, sql, params);
    const bool returned = q.next();
    if (returned)
        takeReturned(q, m_current);
    while (q.next()) {
    }
    q.finish();
    return returned;
}

bool Dataset::post() {
    if (!isEditing())
        return true;
    const bool inserting = m_state == State::Insert;
    const QVariantList typed = m_buffer; // before the hooks
    QVariantList values;
    // What the hooks write besides the row (rights carried to a new login name, ...)
    // stands or falls with the row.
    std::optional<Db::Transaction> tx;
    try {
        tx.emplace(m_db);
        values = checkedValues(inserting);
        if (!inserting)
            keepLogOfUnchangedRow(m_fields, m_logColumn, typed, m_old, &values);
    } catch (const Db::Error &e) {
        tx.reset();
        if (!inserting && rowGone()) {
            conflict(e.message());
            return false;
        }
        fail(e.message(), dynamic_cast<const DatasetRefused *>(&e) != nullptr);
        return false;
    }
    m_buffer = values;
    try {
        QVariantList params;
        const QString sql = inserting ? insertStatement(values, &params) : updateStatement(values, &params);
        if (sql.isEmpty()) {
            m_rows[m_current] = values; // nothing changed
        } else if (!writeCurrentRow(sql, params)) {
            if (inserting) {
                m_rows[m_current] = values;
            } else {
                const bool exists = rowStillExists(m_current);
                tx.reset();
                conflict(exists ? Db::changedElsewhereMessage()
                                : QStringLiteral("Der Datensatz wurde nicht gefunden. Er wurde von einem "
                                                 "anderen Benutzer geändert oder gelöscht."));
                return false;
            }
        }
        tx->commit();
    } catch (const Db::Error &e) {
        // Ended before the message: whatever runs on it then runs outside the failed transaction.
        tx.reset();
        fail(Db::isDuplicateKey(e.message()) ? duplicateKeyMessage(values) : e.message());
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
