/*
 * Builds, per engine, the small set of tables the connect-time upkeep reads and writes, then seeds
 * one sysdat row and a DBVERSION stamp equal to Upkeep::schemadatum(). The DDL uses the
 * placeholders {D}, {B} and {ID}, which are swapped for engine types before each statement runs.
 */
#include "upkeep_tables.h"

#include "data/connect_upkeep.h"
#include "data/db.h"

namespace VelmoTest {

void createUpkeepTables(const QSqlDatabase &db) {
    const bool pg = Db::isPostgres(db);
    // Date columns are TEXT on SQLite and timestamp(0) on PostgreSQL. Values go in through
    // Db::dateValue, so their stored form follows that helper.
    const QString d = pg ? QStringLiteral("timestamp(0)") : QStringLiteral("TEXT");
    const QString b = pg ? QStringLiteral("boolean") : QStringLiteral("BOOLEAN");
    // The auto-numbered key is serial on PostgreSQL and INTEGER PRIMARY KEY AUTOINCREMENT on
    // SQLite; only Fehlzeiten.ID uses it.
    const QString id =
        pg ? QStringLiteral("serial PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    const QStringList ddl = {
        QStringLiteral(
            "CREATE TABLE Personal (Personalnummer smallint PRIMARY KEY, Nachname varchar(40), "
            "Vorname varchar(40), AdresseBild varchar(255), Briefanrede1 varchar(255), Telefon varchar(30), "
            "MobilTelefon varchar(50), EmailFirma varchar(50), Geburtsdatum {D}, Schreibzeichen varchar(50), "
            "Eintrittsdatum {D}, Austrittsdatum {D}, Farbe integer, GebKal {B}, "
            "Betriebszugehörigkeit double precision, PersonalGUID varchar(38))"),
        QStringLiteral(
            "CREATE TABLE Fehlzeiten (ID {ID}, Personalnummer smallint, Datumvon {D}, Datumbis {D}, "
            "Fehlart varchar(25), Farbe integer, FarbeMA integer, Nachname varchar(40), "
            "Vorname varchar(40), MonatJahr {D})"),
        QStringLiteral("CREATE TABLE Fehlarten (Fehlart varchar(25) PRIMARY KEY, Farbe integer)"),
        QStringLiteral("CREATE TABLE Listen (Liste varchar(25), Personalnummer smallint, Ressource integer, "
                       "anzeigen {B})"),
        QStringLiteral(
            "CREATE TABLE GeburtsdatenNeuP (ID varchar(38) NOT NULL PRIMARY KEY, Geburtsdatum {D}, "
            "GebDatLfd {D}, GebKal {B}, Jahre integer, Quelle varchar(10), Nachname varchar(50), "
            "Vorname varchar(40), AdresseBild varchar(255), Briefanrede1 varchar(255), Email varchar(50), "
            "Kundennummer varchar(13), Telefon varchar(25), MobilTelefon varchar(25))"),
        QStringLiteral(
            "CREATE TABLE TermineNeu (UID varchar(38) NOT NULL PRIMARY KEY, Beginn {D}, Ende {D}, "
            "Betreff varchar(255), TerminNotiz text, Shape smallint, Color integer, Geburtstag {B}, "
            "Kundennummer varchar(13), AllDayEventOutlook {B}, Terminart integer, Artikelnummer "
            "varchar(25))"),
        QStringLiteral("CREATE TABLE sysdat (NameK varchar(50) PRIMARY KEY, GeburtstageKalender {B}, "
                       "ZentraleBerichte {B})"),
        QStringLiteral("CREATE TABLE DBVERSION (DVersion {D} NOT NULL PRIMARY KEY, DPflege {D})"),
    };
    // s is taken by value so that replace() edits a copy while the list stays const. Every
    // statement gets all three substitutions, which change nothing where a placeholder is absent.
    for (QString s : ddl)
        Db::run(db, s.replace(QLatin1String("{D}"), d)
                        .replace(QLatin1String("{B}"), b)
                        .replace(QLatin1String("{ID}"), id));
    // A positional insert: the values fill NameK, GeburtstageKalender and ZentraleBerichte in
    // table order, giving ('Firma', true, false).
    Db::run(db, QStringLiteral("INSERT INTO sysdat VALUES ('Firma', ?, ?)"), {true, false});
    // The stamp is the current schema date, so the upkeep finds the schema current. DPflege stays
    // NULL.
    Db::run(db, QStringLiteral("INSERT INTO DBVERSION VALUES (?, NULL)"),
            {Db::dateValue(Upkeep::schemadatum())});
}

} // namespace VelmoTest
