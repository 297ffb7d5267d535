/*
 * Handles the SQL side of employee data. Builders return a Statement of query text, parameters and
 * optional sort columns, which openStatement prepares and runs. Loaders turn the first result row
 * into a Row through firstRow. Proposals for new numbers come from the highest number in use.
 * Maintenance jobs add missing placeholder entries, move house numbers into the street and change
 * a personnel number across every table that carries it, moving the archive folder along, all on
 * the connection the caller passes.
 */
#include "personnel/employee_db.h"

#include "base/gf.h"
#include "common/security.h"
#include "data/db.h"
#include "data/schema_catalogue.h"
#include "personnel/archive.h"
#include "personnel/employee.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>

namespace Employee {

// Entries of one employee in date order, with ID breaking ties between entries of the same day.
Statement contactLogStatement(int personalnummer) {
    return {QStringLiteral("SELECT * FROM PEGespr WHERE Personalnummer = ? ORDER BY Datum, ID"),
            {personalnummer},
            {}};
}

// Sums the vacation days deducted per year for one employee, skipping absences that deduct none.
Statement remainingVacationStatement(int personalnummer) {
    return {QStringLiteral("SELECT AbzugUrlaubJahr, SUM(AbzugUrlaubTage) AS Resturlaub FROM Fehlzeiten "
                           "WHERE AbzugUrlaubTage <> 0 AND Personalnummer = ? "
                           "GROUP BY AbzugUrlaubJahr ORDER BY AbzugUrlaubJahr"),
            {personalnummer},
            {}};
}

Statement absencesStatement(int personalnummer) {
    return {QStringLiteral("SELECT * FROM Fehlzeiten WHERE Personalnummer = ? ORDER BY Datumvon, ID"),
            {personalnummer},
            {}};
}

// The third member names the sort columns; openStatement turns them into an ORDER BY built by
// Db::germanOrder for the connection.
Statement searchListStatement() {
    return {QStringLiteral(
                "SELECT Personalnummer, Nachname, Vorname, Schreibzeichen, Email, Farbe FROM Personal"),
            {},
            QStringLiteral("Nachname, Vorname")};
}

Statement supervisorStatement() {
    return {
        QStringLiteral("SELECT Personalnummer, Nachname, Vorname FROM Personal"), {}, QStringLiteral("Nachname, Vorname")};
}

// Grouping yields each job title once; null titles are excluded.
Statement jobTitlesStatement() {
    return {QStringLiteral("SELECT Taetigkeit FROM Personal WHERE Taetigkeit IS NOT NULL GROUP BY Taetigkeit"),
            {},
            QStringLiteral("Taetigkeit")};
}

Statement salutationsStatement() {
    return {QStringLiteral(
                "SELECT Adressanrede FROM Personal WHERE Adressanrede IS NOT NULL GROUP BY Adressanrede"),
            {},
            QStringLiteral("Adressanrede")};
}

// A statement without sort columns runs as written, its own ORDER BY included; otherwise the built
// clause is appended to the text.
QSqlQuery openStatement(const QSqlDatabase &db, const Statement &st) {
    QSqlQuery q(db);
    const QString sql =
        st.germanOrder.isEmpty() ? st.sql : st.sql + QStringLiteral(" ORDER BY ") + Db::germanOrder(db, st.germanOrder);
    Db::prepare(q, sql);
    Db::exec(q, st.params);
    return q;
}

namespace {
// Declared ahead so the loaders above its definition can use it.
Row firstRow(QSqlQuery &q);
}

// An unknown number gives an empty Row.
Row loadEmployee(const QSqlDatabase &db, int personalnummer) {
    QSqlQuery q =
        Db::run(db, QStringLiteral("SELECT * FROM Personal WHERE Personalnummer = ?"), {personalnummer});
    return firstRow(q);
}

// MAX over an empty table is NULL, returned as an invalid QVariant, which nextPersonalnummer turns
// into 1.
QVariant highestPersonalnummer(const QSqlDatabase &db) {
    const QVariant v = Db::scalar(db, QStringLiteral("SELECT MAX(Personalnummer) AS MAXP FROM Personal"));
    return v.isNull() ? QVariant() : v;
}

bool proposePersonalnummer(const QSqlDatabase &db, int *number, QString *message) {
    return nextPersonalnummer(highestPersonalnummer(db), number, message);
}

// Each pair names a list table and the column holding its entries.
const QList<PlaceholderList> &placeholderLists() {
    static const QList<PlaceholderList> lists{
        {"Betriebsstaetten", "Betriebsstaette"}, {"Abteilungen", "Abteilung"},
        {"familienstand", "Familienstand"},      {"Geschlecht", "Geschlecht"},
        {"Arbeitsgruppen", "Arbeitsgruppe"},     {"Arbeitsplan", "Bezeichnung"}};
    return lists;
}

// Looks for the placeholder ignoring case and inserts it only where missing, so a second run
// changes nothing and returns an empty list. Otherwise it returns the names of the tables that
// gained a row.
QStringList ensurePlaceholders(const QSqlDatabase &db) {
    QStringList changed;
    const QString value = QString::fromLatin1(placeholder);
    for (const PlaceholderList &l : placeholderLists()) {
        const QString table = QLatin1String(l.table);
        const QString column = QLatin1String(l.column);
        const QVariant found = Db::scalar(
            db, QStringLiteral("SELECT 1 FROM %1 WHERE lower(%2) = lower(?)").arg(table, column), {value});
        if (found.isValid())
            continue;
        Db::run(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, column), {value});
        changed << table;
    }
    return changed;
}

