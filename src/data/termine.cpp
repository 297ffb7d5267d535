/*
 * Reads and writes appointments in the table TermineNeu with guarded updates: readRow keeps each
 * row's column values as queried in asRead, and save and remove turn them into WHERE conditions,
 * so the statement changes the row only if the compared columns still hold what was read;
 * otherwise Conflict is thrown. columns(), columnInfo() and values() are parallel lists that pair
 * by index. The date, time and duration columns are derived from Beginn and Ende, by derive() for
 * a Termin and by applyRules() for name-keyed edits.
 */
#include "data/termine.h"

#include "base/clock.h"
#include "base/guid.h"
#include "base/values.h"
#include "data/bulk.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>

namespace Termine {

namespace {
// Columns written by save(), in this order; UID is the key and comes last in an update.
const QStringList &columns() {
    // The order here fixes the index of each column in columnInfo(), values() and asRead; index 23
    // is LastModificationTime.
    static const QStringList c = {
        QStringLiteral("Beginn"),        QStringLiteral("Ende"),           QStringLiteral("Betreff"),
        QStringLiteral("TerminNotiz"),   QStringLiteral("Resource"),       QStringLiteral("RECURRENCY"),
        QStringLiteral("MINTIME"),       QStringLiteral("MAXTIME"),        QStringLiteral("Color"),
        QStringLiteral("Shape"),         QStringLiteral("Alarm"),          QStringLiteral("AlarmBefore"),
        QStringLiteral("AllDayEventOutlook"), QStringLiteral("Kundennummer"), QStringLiteral("ObjektReferenz"),
        QStringLiteral("TerminArt"),     QStringLiteral("Geburtstag"),     QStringLiteral("Quelle"),
        QStringLiteral("GUIDOutlook"),   QStringLiteral("Personalnummer"), QStringLiteral("Ansprechpartner"),
        QStringLiteral("Artikelnummer"), QStringLiteral("Aufwand"),        QStringLiteral("LastModificationTime"),
        QStringLiteral("BeginnDatum"),   QStringLiteral("BeginnUhrzeit"),  QStringLiteral("EndeDatum"),
        QStringLiteral("EndeUhrzeit"),   QStringLiteral("DauerStunden")};
    return c;
}

// Follows columns are written but never put into a WHERE comparison.
enum ColumnUse { Kept, Follows }; // derived columns follow from others and are not compared

struct ColumnInfo {
    Db::Compare how;
    ColumnUse use;
};

// How each column of columns() is compared with what was read.
const QList<ColumnInfo> &columnInfo() {
    using C = Db::Compare;
    // There are 29 entries, one per column in columns() and in the same order. MINTIME, MAXTIME
    // and the last five derived columns are Follows.
    static const QList<ColumnInfo> info = {
        {C::DateTime, Kept}, {C::DateTime, Kept}, {C::Text, Kept},     {C::Text, Kept},     {C::Plain, Kept},
        {C::Text, Kept},     {C::DateTime, Follows}, {C::DateTime, Follows}, {C::Plain, Kept}, {C::Plain, Kept},
        {C::Bool, Kept},     {C::Plain, Kept},    {C::Bool, Kept},     {C::Text, Kept},     {C::Text, Kept},
        {C::Plain, Kept},    {C::Bool, Kept},     {C::Text, Kept},     {C::Text, Kept},     {C::Plain, Kept},
        {C::Text, Kept},     {C::Text, Kept},     {C::Plain, Kept},    {C::DateTime, Kept}, {C::DateTime, Follows},
        {C::DateTime, Follows}, {C::DateTime, Follows}, {C::DateTime, Follows}, {C::Plain, Follows}};
    return info;
}
// Index of LastModificationTime in columns(), counting from 0.
constexpr int kLastModifiedColumn = 23;

// A stored value in the form it is bound with, for comparing it in a WHERE.
QVariant boundForm(const QVariant &v, Db::Compare how) {
    // Null and invalid values become one plain null, so a typed null from values() and a null read
    // from the query compare equal.
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (how) {
    case Db::Compare::Text:
        // NULL and '' are one value to the program.
        return v.toString().isEmpty() ? QVariant() : QVariant(v.toString());
    case Db::Compare::DateTime:
        return Db::dateTimeValue(Db::toDateTime(v));
    case Db::Compare::Bool:
        // A stored flag such as 1 is brought to a bool, like the value written.
        return v.toBool();
    case Db::Compare::Plain:
        break;
    }
    return v;
}

QVariant text(const QString &s) {
    // Empty strings are written as Db::nullText().
    return s.isEmpty() ? Db::nullText() : QVariant(s);
}

// Builds one value per column in columns() order. Null int and double fields become nulls of that
// type rather than 0, and Betreff is cut to 255 characters.
QVariantList values(const Termin &t) {
    const Derived d = derive(t.beginn, t.ende);
    return {Db::dateTimeValue(t.beginn),
            Db::dateTimeValue(t.ende),
            text(t.betreff.left(255)),
            t.notiz,
            t.resource,
            text(t.recurrency),
            Db::dateTimeValue(t.minTime),
            Db::dateTimeValue(t.maxTime),
            t.color,
            t.shape,
            t.alarm,
            t.alarmBefore.isNull() ? QVariant(QMetaType::fromType<int>()) : QVariant(t.alarmBefore.toInt()),
            t.allDay,
            text(t.kundennummer),
            text(t.objektReferenz),
            t.terminArt,
            t.geburtstag,
            text(t.quelle),
            text(t.guidOutlook),
            t.personalnummer.isNull() ? QVariant(QMetaType::fromType<int>()) : QVariant(t.personalnummer.toInt()),
            text(t.ansprechpartner),
            text(t.artikelnummer),
            t.aufwand.isNull() ? QVariant(QMetaType::fromType<double>()) : QVariant(t.aufwand.toDouble()),
            Db::dateTimeValue(t.lastModified),
            Db::dateValue(d.beginnDatum),
            d.beginnUhrzeit.isValid() ? Db::timeValue(d.beginnUhrzeit) : Db::nullText(),
            Db::dateValue(d.endeDatum),
            d.endeUhrzeit.isValid() ? Db::timeValue(d.endeUhrzeit) : Db::nullText(),
            t.beginn.isValid() && t.ende.isValid() ? QVariant(d.dauerStunden)
                                                   : QVariant(QMetaType::fromType<double>())};
}

// The before-post rules on the struct.
void prepare(Termin &t, bool keepModified) {
    // An empty note is stored as a single space and a null effort as 0.
    if (t.notiz.isEmpty())
        t.notiz = QStringLiteral(" ");
    if (t.aufwand.isNull())
        t.aufwand = 0.0;
    if (!keepModified || !t.lastModified.isValid()) {
        QDateTime now = Clock::now();
        // The milliseconds are cut off, so for example 10:15:30.750 is stored as 10:15:30.
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        t.lastModified = now;
    }
}

QString conflictText() {
    return QStringLiteral("Der Termin wurde inzwischen an einem anderen Arbeitsplatz geändert oder "
                          "gelöscht. Bitte die Ansicht aktualisieren und die Änderung erneut eingeben.");
}

// "... AND <column> = <as read>" for the given columns (`read` as it came from the query).
QString readCondition(const QSqlDatabase &db, const QVariantList &read, const QList<int> &cols, QVariantList *params) {
    QString cond;
    // boundForm brings each read value into the form it is written in; Db::unchangedCondition
    // builds each term and appends its parameters.
    for (int i : cols)
        cond += QStringLiteral(" AND ") +
                Db::unchangedCondition(db, columns().at(i), columnInfo().at(i).how,
                                       boundForm(read.at(i), columnInfo().at(i).how), params);
    return cond;
}

// "... AND LastModificationTime = ?" for the value the row was read with.
QString unchangedSince(const QDateTime &read, QVariantList *params) {
    // Used when no asRead exists. An invalid read time matches only rows whose
    // LastModificationTime is NULL.
    if (!read.isValid())
        return QStringLiteral(" AND LastModificationTime IS NULL");
    params->append(Db::dateTimeValue(read));
    return QStringLiteral(" AND LastModificationTime = ?");
}
} // namespace

Derived derive(const QDateTime &beginn, const QDateTime &ende) {
    // An invalid beginn or ende leaves its date and time parts default-constructed.
    Derived d;
    if (beginn.isValid()) {
        d.beginnDatum = beginn.date();
        d.beginnUhrzeit = beginn.time();
    }
    if (ende.isValid()) {
        d.endeDatum = ende.date();
        d.endeUhrzeit = ende.time();
    }
    if (beginn.isValid() && ende.isValid()) {
        // Wall-clock difference: both sides read as UTC, so a change of the clocks between
        // them does not count.
        const QDateTime b(beginn.date(), beginn.time(), Qt::UTC);
        const QDateTime e(ende.date(), ende.time(), Qt::UTC);
        d.dauerStunden = double(b.secsTo(e)) / 3600.0;
    }
    return d;
}

// Applies the same derived-column and default rules as values() and prepare(), through column-name
// accessors. LastModificationTime here takes Clock::now() without the cut to whole seconds that
// prepare() makes.
void applyRules(const std::function<QVariant(const QString &)> &get,
                const std::function<void(const QString &, const QVariant &)> &set, bool keepModified) {
    const QDateTime b = Db::toDateTime(get(QStringLiteral("Beginn")));
    const QDateTime e = Db::toDateTime(get(QStringLiteral("Ende")));
    const Derived d = derive(b, e);
    set(QStringLiteral("BeginnDatum"), Db::dateValue(d.beginnDatum));
    set(QStringLiteral("BeginnUhrzeit"), d.beginnUhrzeit.isValid() ? Db::timeValue(d.beginnUhrzeit) : Db::nullText());
    set(QStringLiteral("EndeDatum"), Db::dateValue(d.endeDatum));
    set(QStringLiteral("EndeUhrzeit"), d.endeUhrzeit.isValid() ? Db::timeValue(d.endeUhrzeit) : Db::nullText());
    set(QStringLiteral("DauerStunden"),
        b.isValid() && e.isValid() ? QVariant(d.dauerStunden) : QVariant(QMetaType::fromType<double>()));
    const QVariant aufwand = get(QStringLiteral("Aufwand"));
    // A null effort and an empty effort both count as none and become 0.
    if (aufwand.isNull() || aufwand.toString().isEmpty())
        set(QStringLiteral("Aufwand"), 0.0);
    if (get(QStringLiteral("TerminNotiz")).toString().isEmpty())
        set(QStringLiteral("TerminNotiz"), QStringLiteral(" "));
    if (!keepModified)
        set(QStringLiteral("LastModificationTime"), Db::dateTimeValue(Clock::now()));
}

QString windowCondition() {
    // Takes two parameters: a row matches if it begins at or after the first, or if it recurs and
    // its MAXTIME is NULL or not before the second.
    return QStringLiteral("(Beginn >= ? OR (RECURRENCY IS NOT NULL AND (MAXTIME IS NULL OR MAXTIME >= ?)))");
}

namespace {
// Reads a row through `v`, which answers a column's value by its name.
template <typename V> Termin readRow(V v) {
    Termin t;
    t.uid = v("UID").toString();
    t.beginn = Db::toDateTime(v("Beginn"));
    t.ende = Db::toDateTime(v("Ende"));
    t.betreff = v("Betreff").toString();
    t.notiz = v("TerminNotiz").toString();
    t.resource = v("Resource").toInt();
    t.recurrency = v("RECURRENCY").toString();
    t.minTime = Db::toDateTime(v("MINTIME"));
    t.maxTime = Db::toDateTime(v("MAXTIME"));
    t.color = v("Color").isNull() ? 0 : v("Color").toInt();
    t.shape = v("Shape").toInt();
    t.alarm = v("Alarm").toBool();
    t.alarmBefore = v("AlarmBefore").isNull() ? QVariant() : QVariant(v("AlarmBefore").toInt());
    t.allDay = v("AllDayEventOutlook").toBool();
    t.kundennummer = v("Kundennummer").toString();
    t.objektReferenz = v("ObjektReferenz").toString();
    t.terminArt = v("TerminArt").toInt();
    t.geburtstag = v("Geburtstag").toBool();
    t.quelle = v("Quelle").toString();
    t.guidOutlook = v("GUIDOutlook").toString();
    t.personalnummer = v("Personalnummer").isNull() ? QVariant() : QVariant(v("Personalnummer").toInt());
    t.ansprechpartner = v("Ansprechpartner").toString();
    t.artikelnummer = v("Artikelnummer").toString();
    t.aufwand = v("Aufwand").isNull() ? QVariant() : QVariant(v("Aufwand").toDouble());
    t.lastModified = Db::toDateTime(v("LastModificationTime"));
    // The names outlive every caller, so a lookup keyed by their address stays valid.
    static const QList<QByteArray> names = [] {
        QList<QByteArray> n;
        for (const QString &c : columns())
            n.append(c.toLatin1());
        return n;
    }();
    // Kept as the query gave them: their bound form is made only when a save or delete
    // needs it, not for the thousands of rows a calendar view reads.
    QVariantList read;
    read.reserve(names.size());
    // Every value is taken in columns() order, so asRead indexes match columnInfo() and values().
    for (int i = 0; i < names.size(); ++i)
        read.append(v(names.at(i).constData()));
    t.asRead = std::make_shared<const QVariantList>(std::move(read));
    return t;
}
} // namespace

Termin fromRecord(const QSqlRecord &r) {
    // Looks up each column by name in the record on every call.
    return readRow([&r](const char *name) { return r.value(QLatin1String(name)); });
}

QList<Termin> select(const QSqlDatabase &db, const QString &where, const QVariantList &params) {
    QString sql = QStringLiteral("SELECT * FROM TermineNeu");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // The rows come back ordered by Beginn.
    QSqlQuery q = Db::run(db, sql + QStringLiteral(" ORDER BY Beginn"), params);
    // The columns are looked up once (without case), not on every row.
    const QSqlRecord rec = q.record();
    // The cache is keyed by the pointer's address, not its text; an unknown column gets index -1
    // and reads as an invalid QVariant.
    QHash<const char *, int> at;
    auto v = [&](const char *name) {
        auto it = at.constFind(name);
        if (it == at.cend())
            it = at.insert(name, rec.indexOf(QLatin1String(name)));
        return *it < 0 ? QVariant() : q.value(*it);
    };
    QList<Termin> rows;
    while (q.next())
        rows.append(readRow(v));
    return rows;
}

Termin find(const QSqlDatabase &db, const QString &uid) {
    const QList<Termin> rows = select(db, QStringLiteral("UID = ?"), {uid});
    // Returns a default Termin, with an empty uid, when no row has this UID.
    return rows.isEmpty() ? Termin{} : rows.first();
}

void save(const QSqlDatabase &db, Termin &t, bool isNew, const SaveOptions &options) {
    // The work is done on a copy, and t is replaced only at the end, so a thrown Conflict leaves
    // the caller's t as it was.
    Termin row = t;
    // Taken before prepare() overwrites lastModified, because the WHERE of the fallback update
    // needs the value the row was read with.
    const QDateTime readModified = t.lastModified;
    prepare(row, options.keepModified);
    if (isNew) {
        if (row.uid.isEmpty())
            row.uid = newGuid();
        QStringList cols = columns();
        cols << QStringLiteral("UID");
        QVariantList params = values(row);
        params << row.uid;
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << QStringLiteral("?");
        Db::run(db,
                QStringLiteral("INSERT INTO TermineNeu (%1) VALUES (%2)")
                    .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                params);
    } else {
        QStringList sets;
        QVariantList params;
        QString cond;
        const QVariantList now = values(row);
        if (t.asRead) {
            // Only what this save changes is written, each compared with what was read: two
            // saves in the same second cannot overwrite each other, and a change of another
            // column by someone else survives.
            const QVariantList &read = *t.asRead;
            // LastModificationTime is always written and always compared. Other Kept columns are
            // compared only when this save changes them, and changed Follows columns are written
            // without being compared. For example, a change of Betreff alone writes Betreff and
            // LastModificationTime, and requires both to still hold their read values.
            QList<int> compared{kLastModifiedColumn};
            for (int i = 0; i < now.size(); ++i) {
                const Db::Compare how = columnInfo().at(i).how;
                if (i != kLastModifiedColumn && Values::sameValue(boundForm(now.at(i), how), boundForm(read.at(i), how)))
                    continue;
                sets << columns().at(i) + QStringLiteral(" = ?");
                params << now.at(i);
                if (i != kLastModifiedColumn && columnInfo().at(i).use == Kept)
                    compared << i;
            }
            // Parameters follow the placeholders: the SET values first, then the UID, then the
            // condition values that readCondition appends.
            params << row.uid;
            cond = readCondition(db, read, compared, &params);
        } else {
            for (const QString &c : columns())
                sets << c + QStringLiteral(" = ?");
            params = now;
            params << row.uid;
            cond = unchangedSince(readModified, &params);
        }
        QSqlQuery q = Db::run(db,
                              QStringLiteral("UPDATE TermineNeu SET %1 WHERE UID = ?%2")
                                  .arg(sets.join(QStringLiteral(", ")), cond),
                              params);
        // No affected row means the row is gone or a compared column differs from what was read.
        if (q.numRowsAffected() != 1)
            throw Conflict(conflictText());
    }
    // Now it holds what was written; columns left alone keep what was read.
    QVariantList stored = t.asRead && !isNew ? *t.asRead : QVariantList();
    const QVariantList now = values(row);
    // A new row, or one without asRead, starts from all nulls, and every column is filled below.
    if (stored.size() != now.size())
        stored = QVariantList(now.size());
    for (int i = 0; i < now.size(); ++i) {
        const Db::Compare how = columnInfo().at(i).how;
        if (isNew || !t.asRead || !Values::sameValue(boundForm(now.at(i), how), boundForm(stored.at(i), how)))
            stored[i] = boundForm(now.at(i), how);
    }
    row.asRead = std::make_shared<const QVariantList>(std::move(stored));
    t = row;
}

void remove(const QSqlDatabase &db, const Termin &t) {
    // Unlike save, every Kept column is compared, not only the changed ones.
    QVariantList params{t.uid};
    QString cond;
    if (t.asRead) {
        QList<int> kept;
        for (int i = 0; i < columns().size(); ++i)
            if (columnInfo().at(i).use == Kept)
                kept << i;
        cond = readCondition(db, *t.asRead, kept, &params);
    } else {
        cond = unchangedSince(t.lastModified, &params);
    }
    QSqlQuery q = Db::run(db, QStringLiteral("DELETE FROM TermineNeu WHERE UID = ?") + cond, params);
    if (q.numRowsAffected() == 1)
        return;
    // The delete query is ended before another statement runs on the same connection.
    q.finish();
    // A row that no longer exists counts as already deleted; only a row that still exists but
    // differs is a conflict.
    if (Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TermineNeu WHERE UID = ?"), {t.uid}).toInt() > 0)
        throw Conflict(conflictText());
}

void removeKeys(const QSqlDatabase &db, const QStringList &uids) {
    // All deletes run in one transaction. A UID that matches no row is passed over without error.
    Db::Transaction tx(db);
    for (const QString &uid : uids)
        Db::run(db, QStringLiteral("DELETE FROM TermineNeu WHERE UID = ?"), {uid});
    tx.commit();
}

void insertGenerated(const QSqlDatabase &db, QList<Termin> rows) {
    QStringList cols = columns();
    cols << QStringLiteral("UID");
    QList<QVariantList> data;
    data.reserve(rows.size());
    for (Termin &t : rows) {
        // prepare() with false always stamps the current time. The uid is taken as given, and none
        // is generated here.
        prepare(t, false);
        QVariantList v = values(t);
        v << t.uid;
        data.append(v);
    }
    Db::insertRows(db, QStringLiteral("TermineNeu"), cols, data);
}

Termin generatedEntry(Kind kind, const QDate &day, const QString &uid, const QString &text, int color) {
    Termin t;
    t.uid = uid;
    t.terminArt = kind;
    // The entry runs from 07:00 to 07:15, so derive() gives a DauerStunden of 0.25, while allDay
    // is set.
    t.beginn = QDateTime(day, QTime(7, 0));
    t.ende = QDateTime(day, QTime(7, 15));
    t.betreff = text;
    t.notiz = text;
    t.geburtstag = kind == KindGeburtstag;
    t.shape = 1;
    t.color = color;
    t.allDay = true;
    t.artikelnummer = QStringLiteral("0");
    return t;
}

} // namespace Termine
