#pragma once
// The shipped text lists "laenderneu.txt" (17 lines per country) and "feiertageneu.txt"
// (4 lines per holiday): one value per line, Windows-1252, CRLF or LF. A list is parsed and
// checked as a whole before anything is written; a bad or incomplete record names its line.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace TextLists {

struct Country {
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
    QDate datum;
    QString name;
    bool beruecksichtigen = false;
    QString terminGuid; // braced upper-case, empty when the list gives none
};

template <typename T> struct Parsed {
    QList<T> rows;
    QString error; // German, names the line; empty when the list is sound
    int errorLine = 0;
    bool ok() const { return error.isEmpty(); }
};

// Records whose codes differ only in case make one country: the first record's code and
// toll value ("Maut"), every other value from the later record.
Parsed<Country> parseCountries(const QByteArray &bytes);
Parsed<Holiday> parseHolidays(const QByteArray &bytes);

// The lines of a list file: decoded, split on CRLF or LF, without the line end of the
// last line. Shared by both parsers.
QStringList splitLines(const QByteArray &bytes);
// "1,5", "1.5", "-3" -> double; false when the text is no number.
bool parseDecimal(const QString &text, double *value);

// Replaces every row of Laender by the countries, in one transaction. Throws Db::Error.
void replaceCountries(const QSqlDatabase &db, const QList<Country> &countries);

struct ImportResult {
    bool fileFound = false;
    int countries = 0;
    QString error; // empty on success; the table is unchanged otherwise
};
// Reads a country list file and replaces Laender by it; a missing file changes nothing.
ImportResult importCountryFile(const QSqlDatabase &db, const QString &path);

} // namespace TextLists