namespace {
// Rows already logged as skipped in this run, by connection and number.
bool firstSkipReport(const QSqlDatabase &db, int nr) {
    // The set is shared by every caller for the life of the process, so the mutex guards it
    // against concurrent runs.
    static QMutex mutex;
    static QSet<QString> logged;
    QMutexLocker lock(&mutex);
    // Connection and database name keep equal numbers in different databases apart.
    const QString key = db.connectionName() + u'/' + db.databaseName() + u'/' + QString::number(nr);
    if (logged.contains(key))
        return false;
    logged.insert(key);
    return true;
}
} // namespace

HouseNumberMigration migrateHouseNumbers(const QSqlDatabase &db, const QDateTime &now, const QString &user) {
    HouseNumberMigration result;
    QList<int> numbers;
    {
        // All numbers are read first, and the query ends with the block before any row is loaded
        // or updated on the same connection.
        QSqlQuery q = Db::run(
            db, QStringLiteral(
                    "SELECT Personalnummer FROM Personal WHERE Hausnummer <> '' ORDER BY Personalnummer"));
        while (q.next())
            numbers << q.value(0).toInt();
    }
    for (int nr : numbers) {
        Row row = loadEmployee(db, nr);
        // The row may have been deleted since the numbers were read.
        if (row.isEmpty())
            continue;
        const QString street = text(row, QStringLiteral("Strasse"));
        const QString number = text(row, QStringLiteral("Hausnummer")).trimmed();
        // A blank street takes the number alone; otherwise a space joins them. For example,
        // "Hauptstraße" and "12a" give "Hauptstraße 12a", 15 characters.
        const QString moved = street.trimmed().isEmpty() ? number : street + u' ' + number;
        // A result longer than the Strasse width leaves the row as it is and lists it in skipped.
        if (moved.size() > strasseWidth) {
            result.skipped << nr;
            if (firstSkipReport(db, nr))
                TGF::writelogentry(
                    QStringLiteral("Hausnummer von Personalnummer %1 nicht in die Straße übernommen: "
                                   "die Straße wäre länger als %2 Zeichen.")
                        .arg(nr)
                        .arg(strasseWidth));
            continue;
        }
        setField(row, QStringLiteral("Strasse"), moved);
        setField(row, QStringLiteral("Hausnummer"), QVariant());
        // AdresseBild is rebuilt from the new street, and beforePost adds months and a log line,
        // so the UPDATE writes the derived columns along with the moved street.
        updateAdresseBild(row);
        beforePost(row, now, user);
        Db::run(db,
                QStringLiteral("UPDATE Personal SET Strasse = ?, Hausnummer = NULL, AdresseBild = ?, "
                               "Betriebszugehörigkeit = ?, Protokoll = ? WHERE Personalnummer = ?"),
                {moved, text(row, QStringLiteral("AdresseBild")),
                 field(row, QStringLiteral("Betriebszugehörigkeit")), text(row, QStringLiteral("Protokoll")),
                 nr});
        // moved counts updated rows; skipped lists the rows left unchanged because of length.
        ++result.moved;
    }
    return result;
}

