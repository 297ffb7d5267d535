#include "data/connect_upkeep.h"

#include "base/clock.h"
#include "base/gf.h"
#include "base/globals.h"
#include "base/guid.h"
#include "base/paths.h"
#include "data/bulk.h"
#include "data/schema_upgrade.h"
#include "base/servicemonths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>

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

// The null-safe "differs" of each engine.
QString differs(const QSqlDatabase &db) {
    return Db::isPostgres(db) ? QStringLiteral(" IS DISTINCT FROM ") : QStringLiteral(" IS NOT ");
}

QDate birthdayIn(int year, const QDate &birth) {
    if (birth.month() == 2 && birth.day() == 29 && !QDate::isLeapYear(year))
        return QDate(year, 3, 1);
    return QDate(year, birth.month(), birth.day());
}

// NULL stays NULL; SQLite hands back 0/1 (or -1 from older data), PostgreSQL a bool.
QVariant boolOrNull(const QVariant &v) {
    if (v.isNull() || !v.isValid())
        return QVariant(QMetaType::fromType<bool>());
    return v.toBool();
}

// A text cut to the width of the column it goes into.
QVariant textOf(const QVariant &v, int width) {
    if (v.isNull() || !v.isValid())
        return Db::nullText();
    return v.toString().left(width);
}

} // namespace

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

void copyNamesToAbsences(const QSqlDatabase &db) {
    const QString ne = differs(db);
    Db::run(db, QStringLiteral("UPDATE Fehlzeiten SET Nachname = p.Nachname, Vorname = p.Vorname "
                               "FROM Personal p WHERE Fehlzeiten.Personalnummer = p.Personalnummer "
                               "AND (Fehlzeiten.Nachname") +
                    ne + QStringLiteral("p.Nachname OR Fehlzeiten.Vorname") + ne +
                    QStringLiteral("p.Vorname)"));
}

