/*
 * Reads the shipped line-per-value lists of countries and holidays and writes them into the
 * Laender and FeiertagNamen tables. A file is read whole, decoded, split into lines and grouped
 * into records of 17 or 4 lines. Each record is converted into typed values, so every FormatError
 * arises before the database is touched. writeLaender then replaces the table's content and
 * writeFeiertage merges day by day, each within a Db::Transaction that is committed only at its
 * end.
 */
#include "personnel/textlisten.h"

#include "common/cp1252.h"
#include "common/gf.h"
#include "common/paths.h"
#include "data/db.h"

#include <QFile>
#include <QHash>
#include <QUuid>

namespace Textlisten {

namespace {
QByteArray readFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FormatError(
            QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(path, f.errorString()));
    return f.readAll();
}

// The lines grouped by records of n lines; blank lines after the last whole record are
// ignored, anything else there is an incomplete record. A file whose last record ends in
// an empty value and has no final line break lacks that one line: it counts as empty.
QList<QStringList> records(QStringList lines, int n, const QString &what) {
    // For n = 4 and 7 lines, 7 % 4 = 3 = n - 1, so an empty line is added and two records result.
    if (lines.size() % n == n - 1)
        lines.append(QString());
    qsizetype whole = lines.size() - lines.size() % n;
    for (qsizetype i = whole; i < lines.size(); ++i)
        if (!lines.at(i).trimmed().isEmpty())
            throw FormatError(
                QStringLiteral("Zeile %1: unvollständiger Eintrag (%2 hat %3 Zeilen je Eintrag).")
                    .arg(whole + 1)
                    .arg(what)
                    .arg(n));
    QList<QStringList> out;
    for (qsizetype i = 0; i < whole; i += n)
        out.append(lines.mid(i, n));
    return out;
}

// Empty text becomes the database's text NULL; text is not trimmed, so a line of spaces is stored
// as spaces.
QVariant text(const QString &s) {
    return s.isEmpty() ? Db::nullText() : QVariant(s);
}

// A decimal comma is accepted: "2,5" gives 2.5, but "1.234,5" becomes "1.234.5" and is refused. A
// blank value gives a NULL of type double; line is the 1-based file line.
QVariant number(const QString &s, int line) {
    const QString t = s.trimmed();
    if (t.isEmpty())
        return QVariant(QMetaType::fromType<double>());
    QString c = t;
    c.replace(u',', u'.');
    bool ok = false;
    const double d = c.toDouble(&ok);
    if (!ok)
        throw FormatError(QStringLiteral("Zeile %1: '%2' ist keine gültige Zahl.").arg(line).arg(s));
    return d;
}

// There is no comma handling: " 42 " gives 42, while "4.0" is refused.
QVariant integer(const QString &s, int line) {
    const QString t = s.trimmed();
    if (t.isEmpty())
        return QVariant(QMetaType::fromType<int>());
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok)
        throw FormatError(QStringLiteral("Zeile %1: '%2' ist keine gültige ganze Zahl.").arg(line).arg(s));
    return n;
}

// Index of "Maut" in laenderColumns.
constexpr int kMaut = 4;
} // namespace

