/*
 * Creates the master-data, country, holiday, appointment and postcode tables with only the columns
 * their windows use. Column types are picked per engine: PostgreSQL gets timestamp(0), boolean and
 * double precision, and SQLite gets TIMESTAMP, BOOLEAN and DOUBLE. The statements run in list
 * order through Db::run, and no rows are seeded.
 */
#pragma once
// The tables of the master-data, country, holiday and postcode lists with the columns
// their windows use, for tests that need only these.
#include "data/db.h"

namespace VelmoTest {
inline void createStammTables(const QSqlDatabase &db) {
    const bool pg = Db::isPostgres(db);
    // timestamp(0) keeps no fractional seconds on PostgreSQL, so stored times compare equal to
    // whole-second values.
    const QString ts = pg ? QStringLiteral("timestamp(0)") : QStringLiteral("TIMESTAMP");
    const QString bit = pg ? QStringLiteral("boolean") : QStringLiteral("BOOLEAN");
    const QString dbl = pg ? QStringLiteral("double precision") : QStringLiteral("DOUBLE");
    // Each %1 or %2 is filled with the engine's type while the list is built. Fehlarten takes the
    // boolean type, Arbeitsplan's day columns and Laender's Maut take the double type, and
    // FeiertagNamen and TermineNeu take both the timestamp and the boolean type.
    const QStringList ddl = {
        QStringLiteral("CREATE TABLE Abteilungen (Abteilung varchar(40))"),
        QStringLiteral("CREATE TABLE Arbeitsgruppen (Arbeitsgruppe varchar(40))"),
        QStringLiteral("CREATE TABLE familienstand (Familienstand varchar(25))"),
        QStringLiteral("CREATE TABLE Geschlecht (Geschlecht varchar(20))"),
        QStringLiteral("CREATE TABLE PEStatus (Status varchar(25))"),
        QStringLiteral("CREATE TABLE Betriebsstaetten (Betriebsstaette varchar(50) NOT NULL PRIMARY KEY)"),
        QStringLiteral("CREATE TABLE Fehlarten (Fehlart varchar(25), Urlaubsberechnung %1, Farbe integer, "
                       "Shape integer)")
            .arg(bit),
        // DO is a reserved word of PostgreSQL: quoted there, in its folded spelling.
        QStringLiteral(
            "CREATE TABLE Arbeitsplan (Bezeichnung varchar(50), MO %1, DI %1, MI %1, %2 %1, FR %1, "
            "SA %1, SO %1)")
            .arg(dbl, pg ? QStringLiteral("\"do\"") : QStringLiteral("DO")),
        QStringLiteral(
            "CREATE TABLE Laender (Laenderkuerzel varchar(5) NOT NULL PRIMARY KEY, Land varchar(20), "
            "\"ISO-Waehrung\" varchar(5), Laenderschluessel varchar(3), Maut %1, ISO3166LK2 varchar(2), "
            "LandGerman varchar(50), LandEnglish varchar(50), LandFrench varchar(50), "
            "ISO3166LK3 varchar(3), ISO3166NUM integer, DomainEndung varchar(5), DPDLKZ varchar(3), "
            "DPDCode integer, ISOWaehrung varchar(5), KFZLKZ varchar(5), LKZALT varchar(5))")
            .arg(dbl),
        QStringLiteral(
            "CREATE TABLE FeiertagNamen (Datum %1 NOT NULL PRIMARY KEY, Feiertagsname varchar(100), "
            "beruecksichtigen %2, TerminGUID varchar(38))")
            .arg(ts, bit),
        QStringLiteral("CREATE TABLE TermineNeu (UID varchar(255) PRIMARY KEY, TerminArt integer, Beginn %1, "
                       "Ende %1, Betreff varchar(255), Geburtstag %2, Shape integer, Color integer, "
                       "AllDayEventOutlook %2, TerminNotiz text, Artikelnummer varchar(50))")
            .arg(ts, bit),
        QStringLiteral(
            "CREATE TABLE PLZ (PLZGUID varchar(38) NOT NULL PRIMARY KEY, Laenderkuerzel varchar(5), "
            "PLZ varchar(10), Ort varchar(60), Ortsklasse varchar(1), Region varchar(50), "
            "RegionKurz varchar(5))"),
    };
    // The statements carry no IF NOT EXISTS, so none of these tables may exist yet in the
    // database.
    for (const QString &s : ddl)
        Db::run(db, s);
}
} // namespace VelmoTest