QStringList listValues(const QSqlDatabase &db, const QString &table, const QString &column) {
    // Table and column come from the program's own list of look-ups, never from input.
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT %2 FROM %1 WHERE %2 IS NOT NULL GROUP BY %2 ORDER BY %2%3")
                                  .arg(Db::sqlName(table), Db::sqlName(column), Db::collateGerman(db)));
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    return values;
}

namespace {
// Reads only the first result row. Keys are the column names as the driver reports them, which is
// why callers read them through field.
Row firstRow(QSqlQuery &q) {
    Row row;
    if (!q.next())
        return row;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        row.insert(rec.fieldName(i), q.value(i));
    return row;
}
} // namespace

Row loadWorkPlan(const QSqlDatabase &db, const QString &bezeichnung) {
    QSqlQuery q =
        Db::run(db, QStringLiteral("SELECT * FROM Arbeitsplan WHERE Bezeichnung = ?"), {bezeichnung});
    return firstRow(q);
}

// The code matches ignoring case; only the first matching country is returned.
Row loadCountry(const QSqlDatabase &db, const QString &laenderkuerzel) {
    QSqlQuery q = Db::run(
        db, QStringLiteral("SELECT Laenderkuerzel, Land FROM Laender WHERE lower(Laenderkuerzel) = lower(?)"),
        {laenderkuerzel});
    return firstRow(q);
}

// Pairs of code and country name, ordered by code.
QList<QPair<QString, QString>> countries(const QSqlDatabase &db) {
    QSqlQuery q =
        Db::run(db, QStringLiteral("SELECT Laenderkuerzel, Land FROM Laender ORDER BY Laenderkuerzel"));
    QList<QPair<QString, QString>> list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString()});
    return list;
}

void storeSignature(const QSqlDatabase &db, int personalnummer, const QByteArray &bmp) {
    // An empty image stores a null of byte-array type, so the column becomes NULL rather than an
    // empty value.
    const QVariant value = bmp.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(bmp);
    Db::run(db, QStringLiteral("UPDATE Personal SET UnterschriftMA = ? WHERE Personalnummer = ?"),
            {value, personalnummer});
}

// A missing row or a NULL signature gives an empty QByteArray.
QByteArray loadSignature(const QSqlDatabase &db, int personalnummer) {
    return Db::scalar(db, QStringLiteral("SELECT UnterschriftMA FROM Personal WHERE Personalnummer = ?"),
                      {personalnummer})
        .toByteArray();
}

void deleteListRows(const QSqlDatabase &db, int personalnummer) {
    Db::run(db, QStringLiteral("DELETE FROM Listen WHERE Personalnummer = ?"), {personalnummer});
}

void carryRights(const QSqlDatabase &db, int personalnummer, const QString &oldLogin,
                 const QString &newLogin) {
    // An employee without an old login has no rights to move.
    if (oldLogin.isEmpty())
        return;
    // Another employee with the same login name keeps the rights.
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT LoginName FROM Personal WHERE Personalnummer <> ? AND "
                                             "LoginName IS NOT NULL"),
                          {personalnummer});
    // Logins are compared ignoring case; a single other employee with the same name keeps the
    // rights in place, and nothing moves.
    while (q.next())
        if (q.value(0).toString().compare(oldLogin, Qt::CaseInsensitive) == 0)
            return;
    Security::moveUserRows(db, oldLogin, newLogin);
}

