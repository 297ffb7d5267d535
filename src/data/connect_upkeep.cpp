#include "data/connect_upkeep.h"

#include "base/clock.h"
#include "base/gf.h"
#include "base/guid.h"
#include "base/passwordhash.h"
#include "base/paths.h"
#include "base/servicemonths.h"
#include "base/session.h"
#include "data/bulk.h"
#include "data/schema_catalogue.h"
#include "data/schema_upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <optional>

namespace Upkeep {

namespace {

void report(const Progress &progress, int position) {
    if (progress)
        progress(position);
}

QString errorText(const std::exception &e) {
    if (const auto *d = dynamic_cast<const Db::Error *>(&e))
        return d->message();
    return QString::fromLocal8Bit(e.what());
}

// A step whose failure must not stop the connect: it goes to the daily log. A full disk
// does stop it, with a message: the log cannot be written then, and nothing else could.
template <typename F> bool guarded(const QString &what, F &&step) {
    try {
        step();
        return true;
    } catch (const std::exception &e) {
        const QString text = errorText(e);
        if (Db::isDiskFull(text))
            throw Db::Error(what + QStringLiteral(": ") + text);
        TGF::writelogentry(what + QStringLiteral(": ") + text);
        return false;
    }
}

// Rewriting many absences touches their indexes all over the file: a larger page cache
// keeps that from going to the disk each time. Only while a rewrite runs: filling a large
// cache page by page costs several times what the checks of every connect read.
class RewriteCache {
public:
    explicit RewriteCache(const QSqlDatabase &db) : m_db(db) {
        if (Db::isPostgres(db))
            return;
        m_previous = Db::scalar(db, QStringLiteral("PRAGMA cache_size")).toInt();
        Db::run(db, QStringLiteral("PRAGMA cache_size = -65536"));
    }
    ~RewriteCache() {
        if (!m_previous)
            return;
        try {
            Db::run(m_db, QStringLiteral("PRAGMA cache_size = %1").arg(*m_previous));
        } catch (const Db::Error &) {
            // the connection keeps the larger cache
        }
    }
    RewriteCache(const RewriteCache &) = delete;
    RewriteCache &operator=(const RewriteCache &) = delete;

private:
    QSqlDatabase m_db;
    std::optional<int> m_previous;
};

// The null-safe "differs" of each engine.
QString differs(const QSqlDatabase &db) {
    return Db::isPostgres(db) ? QStringLiteral(" IS DISTINCT FROM ") : QStringLiteral(" IS NOT ");
}

QDate birthdayIn(int year, const QDate &birth) {
    if (birth.month() == 2 && birth.day() == 29 && !QDate::isLeapYear(year))
        return QDate(year, 3, 1);
    return QDate(year, birth.month(), birth.day());
}

} // namespace

// ---- Passwords ----------------------------------------------------------------------

int hashPlainPasswords(const QSqlDatabase &db) {
    // The hash's own mark is compared in C++: LIKE would read its '$' and '_' its own way.
    QList<std::pair<QVariant, QString>> plain;
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Personalnummer, Password FROM Personal "
                                             "WHERE Password IS NOT NULL AND Password <> ''"));
    while (q.next())
        if (!PasswordHash::isHash(q.value(1).toString()))
            plain.append({q.value(0), q.value(1).toString()});
    if (plain.isEmpty())
        return 0;
    QList<QVariantList> rows;
    for (const auto &[nummer, password] : std::as_const(plain)) {
        QString error;
        const QString hash = PasswordHash::make(password, &error);
        if (hash.isEmpty())
            throw Db::Error(error);
        rows.append({hash, nummer, password});
    }
    Db::Transaction tx(db);
    // A password changed meanwhile keeps its new value.
    for (const QVariantList &r : std::as_const(rows))
        Db::run(db,
                QStringLiteral("UPDATE Personal SET Password = ? WHERE Personalnummer = ? AND Password = ?"),
                r);
    tx.commit();
    return int(rows.size());
}

// ---- Schema check -------------------------------------------------------------------

bool checkSchema(const QSqlDatabase &db, const Upgrade &upgrade) {
    if (!upgrade || !::SchemaUpgrade::upgradeNeeded(db))
        return false;
    upgrade(db);
    return true;
}