void setMonthKeys(const QSqlDatabase &db) {
    // Both engines keep dates as 'YYYY-MM-DD HH:MM:SS' (text on SQLite, timestamp(0) on
    // PostgreSQL); only rows whose key is stale are written.
    const QString first = Db::isPostgres(db) ? QStringLiteral("date_trunc('month', Datumvon)")
                                             : QStringLiteral("strftime('%Y-%m-01 00:00:00', Datumvon)");
    Db::run(db, QStringLiteral("UPDATE Fehlzeiten SET MonatJahr = ") + first +
                    QStringLiteral(" WHERE MonatJahr") + differs(db) + first);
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

void fillBirthdayTable(const QSqlDatabase &db, const QDate &today, const Progress &progress) {
    Db::Transaction tx(db);
    Db::run(db, QStringLiteral("DELETE FROM GeburtsdatenNeuP"));
    report(progress, 39);
    const bool filled = guarded(QStringLiteral("Fehler beim Füllen der Geburtstagsliste"), [&] {
        QSqlQuery q =
            Db::run(db, QStringLiteral("SELECT PersonalGUID, Geburtsdatum, GebKal, Nachname, Vorname, "
                                       "AdresseBild, Briefanrede1, EmailFirma, Schreibzeichen, Telefon, "
                                       "MobilTelefon FROM Personal WHERE Geburtsdatum IS NOT NULL"));
        QList<QVariantList> rows;
        while (q.next()) {
            const QString id = q.value(0).toString();
            const QDate born = Db::toDate(q.value(1));
            const NextBirthday next = nextBirthday(born, today);
            if (id.isEmpty() || !next.date.isValid())
                continue;
            rows.append({id, Db::dateValue(born), Db::dateValue(next.date), boolOrNull(q.value(2)), next.age,
                         QStringLiteral("PE"), textOf(q.value(3), 50), textOf(q.value(4), 40),
                         textOf(q.value(5), 255), textOf(q.value(6), 255), textOf(q.value(7), 50),
                         textOf(q.value(8), 13), textOf(q.value(9), 25), textOf(q.value(10), 25)});
        }
        q.finish();
        Db::insertRows(db, QStringLiteral("GeburtsdatenNeuP"),
                       {QStringLiteral("ID"), QStringLiteral("Geburtsdatum"), QStringLiteral("GebDatLfd"),
                        QStringLiteral("GebKal"), QStringLiteral("Jahre"), QStringLiteral("Quelle"),
                        QStringLiteral("Nachname"), QStringLiteral("Vorname"), QStringLiteral("AdresseBild"),
                        QStringLiteral("Briefanrede1"), QStringLiteral("Email"),
                        QStringLiteral("Kundennummer"), QStringLiteral("Telefon"),
                        QStringLiteral("MobilTelefon")},
                       rows);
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
        // Every birthday entry goes, whatever an older writer stored for true.
        Db::run(db, QStringLiteral("DELETE FROM TermineNeu WHERE Geburtstag <> ?"), {false});
        report(progress, 48);
        if (Db::scalar(db, QStringLiteral("SELECT GeburtstageKalender FROM sysdat")).toBool()) {
            QSqlQuery q =
                Db::run(db, QStringLiteral("SELECT ID, Geburtsdatum, GebDatLfd, Jahre, Nachname, Vorname, "
                                           "Kundennummer, GebKal FROM GeburtsdatenNeuP"));
            QList<QVariantList> rows;
            while (q.next()) {
                const QDate day = Db::toDate(q.value(2));
                if (!q.value(7).toBool() || !day.isValid())
                    continue;
                const QString subject = birthdaySubject(Db::toDate(q.value(1)), q.value(4).toString(),
                                                        q.value(5).toString(), q.value(3).toInt());
                rows.append({textOf(q.value(6), 13), 2, Db::dateTimeValue(day, QTime(7, 0)),
                             Db::dateTimeValue(day, QTime(7, 15)), subject, true, q.value(0).toString(), 1,
                             255, true, subject, QStringLiteral("0")});
            }
            q.finish();
            Db::insertRows(db, QStringLiteral("TermineNeu"),
                           {QStringLiteral("Kundennummer"), QStringLiteral("TerminArt"),
                            QStringLiteral("Beginn"), QStringLiteral("Ende"), QStringLiteral("Betreff"),
                            QStringLiteral("Geburtstag"), QStringLiteral("UID"), QStringLiteral("Shape"),
                            QStringLiteral("Color"), QStringLiteral("AllDayEventOutlook"),
                            QStringLiteral("TerminNotiz"), QStringLiteral("Artikelnummer")},
                           rows);
        }
        tx.commit();
    });
    report(progress, 49);
}

void farbensetzen(const QSqlDatabase &db) {
    const QString ne = differs(db);
    // Absence types match without case. SQLite's NOCASE lets it index the small type
    // table; a lower() on both sides would compare every absence with every type.
    const QString sameType = Db::isPostgres(db)
                                 ? QStringLiteral("lower(Fehlzeiten.Fehlart) = lower(a.Fehlart)")
                                 : QStringLiteral("Fehlzeiten.Fehlart = a.Fehlart COLLATE NOCASE");
    Db::run(db, QStringLiteral("UPDATE Fehlzeiten SET Farbe = a.Farbe FROM Fehlarten a WHERE ") + sameType +
                    QStringLiteral(" AND Fehlzeiten.Farbe") + ne + QStringLiteral("a.Farbe"));
    Db::run(db, QStringLiteral("UPDATE Fehlzeiten SET FarbeMA = p.Farbe FROM Personal p "
                               "WHERE Fehlzeiten.Personalnummer = p.Personalnummer AND Fehlzeiten.FarbeMA") +
                    ne + QStringLiteral("p.Farbe"));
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
    const QString root = s.dataRoot.isEmpty() ? programmpfad : s.dataRoot;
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
    f.zentraleberichtepfad = f.dateiablageordner + QStringLiteral("ZentraleBerichte/");
    f.personalarchivpfad = f.dateiablageordner + QStringLiteral("personalarchive/");
    return f;
}

void applyFileStorage(const FileStorage &f) {
    dateiablageordner = f.dateiablageordner;
    zentraleberichtepfad = f.zentraleberichtepfad;
    personalarchivpfad = f.personalarchivpfad;
    if (!QDir().mkpath(zentraleberichtepfad))
        TGF::writelogentry(QStringLiteral("Ordner für zentrale Berichte konnte nicht angelegt werden: ") +
                           zentraleberichtepfad);
}

// ---- The whole upkeep ---------------------------------------------------------------

Result runConnectUpkeep(const QSqlDatabase &db, const Options &options, const Progress &progress) {
    Result r;
    const QDate today = Clock::today();
    report(progress, 5);
    r.upgraded = checkSchema(db, options.upgrade);
    guarded(QStringLiteral("Fehler beim Übertragen der Namen in die Fehlzeiten"),
            [&] { copyNamesToAbsences(db); });
    guarded(QStringLiteral("Fehler beim Setzen von MonatJahr"), [&] { setMonthKeys(db); });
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
    applyFileStorage(r.storage);
    return r;
}

} // namespace Upkeep
