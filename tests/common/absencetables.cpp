/*
 * Creates the absence tables in an empty test database, with column types chosen per engine:
 * PostgreSQL gets timestamp(0), boolean, double precision and serial keys, the other engine TEXT,
 * INTEGER, REAL and an INTEGER PRIMARY KEY AUTOINCREMENT key. Each statement is written once with
 * $ placeholders, which a local substitution fills in before Db::run executes it.
 */
#include "absencetables.h"

#include "data/db.h"

void VelmoTest::createAbsenceTables(const QSqlDatabase &db) {
    const bool pg = Db::isPostgres(db);
    const QString ts = pg ? QStringLiteral("timestamp(0)") : QStringLiteral("TEXT");
    const QString bit = pg ? QStringLiteral("boolean") : QStringLiteral("INTEGER");
    const QString fl = pg ? QStringLiteral("double precision") : QStringLiteral("REAL");
    const QString key =
        pg ? QStringLiteral("serial PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    const QString memo = QStringLiteral("text");
    // Takes the text by value, so each replace works on its own copy. No placeholder is a prefix
    // of another, so the order of the replacements cannot split one. $MEMO becomes text on both
    // engines.
    auto sub = [&](QString s) {
        return s.replace(QLatin1String("$TS"), ts)
            .replace(QLatin1String("$BIT"), bit)
            .replace(QLatin1String("$FL"), fl)
            .replace(QLatin1String("$KEY"), key)
            .replace(QLatin1String("$MEMO"), memo);
    };
    Db::run(db, sub(QStringLiteral(
                    "CREATE TABLE Personal (Personalnummer smallint PRIMARY KEY, Nachname varchar(40), "
                    "Vorname varchar(40), Farbe integer, aktiv $BIT, UrlaubsanspruchTage $FL, "
                    "Urlaubsanspruch $BIT, Austrittsdatum $TS)")));
    Db::run(db, sub(QStringLiteral(
                    "CREATE TABLE Fehlzeiten (ID $KEY, Personalnummer smallint, Datumvon $TS, Datumbis $TS, "
                    "Status varchar(50), Fehlart varchar(25), Tage $FL, Werktage $FL, Urlaubstage $FL, "
                    "Urlaub_geplant $BIT, Urlaub_genommen $BIT, Urlaubsberechnung $BIT, Farbe integer, Shape "
                    "integer, "
                    "FarbeMA integer, Bemerkung varchar(150), Nachname varchar(40), Vorname varchar(40), "
                    "AbzugUrlaubTage $FL, AbzugUrlaubJahr $FL, enthFreitage $FL, Urlaubszuschlag $BIT, "
                    "UrlaubszuschlagDatum $TS, MonatJahr $TS, Protokoll $MEMO)")));
    Db::run(db, sub(QStringLiteral(
                    "CREATE TABLE PersonalUeberstunden (ID $KEY, Personalnummer smallint, Datum $TS, "
                    "Stunden $FL, Bemerkung varchar(75), Auszahlung $BIT, Protokoll $MEMO)")));
    // The holiday table is keyed by its date, so each date holds at most one name, and NOT NULL
    // keeps a row from having no date.
    Db::run(db, sub(QStringLiteral(
                    "CREATE TABLE FeiertagNamen (Datum $TS NOT NULL PRIMARY KEY, "
                    "Feiertagsname varchar(100), beruecksichtigen $BIT, TerminGUID varchar(38))")));
    Db::run(db, sub(QStringLiteral("CREATE TABLE Fehlarten (Fehlart varchar(25), Urlaubsberechnung $BIT, "
                                   "Farbe integer, Shape integer)")));
    // PEStatus uses no placeholder, so its statement goes to Db::run without substitution.
    Db::run(db, QStringLiteral("CREATE TABLE PEStatus (Status varchar(25))"));
}