// ---- Rules ------------------------------------------------------------------------------

NextBirthday nextBirthday(const QDate &birth, const QDate &today) {
    if (!birth.isValid() || !today.isValid())
        return {};
    QDate d = birthdayIn(today.year(), birth);
    if (d < today.addDays(-1))
        d = birthdayIn(today.year() + 1, birth);
    return {d, d.year() - birth.year()};
}

QString birthdaySubject(const QDate &birth, const QString &nachname, const QString &vorname, int age) {
    QStringList parts{QStringLiteral("*"), birth.toString(QStringLiteral("dd.MM.yyyy"))};
    for (const QString &p : {nachname.trimmed(), vorname.trimmed()})
        if (!p.isEmpty())
            parts << p;
    parts << QStringLiteral("(%1)").arg(age);
    return parts.join(u' ');
}

// ---- Steps ------------------------------------------------------------------------------

namespace {
// Employees whose absences do not all carry their values: the absences of an employee
// are read in the order of ix_fehlzeiten_mitarbeiter, and when the first and the last
// one both equal the employee's values, every one between does. A few index look-ups
// per employee instead of reading every absence.
QVariantList staleEmployees(const QSqlDatabase &db, const QStringList &absenceColumns,
                            const QStringList &employeeColumns) {
    const bool pg = Db::isPostgres(db);
    QStringList f, fDesc, e;
    for (const QString &c : absenceColumns) {
        f << QStringLiteral("f.") + c;
        fDesc << QStringLiteral("f.") + c + QStringLiteral(" DESC");
    }
    for (const QString &c : employeeColumns)
        e << QStringLiteral("p.") + c;
    const QString row = pg ? QStringLiteral("ROW(%1)") : QStringLiteral("%1");
    const QString differs = pg ? QStringLiteral(" IS DISTINCT FROM ") : QStringLiteral(" IS NOT ");
    const QString end = QStringLiteral("(SELECT %1 FROM Fehlzeiten f WHERE f.Personalnummer = p.Personalnummer "
                                       "ORDER BY %2 LIMIT 1)")
                            .arg(row.arg(f.join(QStringLiteral(", "))));
    const QString target = QStringLiteral("(") + e.join(QStringLiteral(", ")) + QStringLiteral(")");
    const QString sql =
        QStringLiteral("SELECT p.Personalnummer FROM Personal p WHERE EXISTS (SELECT 1 FROM Fehlzeiten f WHERE "
                       "f.Personalnummer = p.Personalnummer) AND (%1%3%4 OR %2%3%4)")
            .arg(end.arg(f.join(QStringLiteral(", "))), end.arg(fDesc.join(QStringLiteral(", "))), differs,
                 pg ? QStringLiteral("ROW") + target : target);
    QSqlQuery q = Db::run(db, sql);
    QVariantList numbers;
    while (q.next())
        numbers << q.value(0);
    return numbers;
}

// Runs update (a statement over Fehlzeiten that writes only rows that differ) for the
// given employees; for many at once over the whole table in one statement (each
// statement walks the table once).
void updateForEmployees(const QSqlDatabase &db, const QString &update, const QVariantList &employees) {
    if (employees.isEmpty())
        return;
    const RewriteCache cache(db);
    if (employees.size() > 400) {
        Db::run(db, update);
        return;
    }
    QStringList marks;
    for (qsizetype i = 0; i < employees.size(); ++i)
        marks << QStringLiteral("?");
    Db::run(db, update + QStringLiteral(" AND Fehlzeiten.Personalnummer IN (%1)").arg(marks.join(u',')), employees);
}
} // namespace

