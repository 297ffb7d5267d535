#pragma once
// The shipped text lists "laenderneu.txt" (17 lines per country) and "feiertageneu.txt"
// (4 lines per holiday): one value per line, Windows-1252 (UTF-8 when the file is valid
// UTF-8, UTF-16 when it begins with its byte order mark), CRLF or LF. A list is parsed and checked as a whole before anything is written;
// a bad or incomplete record names its line and nothing changes. The schema upgrade and
// the countries and holidays lists read them through here.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace TextLists {

struct Country {
    int line = 0; // first line of its record
    QString laenderkuerzel;
    QString land;
    QString isoWaehrung; // column "ISO-Waehrung"
    QString laenderschluessel;
    QVariant maut; // double or null
    QString iso3166lk2;
    QString landGerman;
    QString landEnglish;
    QString landFrench;
    QString iso3166lk3;
    QVariant iso3166num; // int or null
    QString domainEndung;
    QString dpdlkz;
    QVariant dpdCode;     // int or null
    QString isoWaehrung2; // column "ISOWaehrung"
    QString kfzlkz;
    QString lkzalt;
};

struct Holiday {
    int line = 0; // first line of its record
    QDate datum;
    QString name;
    bool beruecksichtigen = false;
    QString terminGuid; // braced upper-case, empty when the list gives none
};

template <typename T> struct Parsed {
    QList<T> rows;
    QString error; // German, starts with "Zeile N:"; empty when the list is sound
    int errorLine = 0;
    bool ok() const { return error.isEmpty(); }
};

// Records whose codes differ only in case make one country: the first record's code and
// toll value ("Maut"), every other value from the later record.
Parsed<Country> parseCountries(const QByteArray &bytes);
Parsed<Holiday> parseHolidays(const QByteArray &bytes);

// The lines of a list file: decoded, split on CRLF or LF, without the line end of the
// last line.
QStringList splitLines(const QByteArray &bytes);
// "1,5", "1.5", "-3" -> double; false when the text is no number.
bool parseDecimal(const QString &text, double *value);

// Replaces every row of Laender by the countries, in one transaction. Throws Db::Error
// naming the record's line.
void replaceCountries(const QSqlDatabase &db, const QList<Country> &countries);
// A day already in FeiertagNamen takes only the calendar key; a new day all four values;
// days the list does not name stay. Then the calendar's holiday entries are rebuilt. All in
// one transaction. Throws Db::Error naming the record's line.
void mergeHolidays(const QSqlDatabase &db, const QList<Holiday> &holidays);

struct ImportResult {
    bool fileFound = false;
    int rows = 0;  // records written
    QString error; // empty on success; the tables are unchanged otherwise
    bool ok() const { return error.isEmpty(); }
};
// Reads a list file (empty path: the shipped "laenderneu.txt" / "feiertageneu.txt") and
// writes it as above; a missing file changes nothing.
ImportResult importCountryFile(const QSqlDatabase &db, const QString &path = QString());
ImportResult importHolidayFile(const QSqlDatabase &db, const QString &path = QString());

} // namespace TextLists
