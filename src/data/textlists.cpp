/*
 * Reads the shipped country and holiday list files, checks every value and writes them to the
 * database. Each file is split into lines and cut into fixed-size records. Each record is checked:
 * lengths against the schema catalogue, numbers, dates, flags and GUIDs. Only a list without any
 * error reaches the writers. Countries replace the whole Laender table, and holidays are merged
 * into FeiertagNamen before the calendar's holiday entries are rebuilt. importFile runs that path
 * from finding the file to writing it, and turns every failure into a message that starts with the
 * offending line.
 */
#include "data/textlists.h"

#include "base/cp1252.h"
#include "base/gf.h"
#include "base/paths.h"
#include "base/values.h"
#include "data/db.h"
#include "data/kalenderfeiertage.h"
#include "data/schema_catalogue.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

namespace TextLists {

namespace {

// One line per Laender column, in the order of `columns` in parseCountries; a holiday record is
// date, name, flag and GUID.
constexpr int kCountryLines = 17;
constexpr int kHolidayLines = 4;

// `line` is the 1-based line in the file, so the message points where an editor shows the value.
QString lineError(int line, const QString &text) {
    return QStringLiteral("Zeile %1: %2").arg(line).arg(text);
}

// Cuts the list into records of n lines. Blank lines after the last whole record are no
// record. A record short of just its last line takes that value empty: an empty last
// value whose line end is missing looks the same. Anything else short is incomplete.
bool records(QStringList &lines, int n, const QString &what, QString *error, int *errorLine) {
    // `whole` counts the lines that fill complete records, e.g. 38 lines with n = 17 give 34,
    // leaving 4 lines over.
    const qsizetype whole = lines.size() - lines.size() % n;
    bool restBlank = true;
    for (qsizetype i = whole; i < lines.size(); ++i)
        restBlank = restBlank && lines.at(i).trimmed().isEmpty();
    // Only blank lines are left over, so they are dropped and the complete records stand alone.
    if (restBlank) {
        lines.resize(whole);
        return true;
    }
    // For 33 lines and n = 17, 33 % 17 = 16 = n - 1, so one empty line is appended and two records
    // result. This is the case where splitLines removed an empty last value because it looked like
    // the final line end.
    if (lines.size() % n == n - 1) {
        lines.append(QString());
        return true;
    }
    *errorLine = int(whole) + 1;
    *error =
        lineError(*errorLine, QStringLiteral("Der letzte Datensatz (%1) ist unvollständig: %2 von %3 Zeilen.")
                                  .arg(what)
                                  .arg(lines.size() % n)
                                  .arg(n));
    // The reported line (whole + 1) is the first line of the incomplete record.
    return false;
}

// An empty text is not an error. It gives a null int with *ok true. Text that is no integer, such
// as "12a", gives *ok false and an invalid QVariant.
QVariant toInt(const QString &text, bool *ok) {
    const QString t = text.trimmed();
    *ok = true;
    if (t.isEmpty())
        return QVariant(QMetaType::fromType<int>());
    const int v = t.toInt(ok);
    return *ok ? QVariant(v) : QVariant();
}

// Empty texts are written as Db::nullText() rather than as an empty string.
QVariant textValue(const QString &s) {
    return s.isEmpty() ? Db::nullText() : QVariant(s);
}

} // namespace

QStringList splitLines(const QByteArray &bytes) {
    // A list saved as "Unicode" by a Windows editor is UTF-16 with its byte order mark.
    QString text;
    // Only a UTF-16 byte order mark selects the UTF-16 decoder. Any other data goes through the
    // UTF-8 or Windows-1252 decision.
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    if (marked && (*marked == QStringConverter::Utf16LE || *marked == QStringConverter::Utf16BE))
        text = QStringDecoder(*marked)(bytes);
    else
        text = Cp1252::decodeUtf8OrCp1252(bytes);
    // A byte order mark left in the decoded text would otherwise become part of the first value.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Splitting on LF and then chopping one trailing CR handles both CRLF and LF files. A lone CR
    // stays inside its line.
    QStringList lines = text.split(u'\n');
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    // "a\nb\n" splits into "a", "b", "" and the last element is only the final line end. records()
    // restores an empty last value when a record then lacks exactly its last line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, not an empty value
    return lines;
}

bool parseDecimal(const QString &text, double *value) {
    // The pattern is an optional sign followed by digits with an optional fraction after '.' or
    // ',', or by a fraction alone. So "1,5", "-3" and ".5" match, while "1.000,5", "1e3" and "" do
    // not.
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return false;
    QString c = t;
    c.replace(u',', u'.');
    bool ok = false;
    *value = c.toDouble(&ok);
    return ok;
}

Parsed<Country> parseCountries(const QByteArray &bytes) {
    Parsed<Country> out;
    QStringList lines = splitLines(bytes);
    // The record structure is checked before any value, so a short file fails on its last record
    // even when its earlier values are sound.
    if (!records(lines, kCountryLines, QStringLiteral("Land"), &out.error, &out.errorLine))
        return out;
    // Line of the record -> column, for the length checks.
    static const char *columns[kCountryLines] = {
        "Laenderkuerzel", "Land",         "ISO-Waehrung", "Laenderschluessel", "Maut",
        "ISO3166LK2",     "LandGerman",   "LandEnglish",  "LandFrench",        "ISO3166LK3",
        "ISO3166NUM",     "DomainEndung", "DPDLKZ",       "DPDCode",           "ISOWaehrung",
        "KFZLKZ",         "LKZALT"};
    // Maps the upper-cased country code to that country's index in out.rows, to merge codes that
    // differ only in case.
    QHash<QString, qsizetype> byCode;
    for (qsizetype r = 0; r < lines.size(); r += kCountryLines) {
        const int first = int(r) + 1;
        QStringList v;
        for (int i = 0; i < kCountryLines; ++i)
            v << lines.at(r + i).trimmed();
        // All 17 lengths are checked before the code and number checks. A maximum of 0 or less
        // from the catalogue means no known limit, and that column is skipped.
        for (int i = 0; i < kCountryLines; ++i) {
            const int max = Schema::textLength(QStringLiteral("Laender"), QString::fromLatin1(columns[i]));
            if (max > 0 && v.at(i).size() > max) {
                out.errorLine = first + i;
                out.error = lineError(out.errorLine,
                                      QStringLiteral("\"%1\" ist zu lang für %2 (höchstens %3 Zeichen).")
                                          .arg(Values::excerpt(v.at(i)), QString::fromLatin1(columns[i]))
                                          .arg(max));
                return out;
            }
        }
        // The code is the only value that must not be empty; it is the key for merging duplicates.
        if (v.at(0).isEmpty()) {
            out.errorLine = first;
            out.error = lineError(first, QStringLiteral("Das Länderkürzel fehlt."));
            return out;
        }
        Country c;
        c.line = first;
        c.laenderkuerzel = v.at(0);
        c.land = v.at(1);
        c.isoWaehrung = v.at(2);
        c.laenderschluessel = v.at(3);
        // An empty Maut becomes a null double, written as NULL. Any other text must pass
        // parseDecimal.
        if (v.at(4).isEmpty()) {
            c.maut = QVariant(QMetaType::fromType<double>());
        } else {
            double d = 0;
            if (!parseDecimal(v.at(4), &d)) {
                out.errorLine = first + 4;
                out.error =
                    lineError(out.errorLine,
                              QStringLiteral("\"%1\" ist keine Zahl (Maut).").arg(Values::excerpt(v.at(4))));
                return out;
            }
            c.maut = d;
        }
        c.iso3166lk2 = v.at(5);
        c.landGerman = v.at(6);
        c.landEnglish = v.at(7);
        c.landFrench = v.at(8);
        c.iso3166lk3 = v.at(9);
        bool ok = false;
        // `ok` is reused for ISO3166NUM and then DPDCode. toInt sets it each time, so the second
        // check does not see the first result.
        c.iso3166num = toInt(v.at(10), &ok);
        if (!ok) {
            out.errorLine = first + 10;
            out.error = lineError(
                out.errorLine,
                QStringLiteral("\"%1\" ist keine ganze Zahl (ISO3166NUM).").arg(Values::excerpt(v.at(10))));
            return out;
        }
        c.domainEndung = v.at(11);
        c.dpdlkz = v.at(12);
        c.dpdCode = toInt(v.at(13), &ok);
        if (!ok) {
            out.errorLine = first + 13;
            out.error = lineError(
                out.errorLine,
                QStringLiteral("\"%1\" ist keine ganze Zahl (DPDCode).").arg(Values::excerpt(v.at(13))));
            return out;
        }
        c.isoWaehrung2 = v.at(14);
        c.kfzlkz = v.at(15);
        c.lkzalt = v.at(16);

        // For "de" followed later by "DE", the row keeps the first record's place, code "de" and
        // Maut value. Every other value, including `line`, comes from the later record.
        const QString key = c.laenderkuerzel.toUpper();
        if (const auto it = byCode.constFind(key); it != byCode.cend()) {
            Country &prev = out.rows[*it];
            c.laenderkuerzel = prev.laenderkuerzel;
            c.maut = prev.maut;
            prev = c;
        } else {
            byCode.insert(key, out.rows.size());
            out.rows.append(c);
        }
    }
    return out;
}

Parsed<Holiday> parseHolidays(const QByteArray &bytes) {
    Parsed<Holiday> out;
    QStringList lines = splitLines(bytes);
    // The holiday list goes through the same record cut as the country list, with 4 lines per
    // record.
    if (!records(lines, kHolidayLines, QStringLiteral("Feiertag"), &out.error, &out.errorLine))
        return out;
    static const QRegularExpression guidRe(QStringLiteral(
        "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    for (qsizetype r = 0; r < lines.size(); r += kHolidayLines) {
        const int first = int(r) + 1;
        Holiday h;
        h.line = first;
        const QString d = lines.at(r).trimmed();
        // The two-digit form with leading zeros is tried first, then the form with one or two
        // digits for day and month. Both need a four-digit year.
        h.datum = QDate::fromString(d, QStringLiteral("dd.MM.yyyy"));
        if (!h.datum.isValid())
            h.datum = QDate::fromString(d, QStringLiteral("d.M.yyyy"));
        if (!h.datum.isValid()) {
            out.errorLine = first;
            out.error = lineError(first, QStringLiteral("\"%1\" ist kein Datum.").arg(Values::excerpt(d)));
            return out;
        }
        h.name = lines.at(r + 1).trimmed();
        // A maximum of 0 or less means the catalogue knows no length for Feiertagsname, and the
        // check is skipped.
        const int maxName =
            Schema::textLength(QStringLiteral("FeiertagNamen"), QStringLiteral("Feiertagsname"));
        if (maxName > 0 && h.name.size() > maxName) {
            out.errorLine = first + 1;
            out.error =
                lineError(out.errorLine, QStringLiteral("Der Name ist länger als %1 Zeichen.").arg(maxName));
            return out;
        }
        // "True"/"False" as older lists wrote them are taken too.
        const QString flag = lines.at(r + 2).trimmed();
        // The flag words are compared without case, so "wahr", "WAHR" and "true" are all accepted.
        const auto is = [&flag](const char *word) {
            return flag.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
        };
        if (is("Wahr") || is("True")) {
            h.beruecksichtigen = true;
        } else if (is("Falsch") || is("False")) {
            h.beruecksichtigen = false;
        } else {
            out.errorLine = first + 2;
            out.error = lineError(
                out.errorLine,
                QStringLiteral("\"%1\" ist weder \"Wahr\" noch \"Falsch\".").arg(Values::excerpt(flag)));
            return out;
        }
        const QString g = lines.at(r + 3).trimmed();
        // An empty GUID is allowed. A non-empty one must be exactly 8-4-4-4-12 hex digits inside
        // braces.
        if (!g.isEmpty() && !guidRe.match(g).hasMatch()) {
            out.errorLine = first + 3;
            out.error =
                lineError(out.errorLine, QStringLiteral("\"%1\" ist keine GUID.").arg(Values::excerpt(g)));
            return out;
        }
        // Upper-casing gives every GUID the one stored form, whatever case the list used.
        h.terminGuid = g.toUpper();
        out.rows.append(h);
    }
    return out;
}

void replaceCountries(const QSqlDatabase &db, const QList<Country> &countries) {
    // A list cut short (an empty file, a copy broken off) would take the countries with it.
    if (countries.isEmpty())
        throw Db::Error(QStringLiteral("Die Länderliste enthält kein Land."));
    // The refusal rule is that the list must hold at least half the stored count. With 100 stored
    // countries, a list of 49 is refused (98 < 100) and a list of 50 is accepted (100 is not <
    // 100).
    const int stored = Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Laender")).toInt();
    if (countries.size() * 2 < stored)
        throw Db::Error(QStringLiteral("Die Länderliste enthält nur %1 Länder, gespeichert sind %2; "
                                       "eine unvollständige Liste ersetzt die Länder nicht.")
                            .arg(countries.size())
                            .arg(stored));
    // The DELETE and all INSERTs share one transaction, committed only after the last row. An
    // exception skips the commit at the end.
    Db::Transaction tx(db);
    Db::run(db, QStringLiteral("DELETE FROM Laender"));
    const QString sql =
        QStringLiteral(
            "INSERT INTO Laender (Laenderkuerzel, Land, %1, Laenderschluessel, Maut, ISO3166LK2, "
            "LandGerman, LandEnglish, LandFrench, ISO3166LK3, ISO3166NUM, DomainEndung, DPDLKZ, DPDCode, "
            "ISOWaehrung, KFZLKZ, LKZALT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(Db::sqlName(QStringLiteral("ISO-Waehrung")));
    QSqlQuery q(db);
    Db::prepare(q, sql);
    for (const Country &c : countries) {
        // The values follow the column order of the INSERT. The code is sent as read, empty texts
        // go through textValue, and the numeric QVariants are sent as they are, null ones as NULL.
        const QVariantList values = {c.laenderkuerzel,
                                     textValue(c.land),
                                     textValue(c.isoWaehrung),
                                     textValue(c.laenderschluessel),
                                     c.maut,
                                     textValue(c.iso3166lk2),
                                     textValue(c.landGerman),
                                     textValue(c.landEnglish),
                                     textValue(c.landFrench),
                                     textValue(c.iso3166lk3),
                                     c.iso3166num,
                                     textValue(c.domainEndung),
                                     textValue(c.dpdlkz),
                                     c.dpdCode,
                                     textValue(c.isoWaehrung2),
                                     textValue(c.kfzlkz),
                                     textValue(c.lkzalt)};
        try {
            // A database error is rethrown with the record's first line and its code, so the
            // message says which country failed.
            Db::exec(q, values);
        } catch (const Db::Error &e) {
            throw Db::Error(lineError(c.line, QStringLiteral("%1: %2").arg(c.laenderkuerzel, e.message())));
        }
    }
    tx.commit();
}

void mergeHolidays(const QSqlDatabase &db, const QList<Holiday> &holidays) {
    Db::Transaction tx(db);
    for (const Holiday &h : holidays) {
        // Datum may carry a time of day: the holiday is found by its whole day.
        const QVariant from = Db::dateValue(h.datum), to = Db::dateValue(h.datum.addDays(1));
        const QVariant guid = textValue(h.terminGuid);
        try {
            // Db::scalar gives a valid QVariant only when the select returned a row, so validity
            // means the day is already stored.
            const bool exists =
                Db::scalar(db, QStringLiteral("SELECT 1 FROM FeiertagNamen WHERE Datum >= ? AND Datum < ?"),
                           {from, to})
                    .isValid();
            // For a stored day only TerminGUID is updated, and its name and flag stay as they are.
            // A new day is inserted with all four values.
            if (exists)
                Db::run(
                    db,
                    QStringLiteral("UPDATE FeiertagNamen SET TerminGUID = ? WHERE Datum >= ? AND Datum < ?"),
                    {guid, from, to});
            else
                Db::run(db,
                        QStringLiteral("INSERT INTO FeiertagNamen (Datum, Feiertagsname, beruecksichtigen, "
                                       "TerminGUID) VALUES (?, ?, ?, ?)"),
                        {from, textValue(h.name), h.beruecksichtigen, guid});
        } catch (const Db::Error &e) {
            throw Db::Error(lineError(h.line, e.message()));
        }
    }
    // The calendar rebuild gets the same connection and runs before the commit, after every
    // holiday row is written.
    TGF::FeiertageInKalender(db);
    tx.commit();
}

namespace {
// shippedName is the file looked up when no path is given. The two other names open the
// user-facing messages.
struct ListFile {
    const char *shippedName;
    const char *listName; // "Die Länderliste"
    const char *rowsName; // "Die Länder"
};

template <typename T>
ImportResult importFile(const QSqlDatabase &db, const QString &path, const ListFile &kind,
                        Parsed<T> (*parse)(const QByteArray &),
                        void (*write)(const QSqlDatabase &, const QList<T> &)) {
    ImportResult r;
    // An empty path means the shipped file, looked up through Paths::findSharedFile. An empty
    // lookup result counts as a missing file.
    const QString file = path.isEmpty() ? Paths::findSharedFile(QString::fromLatin1(kind.shippedName)) : path;
    QFile f(file);
    // A missing file is no error: fileFound stays false, rows 0 and error empty.
    if (file.isEmpty() || !f.exists())
        return r;
    r.fileFound = true;
    const QString listName = QString::fromUtf8(kind.listName);
    if (!f.open(QIODevice::ReadOnly)) {
        r.error = QStringLiteral("%1 %2 kann nicht gelesen werden: %3").arg(listName, file, f.errorString());
        return r;
    }
    // The whole file is read and parsed before anything is written, so a bad record anywhere
    // leaves the tables as they were.
    const Parsed<T> parsed = parse(f.readAll());
    if (!parsed.ok()) {
        r.error = QStringLiteral("%1 %2 ist fehlerhaft, es wurde nichts geändert. %3")
                      .arg(listName, file, parsed.error);
        return r;
    }
    // A file of blank lines parses without error into zero rows, and is refused here.
    if (parsed.rows.isEmpty()) {
        // an empty file is a failed download or a slip, never a list meant to be empty
        r.error = QStringLiteral("%1 %2 enthält keine Einträge, es wurde nichts geändert.").arg(listName, file);
        return r;
    }
    try {
        // Database errors from the writer become r.error. The writers run in one transaction, so
        // nothing from a failed write is committed.
        write(db, parsed.rows);
    } catch (const Db::Error &e) {
        r.error = QStringLiteral("%1 konnten nicht gespeichert werden, es wurde nichts geändert. %2")
                      .arg(QString::fromUtf8(kind.rowsName), e.message());
        return r;
    }
    // For countries this counts the records after merging duplicate codes, not the records in the
    // file.
    r.rows = int(parsed.rows.size());
    return r;
}
} // namespace

// Countries replace the Laender table as a whole.
ImportResult importCountryFile(const QSqlDatabase &db, const QString &path) {
    return importFile<Country>(db, path, {"laenderneu.txt", "Die Länderliste", "Die Länder"}, parseCountries,
                               replaceCountries);
}

// Holidays are merged into FeiertagNamen, and days the file does not name stay.
ImportResult importHolidayFile(const QSqlDatabase &db, const QString &path) {
    return importFile<Holiday>(db, path, {"feiertageneu.txt", "Die Feiertagsliste", "Die Feiertage"},
                               parseHolidays, mergeHolidays);
}

} // namespace TextLists