namespace {
const QStringList &nameColumns() {
    static const QStringList c{QStringLiteral("Nachname"), QStringLiteral("Vorname")};
    return c;
}

// The employees whose names or colour differ in any of their absences: one read of the
// index on (employee, names, colour) finds both sets.
QVariantList staleNamesOrColour(const QSqlDatabase &db) {
    return staleEmployees(db, nameColumns() + QStringList{QStringLiteral("FarbeMA")},
                          nameColumns() + QStringList{QStringLiteral("Farbe")});
}

void copyNamesFor(const QSqlDatabase &db, const QVariantList &stale) {
    const QString ne = differs(db);
    updateForEmployees(db,
                       QStringLiteral("UPDATE Fehlzeiten SET Nachname = p.Nachname, Vorname = p.Vorname "
                                      "FROM Personal p WHERE Fehlzeiten.Personalnummer = p.Personalnummer "
                                      "AND (Fehlzeiten.Nachname") +
                           ne + QStringLiteral("p.Nachname OR Fehlzeiten.Vorname") + ne +
                           QStringLiteral("p.Vorname)"),
                       stale);
}

void copyEmployeeColourFor(const QSqlDatabase &db, const QVariantList &stale) {
    updateForEmployees(db,
                       QStringLiteral("UPDATE Fehlzeiten SET FarbeMA = p.Farbe FROM Personal p "
                                      "WHERE Fehlzeiten.Personalnummer = p.Personalnummer AND Fehlzeiten.FarbeMA") +
                           differs(db) + QStringLiteral("p.Farbe"),
                       stale);
}
} // namespace

void copyNamesToAbsences(const QSqlDatabase &db) {
    copyNamesFor(db, staleEmployees(db, nameColumns(), nameColumns()));
}

void setMonthKeys(const QSqlDatabase &db) {
    // Both engines keep dates as 'YYYY-MM-DD HH:MM:SS' (text on SQLite, timestamp(0) on
    // PostgreSQL); PostgreSQL finds the rows whose key is stale through ix_fehlzeiten_monatjahr.
    // SQLite is told to take the index: statistics gathered while many keys were stale
    // would have it read the whole table at every connect.
    const Db::Engine e = Db::engine(db);
    const bool indexed =
        e == Db::Engine::SQLite &&
        Db::scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                   {Schema::monthKeyIndex()})
                .toInt() == 1;
    const RewriteCache cache(db);
    Db::run(db, QStringLiteral("UPDATE Fehlzeiten%1 SET MonatJahr = ")
                        .arg(indexed ? QStringLiteral(" INDEXED BY ") + Schema::monthKeyIndex() : QString()) +
                    Schema::monthKeyExpression(e) + QStringLiteral(" WHERE ") + Schema::staleMonthKeyCondition(e));
}

void refreshMonthsOfService(const QSqlDatabase &db, const QDate &today) {
    const QString col = QStringLiteral("Betriebszugehörigkeit");
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Personalnummer, Eintrittsdatum, Austrittsdatum, %1 "
                                             "FROM Personal WHERE Eintrittsdatum IS NOT NULL")
                                  .arg(col));
    // Employees grouped by their new value: one statement per value that changed.
    QMap<int, QVariantList> changed;
    while (q.next()) {
        const QDate entry = Db::toDate(q.value(1));
        if (!entry.isValid())
            continue;
        const QDate leaving = Db::toDate(q.value(2));
        const int months = ServiceMonths::between(entry, leaving.isValid() ? leaving : today);
        const QVariant current = q.value(3);
        if (current.isNull() || current.toDouble() != double(months))
            changed[months] << q.value(0);
    }
    q.finish();
    if (changed.isEmpty())
        return;
    Db::Transaction tx(db);
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        Db::updateWhereIn(db, QStringLiteral("Personal"), col, double(it.key()),
                          QStringLiteral("Personalnummer"), it.value());
    tx.commit();
}

void deleteHiddenListRows(const QSqlDatabase &db) {
    Db::run(db, QStringLiteral("DELETE FROM Listen WHERE anzeigen = ?"), {false});
}

int assignMissingGuids(const QSqlDatabase &db) {
    QSqlQuery q =
        Db::run(db, QStringLiteral("SELECT Personalnummer FROM Personal WHERE PersonalGUID IS NULL"));
    QVariantList numbers;
    while (q.next())
        numbers << q.value(0);
    q.finish();
    if (numbers.isEmpty())
        return 0;
    Db::Transaction tx(db);
    for (const QVariant &n : numbers)
        Db::run(db, QStringLiteral("UPDATE Personal SET PersonalGUID = ? WHERE Personalnummer = ?"),
                {newGuid(), n});
    tx.commit();
    return int(numbers.size());
}

