/*
 * Describes the whole database schema as one in-memory catalogue and turns it into SQL for SQLite
 * or PostgreSQL. Small builders make Column and ForeignKey values, and one function per subject
 * area assembles its Tables. build() joins those tables and adds the views, the moves and the
 * lists of obsolete tables and foreign keys. catalogue() builds that result once and keeps it for
 * the run. The lookups read from it: case-insensitive table and column search, canonical spelling,
 * hidden and secret columns, text limits and number ranges. The generators write CREATE TABLE,
 * CREATE VIEW and CREATE INDEX statements and the month-key conditions that the absence table's
 * index shares with its check.
 */
#include "data/schema_catalogue.h"

#include "base/clock.h"

#include <QHash>

namespace Schema {

namespace {

// Every builder below goes through here. Only columnType and textLength read the length, and only
// for Text columns, so the other types keep the default of 0.
Column col(const QString &name, Type type, int length = 0) {
    Column c;
    c.name = name;
    c.type = type;
    c.length = length;
    return c;
}
// The length is the character limit that columnType writes as VARCHAR(n) and that textTooLong
// checks entered text against.
Column txt(const QString &n, int len) {
    return col(n, Type::Text, len);
}
Column memo(const QString &n) {
    return col(n, Type::Memo);
}
Column bit(const QString &n) {
    return col(n, Type::Bit);
}
Column sint(const QString &n) {
    return col(n, Type::SmallInt);
}
Column integer(const QString &n) {
    return col(n, Type::Integer);
}
Column dbl(const QString &n) {
    return col(n, Type::Double);
}
Column money(const QString &n) {
    return col(n, Type::Currency);
}
Column dt(const QString &n) {
    return col(n, Type::DateTime);
}
Column guid(const QString &n) {
    return col(n, Type::Guid);
}
Column image(const QString &n) {
    return col(n, Type::Image);
}
Column counter(const QString &n) {
    return col(n, Type::Counter);
}
// Returns a not-null copy. columnDefinition writes NOT NULL only while a table is being created,
// so a key column added later to a table that already holds rows stays nullable.
Column key(Column c) {
    return c.notNullable();
}
// The surrogate key of a grid-edited table that has no key of its own.
Column surrogate() {
    // The flag set here is what isHiddenColumn reports. In this catalogue no other builder sets
    // it, so other counter ID columns, such as those of UserAccess or Fehlzeiten, are not hidden.
    Column c = counter(QStringLiteral("ID"));
    c.hidden = true;
    return c;
}

// The arguments follow the ForeignKey fields in order: constraint name, child column, parent
// table, parent column, delete flag. foreignKeyClause always adds ON UPDATE CASCADE; the flag
// decides only ON DELETE CASCADE.
ForeignKey fk(const QString &name, const QString &column, const QString &parent, const QString &parentColumn,
              bool cascadeDelete) {
    return {name, column, parent, parentColumn, cascadeDelete};
}

// One-column tables seeded with plain values.
std::function<QList<QVariantList>()> values(const QStringList &v) {
    // The list is captured by value, so the returned function still works after the caller's list
    // is gone. Each call builds the rows afresh, one single-value row per string; for example
    // {"EUR","CHF"} gives {{"EUR"},{"CHF"}}. A table using it therefore needs exactly one seed
    // column.
    return [v] {
        QList<QVariantList> rows;
        for (const QString &s : v)
            rows.append({s});
        return rows;
    };
}

// The shared "no choice" entry. It seeds Betriebsstaetten, Arbeitsplan and four of the five
// one-column master lists, and it is the default of sysdat.DefaultLager.
const QString kPlaceholder = QStringLiteral("[-]");

// The single settings table keyed by the text NameK. Its text lengths are the limits textTooLong
// enforces, for example 6 characters for Postleitzahl and 1 for each Kuerzel column.
Table sysdat() {
    Table t;
    t.name = QStringLiteral("sysdat");
    t.columns = {
        key(txt(QStringLiteral("NameK"), 50)),
        image(QStringLiteral("grafik")),
        image(QStringLiteral("grafikunterschrift")),
        memo(QStringLiteral("kopflinksoben")),
        memo(QStringLiteral("kopfrechts")),
        memo(QStringLiteral("fusslinks")),
        memo(QStringLiteral("fussmitte")),
        memo(QStringLiteral("fussrechts")),
        memo(QStringLiteral("Absenderzeile")),
        memo(QStringLiteral("SerienbriefBetreff")),
        memo(QStringLiteral("SerienbriefGruss")),
        // company data and switches of this system
        txt(QStringLiteral("Nachname"), 40),
        txt(QStringLiteral("Vorname"), 40),
        txt(QStringLiteral("Namenzeile2"), 40),
        txt(QStringLiteral("Namenzeile3"), 40),
        txt(QStringLiteral("Strasse"), 40),
        txt(QStringLiteral("Postleitzahl"), 6),
        txt(QStringLiteral("Ort"), 40),
        txt(QStringLiteral("Laenderkuerzel"), 5),
        txt(QStringLiteral("Land"), 40),
        txt(QStringLiteral("Telefonnummer"), 25),
        txt(QStringLiteral("Telefaxnummer"), 25),
        txt(QStringLiteral("Mobiltelefon"), 25),
        txt(QStringLiteral("Email"), 70),
        txt(QStringLiteral("UmsatzsteuerID"), 20),
        bit(QStringLiteral("Benutzerverwaltung")).fill(false),
        bit(QStringLiteral("ZentraleBerichte")),
        bit(QStringLiteral("GeburtstageKalender")),
        dt(QStringLiteral("DatumBeginn")),
        dt(QStringLiteral("DatumEnde")),
        // settings of the trade application that shares the row
        bit(QStringLiteral("RundungSchweiz")),
        bit(QStringLiteral("kfzsonder")),
        dbl(QStringLiteral("Rabattstufe1")),
        dbl(QStringLiteral("Rabattstufe2")),
        dbl(QStringLiteral("Rabattstufe3")),
        dbl(QStringLiteral("Rabattstufe4")),
        dbl(QStringLiteral("Rabattstufe5")),
        bit(QStringLiteral("NormgerechteAdresse2005")),
        bit(QStringLiteral("Hilfepanel")),
        bit(QStringLiteral("AlternativesRechnungsKuerzel")),
        txt(QStringLiteral("Sprache"), 50),
        bit(QStringLiteral("Fastreport")),
        txt(QStringLiteral("Waehrung"), 3),
        bit(QStringLiteral("AlleArtikelLieferschein")),
        txt(QStringLiteral("TextZusatzposition"), 255),
        dbl(QStringLiteral("ProzentsatzZusatzposition")),
        txt(QStringLiteral("TextzusatzBeschreibung"), 50),
        memo(QStringLiteral("Unternehmensadresse")),
        memo(QStringLiteral("TextAktuell")),
        bit(QStringLiteral("SpecialQuarn")),
        txt(QStringLiteral("Textfrei1"), 17),
        txt(QStringLiteral("Textfrei2"), 17),
        bit(QStringLiteral("SpecialVQW")),
        bit(QStringLiteral("DokuNeu")),
        txt(QStringLiteral("ErloesKontoUST1"), 10),
        txt(QStringLiteral("ErloesKontoUST2"), 10),
        txt(QStringLiteral("ErloesKontoUST3"), 10),
        txt(QStringLiteral("KuerzelAngebot"), 1),
        txt(QStringLiteral("KuerzelAuftrag"), 1),
        txt(QStringLiteral("KuerzelLieferschein"), 1),
        txt(QStringLiteral("KuerzelRechnung"), 1),
        txt(QStringLiteral("KuerzelKalkulation"), 1),
        txt(QStringLiteral("KuerzelAnfrage"), 1),
        txt(QStringLiteral("KuerzelBestellung"), 1),
        memo(QStringLiteral("Emailabsender")),
        bit(QStringLiteral("Emailabsenderwahl")),
        dbl(QStringLiteral("Mahnspesen1")),
        dbl(QStringLiteral("Mahnspesen2")),
        dbl(QStringLiteral("Mahnspesen3")),
        integer(QStringLiteral("Nachkommastellen")),
        txt(QStringLiteral("Belegsprache"), 10),
        dbl(QStringLiteral("Stundensatz")),
        dbl(QStringLiteral("kmSatz")),
        integer(QStringLiteral("DefaultZB")),
        txt(QStringLiteral("DefaultTB"), 100),
        txt(QStringLiteral("KuerzelWareneingang"), 1),
        bit(QStringLiteral("ArtikelbeschreibungRTF")).fill(false),
        bit(QStringLiteral("Warenkreditpruefung")).fill(false),
        bit(QStringLiteral("Verleih")).fill(false),
        bit(QStringLiteral("AutomatischeBelegsperre")).fill(false),
        txt(QStringLiteral("ZusatzpreisText"), 50).fill(QStringLiteral("Zusatzpreis")),
    };
    // Appends CoFolder1 to CoFolder5 and then ObFolder1 to ObFolder5, each 50 characters, after
    // the first block. Column order follows the order of declaration.
    for (int i = 1; i <= 5; ++i)
        t.columns.append(txt(QStringLiteral("CoFolder%1").arg(i), 50));
    for (int i = 1; i <= 5; ++i)
        t.columns.append(txt(QStringLiteral("ObFolder%1").arg(i), 50));
    // fill(value) attaches a value to a column. fillFrom names another column of this table, and
    // each one named is declared earlier in the list: DefaultZBEK from DefaultZB, DefaultTBEK from
    // DefaultTB, KuerzelRechnungBAR from KuerzelRechnung.
    t.columns += {
        bit(QStringLiteral("ObjNeuAngebot")).fill(true),
        dbl(QStringLiteral("KontaktNrDebit")).fill(0),
        bit(QStringLiteral("KontaktNrDebitAuto")).fill(false),
        dbl(QStringLiteral("KontaktNrKredit")).fill(0),
        bit(QStringLiteral("KontaktNrKreditAuto")).fill(false),
        bit(QStringLiteral("ObjNeuAuftrag")).fill(false),
        txt(QStringLiteral("DefaultLager"), 50).fill(kPlaceholder),
        bit(QStringLiteral("LSnurauftragsbezogen")).fill(false),
        bit(QStringLiteral("Einkaufzugeordnet")).fill(false),
        txt(QStringLiteral("TextFaktor1"), 25).fill(QStringLiteral("Laenge")),
        txt(QStringLiteral("TextFaktor2"), 25).fill(QStringLiteral("Breite")),
        txt(QStringLiteral("TextFaktor3"), 25).fill(QStringLiteral("Hoehe")),
        txt(QStringLiteral("TextFaktor4"), 25).fill(QStringLiteral("Artgewicht")),
        txt(QStringLiteral("TextFaktor5"), 25).fill(QStringLiteral("frei")),
        txt(QStringLiteral("TextDevisor1"), 25).fill(QStringLiteral("geteilt durch")),
        integer(QStringLiteral("KontoKasse")).fill(1000),
        bit(QStringLiteral("EinkaufBankpruefung")).fill(false),
        bit(QStringLiteral("EinkaufErfordertBestellung")).fill(false),
        txt(QStringLiteral("PreisanteilNettoText"), 50),
        bit(QStringLiteral("ZusatzpositionenAutomatisch")).fill(false),
        txt(QStringLiteral("ArtikelTransport"), 25).fill(QStringLiteral("10000000")),
        txt(QStringLiteral("ArtikelTransport2"), 25).fill(QStringLiteral("10000000")),
        txt(QStringLiteral("ArtikelTransport3"), 25).fill(QStringLiteral("10000000")),
        txt(QStringLiteral("ArtikelDieselkm"), 25).fill(QStringLiteral("10000001")),
        txt(QStringLiteral("ArtikelDieselPauschal"), 25).fill(QStringLiteral("10000002")),
        txt(QStringLiteral("ArtikelMautkm"), 25).fill(QStringLiteral("10000003")),
        txt(QStringLiteral("ArtikelMautPauschal"), 25).fill(QStringLiteral("10000004")),
        txt(QStringLiteral("ArtikelPapiere"), 25).fill(QStringLiteral("10000005")),
        txt(QStringLiteral("ArtikelFinanzierung"), 25).fill(QStringLiteral("10000006")),
        txt(QStringLiteral("ArtikelVersicherung"), 25).fill(QStringLiteral("10000007")),
        txt(QStringLiteral("ArtikelTransportRabatt"), 25).fill(QStringLiteral("10000008")),
        txt(QStringLiteral("Profitcenter"), 50),
        bit(QStringLiteral("ArtikelSets")).fill(false),
        integer(QStringLiteral("DefaultZBEK")).fillFrom(QStringLiteral("DefaultZB")),
        txt(QStringLiteral("DefaultTBEK"), 100).fillFrom(QStringLiteral("DefaultTB")),
        bit(QStringLiteral("Staffelpreise")).fill(false),
        txt(QStringLiteral("KuerzelRechnungBAR"), 1).fillFrom(QStringLiteral("KuerzelRechnung")),
    };
    // NameK is text, not a counter, so createTableSql writes a table-level PRIMARY KEY (NameK)
    // clause instead of an inline key.
    t.primaryKey = {QStringLiteral("NameK")};
    // These names are carried only as a list on the table; nothing here does anything with them.
    t.obsoleteColumns = {QStringLiteral("VerleihbisText"), QStringLiteral("EinkaufLieferant")};
    // The one settings row; the fills above give it the trade application's defaults.
    t.seedColumns = {QStringLiteral("NameK")};
    // seedColumns and each seed row line up position by position: one column, NameK, and one value
    // in each row.
    t.seedRows = values({QStringLiteral("Firma")});
    return t;
}

// Permissions is keyed by the permission's name. UserAccess and GroupAccess refer to it by that
// name, and GroupMembers and Groups stand apart without foreign keys.
QList<Table> rightsTables() {
    Table permissions;
    permissions.name = QStringLiteral("Permissions");
    permissions.columns = {key(txt(QStringLiteral("Permission"), 50)), memo(QStringLiteral("Items")),
                           integer(QStringLiteral("Action")), txt(QStringLiteral("FormName"), 50)};
    permissions.primaryKey = {QStringLiteral("Permission")};

    Table userAccess;
    userAccess.name = QStringLiteral("UserAccess");
    userAccess.columns = {counter(QStringLiteral("ID")), txt(QStringLiteral("UserName"), 50),
                          txt(QStringLiteral("Permission"), 50)};
    // A single counter key, so createTableSql makes ID an inline PRIMARY KEY AUTOINCREMENT on
    // SQLite and an identity primary key on PostgreSQL.
    userAccess.primaryKey = {QStringLiteral("ID")};
    // UserAccessPersonal (UserName -> Personal.LoginName) is left out: LoginName is no key.
    userAccess.foreignKeys = {fk(QStringLiteral("UserAccessPermissions"), QStringLiteral("Permission"),
                                 QStringLiteral("Permissions"), QStringLiteral("Permission"), true)};

    Table groupAccess;
    groupAccess.name = QStringLiteral("GroupAccess");
    // One row per right of a group: keyed by a counter, since a group holds several rights.
    groupAccess.columns = {counter(QStringLiteral("ID")), txt(QStringLiteral("GroupName"), 50),
                           txt(QStringLiteral("Permission"), 50)};
    groupAccess.primaryKey = {QStringLiteral("ID")};
    // Same cascade as UserAccess: group rights follow a permission's renaming and go when it is
    // deleted.
    groupAccess.foreignKeys = {fk(QStringLiteral("GroupAccessPermissions"), QStringLiteral("Permission"),
                                  QStringLiteral("Permissions"), QStringLiteral("Permission"), true)};

    Table groupMembers;
    groupMembers.name = QStringLiteral("GroupMembers");
    groupMembers.columns = {key(txt(QStringLiteral("UserName"), 50)), txt(QStringLiteral("GroupName"), 50)};
    // UserName alone is the key, so the schema allows at most one GroupMembers row, and therefore
    // one group, per user.
    groupMembers.primaryKey = {QStringLiteral("UserName")};
    // GroupMembersPersonal (UserName -> Personal.LoginName) is left out like UserAccessPersonal;
    // GroupMembersGroupAccess and GroupsGroupAccess too, since GroupAccess.GroupName is no key.

    Table groups;
    groups.name = QStringLiteral("Groups");
    groups.columns = {counter(QStringLiteral("GroupID")), txt(QStringLiteral("GroupName"), 50),
                      txt(QStringLiteral("Description"), 50)};
    // GroupID is the counter key. GroupName has no unique constraint, so the schema itself does
    // not stop two groups from sharing a name.
    groups.primaryKey = {QStringLiteral("GroupID")};
    return {permissions, userAccess, groupAccess, groupMembers, groups};
}

// Country, postal-code, currency, site and version tables. Only WHG, Betriebsstaetten and
// DBVERSION carry seed rows, and PLZ names a seed file.
QList<Table> countryTables() {
    Table laender;
    laender.name = QStringLiteral("Laender");
    laender.columns = {
        key(txt(QStringLiteral("Laenderkuerzel"), 5)),
        txt(QStringLiteral("Land"), 60), // wide enough for the names of the country list
        txt(QStringLiteral("ISO-Waehrung"), 5),
        txt(QStringLiteral("Laenderschluessel"), 3),
        dbl(QStringLiteral("Maut")),
        txt(QStringLiteral("ISO3166LK2"), 2),
        txt(QStringLiteral("LandGerman"), 50),
        txt(QStringLiteral("LandEnglish"), 50),
        txt(QStringLiteral("LandFrench"), 50),
        txt(QStringLiteral("ISO3166LK3"), 3),
        integer(QStringLiteral("ISO3166NUM")),
        txt(QStringLiteral("DomainEndung"), 5),
        txt(QStringLiteral("DPDLKZ"), 3),
        integer(QStringLiteral("DPDCode")),
        txt(QStringLiteral("ISOWaehrung"), 5),
        txt(QStringLiteral("KFZLKZ"), 5),
        txt(QStringLiteral("LKZALT"), 5),
    };
    // Other tables reach Laender only through the SuchePLZ view's join on Laenderkuerzel, not
    // through a foreign key.
    laender.primaryKey = {QStringLiteral("Laenderkuerzel")};

    Table plz;
    plz.name = QStringLiteral("PLZ");
    plz.columns = {key(guid(QStringLiteral("PLZGUID"))), txt(QStringLiteral("Laenderkuerzel"), 5),
                   txt(QStringLiteral("PLZ"), 10),       txt(QStringLiteral("Ort"), 60),
                   txt(QStringLiteral("Ortsklasse"), 1), txt(QStringLiteral("Region"), 50),
                   txt(QStringLiteral("RegionKurz"), 5)};
    plz.primaryKey = {QStringLiteral("PLZGUID")};
    // PLZ names a seed file instead of seed rows. Its Guid key is stored as 38-character text by
    // columnType on both engines.
    plz.seedFile = QStringLiteral("plzneu.db");

    Table whg;
    whg.name = QStringLiteral("WHG");
    whg.columns = {key(txt(QStringLiteral("WHG"), 3))};
    whg.primaryKey = {QStringLiteral("WHG")};
    whg.seedColumns = {QStringLiteral("WHG")};
    // Four rows, one currency code each, in the single key column WHG, whose limit is three
    // characters.
    whg.seedRows =
        values({QStringLiteral("EUR"), QStringLiteral("CHF"), QStringLiteral("USD"), QStringLiteral("GBP")});

    Table sites;
    sites.name = QStringLiteral("Betriebsstaetten");
    sites.columns = {key(txt(QStringLiteral("Betriebsstaette"), 50))};
    sites.primaryKey = {QStringLiteral("Betriebsstaette")};
    sites.seedColumns = {QStringLiteral("Betriebsstaette")};
    // Personal.Betriebsstaette points here through BetriebsstaettenPersonal, so this placeholder
    // row gives an employee record a site value that has a parent.
    sites.seedRows = values({kPlaceholder});

    Table version;
    version.name = QStringLiteral("DBVERSION");
    // The version table is keyed by a date and time. Its one seed row fills both columns.
    version.columns = {key(dt(QStringLiteral("DVersion"))), dt(QStringLiteral("DPflege"))};
    version.primaryKey = {QStringLiteral("DVersion")};
    version.seedColumns = {QStringLiteral("DVersion"), QStringLiteral("DPflege")};
    // A lambda, so the date is read from Clock each time seed rows are produced and not when the
    // static catalogue is built. Both columns get the same value, today minus 360 days.
    version.seedRows = [] {
        const QVariant d = Db::dateValue(Clock::today().addDays(-360));
        return QList<QVariantList>{{d, d}};
    };
    return {laender, plz, whg, sites, version};
}

// Master-data lists edited in grids (the employee record adds "[-]" to most of them).
QList<Table> masterDataTables() {
    // Each list table has a hidden counter ID and one text column. Only the text column is a seed
    // column, so the counter supplies the ID of each seeded row.
    auto list = [](const QString &name, const QString &column, int length, const QStringList &seeds) {
        Table t;
        t.name = name;
        t.columns = {surrogate(), txt(column, length)};
        t.primaryKey = {QStringLiteral("ID")};
        t.seedColumns = {column};
        t.seedRows = values(seeds);
        return t;
    };
    Table fehlarten;
    fehlarten.name = QStringLiteral("Fehlarten");
    fehlarten.columns = {surrogate(), txt(QStringLiteral("Fehlart"), 25),
                         bit(QStringLiteral("Urlaubsberechnung")), integer(QStringLiteral("Farbe")),
                         integer(QStringLiteral("Shape"))};
    fehlarten.primaryKey = {QStringLiteral("ID")};
    // Four seed columns, so each row below holds four values in this order: name, vacation flag,
    // colour number, shape number. The values are stored as given.
    fehlarten.seedColumns = {QStringLiteral("Fehlart"), QStringLiteral("Urlaubsberechnung"),
                             QStringLiteral("Farbe"), QStringLiteral("Shape")};
    fehlarten.seedRows = [] {
        return QList<QVariantList>{
            {QStringLiteral("Einbuchung Urlaubstage"), true, 0x00C0C0C0, 255},
            {QStringLiteral("Urlaub"), true, 0x0000C000, 255},
            {QStringLiteral("Urlaub(ohne Bez.)"), false, 0x0080FFFF, 255},
            {QStringLiteral("Krank"), false, 0x000000FF, 255},
        };
    };

    Table arbeitsplan;
    arbeitsplan.name = QStringLiteral("Arbeitsplan");
    arbeitsplan.columns = {surrogate(), txt(QStringLiteral("Bezeichnung"), 50)};
    // Seven double columns named after the weekdays, MO to SO, after Bezeichnung. The same seven
    // names are appended to Personal.
    for (const char *d : {"MO", "DI", "MI", "DO", "FR", "SA", "SO"})
        arbeitsplan.columns.append(dbl(QString::fromLatin1(d)));
    arbeitsplan.primaryKey = {QStringLiteral("ID")};
    arbeitsplan.seedColumns = {QStringLiteral("Bezeichnung")};
    arbeitsplan.seedRows = values({kPlaceholder});

    // PEStatus is the only list seeded with two real values; the others start with the placeholder
    // alone. Fehlarten and Arbeitsplan follow with their own seeds.
    return {list(QStringLiteral("Abteilungen"), QStringLiteral("Abteilung"), 40, {kPlaceholder}),
            list(QStringLiteral("Arbeitsgruppen"), QStringLiteral("Arbeitsgruppe"), 40, {kPlaceholder}),
            list(QStringLiteral("familienstand"), QStringLiteral("Familienstand"), 25, {kPlaceholder}),
            list(QStringLiteral("Geschlecht"), QStringLiteral("Geschlecht"), 20, {kPlaceholder}),
            list(QStringLiteral("PEStatus"), QStringLiteral("Status"), 25,
                 {QStringLiteral("genehmigt"), QStringLiteral("beantragt")}),
            fehlarten,
            arbeitsplan};
}

// The employee table, keyed by Personalnummer. Most employee, calendar and planning tables refer
// to that number.
Table personal() {
    Table t;
    t.name = QStringLiteral("Personal");
    // Personalnummer is a SmallInt, so numberRange returns smallIntRange for it. The tables that
    // refer to it declare their employee-number columns with sint as well.
    t.columns = {
        key(sint(QStringLiteral("Personalnummer"))),
        txt(QStringLiteral("Nachname"), 40),
        txt(QStringLiteral("Vorname"), 40),
        txt(QStringLiteral("Adresszeile2"), 40),
        txt(QStringLiteral("Adresszeile3"), 40),
        txt(QStringLiteral("Strasse"), 40),
        txt(QStringLiteral("Hausnummer"), 10),
        txt(QStringLiteral("Postleitzahl"), 6),
        txt(QStringLiteral("Ort"), 40),
        txt(QStringLiteral("Laenderkuerzel"), 5),
        txt(QStringLiteral("Land"), 40),
        bit(QStringLiteral("Laenderkennzeichen")),
        txt(QStringLiteral("Adressanrede"), 15),
        txt(QStringLiteral("Briefanrede1"), 255),
        txt(QStringLiteral("AdresseBild"), 255),
        txt(QStringLiteral("Telefon"), 30),
        txt(QStringLiteral("Telefax"), 50),
        txt(QStringLiteral("MobilTelefon"), 50),
        txt(QStringLiteral("Email"), 50),
        dt(QStringLiteral("Geburtsdatum")),
        txt(QStringLiteral("Geschlecht"), 20),
        txt(QStringLiteral("Familienstand"), 25),
        txt(QStringLiteral("Abteilung"), 40),
        txt(QStringLiteral("TelefonDW"), 30),
        txt(QStringLiteral("Taetigkeit"), 50),
        txt(QStringLiteral("Betriebsstaette"), 50),
        txt(QStringLiteral("Arbeitsgruppe"), 40),
        sint(QStringLiteral("PersonalnummerVG")),
        txt(QStringLiteral("Schreibzeichen"), 50),
        txt(QStringLiteral("Unterzeichner"), 50),
        dt(QStringLiteral("Eintrittsdatum")),
        dt(QStringLiteral("Austrittsdatum")),
        txt(QStringLiteral("BenutzerkuerzelAccess"), 20),
        txt(QStringLiteral("Passwort"), 10),
        bit(QStringLiteral("Urlaubsanspruch")),
        integer(QStringLiteral("Farbe")),
        sint(QStringLiteral("Shape")),
    };
    // Appends MO to SO as doubles, then Kind1 to Kind5 as date columns, before the second block.
    for (const char *d : {"MO", "DI", "MI", "DO", "FR", "SA", "SO"})
        t.columns.append(dbl(QString::fromLatin1(d)));
    for (int i = 1; i <= 5; ++i)
        t.columns.append(dt(QStringLiteral("Kind%1").arg(i)));
    t.columns += {
        txt(QStringLiteral("BezeichnungArbeitsplan"), 50),
        integer(QStringLiteral("Ressource")),
        txt(QStringLiteral("EmailFirma"), 50),
        dbl(QStringLiteral("UrlaubsanspruchTage")),
        money(QStringLiteral("kmSatz")),
        money(QStringLiteral("Stundensatz")),
        money(QStringLiteral("StundensatzIntern")),
        memo(QStringLiteral("Bemerkungen")),
        txt(QStringLiteral("Briefanrede2"), 40),
        txt(QStringLiteral("Sprache"), 50),
        bit(QStringLiteral("GebKal")).fill(true),
        memo(QStringLiteral("GrussMA")),
        image(QStringLiteral("UnterschriftMA")),
        dbl(QStringLiteral("LimitBestellung")).fill(0),
        bit(QStringLiteral("EmailkopieServer")).fill(false),
        bit(QStringLiteral("aktiv")).fill(true),
        sint(QStringLiteral("Mitarbeiterkreis")).fill(1),
        bit(QStringLiteral("Zeitarbeiter")).fill(false),
        dbl(QStringLiteral("Betriebszugehörigkeit")).fill(0),
        dbl(QStringLiteral("Zahl_der_Kinder")).fill(0),
        bit(QStringLiteral("keine Auswertung Gehalt")).fill(false),
    };
    // QString::fromUtf8 reads these names as UTF-8, since several contain umlauts or ß. Each
    // column also gets fill(0).
    for (const char *n : {"FaktorUG", "Stundenlohn", "VL", "Sachbezüge", "Grundvergütung", "Arbeitskleidung",
                          "Vorschuß_Auszahlung", "Vorschuß_Abzug", "Urlaubszulage", "Monatsgrundentgelt",
                          "Weihnachtsgeld", "Gratifikation", "Pensionskasse", "PensionskasseAG"})
        t.columns.append(dbl(QString::fromUtf8(n)).fill(0));
    // EmailPostausgangAktiv gets two conditional fills: true where EmailBenutzerKontoSMTP is
    // non-empty and false where it is empty. Neither SQL condition holds for a NULL account.
    t.columns += {
        bit(QStringLiteral("Emailbestaetigung")).fill(false),
        txt(QStringLiteral("LoginName"), 50),
        txt(QStringLiteral("FullName"), 50),
        bit(QStringLiteral("Enabled")).fill(false),
        dt(QStringLiteral("LastAccTime")),
        dt(QStringLiteral("LastAccess")),
        dt(QStringLiteral("CreatedDate")),
        dt(QStringLiteral("CreatedTime")),
        integer(QStringLiteral("AccessCount")),
        txt(QStringLiteral("Password"), 255), // holds an Argon2id hash
        guid(QStringLiteral("PersonalGUID")),
        txt(QStringLiteral("KontoName"), 50),
        txt(QStringLiteral("EmailAbsenderName"), 75),
        txt(QStringLiteral("EmailAbsenderOrganisation"), 75),
        txt(QStringLiteral("EmailAbsenderAdresse"), 75),
        txt(QStringLiteral("EmailBenutzerKonto"), 75),
        txt(QStringLiteral("EmailBenutzerPasswort"), 25),
        txt(QStringLiteral("EmailPosteingangsserver"), 50),
        txt(QStringLiteral("EmaiPostausgangsserver"), 50),
        txt(QStringLiteral("EmailBenutzerKontoSMTP"), 75),
        txt(QStringLiteral("EmailBenutzerPasswortSMTP"), 25),
        bit(QStringLiteral("EmailAuthent")),
        sint(QStringLiteral("EmailPopPort")),
        sint(QStringLiteral("EmailSMTPPort")),
        memo(QStringLiteral("EmailSignatur")),
        bit(QStringLiteral("beiEmailEmpfangmiteinbeziehen")),
        bit(QStringLiteral("EmailPool")),
        dbl(QStringLiteral("UrlaubsgeldMK2")).fill(0),
        memo(QStringLiteral("Protokoll")),
        bit(QStringLiteral("EmailPOPSSL")).fill(false),
        bit(QStringLiteral("EmailSMTPSSL")).fill(false),
        // a NULL mail account keeps a NULL flag
        bit(QStringLiteral("EmailPostausgangAktiv"))
            .fill(true, QStringLiteral("EmailBenutzerKontoSMTP <> ''"))
            .fill(false, QStringLiteral("EmailBenutzerKontoSMTP = ''")),
        txt(QStringLiteral("MobilTelefonFirma"), 50),
        bit(QStringLiteral("Servicetechniker")).fill(false),
        txt(QStringLiteral("SteueridentifikationsNr"), 15),
        txt(QStringLiteral("RFID_NFCID"), 80),
    };
    // Personalnummer is a single non-counter key, so the table gets a table-level PRIMARY KEY
    // clause.
    t.primaryKey = {QStringLiteral("Personalnummer")};
    // No delete flag: deleting a site does not delete its employees, while renaming it still
    // reaches Personal through ON UPDATE CASCADE.
    t.foreignKeys = {fk(QStringLiteral("BetriebsstaettenPersonal"), QStringLiteral("Betriebsstaette"),
                        QStringLiteral("Betriebsstaetten"), QStringLiteral("Betriebsstaette"), false)};
    t.obsoleteColumns = {QStringLiteral("EmailPostausgangsserver"), QStringLiteral("IDBetriebsstaette")};
    // Obsolete indexes are carried only by name, like the obsolete columns above.
    t.obsoleteIndexes = {QStringLiteral("Nachname"), QStringLiteral("IDBetriebsstaette")};
    return t;
}

// Every foreign key built here points at Personal.Personalnummer; only the constraint name, the
// child column and the delete flag vary.
ForeignKey toPersonal(const QString &name, const QString &column, bool cascadeDelete) {
    return fk(name, column, QStringLiteral("Personal"), QStringLiteral("Personalnummer"), cascadeDelete);
}

// Absences, overtime, holidays, birthdays, pause rules, time scans and the scan barcodes. Several
// of these refer to Personal through toPersonal.
QList<Table> employeeTables() {
    Table fehlzeiten;
    fehlzeiten.name = QStringLiteral("Fehlzeiten");
    // Fehlzeiten has no foreign key to Personal. It keeps its own copies of Nachname, Vorname and
    // FarbeMA, which the indexes below let the connect compare.
    fehlzeiten.columns = {
        counter(QStringLiteral("ID")),
        sint(QStringLiteral("Personalnummer")),
        dt(QStringLiteral("Datumvon")),
        dt(QStringLiteral("Datumbis")),
        txt(QStringLiteral("Status"), 50),
        txt(QStringLiteral("Fehlart"), 25),
        dbl(QStringLiteral("Tage")),
        dbl(QStringLiteral("Werktage")),
        dbl(QStringLiteral("Urlaubstage")),
        bit(QStringLiteral("Urlaub_geplant")),
        bit(QStringLiteral("Urlaub_genommen")),
        bit(QStringLiteral("Urlaubsberechnung")),
        integer(QStringLiteral("Farbe")),
        integer(QStringLiteral("Shape")),
        integer(QStringLiteral("FarbeMA")),
        txt(QStringLiteral("Bemerkung"), 150),
        txt(QStringLiteral("Nachname"), 40),
        txt(QStringLiteral("Vorname"), 40),
        dbl(QStringLiteral("AbzugUrlaubTage")).fillFrom(QStringLiteral("Urlaubstage")),
        dbl(QStringLiteral("AbzugUrlaubJahr")).fillYearOf(QStringLiteral("Datumvon")),
        dbl(QStringLiteral("enthFreitage")).fill(0),
        bit(QStringLiteral("Urlaubszuschlag")).fill(false),
        dt(QStringLiteral("UrlaubszuschlagDatum")),
        dt(QStringLiteral("MonatJahr")),
        memo(QStringLiteral("Protokoll")),
    };
    // Each index entry is name, SQLite definition, PostgreSQL definition; Index::definition picks
    // the one for the engine. SQLite matches Fehlart through COLLATE NOCASE, PostgreSQL through
    // lower(). In the month-key entry, arg replaces every %1, so the PostgreSQL text both indexes
    // the condition and uses it as the WHERE.
    fehlzeiten.primaryKey = {QStringLiteral("ID")};
    // The connect's upkeep of the columns copied into absences finds the rows that differ
    // through these, instead of reading a million rows on every connect.
    fehlzeiten.indexes = {
        // Per employee: names and colour, compared at the first and last entry.
        {QStringLiteral("ix_fehlzeiten_mitarbeiter"), QStringLiteral("(Personalnummer, Nachname, Vorname, FarbeMA)"),
         QStringLiteral("(Personalnummer, Nachname, Vorname, FarbeMA)")},
        // Per absence type (matched without case): the colour.
        {QStringLiteral("ix_fehlzeiten_fehlart"), QStringLiteral("(Fehlart COLLATE NOCASE, Farbe)"),
         QStringLiteral("(lower(Fehlart), Farbe)")},
        // Per absence type: the vacation flag.
        {QStringLiteral("ix_fehlzeiten_urlaubsberechnung"), QStringLiteral("(Fehlart COLLATE NOCASE, Urlaubsberechnung)"),
         QStringLiteral("(lower(Fehlart), Urlaubsberechnung)")},
        // The few bookings with a vacation-bonus date: the payroll finds those of its
        // period and clears the zero dates without reading every absence.
        {QStringLiteral("ix_fehlzeiten_zuschlagdatum"),
         QStringLiteral("(UrlaubszuschlagDatum) WHERE UrlaubszuschlagDatum IS NOT NULL"),
         QStringLiteral("(UrlaubszuschlagDatum) WHERE UrlaubszuschlagDatum IS NOT NULL")},
        // The absences of the employees a planner shows that end on or after its first day.
        {QStringLiteral("ix_fehlzeiten_datumbis"), QStringLiteral("(Personalnummer, Datumbis)"),
         QStringLiteral("(Personalnummer, Datumbis)")},
        // Only the rows whose month key does not fit their start: the check at every connect
        // reads these instead of every absence (PostgreSQL estimates the condition only
        // through an index on the expression). The upgrade drops an obsolete index before
        // its column.
        {monthKeyIndex(),
         QStringLiteral("(ID) WHERE %1").arg(staleMonthKeyCondition(Db::Engine::SQLite)),
         QStringLiteral("((%1)) WHERE %1").arg(staleMonthKeyCondition(Db::Engine::PostgreSQL))},
    };

    Table ueberstunden;
    ueberstunden.name = QStringLiteral("PersonalUeberstunden");
    ueberstunden.columns = {
        counter(QStringLiteral("ID")),        sint(QStringLiteral("Personalnummer")),
        dt(QStringLiteral("Datum")),          dbl(QStringLiteral("Stunden")),
        txt(QStringLiteral("Bemerkung"), 75), bit(QStringLiteral("Auszahlung")).fill(false),
        memo(QStringLiteral("Protokoll"))};
    ueberstunden.primaryKey = {QStringLiteral("ID")};
    // Deleting an employee also deletes that employee's overtime rows.
    ueberstunden.foreignKeys = {
        toPersonal(QStringLiteral("PersonalUeberstundenPersonal"), QStringLiteral("Personalnummer"), true)};

    Table feiertage;
    feiertage.name = QStringLiteral("FeiertagNamen");
    feiertage.columns = {key(dt(QStringLiteral("Datum"))), txt(QStringLiteral("Feiertagsname"), 100),
                         bit(QStringLiteral("beruecksichtigen")), guid(QStringLiteral("TerminGUID"))};
    // Datum alone is the key, so there is at most one holiday name per day.
    feiertage.primaryKey = {QStringLiteral("Datum")};

    Table gebNeu;
    gebNeu.name = QStringLiteral("GeburtsdatenNeuP");
    gebNeu.columns = {key(guid(QStringLiteral("ID"))),         dt(QStringLiteral("Geburtsdatum")),
                      dt(QStringLiteral("GebDatLfd")),         bit(QStringLiteral("GebKal")),
                      integer(QStringLiteral("Jahre")),        txt(QStringLiteral("Quelle"), 10),
                      txt(QStringLiteral("Nachname"), 50),     txt(QStringLiteral("Vorname"), 40),
                      txt(QStringLiteral("AdresseBild"), 255), txt(QStringLiteral("Briefanrede1"), 255),
                      txt(QStringLiteral("Email"), 50),        txt(QStringLiteral("Kundennummer"), 13),
                      txt(QStringLiteral("Telefon"), 25),      txt(QStringLiteral("MobilTelefon"), 25)};
    // GeburtsdatenNeuP and Geburtsdaten are both keyed by a Guid, stored as 38-character text.
    // Neither has a foreign key.
    gebNeu.primaryKey = {QStringLiteral("ID")};

    Table geb;
    geb.name = QStringLiteral("Geburtsdaten");
    geb.columns = {key(guid(QStringLiteral("GUID"))),       txt(QStringLiteral("Monat"), 2),
                   txt(QStringLiteral("Tag"), 2),           dt(QStringLiteral("Geburtsdatum")),
                   txt(QStringLiteral("Nachname"), 50),     txt(QStringLiteral("Vorname"), 40),
                   txt(QStringLiteral("Kundennummer"), 13), txt(QStringLiteral("Telefon"), 25),
                   txt(QStringLiteral("Mobiltelefon"), 25), dt(QStringLiteral("GebDatlfd")),
                   txt(QStringLiteral("AdresseBild"), 255), txt(QStringLiteral("Briefanrede1"), 255),
                   txt(QStringLiteral("Email"), 50),        bit(QStringLiteral("GebKal"))};
    geb.primaryKey = {QStringLiteral("GUID")};

    Table pausen;
    pausen.name = QStringLiteral("EinzelzeitPausen");
    // key() makes all seven columns NOT NULL in a new table, yet only Personalnummer and GiltAb
    // form the primary key: one pause rule per employee and start date.
    pausen.columns = {key(sint(QStringLiteral("Personalnummer"))), key(dt(QStringLiteral("GiltAb")))};
    for (const char *d : {"PDMontag", "PDDienstag", "PDMittwoch", "PDDonnerstag", "PDFreitag"})
        pausen.columns.append(key(dbl(QString::fromLatin1(d))));
    pausen.primaryKey = {QStringLiteral("Personalnummer"), QStringLiteral("GiltAb")};
    pausen.foreignKeys = {
        toPersonal(QStringLiteral("PersonalEinzelzeitPausen"), QStringLiteral("Personalnummer"), true)};

    Table scan;
    scan.name = QStringLiteral("ZeitenScan");
    scan.columns = {counter(QStringLiteral("ID")),        sint(QStringLiteral("Personalnummer")),
                    integer(QStringLiteral("ProzessID")), integer(QStringLiteral("Funktion")),
                    dt(QStringLiteral("Datum")),          dt(QStringLiteral("Uhrzeit")),
                    bit(QStringLiteral("verarbeitet"))};
    // The open-scans condition differs only in its literal: Bit is INTEGER on SQLite and boolean
    // on PostgreSQL (see columnType), so it compares with 0 on one and false on the other.
    scan.primaryKey = {QStringLiteral("ID")};
    // Without the delete flag, deleting an employee does not delete that employee's scans.
    scan.foreignKeys = {
        toPersonal(QStringLiteral("ZeitenScanPersonal"), QStringLiteral("Personalnummer"), false)};
    // The evaluation reads an employee's scans by day; without it every read scans the
    // whole history.
    scan.indexes = {{QStringLiteral("ix_zeitenscan_tag"), QStringLiteral("(Personalnummer, Datum)"),
                     QStringLiteral("(Personalnummer, Datum)")},
                    // Only the unprocessed scans, in the order the list of days to evaluate
                    // groups them: that list grows with what is open, not with the history.
                    // The condition is spelled as the list's statement spells it.
                    {QStringLiteral("ix_zeitenscan_offen"),
                     QStringLiteral("(Datum, Personalnummer, Uhrzeit) WHERE (verarbeitet IS NULL OR verarbeitet = 0)"),
                     QStringLiteral("(Datum, Personalnummer, Uhrzeit) WHERE (verarbeitet IS NULL OR verarbeitet = "
                                    "false)")}};

    Table sys;
    sys.name = QStringLiteral("ZeitenSYS");
    sys.columns = {counter(QStringLiteral("ID")), txt(QStringLiteral("BarcodeAbmeldung"), 13),
                   txt(QStringLiteral("BarcodePause"), 13), txt(QStringLiteral("BarcodeAbwesenheit"), 13),
                   txt(QStringLiteral("BarcodeKeinePause"), 13).fill(QStringLiteral("V900000000040"))};
    // One seed row fills the three seed columns in order. BarcodeKeinePause is not a seed column;
    // it has only its fill.
    sys.primaryKey = {QStringLiteral("ID")};
    sys.seedColumns = {QStringLiteral("BarcodeAbmeldung"), QStringLiteral("BarcodePause"),
                       QStringLiteral("BarcodeAbwesenheit")};
    sys.seedRows = [] {
        return QList<QVariantList>{{QStringLiteral("V900000000010"), QStringLiteral("V900000000020"),
                                    QStringLiteral("V900000000030")}};
    };
    return {fehlzeiten, ueberstunden, feiertage, gebNeu, geb, pausen, scan, sys};
}

// Appointments, their calendar-server state, the message board, document templates, quick letters
// and PE conversation notes.
QList<Table> calendarTables() {
    Table termine;
    termine.name = QStringLiteral("TermineNeu");
    termine.columns = {
        key(guid(QStringLiteral("UID"))),
        dt(QStringLiteral("Beginn")),
        dt(QStringLiteral("Ende")),
        txt(QStringLiteral("Betreff"), 255),
        memo(QStringLiteral("TerminNotiz")),
        txt(QStringLiteral("Quelle"), 40),
        txt(QStringLiteral("GUIDOutlook"), 250),
        sint(QStringLiteral("Shape")),
        integer(QStringLiteral("Color")),
        bit(QStringLiteral("Alarm")),
        sint(QStringLiteral("Resource")),
        dt(QStringLiteral("LastModificationTime")),
        bit(QStringLiteral("Geburtstag")),
        integer(QStringLiteral("AlarmBefore")),
        integer(QStringLiteral("Personalnummer")),
        txt(QStringLiteral("Kundennummer"), 13),
        bit(QStringLiteral("AllDayEventOutlook")),
        bit(QStringLiteral("TMSCaption")),
        memo(QStringLiteral("RECURRENCY")), // a rule with its exception dates
        dt(QStringLiteral("MINTIME")),
        dt(QStringLiteral("MAXTIME")),
        txt(QStringLiteral("Nachname"), 40),
        txt(QStringLiteral("ObjektReferenz"), 13),
        txt(QStringLiteral("Objektnummer"), 25),
        integer(QStringLiteral("Terminart")),
        dt(QStringLiteral("BeginnDatum")),
        dt(QStringLiteral("BeginnUhrzeit")),
        dt(QStringLiteral("EndeDatum")),
        dt(QStringLiteral("EndeUhrzeit")),
        bit(QStringLiteral("Kalenderanzeige")),
        dbl(QStringLiteral("Stundensatz")),
        dbl(QStringLiteral("DauerStunden")),
        dbl(QStringLiteral("gefahrenekm")),
        dbl(QStringLiteral("Aufwand")),
        bit(QStringLiteral("abgerechnet")),
        dt(QStringLiteral("verteilt")),
        txt(QStringLiteral("Artikelnummer"), 25),
        dt(QStringLiteral("TerminErledigt")),
        txt(QStringLiteral("Ansprechpartner"), 50),
        bit(QStringLiteral("Aktivitaet")),
    };
    // Appointments are keyed by a Guid UID, which TermineCalDav reuses as its own key.
    termine.primaryKey = {QStringLiteral("UID")};
    // The calendar reads the shown period: entries by their start, series apart, and the
    // longest entry's length bounds how far back an entry can start and still reach in.
    termine.indexes = {
        {QStringLiteral("ix_termine_beginn"), QStringLiteral("(Beginn)"), QStringLiteral("(Beginn)")},
        {QStringLiteral("ix_termine_serien"), QStringLiteral("(Beginn) WHERE RECURRENCY IS NOT NULL"),
         QStringLiteral("(Beginn) WHERE RECURRENCY IS NOT NULL")},
        {QStringLiteral("ix_termine_dauer"), QStringLiteral("(DauerStunden)"), QStringLiteral("(DauerStunden)")},
    };

    // What the calendar server held of a linked row after the last synchronisation: the
    // item's ETag, its iCalendar text (everything other programs wrote into it), and a
    // fingerprint of the row's exchanged fields, so a run sees what changed on either side
    // without comparing two machines' clocks.
    Table caldav;
    caldav.name = QStringLiteral("TermineCalDav");
    caldav.columns = {key(guid(QStringLiteral("UID"))), txt(QStringLiteral("ETag"), 250),
                      memo(QStringLiteral("Daten")), txt(QStringLiteral("Stand"), 64)};
    // UID is both the key and the foreign key, so each appointment has at most one synchronisation
    // row. Deleting the appointment deletes that row through the cascade.
    caldav.primaryKey = {QStringLiteral("UID")};
    caldav.foreignKeys = {fk(QStringLiteral("TermineCalDavTermine"), QStringLiteral("UID"), QStringLiteral("TermineNeu"),
                             QStringLiteral("UID"), true)};

    Table board;
    board.name = QStringLiteral("MSGBoard");
    board.columns = {key(guid(QStringLiteral("ID"))),
                     dt(QStringLiteral("Datum")),
                     sint(QStringLiteral("FromPersonalnummer")),
                     txt(QStringLiteral("FromNachname"), 40),
                     txt(QStringLiteral("FromVorname"), 40),
                     txt(QStringLiteral("Betreff"), 255),
                     memo(QStringLiteral("Notiz"))};
    board.primaryKey = {QStringLiteral("ID")};
    // Deleting an employee deletes the messages they posted, and through MSGBoardSubMSGBoard the
    // recipient rows of those messages too.
    board.foreignKeys = {
        toPersonal(QStringLiteral("MSGBoardPersonal"), QStringLiteral("FromPersonalnummer"), true)};

    Table sub;
    sub.name = QStringLiteral("MSGBoardSub");
    sub.columns = {key(guid(QStringLiteral("MSGBoardSubID"))), guid(QStringLiteral("MSGBoardID")),
                   sint(QStringLiteral("ToPersonalnummer")),   txt(QStringLiteral("ToNachname"), 40),
                   txt(QStringLiteral("ToVorname"), 40),       dt(QStringLiteral("DatumGelesen"))};
    sub.primaryKey = {QStringLiteral("MSGBoardSubID")};
    // A recipient row goes when either its message or its recipient employee is deleted.
    sub.foreignKeys = {
        fk(QStringLiteral("MSGBoardSubMSGBoard"), QStringLiteral("MSGBoardID"), QStringLiteral("MSGBoard"),
           QStringLiteral("ID"), true),
        toPersonal(QStringLiteral("MSGBoardSubPersonal"), QStringLiteral("ToPersonalnummer"), true)};

    Table vorlagen;
    vorlagen.name = QStringLiteral("Dokumentvorlagen");
    vorlagen.columns = {key(integer(QStringLiteral("Vorlage Nr"))), txt(QStringLiteral("Vorlage Name"), 50),
                        txt(QStringLiteral("Vorlage Pfad"), 255)};
    // Key and column names may contain spaces ("Vorlage Nr"); each statement built here passes
    // names through Db::sqlName.
    vorlagen.primaryKey = {QStringLiteral("Vorlage Nr")};

    Table brief;
    brief.name = QStringLiteral("Schnellbrief");
    brief.columns = {key(txt(QStringLiteral("Beschreibung"), 50)), memo(QStringLiteral("Betreff")),
                     memo(QStringLiteral("Text")), memo(QStringLiteral("Gruss"))};
    brief.primaryKey = {QStringLiteral("Beschreibung")};

    Table pegespr;
    pegespr.name = QStringLiteral("PEGespr");
    pegespr.columns = {counter(QStringLiteral("ID")),         sint(QStringLiteral("Personalnummer")),
                       dt(QStringLiteral("Datum")),           memo(QStringLiteral("Notiz")),
                       txt(QStringLiteral("Kontaktart"), 25), dt(QStringLiteral("GBeginn")),
                       dt(QStringLiteral("GEnde")),           dbl(QStringLiteral("GDauerStunden"))};
    // PEGespr has a counter key but no foreign key to Personal.
    pegespr.primaryKey = {QStringLiteral("ID")};
    return {termine, caldav, board, sub, vorlagen, brief, pegespr};
}

QList<Table> addressBookTables() {
    Table berichte;
    berichte.name = QStringLiteral("EigeneBerichte");
    berichte.columns = {key(txt(QStringLiteral("Berichtsname"), 50)), txt(QStringLiteral("Formular"), 50),
                        bit(QStringLiteral("VelmoSystem"))};
    // One 50-character column per report language, after the report's name, form and system flag.
    for (const char *l : {"German", "English", "French", "Spanish", "Italian", "Turkish"})
        berichte.columns.append(txt(QString::fromLatin1(l), 50));
    // nichtanzeigen comes after the six language columns and gets fill(false).
    berichte.columns.append(bit(QStringLiteral("nichtanzeigen")).fill(false));
    berichte.primaryKey = {QStringLiteral("Berichtsname")};

    Table adressen;
    adressen.name = QStringLiteral("Emailadressen");
    adressen.columns = {counter(QStringLiteral("ID")),         txt(QStringLiteral("Nachname"), 40),
                        txt(QStringLiteral("Vorname"), 40),    txt(QStringLiteral("Email"), 50),
                        bit(QStringLiteral("KeinNewsletter")), txt(QStringLiteral("Kundennummer"), 13)};
    adressen.primaryKey = {QStringLiteral("ID")};

    Table verteiler;
    verteiler.name = QStringLiteral("Verteilerlisten");
    verteiler.columns = {key(txt(QStringLiteral("Verteilerlistenname"), 50)),
                         memo(QStringLiteral("Verteilerliste"))};
    verteiler.primaryKey = {QStringLiteral("Verteilerlistenname")};

    Table telefon;
    telefon.name = QStringLiteral("Telefonnummern");
    telefon.columns = {key(txt(QStringLiteral("Telefonnummer"), 25)), txt(QStringLiteral("Kundennummer"), 13),
                       guid(QStringLiteral("APID")), txt(QStringLiteral("Teilnehmer"), 150)};
    // The number itself is the key, so each phone number maps to at most one row.
    telefon.primaryKey = {QStringLiteral("Telefonnummer")};

    Table anruf;
    anruf.name = QStringLiteral("AnrufProtokoll");
    anruf.columns = {key(guid(QStringLiteral("ID"))),
                     dt(QStringLiteral("DatumUhrzeit")),
                     integer(QStringLiteral("AnrufArt")),
                     txt(QStringLiteral("Telefonnummer"), 25),
                     dt(QStringLiteral("AnrufBeginn")),
                     dt(QStringLiteral("AnrufEnde")),
                     dt(QStringLiteral("AnrufDauer")),
                     txt(QStringLiteral("Teilnehmer"), 150),
                     txt(QStringLiteral("Kundennummer"), 13),
                     dt(QStringLiteral("TAPIAnrufBeginn")),
                     dt(QStringLiteral("TAPIAnrufEnde")),
                     txt(QStringLiteral("MSN"), 25),
                     guid(QStringLiteral("APID"))};
    anruf.primaryKey = {QStringLiteral("ID")};
    return {berichte, adressen, verteiler, telefon, anruf};
}

QList<Table> planningAndTimeTables() {
    Table master;
    master.name = QStringLiteral("ListeMaster");
    master.columns = {key(txt(QStringLiteral("Liste"), 25))};
    master.primaryKey = {QStringLiteral("Liste")};
    // The circle of all employees, which the planner keeps from being deleted.
    master.seedColumns = {QStringLiteral("Liste")};
    // One seed row, "Alle", in the single key column Liste.
    master.seedRows = values({QStringLiteral("Alle")});

    Table listen;
    listen.name = QStringLiteral("Listen");
    listen.columns = {surrogate(),
                      txt(QStringLiteral("Liste"), 25),
                      sint(QStringLiteral("Personalnummer")),
                      txt(QStringLiteral("Nachname"), 40),
                      txt(QStringLiteral("Vorname"), 40),
                      integer(QStringLiteral("Ressource")),
                      bit(QStringLiteral("anzeigen"))};
    // Listen uses the hidden surrogate ID, so isHiddenColumn reports its ID column as hidden.
    listen.primaryKey = {QStringLiteral("ID")};

    // Fourteen day-record columns shared by Einzelzeit and ZQTARBTEMP. Both tables append this
    // same list, so a change here reaches both in the same place and order.
    const QList<Column> dayColumns = {
        txt(QStringLiteral("Wochentag"), 15),
        dt(QStringLiteral("Datum")),
        dt(QStringLiteral("Arbeitsbeginn")),
        dt(QStringLiteral("Arbeitsende")),
        dt(QStringLiteral("ABR")),
        dt(QStringLiteral("AER")),
        dbl(QStringLiteral("ADBrutto")),
        bit(QStringLiteral("Mittagspause")),
        dbl(QStringLiteral("PauseDauer")),
        dbl(QStringLiteral("UnterbrechungDauer")),
        dbl(QStringLiteral("ADNetto")),
        dbl(QStringLiteral("ADN2")),
        dbl(QStringLiteral("Zuschlag25")),
        dbl(QStringLiteral("Zuschlag50")),
    };
    Table einzelzeit;
    einzelzeit.name = QStringLiteral("Einzelzeit");
    einzelzeit.columns = {counter(QStringLiteral("ID")), sint(QStringLiteral("Personalnummer"))};
    einzelzeit.columns += dayColumns;
    // Einzelzeit gets a plain counter key: ID, then Personalnummer, then the fourteen day columns.
    einzelzeit.primaryKey = {QStringLiteral("ID")};
    // The scan evaluation replaces an employee's day record by employee and day.
    einzelzeit.indexes = {{QStringLiteral("ix_einzelzeit_tag"), QStringLiteral("(Personalnummer, Datum)"),
                           QStringLiteral("(Personalnummer, Datum)")}};

    Table prozess;
    prozess.name = QStringLiteral("ProzessZeiten");
    prozess.columns = {counter(QStringLiteral("ProzZeitID")),
                       integer(QStringLiteral("ProzessID")),
                       sint(QStringLiteral("Personalnummer")),
                       dt(QStringLiteral("Beginn")),
                       dt(QStringLiteral("Ende")),
                       integer(QStringLiteral("Minuten"))};
    prozess.primaryKey = {QStringLiteral("ProzZeitID")};

    Table arb;
    arb.name = QStringLiteral("ZQTARBTEMP");
    arb.columns = {counter(QStringLiteral("ID")), sint(QStringLiteral("Personalnummer")),
                   txt(QStringLiteral("Nachname"), 40), txt(QStringLiteral("Vorname"), 40)};
    // Read as UTF-8 like Personal's payroll columns, but without fills. Here Stundensatz is a
    // double, where Personal declares it as Currency.
    for (const char *n : {"Stundensatz", "Betriebszugehörigkeit", "Zahl_der_Kinder", "FaktorUG",
                          "Stundenlohn", "VL", "Sachbezüge", "Grundvergütung", "Arbeitskleidung",
                          "Vorschuß_Auszahlung", "Vorschuß_Abzug", "Urlaubszulage", "Monatsgrundentgelt",
                          "Weihnachtsgeld", "Gratifikation", "Pensionskasse", "PensionskasseAG"})
        arb.columns.append(dbl(QString::fromUtf8(n)));
    arb.columns += {bit(QStringLiteral("aktiv")),
                    bit(QStringLiteral("Zeitarbeiter")),
                    sint(QStringLiteral("Mitarbeiterkreis")),
                    txt(QStringLiteral("Fehlart"), 25),
                    dbl(QStringLiteral("Tage")),
                    dbl(QStringLiteral("enthFreitage")),
                    dt(QStringLiteral("Datumvon")),
                    dt(QStringLiteral("Datumbis")),
                    bit(QStringLiteral("Urlaubszuschlag")),
                    dt(QStringLiteral("UrlaubszuschlagDatum")),
                    dbl(QStringLiteral("UrlaubsanspruchTage"))};
    arb.columns += dayColumns;
    // Four doubles end the table, after the shared day columns.
    arb.columns += {dbl(QStringLiteral("ADN3")), dbl(QStringLiteral("UrlaubszuschlagZeit")),
                    dbl(QStringLiteral("UrlaubszuschlagBetrag")), dbl(QStringLiteral("Lohn"))};
    arb.primaryKey = {QStringLiteral("ID")};

    Table urlaub;
    urlaub.name = QStringLiteral("ZQTUrlaubTemp");
    // This table uses the hidden surrogate ID, unlike ZQTARBTEMP, whose counter ID is not hidden.
    urlaub.columns = {surrogate(),
                      sint(QStringLiteral("Personalnummer")),
                      dbl(QStringLiteral("Zuschlagzeit")),
                      dbl(QStringLiteral("Urlaubzuschlag")),
                      sint(QStringLiteral("Mitarbeiterkreis")),
                      dbl(QStringLiteral("Grundvergütung"))};
    urlaub.primaryKey = {QStringLiteral("ID")};
    return {master, listen, einzelzeit, prozess, arb, urlaub};
}

// Tables of the trade application, as far as this system's upgrade names their columns.
QList<Table> tradeTables() {
    // Makes a table with only a counter ID key. The tables below add just the columns they list to
    // it.
    auto withId = [](const QString &name) {
        Table t;
        t.name = name;
        t.columns = {counter(QStringLiteral("ID"))};
        t.primaryKey = {QStringLiteral("ID")};
        return t;
    };
    Table texte = withId(QStringLiteral("TexteMahnungen"));
    // Six memo columns for mail texts, appended after the ID.
    for (const char *n : {"RechnungEmailText", "LieferscheinEmailText", "AuftragEmailText",
                          "AngebotEmailText", "AnfrageEmailText", "BestellungEmailText"})
        texte.columns.append(memo(QString::fromLatin1(n)));

    Table email = withId(QStringLiteral("Email"));
    email.columns +=
        {dt(QStringLiteral("EmailEmpfangenUhrzeit")),  txt(QStringLiteral("EmailOrganization"), 100),
         txt(QStringLiteral("EmailID"), 100),          txt(QStringLiteral("EmailReceipt"), 100),
         dt(QStringLiteral("Emailgelesen")),           txt(QStringLiteral("EmailContentType"), 100),
         txt(QStringLiteral("Emailgelesenvon"), 50),   txt(QStringLiteral("EmailReplyTo"), 100),
         txt(QStringLiteral("EmailReplyToName"), 100), txt(QStringLiteral("EmailUIDL"), 250),
         txt(QStringLiteral("archiviert"), 250)};
    // Obsolete names, carried as a list on the table like the other obsolete columns.
    email.obsoleteColumns = {QStringLiteral("Nachname"),         QStringLiteral("Organisation"),
                             QStringLiteral("empfangenUhrzeit"), QStringLiteral("UIDL"),
                             QStringLiteral("Entwurf"),          QStringLiteral("EmailAnlage"),
                             QStringLiteral("gelesen")};

    Table eingang = withId(QStringLiteral("EmailEingang"));
    eingang.columns += {txt(QStringLiteral("EmailBCC"), 50),         bit(QStringLiteral("EmailBest")),
                        txt(QStringLiteral("Schreibzeichen"), 20),   bit(QStringLiteral("Gesendete")),
                        dt(QStringLiteral("GesendetUhrzeit")),       txt(QStringLiteral("archiviert"), 250),
                        txt(QStringLiteral("EmailContentType"), 100)};
    eingang.obsoleteColumns = {QStringLiteral("SNR"), QStringLiteral("msgparts")};

    Table dokumente = withId(QStringLiteral("PEDokumente"));
    dokumente.columns.append(txt(QStringLiteral("Vorlage"), 255));

    Table artikel;
    artikel.name = QStringLiteral("Artikel");
    artikel.columns = {key(txt(QStringLiteral("Artikelnummer"), 25)),
                       txt(QStringLiteral("Artikelnummer2"), 25),
                       txt(QStringLiteral("EAN"), 20),
                       txt(QStringLiteral("Artikelueberschrift"), 255),
                       memo(QStringLiteral("Artikelbeschreibung")),
                       txt(QStringLiteral("Artikelmatchcode"), 50),
                       txt(QStringLiteral("Farbe"), 50)};
    artikel.primaryKey = {QStringLiteral("Artikelnummer")};

    // These column names carry umlauts through QStringLiteral, so columnSpelling and the lookups
    // see them exactly as written here.
    Table adressen = withId(QStringLiteral("Adressen"));
    adressen.columns += {txt(QStringLiteral("Land"), 60), txt(QStringLiteral("Länderkürzel"), 5)};
    Table zusatz = withId(QStringLiteral("Zusatzanschriften"));
    zusatz.columns += {txt(QStringLiteral("Land"), 60), txt(QStringLiteral("Länderkürzel"), 5)};
    return {texte, email, eingang, dokumente, artikel, adressen, zusatz};
}

// Appends the groups in a fixed order that puts each parent table before the tables whose foreign
// keys name it. Examples are Permissions before UserAccess, Betriebsstaetten and Personal before
// the employee tables, and TermineNeu and MSGBoard before their children.
Catalogue build() {
    Catalogue c;
    c.tables.append(sysdat());
    c.tables += rightsTables();
    c.tables += countryTables();
    c.tables += masterDataTables();
    c.tables.append(personal());
    c.tables += employeeTables();
    c.tables += calendarTables();
    c.tables += addressBookTables();
    c.tables += planningAndTimeTables();
    c.tables += tradeTables();

    // Each view is written over columns that exist in the catalogue.
    auto view = [](const QString &name, const QString &from, const QStringList &columns,
                   const QString &join) {
        QStringList select;
        QStringList plain;
        // Each entry is either "Column" or "Table.Column". The qualifier is cut off at the first
        // dot, and the column part is quoted through Db::sqlName.
        for (const QString &c : columns) {
            const qsizetype dot = c.indexOf(u'.');
            const QString col = dot < 0 ? c : c.mid(dot + 1);
            // For example, "Laender.ISO-Waehrung" adds "Laender." plus the quoted ISO-Waehrung to
            // the select list and the bare ISO-Waehrung to the view's column names.
            select << (dot < 0 ? QString() : c.left(dot + 1)) + Db::sqlName(col);
            plain << col;
        }
        // The join text follows the FROM table directly, so it must start with a space, as the
        // SuchePLZ join does; an empty join leaves a plain single-table select.
        return View{name,
                    QStringLiteral("SELECT %1 FROM %2%3").arg(select.join(QStringLiteral(", ")), from, join),
                    plain};
    };
    // Every column these three views list is declared in Personal, PLZ, Laender or Artikel.
    c.views = {
        view(QStringLiteral("SucheMitarbeiter"), QStringLiteral("Personal"),
             {"Personalnummer", "Nachname", "Vorname", "Schreibzeichen", "Strasse", "Ort", "Telefon",
              "MobilTelefon", "Email"},
             QString()),
        view(QStringLiteral("SuchePLZ"), QStringLiteral("PLZ"),
             {"PLZ.PLZ", "PLZ.Ort", "PLZ.Laenderkuerzel", "Laender.Land", "PLZ.Region", "PLZ.PLZGUID",
              "Laender.ISO-Waehrung", "Laender.Laenderschluessel", "PLZ.Ortsklasse"},
             QStringLiteral(" INNER JOIN Laender ON PLZ.Laenderkuerzel = Laender.Laenderkuerzel")),
        view(QStringLiteral("SucheArtikel"), QStringLiteral("Artikel"),
             {"Artikelnummer", "Artikelnummer2", "EAN", "Artikelueberschrift", "Artikelbeschreibung",
              "Artikelmatchcode", "Farbe"},
             QString()),
    };
    // One move pointing at Betriebsstaetten.Betriebsstaette. The singular name Betriebsstaette is
    // also among the obsolete tables below.
    c.moves = {{QStringLiteral("Betriebsstaette"), QStringLiteral("Betriebsstaette"),
                QStringLiteral("Betriebsstaetten"), QStringLiteral("Betriebsstaette")}};
    c.obsoleteTables = {QStringLiteral("BetriebsstaettenFeiertage"), QStringLiteral("Betriebsstaette")};
    // The obsolete constraint's name differs by one letter from BetriebsstaettenPersonal, the
    // constraint Personal now declares.
    c.obsoleteForeignKeys = {QStringLiteral("BetriebsstaettePersonal")};
    return c;
}

} // namespace

// A linear, case-insensitive search. The returned pointer refers into columns and stays valid
// while the Table lives, which for the catalogue's tables is the whole run.
const Column *Table::column(const QString &n) const {
    for (const Column &c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// A linear, case-insensitive search over the tables. It returns nullptr when no table has that
// name.
const Table *Catalogue::table(const QString &n) const {
    for (const Table &t : tables)
        if (t.name.compare(n, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QString columnSpelling(const QString &column) {
    // Built once, on the first call. The first spelling met, in catalogue order, wins. For
    // example, "mobiltelefon" maps to sysdat's Mobiltelefon, not to Personal's MobilTelefon,
    // because sysdat is appended first.
    static const QHash<QString, QString> spelling = [] {
        QHash<QString, QString> h;
        for (const Table &t : catalogue().tables)
            for (const Column &c : t.columns)
                if (!h.contains(c.name.toLower()))
                    h.insert(c.name.toLower(), c.name);
        // View columns come after all table columns, so they add only names that no table
        // declares. With the present views they add none.
        for (const View &v : catalogue().views)
            for (const QString &c : v.columns)
                if (!h.contains(c.toLower()))
                    h.insert(c.toLower(), c);
        return h;
    }();
    // A name the catalogue does not know comes back unchanged.
    return spelling.value(column.toLower(), column);
}

const Catalogue &catalogue() {
    // Function-local static: build() runs once, on first use, and C++ makes that initialisation
    // thread-safe. Every later call returns the same object.
    static const Catalogue c = build();
    return c;
}

// False when the table or the column is unknown. True only for columns made by surrogate().
bool isHiddenColumn(const QString &tableName, const QString &columnName) {
    const Table *t = table(tableName);
    const Column *c = t ? t->column(columnName) : nullptr;
    return c && c->hidden;
}

// A case-insensitive substring test, so any name containing "passw" or "kennwort" matches;
// EmailBenutzerPasswortSMTP matches through "passw". The test does not consult the catalogue.
bool isSecretColumn(const QString &column) {
    // By name: Password, Passwort, EmailBenutzerPasswort, EmailBenutzerPasswortSMTP, and the
    // same under an alias of a view or select.
    const QString c = column.toLower();
    return c.contains(QLatin1String("passw")) || c.contains(QLatin1String("kennwort"));
}

// Returns the character limit used by textTooLong. 0 means no limit: unknown table or column, or
// any type other than Text and Guid.
int textLength(const QString &tableName, const QString &columnName) {
    const Table *t = table(tableName);
    const Column *c = t ? t->column(columnName) : nullptr;
    if (!c)
        return 0;
    // 38 matches the VARCHAR(38) that columnType gives Guid columns on both engines.
    if (c->type == Type::Guid)
        return 38;
    return c->type == Type::Text ? c->length : 0;
}

Typed::NumberRange numberRange(const QString &tableName, const QString &columnName) {
    const Table *t = table(tableName);
    const Column *c = t ? t->column(columnName) : nullptr;
    // An unknown table or column falls to the Double branch and gets decimalRange, as Double and
    // Currency columns do.
    switch (c ? c->type : Type::Double) {
    case Type::SmallInt:
        return Typed::smallIntRange();
    case Type::Integer:
    case Type::Counter:
        return Typed::integerRange();
    default:
        return Typed::decimalRange();
    }
}

QString textTooLong(const QString &tableName, const QString &columnName, const QString &text) {
    const int max = textLength(tableName, columnName);
    // QString::size counts UTF-16 units. For example, Postleitzahl has a limit of 6, so text of 6
    // units passes and 7 gives a message, while a limit of 0 never does.
    if (max <= 0 || text.size() <= max)
        return {};
    // Reached only when textLength found both the table and the column, so both lookups return
    // non-null here. The message uses the catalogue's spelling of the column name.
    return Typed::textLengthMessage(table(tableName)->column(columnName)->name, text.size(), max);
}

QString columnType(const Column &c, Db::Engine e) {
    // A non-empty rawType is returned as it stands for both engines, in place of the mapping
    // below.
    if (!c.rawType.isEmpty())
        return c.rawType;
    const bool pg = e == Db::Engine::PostgreSQL;
    switch (c.type) {
    case Type::Text:
        return (pg ? QStringLiteral("varchar(%1)") : QStringLiteral("VARCHAR(%1)")).arg(c.length);
    case Type::Memo:
        return pg ? QStringLiteral("text") : QStringLiteral("TEXT");
    case Type::Bit:
        // SQLite stores flags as INTEGER, so conditions on Bit columns compare with 0 there and
        // with false on PostgreSQL, as the ZeitenScan index does.
        return pg ? QStringLiteral("boolean") : QStringLiteral("INTEGER");
    case Type::SmallInt:
        return pg ? QStringLiteral("smallint") : QStringLiteral("SMALLINT");
    case Type::Integer:
    case Type::Counter:
        return pg ? QStringLiteral("integer") : QStringLiteral("INTEGER");
    case Type::Double:
        return pg ? QStringLiteral("double precision") : QStringLiteral("REAL");
    case Type::Currency:
        // Currency is numeric(19,4) on PostgreSQL, a fixed scale of four decimals; on SQLite it is
        // NUMERIC.
        return pg ? QStringLiteral("numeric(19,4)") : QStringLiteral("NUMERIC");
    case Type::DateTime:
        // timestamp(0) keeps whole seconds on PostgreSQL. SQLite keeps dates as TEXT, which the
        // month-key conditions rely on when they compare text.
        return pg ? QStringLiteral("timestamp(0)") : QStringLiteral("TEXT");
    case Type::Guid:
        return pg ? QStringLiteral("varchar(38)") : QStringLiteral("VARCHAR(38)");
    case Type::Image:
        return pg ? QStringLiteral("bytea") : QStringLiteral("BLOB");
    }
    return {};
}

QString columnDefinition(const Column &c, Db::Engine e, bool inCreate, bool inlineKey) {
    QString s = Db::sqlName(c.name) + u' ' + columnType(c, e);
    // Counters return before the NOT NULL step. On PostgreSQL they become identity columns.
    if (c.type == Type::Counter) {
        if (e == Db::Engine::PostgreSQL)
            s += QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
        else if (inlineKey)
            s += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
        // On SQLite, AUTOINCREMENT is allowed only on an INTEGER PRIMARY KEY, so a counter that is
        // not the single key stays a plain INTEGER there. On PostgreSQL the identity is added
        // either way, and PRIMARY KEY only when inlined.
        if (e == Db::Engine::PostgreSQL && inlineKey)
            s += QStringLiteral(" PRIMARY KEY");
        return s;
    }
    // A column added to a table that holds rows starts empty; NOT NULL applies to new tables.
    if (c.notNull && inCreate)
        s += QStringLiteral(" NOT NULL");
    return s;
}

QString foreignKeyClause(const ForeignKey &fk) {
    // Every constraint gets ON UPDATE CASCADE, so renaming a parent key updates its children.
    // Whether deleting a parent also deletes its children depends on cascadeDelete.
    QString s = QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4) ON UPDATE CASCADE")
                    .arg(Db::sqlName(fk.name), Db::sqlName(fk.column), Db::sqlName(fk.parentTable),
                         Db::sqlName(fk.parentColumn));
    if (fk.cascadeDelete)
        s += QStringLiteral(" ON DELETE CASCADE");
    return s;
}

QString createTableSql(const Table &t, Db::Engine e, bool withForeignKeys) {
    QStringList parts;
    // True only for a one-column key naming a Counter. UserAccess qualifies (ID); EinzelzeitPausen
    // (Personalnummer, GiltAb) and Personal (a SmallInt key) do not.
    const bool counterKey = t.primaryKey.size() == 1 && t.column(t.primaryKey.first()) &&
                            t.column(t.primaryKey.first())->type == Type::Counter;
    for (const Column &c : t.columns)
        parts << columnDefinition(c, e, true, counterKey && c.name == t.primaryKey.first());
    // A key inlined on its counter gets no table-level clause; any other key is written as PRIMARY
    // KEY (a, b) after the columns.
    if (!t.primaryKey.isEmpty() && !counterKey) {
        QStringList keys;
        for (const QString &k : t.primaryKey)
            keys << Db::sqlName(k);
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(QStringLiteral(", ")));
    }
    // With withForeignKeys false the constraints are left out, so the statement names no parent
    // tables.
    if (withForeignKeys)
        for (const ForeignKey &fk : t.foreignKeys)
            parts << foreignKeyClause(fk);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(Db::sqlName(t.name), parts.join(QStringLiteral(", ")));
}

QString createViewSql(const View &v) {
    return QStringLiteral("CREATE VIEW %1 AS %2").arg(Db::sqlName(v.name), v.select);
}

QString Index::definition(Db::Engine e) const {
    // Returns the SQLite or the PostgreSQL text given in the catalogue's index entry; nothing is
    // rewritten.
    return e == Db::Engine::PostgreSQL ? postgres : sqlite;
}

QString createIndexSql(const Table &t, const Index &ix, Db::Engine e) {
    // The index name is inserted as written, without Db::sqlName. The definition follows the table
    // name after one space, for example "CREATE INDEX ix_termine_beginn ON TermineNeu (Beginn)"
    // with the table name quoted.
    return QStringLiteral("CREATE INDEX %1 ON %2 %3")
        .arg(ix.name, Db::sqlName(t.name), ix.definition(e));
}

QString monthKeyExpression(Db::Engine e) {
    // Both expressions give the start of the month of Datumvon. On SQLite the result is text in
    // the form YYYY-MM-01 00:00:00, matching dates stored as TEXT.
    return e == Db::Engine::PostgreSQL ? QStringLiteral("date_trunc('month', Datumvon)")
                                       : QStringLiteral("strftime('%Y-%m-01 00:00:00', Datumvon)");
}

// The one index name shared by Fehlzeiten's index list and any code that refers to that index.
QString monthKeyIndex() { return QStringLiteral("ix_fehlzeiten_monatjahr"); }

QString staleMonthKeyCondition(Db::Engine e) {
    // IS DISTINCT FROM treats NULL as a value, so a NULL MonatJahr beside a NULL Datumvon is not
    // stale, while a NULL beside a set Datumvon is.
    if (e == Db::Engine::PostgreSQL)
        return QStringLiteral("MonatJahr IS DISTINCT FROM ") + monthKeyExpression(e);
    // Spelled as ix_fehlzeiten_monatjahr's condition, so that SQLite reads only the rows in
    // that index; the text comparison first, which settles every date in the stored form
    // at a fraction of the date function's cost.
    return QStringLiteral("MonatJahr IS NOT (substr(Datumvon, 1, 8) || '01 00:00:00') AND MonatJahr IS NOT ") +
           monthKeyExpression(e);
}

} // namespace Schema
