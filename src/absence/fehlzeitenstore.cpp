/*
 * Reads and writes Fehlzeiten rows and loads the lookup data around them: holidays, absence types,
 * statuses, staff and remaining vacation. kColumns fixes one column order that the SELECTs,
 * fehlzeitFromValues and values() all follow, and the INSERT and UPDATE texts are built from the
 * same list minus ID, so these must change together. FehlzeitWriter prepares its statements once.
 * Its save runs applyRule (date check, stored-key lookup, holidays and entitlement, then
 * fullRule), checks text lengths, and then inserts the row or updates it. An update either writes
 * only the changed columns, guarded by their read values, or writes the whole row. Each row
 * carries asRead, the values as last read or written, which the guarded update compares against.
 */
#include "absence/fehlzeitenstore.h"

#include "base/values.h"
#include "common/security.h"
#include "data/datetimereader.h"
#include "data/db.h"
#include "data/schema_catalogue.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <map>
#include <memory>

namespace Absence {

namespace {
// The order is load-bearing: readers take values by position, ID comes first, and values() lists
// the remaining columns in this order. The ", " separator is also what columnNames splits on.
const QString kColumns = QStringLiteral(
    "ID, Personalnummer, Datumvon, Datumbis, Status, Fehlart, Tage, Werktage, Urlaubstage, Urlaub_geplant, "
    "Urlaub_genommen, Urlaubsberechnung, Farbe, Shape, FarbeMA, Bemerkung, Nachname, Vorname, "
    "AbzugUrlaubTage, "
    "AbzugUrlaubJahr, enthFreitage, Urlaubszuschlag, UrlaubszuschlagDatum, MonatJahr, Protokoll");

// Reported whenever a row looked up by its key is no longer stored.
QString goneMessage() {
    return QStringLiteral("Die Fehlzeit ist nicht mehr vorhanden; sie wurde inzwischen gelöscht.");
}

// Empty text is stored as Db::nullText() rather than as an empty string.
QVariant text(const QString &s) {
    return s.isEmpty() ? Db::nullText() : QVariant(s);
}
QVariant year(int y) {
    // A year of 0 is written as a typed null double. Other years are written as doubles, matching
    // how fehlzeitFromValues reads them back.
    return y == 0 ? QVariant(QMetaType::fromType<double>()) : QVariant(double(y));
}

Fehlzeit readRow(const QSqlQuery &q, Db::DateTimeReader *dates = nullptr) {
    // An optional DateTimeReader can be passed in so that several rows share one.
    return fehlzeitFromValues([&q](int i) { return q.value(i); }, dates);
}

// Every column but ID, in the order of kColumns.
QVariantList values(const Fehlzeit &r) {
    // This one list supplies the INSERT parameters, the UPDATE SET parameters (with the ID
    // appended) and the asRead snapshot. Any conversion here therefore also decides what
    // updateChecked counts as changed.
    return {r.personalnummer,
            Db::dateTimeValue(r.datumvon),
            Db::dateTimeValue(r.datumbis),
            text(r.status),
            text(r.fehlart),
            noNegZero(r.tage),
            noNegZero(r.werktage),
            noNegZero(r.urlaubstage),
            r.urlaubGeplant,
            r.urlaubGenommen,
            r.urlaubsberechnung,
            r.farbe,
            r.shape,
            r.farbeMA,
            text(r.bemerkung),
            text(r.nachname),
            text(r.vorname),
            noNegZero(r.abzugUrlaubTage),
            year(r.abzugUrlaubJahr),
            noNegZero(r.enthFreitage),
            r.urlaubszuschlag,
            Db::dateValue(r.urlaubszuschlagDatum),
            Db::dateValue(r.monatJahr),
            text(r.protokoll)};
}

const QStringList &columnNames() {
    // Built once: kColumns without its leading ID, in the same order as values().
    static const QStringList c = [] {
        QStringList l = kColumns.split(QStringLiteral(", "));
        l.removeFirst();
        return l;
    }();
    return c;
}

QString insertSql() {
    // One placeholder per column. RETURNING ID hands back the new key as a result row, which
    // callers read with next().
    const QStringList &cols = columnNames();
    QStringList marks;
    for (qsizetype i = 0; i < cols.size(); ++i)
        marks.append(QStringLiteral("?"));
    return QStringLiteral("INSERT INTO Fehlzeiten (") + cols.join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(") RETURNING ID");
}

QString updateSql() {
    QStringList sets;
    for (const QString &c : columnNames())
        sets.append(c + QStringLiteral(" = ?"));
    // The key is bound last, after all the SET values.
    return QStringLiteral("UPDATE Fehlzeiten SET ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral(" WHERE ID = ?");
}
} // namespace

Fehlzeit fehlzeitFromValues(const std::function<QVariant(int)> &value, Db::DateTimeReader *dates) {
    // Values are taken by position through a callback, so query rows and any other value source in
    // kColumns order both work. Date-times go through the given reader, or Db::toDateTime without
    // one.
    const auto dateTime = [dates](const QVariant &v) { return dates ? (*dates)(v) : Db::toDateTime(v); };
    Fehlzeit r;
    int i = 0;
    r.id = value(i++);
    r.personalnummer = value(i++).toInt();
    r.datumvon = dateTime(value(i++));
    r.datumbis = dateTime(value(i++));
    r.status = value(i++).toString();
    r.fehlart = value(i++).toString();
    r.tage = value(i++).toDouble();
    r.werktage = value(i++).toDouble();
    r.urlaubstage = value(i++).toDouble();
    r.urlaubGeplant = value(i++).toBool();
    r.urlaubGenommen = value(i++).toBool();
    r.urlaubsberechnung = value(i++).toBool();
    r.farbe = value(i++).toLongLong();
    r.shape = value(i++).toInt();
    r.farbeMA = value(i++).toLongLong();
    r.bemerkung = value(i++).toString();
    r.nachname = value(i++).toString();
    r.vorname = value(i++).toString();
    r.abzugUrlaubTage = value(i++).toDouble();
    // The year is read through a double and truncated, mirroring year(); a null reads as 0.
    r.abzugUrlaubJahr = int(value(i++).toDouble());
    r.enthFreitage = value(i++).toDouble();
    r.urlaubszuschlag = value(i++).toBool();
    r.urlaubszuschlagDatum = Db::toDate(value(i++));
    r.monatJahr = Db::toDate(value(i++));
    r.protokoll = value(i++).toString();
    // The snapshot is stored in written form, so updateChecked compares values that went through
    // the same conversions as the write.
    r.asRead = values(r);
    return r;
}

const QStringList &fehlzeitColumns() {
    // The full list, with ID first.
    static const QStringList c = kColumns.split(QStringLiteral(", "));
    return c;
}

QVariantList fehlzeitValues(const Fehlzeit &row) {
    return values(row);
}

HolidayList loadHolidays(const QSqlDatabase &db, const QDate &from, const QDate &to, bool onlyCounted) {
    // An invalid or reversed range gives an empty list without querying.
    if (!from.isValid() || !to.isValid() || to < from)
        return {};
    QString sql = QStringLiteral("SELECT Datum FROM FeiertagNamen WHERE Datum >= ? AND Datum < ?");
    // The upper bound is the day after to, so holidays on to are included: from 1 May to 3 May
    // queries Datum >= 1 May and < 4 May.
    QVariantList params{Db::dateValue(from), Db::dateValue(to.addDays(1))};
    if (onlyCounted) {
        sql += QStringLiteral(" AND beruecksichtigen = ?");
        params.append(true);
    }
    QSqlQuery q = Db::run(db, sql, params);
    QList<QDate> days;
    while (q.next())
        days.append(Db::toDate(q.value(0)));
    return HolidayList(days);
}

std::optional<Fehlzeit> loadFehlzeit(const QSqlDatabase &db, const QVariant &id) {
    QSqlQuery q = Db::run(
        db, QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM Fehlzeiten WHERE ID = ?"), {id});
    // nullopt when no row has this key.
    if (!q.next())
        return std::nullopt;
    return readRow(q);
}

QList<Fehlzeit> loadFehlzeitenWhere(const QSqlDatabase &db, const QString &condition, const QVariantList &values) {
    // condition is inserted as SQL text, while its values are bound. Rows come sorted by Datumvon
    // and then ID.
    QSqlQuery q = Db::run(
        db, QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM Fehlzeiten WHERE ") + condition +
                QStringLiteral(" ORDER BY Datumvon, ID"),
        values);
    QList<Fehlzeit> rows;
    // One reader is shared across all rows of the query.
    Db::DateTimeReader dates;
    while (q.next())
        rows.append(readRow(q, &dates));
    return rows;
}

QVariant insertFehlzeit(const QSqlDatabase &db, const Fehlzeit &row) {
    QSqlQuery q = Db::run(db, insertSql(), values(row));
    // A missing result row means the insert gave no key, which is treated as an error.
    if (!q.next())
        throw Db::Error(QStringLiteral("Die neue Fehlzeit hat keinen Schlüssel erhalten."));
    return q.value(0);
}

void deleteFehlzeit(const QSqlDatabase &db, const QVariant &id) {
    // Deletes by key alone; the number of affected rows is not read.
    Db::run(db, QStringLiteral("DELETE FROM Fehlzeiten WHERE ID = ?"), {id});
}

// Every statement is bound to one connection. Guarded updates are cached by their SQL text because
// the set of changed columns differs from save to save.
struct FehlzeitWriter::Statements {
    explicit Statements(const QSqlDatabase &db)
        : db(db), holidays(db), stored(db), anspruch(db), insert(db), update(db) {}
    QSqlDatabase db;
    QSqlQuery holidays, stored, anspruch, insert, update;
    std::map<QString, std::unique_ptr<QSqlQuery>> checkedUpdates; // by statement text
};

namespace {
void prepare(QSqlQuery &q, const QString &sql) {
    // Set to forward-only before preparing.
    q.setForwardOnly(true);
    Db::prepare(q, sql);
}
void exec(QSqlQuery &q, const QVariantList &params) {
    Db::exec(q, params);
}

// Picks how the guarded update checks a column's old value: the four date columns by date-time,
// others by the type of the read value, and everything else (for example numbers) as Plain.
Db::Compare compareOf(const QString &column, const QVariant &bound) {
    static const QStringList dates{QStringLiteral("Datumvon"), QStringLiteral("Datumbis"),
                                   QStringLiteral("UrlaubszuschlagDatum"), QStringLiteral("MonatJahr")};
    if (dates.contains(column))
        return Db::Compare::DateTime;
    if (bound.metaType() == QMetaType::fromType<bool>())
        return Db::Compare::Bool;
    if (bound.metaType() == QMetaType::fromType<QString>())
        return Db::Compare::Text;
    return Db::Compare::Plain;
}
} // namespace

FehlzeitWriter::FehlzeitWriter(const QSqlDatabase &db) : m(new Statements(db)) {
    // All fixed statements are prepared once here and reused by each save through this writer.
    prepare(m->holidays, QStringLiteral("SELECT Datum FROM FeiertagNamen WHERE Datum >= ? AND Datum < ? "
                                        "AND beruecksichtigen = ?"));
    prepare(m->stored, QStringLiteral("SELECT Datumvon, Datumbis, Fehlart FROM Fehlzeiten WHERE ID = ?"));
    prepare(m->anspruch, QStringLiteral("SELECT UrlaubsanspruchTage FROM Personal WHERE Personalnummer = ?"));
    prepare(m->insert, insertSql());
    prepare(m->update, updateSql());
}

FehlzeitWriter::~FehlzeitWriter() {
    // The writer owns its statements and deletes them with itself.
    delete m;
}

QString FehlzeitWriter::applyRule(Fehlzeit &row, const QDateTime &now, const QString &user) {
    Fehlzeit work = row;
    // The rule runs on a copy. When the date check fails, only its possibly adjusted dates reach
    // the caller.
    QString msg = checkDates(work);
    if (!msg.isEmpty()) {
        row.datumvon = work.datumvon;
        row.datumbis = work.datumbis;
        return msg;
    }
    std::optional<StoredKey> stored;
    if (!work.isNew()) {
        // An existing row must still be stored; its stored dates and type are handed to fullRule.
        // A missing row throws goneMessage.
        exec(m->stored, {work.id});
        if (!m->stored.next())
            throw Db::Error(goneMessage());
        stored = StoredKey{Db::toDate(m->stored.value(0)), Db::toDate(m->stored.value(1)),
                           m->stored.value(2).toString()};
        // finish releases the result so the prepared query can run again on the next save.
        m->stored.finish();
    }
    // An entitlement booking looks up holidays for its start day only and reads the employee's
    // UrlaubsanspruchTage, which stays 0 when no Personal row matches.
    const bool entitlement = work.fehlart == einbuchungUrlaubstage();
    const QDate von = work.datumvon.date();
    const QDate bis = entitlement ? von : work.datumbis.date();
    // Only holidays marked beruecksichtigen are counted, with the same exclusive next-day bound as
    // loadHolidays.
    exec(m->holidays, {Db::dateValue(von), Db::dateValue(bis.addDays(1)), true});
    QList<QDate> days;
    while (m->holidays.next())
        days.append(Db::toDate(m->holidays.value(0)));
    m->holidays.finish();
    double anspruch = 0;
    if (entitlement) {
        exec(m->anspruch, {work.personalnummer});
        if (m->anspruch.next())
            anspruch = m->anspruch.value(0).toDouble();
        m->anspruch.finish();
    }
    // On a rule message the caller's row is left as it was; on success it receives every value the
    // rule computed.
    msg = fullRule(work, stored, HolidayList(days), anspruch, now, user);
    if (!msg.isEmpty())
        return msg;
    row = work;
    return {};
}

QString FehlzeitWriter::save(Fehlzeit &row, const QDateTime &now, const QString &user) {
    Fehlzeit work = row;
    QString msg = applyRule(work, now, user);
    if (msg.isEmpty()) {
        const QStringList &cols = columnNames();
        const QVariantList v = values(work);
        // String values are checked against the schema's column lengths in column order, and the
        // first message found is returned.
        for (int i = 0; i < cols.size() && msg.isEmpty(); ++i)
            if (v.at(i).metaType() == QMetaType::fromType<QString>())
                msg = Schema::textTooLong(QStringLiteral("Fehlzeiten"), cols.at(i), v.at(i).toString());
    }
    // A rule or length message returns only the dates to the caller, the same way applyRule does.
    if (!msg.isEmpty()) {
        row.datumvon = work.datumvon;
        row.datumbis = work.datumbis;
        return msg;
    }
    if (work.isNew()) {
        exec(m->insert, values(work));
        if (!m->insert.next())
            throw Db::Error(QStringLiteral("Die neue Fehlzeit hat keinen Schlüssel erhalten."));
        work.id = m->insert.value(0);
        m->insert.finish();
    } else if (work.asRead.size() == columnNames().size()) {
        if (!updateChecked(work)) {
            // A failed guarded update reloads the stored row and hands it to the caller together
            // with the changed-elsewhere message. If the row no longer exists at all, goneMessage
            // is thrown instead.
            std::optional<Fehlzeit> now = loadFehlzeit(m->db, work.id);
            if (!now)
                throw Db::Error(goneMessage());
            row = *now;
            return Db::changedElsewhereMessage();
        }
    } else {
        QVariantList p = values(work);
        p.append(work.id);
        exec(m->update, p);
        if (m->update.numRowsAffected() == 0)
            throw Db::Error(goneMessage());
    }
    // The snapshot is refreshed so that the next save compares against what was just written.
    work.asRead = values(work);
    row = work;
    return {};
}

bool FehlzeitWriter::updateChecked(Fehlzeit &work) {
    // Only the columns this save changes are written, each on the condition that it still
    // holds what was read; the change log gets its new lines appended.
    const QStringList &cols = columnNames();
    const QVariantList now = values(work);
    QStringList sets, conds;
    QVariantList setParams, condParams{work.id};
    bool logAppended = false;
    for (int i = 0; i < cols.size(); ++i) {
        const QVariant &read = work.asRead.at(i);
        // Unchanged columns are neither written nor checked, so concurrent changes to them do not
        // block this save.
        if (Values::sameValue(now.at(i), read))
            continue;
        // When the new log extends the one read, only the added tail is written through an
        // appending assignment and no condition is set. Lines appended meanwhile by others then
        // survive: reading "A" and holding "AB" writes just "B".
        if (cols.at(i) == QLatin1String("Protokoll") && work.protokoll.startsWith(read.toString())) {
            sets << Db::appendAssignment(cols.at(i));
            setParams << work.protokoll.mid(read.toString().size());
            logAppended = true;
            continue;
        }
        sets << cols.at(i) + QStringLiteral(" = ?");
        setParams << now.at(i);
        const Db::Compare how = compareOf(cols.at(i), read);
        if (how == Db::Compare::Plain) {
            // A row reads an empty count as 0 (rows of older versions leave counts empty).
            conds << QStringLiteral("COALESCE(%1, 0) = ?").arg(cols.at(i));
            // A null read value is compared as 0, matching the COALESCE.
            condParams << (read.isNull() ? QVariant(0) : read);
            continue;
        }
        // unchangedCondition appends its own parameters to condParams.
        conds << Db::unchangedCondition(m->db, cols.at(i), how, read, &condParams);
    }
    // Nothing changed: success without a query.
    if (sets.isEmpty())
        return true;
    if (logAppended && sets.size() == 1) {
        // Nothing but the change log's new line: the row is as read and gets none.
        work.protokoll = work.asRead.at(cols.indexOf(QStringLiteral("Protokoll"))).toString();
        return true;
    }
    const QString sql =
        QStringLiteral("UPDATE Fehlzeiten SET ") + sets.join(QStringLiteral(", ")) +
        QStringLiteral(" WHERE ID = ?") +
        (conds.isEmpty() ? QString() : QStringLiteral(" AND ") + conds.join(QStringLiteral(" AND ")));
    // The same set of changed columns gives the same text, so its prepared query is reused.
    std::unique_ptr<QSqlQuery> &q = m->checkedUpdates[sql];
    if (!q) {
        auto fresh = std::make_unique<QSqlQuery>(m->db);
        prepare(*fresh, sql);
        q = std::move(fresh);
    }
    // Parameters follow the SQL: the SET values, then the key, then the condition values.
    exec(*q, setParams + condParams);
    // No affected row means either that the row has gone or that a guarded column changed since it
    // was read; the caller tells these apart by reloading.
    const bool hit = q->numRowsAffected() > 0;
    q->finish();
    if (hit && logAppended) // the log as stored now, with lines of other workstations before ours
        work.protokoll =
            Db::scalar(m->db, QStringLiteral("SELECT Protokoll FROM Fehlzeiten WHERE ID = ?"), {work.id})
                .toString();
    return hit;
}

QString saveFehlzeit(const QSqlDatabase &db, Fehlzeit &row, const QDateTime &now, const QString &user) {
    // A fresh writer prepares all its statements on each call.
    FehlzeitWriter w(db);
    return w.save(row, now, user);
}

QString savePlannerMove(const QSqlDatabase &db, Fehlzeit &row, int personalnummer, const QDate &von,
                        const QDate &bis, const QDateTime &now, const QString &user) {
    // The planners move what the absence form edits: only with its right.
    if (!Security::holdsAbsenceRight())
        return Security::absenceRightMessage();
    Fehlzeit work = row;
    // A move to another employee takes that employee's names and colour from Personal. An employee
    // who no longer exists yields a message, and the row is left as passed in.
    if (personalnummer != work.personalnummer) {
        QSqlQuery q = Db::run(
            db, QStringLiteral("SELECT Nachname, Vorname, Farbe FROM Personal WHERE Personalnummer = ?"),
            {personalnummer});
        if (!q.next())
            return QStringLiteral("Der Mitarbeiter %1 ist nicht mehr vorhanden.").arg(personalnummer);
        work.personalnummer = personalnummer;
        work.nachname = q.value(0).toString();
        work.vorname = q.value(1).toString();
        work.farbeMA = q.value(2).toLongLong();
    }
    // Both dates are set to midnight of the given days.
    work.datumvon = QDateTime(von, QTime(0, 0));
    work.datumbis = QDateTime(bis, QTime(0, 0));
    const QString msg = saveFehlzeit(db, work, now, user);
    // On success or on a conflict the caller's row becomes work, which after a conflict is the
    // stored row; any other message leaves the row unchanged.
    if (msg == Db::changedElsewhereMessage())
        row = work; // the stored row
    else if (msg.isEmpty())
        row = work;
    return msg;
}

QList<ResturlaubZeile> resturlaub(const QSqlDatabase &db, int personalnummer) {
    // Sums the non-zero deductions per AbzugUrlaubJahr in ascending year order.
    QSqlQuery q =
        Db::run(db,
                QStringLiteral("SELECT AbzugUrlaubJahr, SUM(AbzugUrlaubTage) AS Resturlaub FROM Fehlzeiten "
                               "WHERE AbzugUrlaubTage <> 0 AND Personalnummer = ? "
                               "GROUP BY AbzugUrlaubJahr ORDER BY AbzugUrlaubJahr"),
                {personalnummer});
    QList<ResturlaubZeile> rows;
    while (q.next()) {
        ResturlaubZeile z;
        // A null year leaves jahr at ResturlaubZeile's default.
        if (!q.value(0).isNull())
            z.jahr = int(q.value(0).toDouble());
        z.resturlaub = noNegZero(q.value(1).toDouble());
        rows.append(z);
    }
    return rows;
}

double resturlaubSumme(const QList<ResturlaubZeile> &rows) {
    double s = 0;
    for (const ResturlaubZeile &z : rows)
        s += z.resturlaub;
    // The per-year amounts are added as they are.
    return noNegZero(s);
}

QList<FehlartInfo> loadFehlarten(const QSqlDatabase &db) {
    // Sorted by type name with the collation clause Db::collateGerman supplies.
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Fehlart, Urlaubsberechnung, Farbe, Shape FROM Fehlarten "
                                             "ORDER BY Fehlart") +
                                  Db::collateGerman(db));
    QList<FehlartInfo> list;
    while (q.next())
        list.append(
            {q.value(0).toString(), q.value(1).toBool(), q.value(2).toLongLong(), q.value(3).toInt()});
    return list;
}

QStringList loadStatus(const QSqlDatabase &db) {
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Status FROM PEStatus ORDER BY Status") + Db::collateGerman(db));
    QStringList list;
    while (q.next())
        list.append(q.value(0).toString());
    return list;
}

QList<MitarbeiterZeile> loadMitarbeiter(const QSqlDatabase &db, bool nurAktive) {
    // The optional filter limits the list to active staff, and the order comes from
    // Db::germanOrder.
    QString sql = QStringLiteral("SELECT Personalnummer, Nachname, Vorname, Farbe, aktiv FROM Personal");
    QVariantList params;
    if (nurAktive) {
        sql += QStringLiteral(" WHERE aktiv = ?");
        params.append(true);
    }
    sql += QStringLiteral(" ORDER BY ") + Db::germanOrder(db, QStringLiteral("Nachname, Vorname"));
    QSqlQuery q = Db::run(db, sql, params);
    QList<MitarbeiterZeile> list;
    while (q.next()) {
        MitarbeiterZeile z;
        z.ma = {q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong()};
        z.aktiv = q.value(4).toBool();
        list.append(z);
    }
    return list;
}

int findMitarbeiter(const QList<MitarbeiterZeile> &list, const QString &typed) {
    // Input is trimmed, and blank input matches nothing. Whole-number input matches Personalnummer
    // (" 42 " finds 42); other text must equal Nachname or "Nachname, Vorname", ignoring case. The
    // first match wins.
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return -1;
    bool isNumber = false;
    const int pnr = t.toInt(&isNumber);
    for (int i = 0; i < list.size(); ++i) {
        const Mitarbeiter &m = list.at(i).ma;
        if (isNumber ? m.personalnummer == pnr
                     : (m.nachname.compare(t, Qt::CaseInsensitive) == 0 ||
                        (m.nachname + QStringLiteral(", ") + m.vorname).compare(t, Qt::CaseInsensitive) == 0))
            return i;
    }
    return -1;
}

QString formatSumme(double v) {
    // Always two decimals with a German comma, so 12.5 gives "12,50".
    return QLocale(QLocale::German).toString(noNegZero(v), 'f', 2);
}

} // namespace Absence