namespace {
// What QString::trimmed() removes, for the trimming of names in SQL.
const QString &whitespace() {
    static const QString w = QString::fromUtf8(" \t\n\v\f\r\u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004"
                                               "\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f"
                                               "\u205f\u3000");
    return w;
}

// A bound value of the given SQL type: PostgreSQL must know the type of a value that
// is only selected, SQLite takes it as it comes.
QString typed(const QSqlDatabase &db, const char *type) {
    return Db::isPostgres(db) ? QStringLiteral("CAST(? AS %1)").arg(QLatin1String(type)) : QStringLiteral("?");
}

// 'YYYY-MM-DD' of a stored date or date-time; NULL for one that is no date.
QString dayText(const QSqlDatabase &db, const QString &column) {
    if (Db::isPostgres(db))
        return QStringLiteral("to_char(%1, 'YYYY-MM-DD')").arg(column);
    return QStringLiteral("CASE WHEN date(substr(%1, 1, 10)) = substr(%1, 1, 10) THEN substr(%1, 1, 10) END")
        .arg(column);
}

// The stored form of a date-time given as text 'YYYY-MM-DD HH:MM:SS'.
QString storedDateTime(const QSqlDatabase &db, const QString &text) {
    return Db::isPostgres(db) ? QStringLiteral("CAST(%1 AS timestamp)").arg(text) : text;
}

// 'MM-DD' of the birthday in a year: 29 February moves to 1 March in a year without it.
QString monthDayIn(int year) {
    return QDate::isLeapYear(year) ? QStringLiteral("02-29") : QStringLiteral("03-01");
}
} // namespace