// Lines ending in CRLF lose the CR. Of trailing empty lines, only the one after the final break is
// dropped, so "A", a break and a break give A and one empty line.
QStringList splitLines(const QByteArray &bytes) {
    QStringList lines = Cp1252::decode(bytes).split(u'\n');
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Index 10 (ISO3166NUM) and index 13 (DPDCode) are parsed as integers and index 4 as a number; all
// others are text.
const QStringList &laenderColumns() {
    static const QStringList cols = {QStringLiteral("Laenderkuerzel"), QStringLiteral("Land"),
                                     QStringLiteral("ISO-Waehrung"),   QStringLiteral("Laenderschluessel"),
                                     QStringLiteral("Maut"),           QStringLiteral("ISO3166LK2"),
                                     QStringLiteral("LandGerman"),     QStringLiteral("LandEnglish"),
                                     QStringLiteral("LandFrench"),     QStringLiteral("ISO3166LK3"),
                                     QStringLiteral("ISO3166NUM"),     QStringLiteral("DomainEndung"),
                                     QStringLiteral("DPDLKZ"),         QStringLiteral("DPDCode"),
                                     QStringLiteral("ISOWaehrung"),    QStringLiteral("KFZLKZ"),
                                     QStringLiteral("LKZALT")};
    return cols;
}

QList<Land> parseLaender(const QByteArray &bytes) {
    const QList<QStringList> recs = records(splitLines(bytes), 17, QStringLiteral("Die Länderliste"));
    QList<Land> out;
    QHash<QString, qsizetype> byCode;
    for (qsizetype r = 0; r < recs.size(); ++r) {
        const QStringList &l = recs.at(r);
        const int first = int(r * 17 + 1);
        const QString code = l.at(0).trimmed();
        if (code.isEmpty())
            throw FormatError(QStringLiteral("Zeile %1: das Länderkürzel fehlt.").arg(first));
        Land land;
        land.line = first;
        for (int i = 0; i < 17; ++i) {
            if (i == kMaut)
                land.values << number(l.at(i), first + i);
            else if (i == 10 || i == 13)
                land.values << integer(l.at(i), first + i);
            else
                land.values << text(i == 0 ? code : l.at(i));
        }
        // Duplicates match without case: "de" then "DE" leave one row with code "de", the first
        // record's Maut and line, and the second record's other values.
        const auto it = byCode.constFind(code.toLower());
        if (it == byCode.cend()) {
            byCode.insert(code.toLower(), out.size());
            out.append(land);
        } else {
            // The row found again keeps its code and its toll value.
            Land &kept = out[*it];
            for (int i = 1; i < 17; ++i)
                if (i != kMaut)
                    kept.values[i] = land.values.at(i);
        }
    }
    return out;
}

void writeLaender(const QSqlDatabase &db, const QList<Land> &laender) {
    QStringList cols, marks;
    for (const QString &c : laenderColumns()) {
        cols << Db::sqlName(c);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO Laender (%1) VALUES (%2)")
                            .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // The delete and all inserts share one transaction; commit is reached only when every insert
    // has succeeded, and a failure is rethrown with the record's first line.
    Db::Transaction tx(db);
    Db::run(db, QStringLiteral("DELETE FROM Laender"));
    for (const Land &l : laender) {
        try {
            Db::run(db, sql, l.values);
        } catch (const Db::Error &e) {
            throw Db::Error(QStringLiteral("Zeile %1: %2").arg(l.line).arg(e.message()));
        }
    }
    tx.commit();
}

bool importLaender(const QSqlDatabase &db, const QString &path) {
    // An empty path looks up the shipped file. A missing file returns false before any parsing,
    // and the whole file is parsed before writeLaender starts.
    const QString file = path.isEmpty() ? Paths::findSharedFile(QStringLiteral("laenderneu.txt")) : path;
    if (file.isEmpty() || !QFile::exists(file))
        return false;
    writeLaender(db, parseLaender(readFile(file)));
    return true;
}

QList<Feiertag> parseFeiertage(const QByteArray &bytes) {
    const QList<QStringList> recs = records(splitLines(bytes), 4, QStringLiteral("Die Feiertagsliste"));
    QList<Feiertag> out;
    for (qsizetype r = 0; r < recs.size(); ++r) {
        const QStringList &l = recs.at(r);
        Feiertag f;
        f.line = int(r * 4 + 1);
        const QString day = l.at(0).trimmed();
        // The padded form is tried first, then d.M.yyyy, which takes one- or two-digit days and
        // months; anything else is refused.
        f.datum = QDate::fromString(day, QStringLiteral("dd.MM.yyyy"));
        if (!f.datum.isValid())
            f.datum = QDate::fromString(day, QStringLiteral("d.M.yyyy"));
        if (!f.datum.isValid())
            throw FormatError(
                QStringLiteral("Zeile %1: '%2' ist kein gültiges Datum.").arg(f.line).arg(l.at(0)));
        f.name = l.at(1);
        // German or English words are accepted in any case; the error cites f.line + 2, the flag's
        // own line.
        const QString flag = l.at(2).trimmed();
        if (flag.compare(QLatin1String("Wahr"), Qt::CaseInsensitive) == 0 ||
            flag.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            f.beruecksichtigen = true;
        else if (flag.compare(QLatin1String("Falsch"), Qt::CaseInsensitive) == 0 ||
                 flag.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            f.beruecksichtigen = false;
        else
            throw FormatError(QStringLiteral("Zeile %1: '%2' ist weder \"Wahr\" noch \"Falsch\".")
                                  .arg(f.line + 2)
                                  .arg(l.at(2)));
        const QString guid = l.at(3).trimmed();
        if (!guid.isEmpty()) {
            const QUuid u = QUuid::fromString(guid);
            // QUuid::fromString also accepts a GUID without braces, so the brace check refuses
            // that form; the key is stored with braces, in upper case.
            if (u.isNull() || !guid.startsWith(u'{'))
                throw FormatError(
                    QStringLiteral("Zeile %1: '%2' ist keine gültige GUID.").arg(f.line + 3).arg(l.at(3)));
            f.terminGuid = u.toString(QUuid::WithBraces).toUpper();
        }
        out.append(f);
    }
    return out;
}

void writeFeiertage(const QSqlDatabase &db, const QList<Feiertag> &feiertage) {
    Db::Transaction tx(db);
    for (const Feiertag &f : feiertage) {
        // Days are matched as the range from the date to the next day, so a stored value with a
        // time of day still matches.
        const QVariant from = Db::dateValue(f.datum), to = Db::dateValue(f.datum.addDays(1));
        const QVariant guid = f.terminGuid.isEmpty() ? Db::nullText() : QVariant(f.terminGuid);
        try {
            const bool exists =
                Db::scalar(db, QStringLiteral("SELECT 1 FROM FeiertagNamen WHERE Datum >= ? AND Datum < ?"),
                           {from, to})
                    .isValid();
            // An existing day only gets the calendar key, set to NULL when the list gives none;
            // its name and flag stay.
            if (exists)
                Db::run(
                    db,
                    QStringLiteral("UPDATE FeiertagNamen SET TerminGUID = ? WHERE Datum >= ? AND Datum < ?"),
                    {guid, from, to});
            else
                Db::run(
                    db,
                    QStringLiteral(
                        "INSERT INTO FeiertagNamen (Datum, Feiertagsname, beruecksichtigen, TerminGUID) "
                        "VALUES (?, ?, ?, ?)"),
                    {from, f.name.isEmpty() ? Db::nullText() : QVariant(f.name), f.beruecksichtigen, guid});
        } catch (const Db::Error &e) {
            throw Db::Error(QStringLiteral("Zeile %1: %2").arg(f.line).arg(e.message()));
        }
    }
    // The calendar rebuild runs inside the transaction, before the commit.
    TGF::FeiertageInKalender(db);
    tx.commit();
}

bool importFeiertage(const QSqlDatabase &db, const QString &path) {
    // Same lookup and order as importLaender, with "feiertageneu.txt".
    const QString file = path.isEmpty() ? Paths::findSharedFile(QStringLiteral("feiertageneu.txt")) : path;
    if (file.isEmpty() || !QFile::exists(file))
        return false;
    writeFeiertage(db, parseFeiertage(readFile(file)));
    return true;
}

} // namespace Textlisten