// Returns an empty string on success or when nothing changes, else a German message. The range is
// checked before the database is touched.
QString changePersonalnummer(const QSqlDatabase &db, int from, int to, const QString &archiveRoot) {
    if (to < 1 || to > maxPersonalnummer)
        return QStringLiteral("Die Personalnummer muss eine ganze Zahl von 1 bis %1 sein.").arg(maxPersonalnummer);
    if (from == to)
        return {};
    try {
        Db::Transaction tx(db);
        // Both checks run inside the transaction; leaving through a message return skips the
        // commit.
        if (Db::scalar(db, QStringLiteral("SELECT 1 FROM Personal WHERE Personalnummer = ?"), {to}).isValid())
            return QStringLiteral("Die Personalnummer %1 ist bereits vergeben.").arg(to);
        if (!Db::scalar(db, QStringLiteral("SELECT 1 FROM Personal WHERE Personalnummer = ?"), {from}).isValid())
            return QStringLiteral("Der Mitarbeiter %1 wurde nicht gefunden. Er wurde von einem anderen Benutzer "
                                  "geändert oder gelöscht.")
                .arg(from);
        // The keys cascade into the tables that declare them; every other table that
        // refers to the employee by number is moved explicitly.
        Db::run(db, QStringLiteral("UPDATE Personal SET Personalnummer = ? WHERE Personalnummer = ?"), {to, from});
        // Employees who point to this one through PersonalnummerVG follow the new number.
        Db::run(db, QStringLiteral("UPDATE Personal SET PersonalnummerVG = ? WHERE PersonalnummerVG = ?"),
                {to, from});
        for (const Schema::Table &t : Schema::catalogue().tables) {
            const QString kNr = QStringLiteral("Personalnummer");
            // Personal was updated above, and tables whose catalogue entry has no Personalnummer
            // column are passed over.
            if (t.name.compare(QLatin1String("Personal"), Qt::CaseInsensitive) == 0 || !t.column(kNr))
                continue;
            // A table or column missing in the live database is skipped, so its absence does not
            // stop the change.
            const QString live = Db::liveTable(db, t.name);
            if (live.isEmpty() || Db::liveColumn(db, live, kNr).isEmpty())
                continue;
            Db::run(db,
                    QStringLiteral("UPDATE %1 SET Personalnummer = ? WHERE Personalnummer = ?").arg(Db::sqlName(live)),
                    {to, from});
        }
        // The archive folder follows; it is moved back when the change cannot be stored.
        const QString oldFolder = archiveFolder(archiveRoot, from);
        const QString newFolder = archiveFolder(archiveRoot, to);
        // The folder moves only if one exists for the old number. An existing target folder or a
        // failed rename returns a message before anything is committed.
        const bool moveFolder = !oldFolder.isEmpty() && QDir(oldFolder).exists();
        if (moveFolder) {
            if (QFileInfo::exists(newFolder))
                return QStringLiteral("Der Archivordner %1 besteht bereits.").arg(newFolder);
            if (!QDir().rename(oldFolder, newFolder))
                return QStringLiteral("Der Archivordner %1 konnte nicht umbenannt werden.").arg(oldFolder);
        }
        try {
            // If the commit throws, the folder is renamed back before the error reaches the outer
            // handler, which turns it into the message.
            tx.commit();
        } catch (const Db::Error &) {
            if (moveFolder)
                QDir().rename(newFolder, oldFolder);
            throw;
        }
    } catch (const Db::Error &e) {
        return QStringLiteral("Die Personalnummer konnte nicht geändert werden: ") + e.message();
    }
    return {};
}

} // namespace Employee