void fillBirthdayTable(const QSqlDatabase &db, const QDate &today, const Progress &progress) {
    Db::Transaction tx(db);
    Db::run(db, QStringLiteral("DELETE FROM GeburtsdatenNeuP"));
    report(progress, 39);
    const bool pg = Db::isPostgres(db);
    const bool filled = guarded(QStringLiteral("Fehler beim Füllen der Geburtstagsliste"), [&] {
        // The next birthday (this year's, or next year's when this year's lies before
        // yesterday) and the age then reached, worked out in the database; the same rule
        // as nextBirthday(). Texts are cut to the widths of GeburtsdatenNeuP.
        const QString gebKal = pg ? QStringLiteral("GebKal")
                                  : QStringLiteral("CASE WHEN GebKal IS NULL THEN NULL WHEN GebKal THEN 1 ELSE 0 END");
        const QString sql =
            QStringLiteral(
                "INSERT INTO GeburtsdatenNeuP (ID, Geburtsdatum, GebDatLfd, GebKal, Jahre, Quelle, Nachname, "
                "Vorname, AdresseBild, Briefanrede1, Email, Kundennummer, Telefon, MobilTelefon) "
                "SELECT ID, %1, %2, GebKal, CAST(substr(nxt, 1, 4) AS integer) - CAST(substr(born, 1, 4) AS "
                "integer), 'PE', Nachname, Vorname, AdresseBild, Briefanrede1, Email, Kundennummer, Telefon, "
                "MobilTelefon FROM ("
                " SELECT b.*, CASE WHEN b.y0 || '-' || b.md0 < b.yest THEN b.y1 || '-' || b.md1"
                " ELSE b.y0 || '-' || b.md0 END AS nxt FROM ("
                "  SELECT d.*, k.y0, k.y1, k.yest,"
                "   CASE WHEN substr(d.born, 6, 5) = '02-29' THEN k.f0 ELSE substr(d.born, 6, 5) END AS md0,"
                "   CASE WHEN substr(d.born, 6, 5) = '02-29' THEN k.f1 ELSE substr(d.born, 6, 5) END AS md1"
                "  FROM (SELECT PersonalGUID AS ID, %3 AS born, %4 AS GebKal, substr(Nachname, 1, 50) AS Nachname,"
                "   substr(Vorname, 1, 40) AS Vorname, substr(AdresseBild, 1, 255) AS AdresseBild,"
                "   substr(Briefanrede1, 1, 255) AS Briefanrede1, substr(EmailFirma, 1, 50) AS Email,"
                "   substr(Schreibzeichen, 1, 13) AS Kundennummer, substr(Telefon, 1, 25) AS Telefon,"
                "   substr(MobilTelefon, 1, 25) AS MobilTelefon FROM Personal"
                "   WHERE Geburtsdatum IS NOT NULL AND PersonalGUID IS NOT NULL AND PersonalGUID <> '') d"
                "  CROSS JOIN (SELECT %5 AS y0, %5 AS y1, %5 AS f0, %5 AS f1, %5 AS yest) k"
                "  WHERE d.born IS NOT NULL) b) c")
                .arg(storedDateTime(db, QStringLiteral("born || ' 00:00:00'")),
                     storedDateTime(db, QStringLiteral("nxt || ' 00:00:00'")),
                     dayText(db, QStringLiteral("Geburtsdatum")), gebKal, typed(db, "text"));
        Db::run(db, sql,
                {today.toString(QStringLiteral("yyyy")), today.addYears(1).toString(QStringLiteral("yyyy")),
                 monthDayIn(today.year()), monthDayIn(today.year() + 1),
                 today.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"))});
    });
    report(progress, 42);
    if (filled)
        tx.commit();
    else
        tx.rollback(); // the previous list stays
    report(progress, 43);
    report(progress, 45);
}

void kalkalletermine(const QSqlDatabase &db, const Progress &progress) {
    const QString what = QStringLiteral("Fehler bei den Geburtstagsterminen");
    guarded(what, [&] {
        Db::run(db, QStringLiteral("UPDATE TermineNeu SET Geburtstag = ? WHERE Geburtstag IS NULL"), {false});
    });
    guarded(what, [&] {
        Db::Transaction tx(db);
        const bool pg = Db::isPostgres(db);
        const bool wanted = Db::scalar(db, QStringLiteral("SELECT GeburtstageKalender FROM sysdat")).toBool();
        // The entries of Termine::generatedEntry, built in the database: 07:00 to 07:15
        // on the next birthday, the subject of birthdaySubject(). Columns by their names in
        // TermineNeu; "modified" is the time of a new entry.
        const QString born = pg ? QStringLiteral("to_char(g.Geburtsdatum, 'DD.MM.YYYY')")
                                : QStringLiteral("substr(g.Geburtsdatum, 9, 2) || '.' || substr(g.Geburtsdatum, "
                                                 "6, 2) || '.' || substr(g.Geburtsdatum, 1, 4)");
        const QString trim = pg ? QStringLiteral("btrim") : QStringLiteral("trim");
        const QString part = QStringLiteral("CASE WHEN %1(g.%2, k.ws) <> '' THEN ' ' || %1(g.%2, k.ws) "
                                            "ELSE '' END");
        const QString desired =
            QStringLiteral(
                "SELECT %1 AS Beginn, %2 AS Ende, substr(subj, 1, 255) AS Betreff, subj AS TerminNotiz, 0 AS "
                "Resource, 255 AS Color, 1 AS Shape, alarm AS Alarm, allday AS AllDayEventOutlook, kunde AS "
                "Kundennummer, 2 AS Terminart, geb AS Geburtstag, '0' AS Artikelnummer, 0.0 AS Aufwand, %3 AS "
                "modified, %4 AS BeginnDatum, %5 AS BeginnUhrzeit, %4 AS EndeDatum, %6 AS EndeUhrzeit, 0.25 AS "
                "DauerStunden, ID AS UID FROM ("
                " SELECT g.ID, %7 AS day, k.alarm, k.allday, k.geb, k.modified, NULLIF(g.Kundennummer, '') "
                "AS kunde, '* ' || COALESCE(%8, '') || %9 || %10 || ' (' || CAST(COALESCE(g.Jahre, 0) AS "
                "varchar(12)) || ')' AS subj"
                " FROM GeburtsdatenNeuP g"
                " CROSS JOIN (SELECT %11 AS ws, %12 AS alarm, %12 AS allday, %12 AS geb, %11 AS modified) k"
                " WHERE g.GebKal) s WHERE day IS NOT NULL")
                .arg(storedDateTime(db, QStringLiteral("day || ' 07:00:00'")),
                     storedDateTime(db, QStringLiteral("day || ' 07:15:00'")),
                     storedDateTime(db, QStringLiteral("modified")),
                     storedDateTime(db, QStringLiteral("day || ' 00:00:00'")),
                     storedDateTime(db, QStringLiteral("'1899-12-30 07:00:00'")),
                     storedDateTime(db, QStringLiteral("'1899-12-30 07:15:00'")),
                     dayText(db, QStringLiteral("g.GebDatLfd")), born, part.arg(trim, QStringLiteral("Nachname")))
                .arg(part.arg(trim, QStringLiteral("Vorname")), typed(db, "text"), typed(db, "boolean"));
        const QStringList written = {
            QStringLiteral("Beginn"),       QStringLiteral("Ende"),         QStringLiteral("Betreff"),
            QStringLiteral("TerminNotiz"),  QStringLiteral("Resource"),     QStringLiteral("Color"),
            QStringLiteral("Shape"),        QStringLiteral("Alarm"),        QStringLiteral("AllDayEventOutlook"),
            QStringLiteral("Kundennummer"), QStringLiteral("Terminart"),    QStringLiteral("Geburtstag"),
            QStringLiteral("Artikelnummer"), QStringLiteral("Aufwand"),     QStringLiteral("BeginnDatum"),
            QStringLiteral("BeginnUhrzeit"), QStringLiteral("EndeDatum"),   QStringLiteral("EndeUhrzeit"),
            QStringLiteral("DauerStunden"), QStringLiteral("UID")};
        // An entry stays only when it is exactly what would be written now: every written
        // column equal, every other one empty as a new entry's (a birthday entry someone
        // edited is written anew). Only its time of change is not compared.
        const QString same = pg ? QStringLiteral(" IS NOT DISTINCT FROM ") : QStringLiteral(" IS ");
        QStringList kept;
        for (const QString &c : written)
            kept << QStringLiteral("t.%1%2d.%1").arg(c, same);
        if (const Schema::Table *termine = Schema::table(QStringLiteral("TermineNeu")))
            for (const Schema::Column &c : termine->columns)
                if (!written.contains(c.name, Qt::CaseInsensitive) &&
                    c.name.compare(QLatin1String("LastModificationTime"), Qt::CaseInsensitive) != 0)
                    kept << QStringLiteral("t.%1 IS NULL").arg(Db::sqlName(c.name));
        QDateTime now = Clock::now();
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        const QVariantList params{whitespace(), false, true, true, Db::dateTimeValue(now)};
        // Every other birthday entry goes, whatever an older writer stored for true.
        // SQLite walks the wanted entries and finds each stored one by its key; PostgreSQL
        // plans the same as an anti-join.
        const QString unchanged = kept.join(QStringLiteral(" AND "));
        if (!wanted)
            Db::run(db, QStringLiteral("DELETE FROM TermineNeu WHERE Geburtstag <> ?"), {false});
        else if (pg)
            Db::run(db,
                    QStringLiteral("DELETE FROM TermineNeu t WHERE t.Geburtstag <> ? AND NOT EXISTS (SELECT 1 "
                                   "FROM (%1) d WHERE d.UID = t.UID AND %2)")
                        .arg(desired, unchanged),
                    QVariantList{false} + params);
        else
            Db::run(db,
                    QStringLiteral("DELETE FROM TermineNeu WHERE Geburtstag <> ? AND UID NOT IN (SELECT t.UID "
                                   "FROM (%1) d INNER JOIN TermineNeu t ON t.UID = d.UID WHERE %2)")
                        .arg(desired, unchanged),
                    QVariantList{false} + params);
        report(progress, 48);
        if (wanted)
            Db::run(db,
                    QStringLiteral(
                        "INSERT INTO TermineNeu (Beginn, Ende, Betreff, TerminNotiz, Resource, Color, Shape, "
                        "Alarm, AllDayEventOutlook, Kundennummer, TerminArt, Geburtstag, Artikelnummer, Aufwand, "
                        "LastModificationTime, BeginnDatum, BeginnUhrzeit, EndeDatum, EndeUhrzeit, DauerStunden, "
                        "UID) SELECT Beginn, Ende, Betreff, TerminNotiz, Resource, Color, Shape, Alarm, "
                        "AllDayEventOutlook, Kundennummer, Terminart, Geburtstag, Artikelnummer, Aufwand, "
                        "modified, BeginnDatum, BeginnUhrzeit, EndeDatum, EndeUhrzeit, DauerStunden, UID FROM (%1) "
                        "d WHERE NOT EXISTS (SELECT 1 FROM TermineNeu t WHERE t.UID = d.UID AND t.Geburtstag <> ?)")
                        .arg(desired),
                    params + QVariantList{false});
        tx.commit();
    });
    report(progress, 49);
}

namespace {
// Copies `column` of the absence types (matched without case; SQLite: NOCASE, which its
// index on the type knows) into the absences. A type whose absences all carry its value
// is seen at the first and the last of them in the index on (type, column); only the
// others are written, in one statement (type after type would walk the table per type).
void copyTypeColumn(const QSqlDatabase &db, const QString &column) {
    const bool pg = Db::isPostgres(db);
    const QString ne = differs(db);
    const QString match = pg ? QStringLiteral("lower(f.Fehlart) = lower(a.Fehlart)")
                             : QStringLiteral("f.Fehlart = a.Fehlart COLLATE NOCASE");
    const QString end =
        QStringLiteral("(SELECT f.%2 FROM Fehlzeiten f WHERE %1 ORDER BY f.%2%3 LIMIT 1)").arg(match, column);
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT a.Fehlart FROM Fehlarten a WHERE EXISTS (SELECT 1 "
                                             "FROM Fehlzeiten f WHERE %1) AND (%2%4a.%5 OR %3%4a.%5)")
                                  .arg(match, end.arg(QString()), end.arg(QStringLiteral(" DESC")), ne, column));
    QVariantList types;
    while (q.next())
        types << q.value(0);
    q.finish();
    if (types.isEmpty())
        return;
    QStringList marks;
    for (qsizetype i = 0; i < types.size(); ++i)
        marks << QStringLiteral("?");
    const RewriteCache cache(db);
    const QString sameType = pg ? QStringLiteral("lower(Fehlzeiten.Fehlart) = lower(a.Fehlart)")
                                : QStringLiteral("Fehlzeiten.Fehlart = a.Fehlart COLLATE NOCASE");
    Db::run(db,
            QStringLiteral("UPDATE Fehlzeiten SET %4 = a.%4 FROM Fehlarten a WHERE %1 AND Fehlzeiten.%4%2"
                           "a.%4 AND a.Fehlart IN (%3)")
                .arg(sameType, ne, marks.join(u','), column),
            types);
}
} // namespace

void farbensetzen(const QSqlDatabase &db) {
    copyTypeColumn(db, QStringLiteral("Farbe"));
    copyEmployeeColourFor(db, staleNamesOrColour(db));
}

void copyVacationFlags(const QSqlDatabase &db) {
    copyTypeColumn(db, QStringLiteral("Urlaubsberechnung"));
}

void setCentralReports(const QSqlDatabase &db) {
    Db::run(db,
            QStringLiteral("UPDATE sysdat SET ZentraleBerichte = ? WHERE ZentraleBerichte IS NULL "
                           "OR ZentraleBerichte = ?"),
            {true, false});
}

BoundSql termineWindow(const QDate &today) {
    return {QStringLiteral("SELECT * FROM TermineNeu WHERE Beginn >= ?"),
            {Db::dateValue(today.addDays(-90))}};
}

// ---- Server settings ------------------------------------------------------------------

QString serverSettingsProblem(const ServerSettings &s) {
    QStringList missing;
    if (s.ipAdresse.trimmed().isEmpty())
        missing << QStringLiteral("Server");
    if (s.datenbank.trimmed().isEmpty())
        missing << QStringLiteral("Datenbankname");
    if (missing.isEmpty())
        return {};
    return QStringLiteral("Die Einstellungen für den Datenbankserver sind unvollständig (es fehlt: %1).\n"
                          "Bitte unter Administration/Netzwerkeinstellungen ergänzen.")
        .arg(missing.join(QStringLiteral(", ")));
}

Db::PgParams serverParams(const ServerSettings &s) {
    const QString problem = serverSettingsProblem(s);
    if (!problem.isEmpty())
        throw Db::Error(problem);
    Db::PgParams p;
    Db::splitHostPort(s.ipAdresse, &p.host, &p.port);
    p.database = s.datenbank.trimmed();
    p.user = s.benutzer.trimmed();
    p.password = s.passwort; // as typed: blanks, ';' and '=' belong to it
    return p;
}

// ---- File storage -----------------------------------------------------------------------

QString defaultDatabasePath(const QString &dataRoot) {
    return Paths::withSlash(dataRoot) + QStringLiteral("Database/velmo.db");
}

FileStorage fileStorage(const FileStorageSettings &s) {
    const QString root = s.dataRoot.isEmpty() ? session().programmpfad() : s.dataRoot;
    FileStorage f;
    QString folder = s.dateiAblagePfad.trimmed();
    if (folder.isEmpty()) {
        QString database = s.datenbankpfad.trimmed();
        if (database.isEmpty() && !s.serverMode)
            database = defaultDatabasePath(root);
        if (!database.isEmpty()) {
            folder = QFileInfo(database).path();
        } else {
            // A server database has no file whose folder could serve.
            folder = Paths::withSlash(root) + QStringLiteral("Ablage/");
            f.statusText = QStringLiteral("Kein Pfad für die Dateiablage eingestellt, verwendet wird: ") +
                           Paths::withSlash(folder);
        }
        f.writeBack = true;
    }
    // A path typed without a trailing separator still names the folder.
    f.dateiablageordner = Paths::withSlash(folder);
    f.dateiAblagePfad = f.writeBack ? f.dateiablageordner : s.dateiAblagePfad;
    const Session::Ablage a = Session::Ablage::unter(f.dateiablageordner);
    f.zentraleberichtepfad = a.zentraleberichtepfad;
    f.personalarchivpfad = a.personalarchivpfad;
    return f;
}

void applyFileStorage(const FileStorage &f) {
    session().setAblage({f.dateiablageordner, f.zentraleberichtepfad, f.personalarchivpfad});
    if (!QDir().mkpath(session().zentraleberichtepfad()))
        TGF::writelogentry(QStringLiteral("Ordner für zentrale Berichte konnte nicht angelegt werden: ") +
                           session().zentraleberichtepfad());
}

// ---- The whole upkeep ---------------------------------------------------------------

Result runConnectUpkeep(const QSqlDatabase &db, const Options &options, const Progress &progress) {
    Result r;
    const QDate today = Clock::today();
    report(progress, 5);
    r.upgraded = checkSchema(db, options.upgrade);
    // With the colours to follow, one check finds the employees whose names or colour are
    // stale in their absences; the colour copy then needs no check of its own. Without it
    // (a database that lacks the colour column) the names are checked alone as before.
    std::optional<QVariantList> staleEmployeeRows;
    guarded(QStringLiteral("Fehler beim Übertragen der Namen in die Fehlzeiten"), [&] {
        if (options.colours) {
            try {
                staleEmployeeRows = staleNamesOrColour(db);
            } catch (const Db::Error &) {
            }
        }
        if (staleEmployeeRows)
            copyNamesFor(db, *staleEmployeeRows);
        else
            copyNamesToAbsences(db);
    });
    guarded(QStringLiteral("Fehler beim Setzen von MonatJahr"), [&] { setMonthKeys(db); });
    guarded(QStringLiteral("Fehler beim Verschlüsseln der Passwörter"), [&] { hashPlainPasswords(db); });
    // File mode only: on the server the time recording's service factors own the column.
    if (!Db::isPostgres(db))
        guarded(QStringLiteral("Fehler beim Berechnen der Betriebszugehörigkeit"),
                [&] { refreshMonthsOfService(db, today); });
    report(progress, 10);
    deleteHiddenListRows(db);
    report(progress, 11);
    if (options.openSharedDatasets)
        options.openSharedDatasets();
    report(progress, 20);
    report(progress, 30);
    // Before the list is filled, so that everybody's birthday appears in this connect.
    guarded(QStringLiteral("Fehler beim Vergeben der PersonalGUID"), [&] { assignMissingGuids(db); });
    fillBirthdayTable(db, today, progress);
    kalkalletermine(db, progress);
    if (options.openTermine)
        options.openTermine(termineWindow(today));
    report(progress, 99);
    setCentralReports(db);
    r.storage = fileStorage(options.storage);
    if (options.applyStorage)
        applyFileStorage(r.storage);
    if (options.colours) {
        if (staleEmployeeRows) {
            copyTypeColumn(db, QStringLiteral("Farbe"));
            copyEmployeeColourFor(db, *staleEmployeeRows);
        } else {
            farbensetzen(db);
        }
    }
    return r;
}

} // namespace Upkeep
