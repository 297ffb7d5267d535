#pragma once
// The shipped text lists "laenderneu.txt" (17 lines per country) and "feiertageneu.txt"
// (4 lines per holiday): one value per line, Windows-1252, CRLF or LF. A file is parsed
// and checked whole before anything is written; a bad record stops with its line number.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Textlisten {

// A file that cannot be read or a record that does not fit; the text names the line.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString &message)
        : std::runtime_error(message.toStdString()), m_msg(message) {}
    const QString &message() const { return m_msg; }

private:
    QString m_msg;
};

// The lines of a list file; the line break ending the last line is no further line.
QStringList splitLines(const QByteArray &bytes);

// The 17 columns of Laender in file order (line 1 = Laenderkuerzel).
const QStringList &laenderColumns();

struct Land {
    int line = 0;        // first line of its record
    QVariantList values; // 17 values in laenderColumns() order; empty lines are NULL
};
// One row per country code (without case): a code named again takes the later record's
// values, except Maut, which stays the first record's. Throws FormatError.
QList<Land> parseLaender(const QByteArray &bytes);
// Replaces every row of Laender in one transaction. Throws Db::Error.
void writeLaender(const QSqlDatabase &db, const QList<Land> &laender);
// "laenderneu.txt" from the shipped files into Laender. False when there is no file.
// Throws FormatError or Db::Error; then nothing has changed.
bool importLaender(const QSqlDatabase &db, const QString &path = QString());

struct Feiertag {
    int line = 0;
    QDate datum;
    QString name;
    bool beruecksichtigen = false;
    QString terminGuid; // empty: none
};
QList<Feiertag> parseFeiertage(const QByteArray &bytes);
// A day already in FeiertagNamen takes only the calendar key; a new day all four values;
// days the list does not name stay. Then the calendar's holiday entries are rebuilt.
// All in one transaction. Throws Db::Error.
void writeFeiertage(const QSqlDatabase &db, const QList<Feiertag> &feiertage);
bool importFeiertage(const QSqlDatabase &db, const QString &path = QString());

} // namespace Textlisten
