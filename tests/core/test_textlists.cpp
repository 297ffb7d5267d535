/*
 * Tests how TextLists parses and imports the country list, where each record is 17 lines, and the
 * holiday list, where each record is 4 lines. Helpers in the anonymous namespace build
 * Windows-1252 or UTF-16 files from records. The parse tests are data-driven: checkParsed either
 * checks the row count or checks that a refusal names the right line number, counted from 1 over
 * the whole file. The import tests run once per database engine against a schema database. They
 * check that a broken, empty or too-short file leaves the tables unchanged, while a good file
 * replaces countries and merges holidays. The shipped lists are also parsed and checked.
 */
#include "base/cp1252.h"
#include "data/db.h"
#include "data/textlists.h"
#include "strictwarnings.h"
#include "testdb.h"

#include <QFile>
#include <QStringEncoder>
#include <QtTest>

namespace {
// One country record of 17 lines; num fills ISO3166NUM and DPDCode.
QStringList country(const QString &code, const QString &land, const QString &maut, const QString &num = "276",
                    const QString &lkzalt = QString()) {
    return {code,
            land,
            "EUR",
            "038",
            maut,
            code.left(2).toUpper(),
            land,
            land + " (en)",
            land + " (fr)",
            "DEU",
            num,
            ".de",
            "D",
            num,
            "EUR",
            "D",
            lkzalt};
}

// The records as a Windows-1252 file, each line ended by eol.
QByteArray file(const QList<QStringList> &records, const char *eol = "\r\n") {
    // The records are flattened into one list of lines. The eol is also appended after the last
    // line, so a file always ends with a line end unless a test chops it off.
    QStringList lines;
    for (const QStringList &r : records)
        lines << r;
    return Cp1252::encode(lines.join(QString::fromLatin1(eol)) + QString::fromLatin1(eol));
}

QByteArray holidays(const QStringList &lines) {
    return Cp1252::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// The same text saved as "Unicode" by a Windows editor: UTF-16 with its byte order mark.
QByteArray utf16(const QByteArray &cp1252, QStringConverter::Encoding e) {
    // Decoding first and then encoding with WriteBom puts the byte order mark in front, and the
    // umlauts reach UTF-16 as characters rather than as Windows-1252 bytes.
    QStringEncoder enc(e, QStringConverter::Flag::WriteBom);
    return enc(Cp1252::decodeUtf8OrCp1252(cp1252));
}

// The outcome of a parse: the row count, or for a refused list (rows < 0) the line that
// its message starts with. False when the list was refused or a check failed.
template <typename T> bool checkParsed(const TextLists::Parsed<T> &p, int rows, int errorLine) {
    // QVERIFY and QCOMPARE return from a void function when they fail, so the checks live in a
    // void lambda, and the outcome is read afterwards through currentTestFailed.
    [&] {
        if (rows < 0) {
            QVERIFY(!p.ok());
            QCOMPARE(p.errorLine, errorLine);
            QVERIFY2(p.error.startsWith(QStringLiteral("Zeile %1:").arg(errorLine)), qPrintable(p.error));
            return;
        }
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(int(p.rows.size()), rows);
    }();
    // A refused list returns false even when every check passed, so the caller never reads rows
    // that do not exist.
    return rows >= 0 && !QTest::currentTestFailed();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Both keys are upper-case with braces, 38 characters each. The holiday data uses kGuid1 in lower
// case to check that parsing upper-cases it.
const QString kGuid1 = QStringLiteral("{A1A1A1A1-0000-0000-0000-000000000001}");
const QString kGuid2 = QStringLiteral("{A1A1A1A1-0000-0000-0000-000000000002}");
} // namespace

class TestTextLists : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void parseCountries_data();
    void parseCountries();
    void countryRecord();
    void countryImport_data() { VelmoTest::addEngineRows(); }
    void countryImport();
    void parseHolidays_data();
    void parseHolidays();
    void shippedHolidays_data();
    void shippedHolidays();
    void holidayImport_data() { VelmoTest::addEngineRows(); }
    void holidayImport();
};

void TestTextLists::parseCountries_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows");      // -1: refused
    QTest::addColumn<int>("errorLine"); // of a refused list
    QTest::addColumn<QString>("land");  // Land of the first row
    QTest::addColumn<double>("maut");   // Maut of the first row

    // The toll is written with a decimal comma here and with a decimal point for Austria, so both
    // spellings are parsed.
    const QStringList de = country("DE", "Deutschland", "1,5");
    const QStringList at = country("AT", "\u00d6sterreich", "2.25", "40", "A");
    QByteArray lfNoLastEnd = file({at}, "\n");
    // Chopping the final "\n" leaves Austria's last value "A" without a line end.
    lfNoLastEnd.chop(1);
    QByteArray emptyLastValueNoEnd = file({de}); // LKZALT empty: its line end is all that is left
    // Chopping the CRLF removes the only trace of the empty 17th line, and the record must still
    // count as complete.
    emptyLastValueNoEnd.chop(2);
    QStringList noCode = de;
    noCode[0].clear();
    QStringList badDpd = de;
    badDpd[13] = QStringLiteral("D1");

    // The shipped list yields 71 countries, with Andorra first and a toll of 0.
    QTest::newRow("shipped list") << VelmoTest::shippedFile("laenderneu.txt") << 71 << 0 << QString("Andorra")
                                  << 0.0;
    QTest::newRow("CRLF, decimal comma") << file({de}) << 1 << 0 << QString("Deutschland") << 1.5;
    QTest::newRow("Windows-1252, LF, decimal point, no last line end")
        << lfNoLastEnd << 1 << 0 << QString("Österreich") << 2.25;
    QTest::newRow("empty last value without its line end")
        << emptyLastValueNoEnd << 1 << 0 << QString("Deutschland") << 1.5;
    QTest::newRow("UTF-16 LE with its mark") << utf16(file({at, de}), QStringConverter::Utf16LE) << 2 << 0
                                             << QString("Österreich") << 2.25;
    QTest::newRow("UTF-16 BE with its mark") << utf16(file({at}, "\n"), QStringConverter::Utf16BE) << 1 << 0
                                             << QString("Österreich") << 2.25;
    QTest::newRow("trailing empty lines") << file({de}) + "\r\n\r\n"
                                          << 1 << 0 << QString("Deutschland") << 1.5;
    QTest::newRow("same code in two cases") << file({de, country("de", "Deutschland (neu)", "9")}) << 1 << 0
                                            << QString("Deutschland (neu)") << 1.5;
    QTest::newRow("bad toll") << file({country("AT", "A", "1,5x")}) << -1 << 5 << QString() << 0.0;
    QTest::newRow("bad toll, second record")
        << file({de, country("AT", "A", "zwei")}) << -1 << 22 << QString() << 0.0;
    QTest::newRow("bad whole number, second record")
        << file({de, country("AT", "A", "1", "4O")}) << -1 << 28 << QString() << 0.0;
    QTest::newRow("bad DPD code") << file({badDpd}) << -1 << 14 << QString() << 0.0;
    QTest::newRow("incomplete last record")
        << file({de, country("AT", "A", "1").mid(0, 5)}) << -1 << 18 << QString() << 0.0;
    QTest::newRow("no code") << file({noCode}) << -1 << 1 << QString() << 0.0;
    QTest::newRow("code too long") << file({country("DEUTSC", "Deutschland", "1")}) << -1 << 1 << QString()
                                   << 0.0;
}

void TestTextLists::parseCountries() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    QFETCH(int, errorLine);
    QFETCH(QString, land);
    QFETCH(double, maut);
    const auto p = TextLists::parseCountries(bytes);
    if (!checkParsed(p, rows, errorLine))
        return;
    // These checks run only for accepted rows, since checkParsed returned false for every refused
    // list.
    QCOMPARE(p.rows.first().land, land);
    QCOMPARE(p.rows.first().maut.toDouble(), maut);
    if (QTest::currentDataTag() == QLatin1String("same code in two cases"))
        QCOMPARE(p.rows.first().laenderkuerzel, QStringLiteral("DE"));
}

void TestTextLists::countryRecord() {
    // Each of the 17 lines lands in its own column.
    const QStringList lines = {"AT",  "xx",  "EUR", "038", "1,50", "AT",  "xx", "Austria", "Autriche",
                               "AUT", "040", ".at", "A",   "41",   "EUR", "A",  ""};
    QByteArray bytes = file({lines, country("CH", "Schweiz", "2.25")}, "\n");
    bytes.replace("xx", "\xD6sterreich"); // Windows-1252
    const auto p = TextLists::parseCountries(bytes);
    QVERIFY2(p.ok(), qPrintable(p.error));
    QCOMPARE(p.rows.size(), 2);
    const TextLists::Country &c = p.rows.first();
    const QString oe = QStringLiteral("Österreich");
    QCOMPARE((QStringList{c.laenderkuerzel, c.land, c.isoWaehrung, c.laenderschluessel, c.iso3166lk2,
                          c.landGerman, c.landEnglish, c.landFrench, c.iso3166lk3, c.domainEndung, c.dpdlkz,
                          c.isoWaehrung2, c.kfzlkz}),
             (QStringList{"AT", oe, "EUR", "038", "AT", oe, "Austria", "Autriche", "AUT", ".at", "A", "EUR",
                          "A"}));
    QCOMPARE(c.maut.toDouble(), 1.5);
    QCOMPARE(c.iso3166num.toInt(), 40);
    QCOMPARE(c.dpdCode.toInt(), 41);
    QVERIFY(c.lkzalt.isEmpty()); // an empty line leaves its column empty
    // A row's line is the first line of its record, so it is 1 and then 1 + 17 = 18.
    QCOMPARE(c.line, 1);
    QCOMPARE(p.rows.at(1).line, 18);
    QCOMPARE(p.rows.at(1).maut.toDouble(), 2.25);
}

void TestTextLists::countryImport() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    const int before = VelmoTest::countRows(db, "Laender");
    // The schema database comes with stored countries, which the half-size rule below depends on.
    QVERIFY(before > 0);
    const QString shippedAt =
        Db::scalar(db, "SELECT Land FROM Laender WHERE Laenderkuerzel = 'AT'").toString();
    const QString path = s.rootPath() + "laender.txt";
    // A broken list changes nothing: a bad number, then a short last record.
    for (const QByteArray &broken : {file({country("DE", "Deutschland", "1"), country("XY", "Y", "x")}),
                                     file({country("XY", "Y", "1")}) + QByteArray("DE\r\nDeutschland\r\n")}) {
        writeFile(path, broken);
        const auto r = TextLists::importCountryFile(db, path);
        QVERIFY(r.fileFound);
        QVERIFY2(r.error.contains("Zeile"), qPrintable(r.error));
        // The count, the missing XY and Austria's unchanged name together show the import is all
        // or nothing.
        QCOMPARE(VelmoTest::countRows(db, "Laender"), before);
        QCOMPARE(VelmoTest::countRows(db, "Laender", "Laenderkuerzel = 'XY'"), 0);
        QCOMPARE(Db::scalar(db, "SELECT Land FROM Laender WHERE Laenderkuerzel = 'AT'").toString(),
                 shippedAt);
    }
    // An empty list, or one cut short to less than half the countries, changes nothing.
    QList<QStringList> cut;
    // Ten records are fewer than half of what is stored, and the refusal must name both counts.
    for (int i = 0; i < 10; ++i)
        cut << country(QStringLiteral("X%1").arg(i), "Land", "1");
    for (const QByteArray &shortList : {QByteArray(), file(cut)}) {
        writeFile(path, shortList);
        const auto r = TextLists::importCountryFile(db, path);
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(shortList.isEmpty()
                                      ? QStringLiteral("enthält keine Einträge")
                                      : QStringLiteral("nur 10 Länder, gespeichert sind %1").arg(before)),
                 qPrintable(r.error));
        QCOMPARE(VelmoTest::countRows(db, "Laender"), before);
    }
    // A bad value of a huge line is quoted in part only.
    writeFile(path, file({country("DE", "Deutschland", QString(100000, u'9') + u'x')}));
    const auto huge = TextLists::importCountryFile(db, path);
    QVERIFY(!huge.ok());
    QVERIFY2(huge.error.size() < 400 && huge.error.contains(QChar(0x2026)), qPrintable(huge.error));
    // A list of at least half the stored countries replaces them.
    Db::run(db, "DELETE FROM Laender WHERE Laenderkuerzel NOT IN ('AT', 'CH', 'DE')");
    // "DE" and "de": one row, the first code, the second values, the first toll.
    writeFile(path, file({country("DE", "Deutschland", "1,5"), country("AT", "Oesterreich", "2", "40"),
                          country("de", "Germany", "9")}));
    const auto r = TextLists::importCountryFile(db, path);
    QVERIFY2(r.ok(), qPrintable(r.error));
    // Two rows result because "de" is merged into "DE".
    QCOMPARE(r.rows, 2);
    QCOMPARE(VelmoTest::countRows(db, "Laender"), 2);
    // sqlName is needed because the column name contains a hyphen.
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Laenderkuerzel, Land, Maut, %1, ISO3166NUM, LKZALT FROM "
                                             "Laender WHERE upper(Laenderkuerzel) = 'DE'")
                                  .arg(Db::sqlName("ISO-Waehrung")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("DE"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("Germany"));
    // The toll 1.5 comes from the first DE record and the land from "de". ISO3166NUM keeps
    // country()'s 276, and the empty LKZALT line is stored as NULL.
    QCOMPARE(q.value(2).toDouble(), 1.5);
    QCOMPARE(q.value(3).toString(), QStringLiteral("EUR"));
    QCOMPARE(q.value(4).toInt(), 276);
    QVERIFY(q.value(5).isNull());
    QVERIFY(!q.next());
    // No file: nothing happens.
    QVERIFY(!TextLists::importCountryFile(db, s.rootPath() + "fehlt.txt").fileFound);
    QCOMPARE(VelmoTest::countRows(db, "Laender"), 2);
}

void TestTextLists::parseHolidays_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows");      // -1: refused
    QTest::addColumn<int>("errorLine"); // of a refused list
    // The flag "Wahr" and a lower-case key make up the first record in the holiday data.
    const QStringList neujahr = {"01.01.2025", "Neujahr", "Wahr", kGuid1.toLower()};
    // The short date "3.10.2025", the flag "False" and an empty key are all accepted.
    QTest::newRow("short dates, True/False, no key")
        << holidays(neujahr + QStringList{"3.10.2025", "Tag der Deutschen Einheit", "False", ""}) << 2 << 0;
    QTest::newRow("UTF-16 with its mark")
        << utf16(holidays(neujahr + QStringList{"3.10.2025", "Tag der Deutschen Einheit", "False", ""}),
                 QStringConverter::Utf16LE)
        << 2 << 0;
    QTest::newRow("no date") << holidays(neujahr + QStringList{"31.02.2025", "X", "Wahr", ""}) << -1 << 5;
    QTest::newRow("flag neither Wahr nor Falsch")
        << holidays(neujahr + QStringList{"02.01.2025", "X", "Ja", ""}) << -1 << 7;
    QTest::newRow("no GUID") << holidays({"01.01.2025", "Neujahr", "Wahr", "A1A1A1A1"}) << -1 << 4;
    QTest::newRow("name too long") << holidays({"01.01.2025", QString(101, u'x'), "Wahr", ""}) << -1 << 2;
    QTest::newRow("incomplete last record") << holidays(neujahr + QStringList{"02.01.2025", "X"}) << -1 << 5;
}

void TestTextLists::parseHolidays() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    QFETCH(int, errorLine);
    const auto p = TextLists::parseHolidays(bytes);
    if (!checkParsed(p, rows, errorLine))
        return;
    QCOMPARE(p.rows.first().terminGuid, kGuid1); // stored upper-case
    QCOMPARE(p.rows.at(1).datum, QDate(2025, 10, 3));
    QVERIFY(!p.rows.at(1).beruecksichtigen);
    QVERIFY(p.rows.at(1).terminGuid.isEmpty());
    QCOMPARE(p.rows.at(1).line, 5);
}

void TestTextLists::shippedHolidays_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("name");
    QTest::newRow("Karfreitag 2024") << QDate(2024, 3, 29) << "Karfreitag";
    QTest::newRow("Ostermontag 2025") << QDate(2025, 4, 21) << "Ostermontag";
    QTest::newRow("Himmelfahrt 2027") << QDate(2027, 5, 6) << "Christi Himmelfahrt";
    QTest::newRow("Pfingstmontag 2035") << QDate(2035, 5, 14) << "Pfingstmontag";
    QTest::newRow("Einheit 2020") << QDate(2020, 10, 3) << "Tag der Deutschen Einheit";
}

void TestTextLists::shippedHolidays() {
    QFETCH(QDate, day);
    QFETCH(QString, name);
    const auto p = TextLists::parseHolidays(VelmoTest::shippedFile("feiertageneu.txt"));
    QVERIFY2(p.ok(), qPrintable(p.error));
    // The shipped file has 16 * 9 = 144 records. Every one is counted, has an upper-case
    // 38-character key, and no key repeats.
    QCOMPARE(int(p.rows.size()), 16 * 9);
    QSet<QString> guids;
    QString found;
    for (const TextLists::Holiday &h : p.rows) {
        QCOMPARE(h.terminGuid.size(), 38);
        QCOMPARE(h.terminGuid, h.terminGuid.toUpper());
        QVERIFY(h.beruecksichtigen);
        guids.insert(h.terminGuid);
        if (h.datum == day)
            found = h.name;
    }
    QCOMPARE(int(guids.size()), int(p.rows.size()));
    QCOMPARE(found, name);
}

void TestTextLists::holidayImport() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    // The table is seeded with Neujahr, which has no key and is not counted, and with
    // Betriebsfeier, which is keyed and absent from the file.
    Db::run(db, QStringLiteral("DELETE FROM FeiertagNamen"));
    Db::run(
        db,
        QStringLiteral(
            "INSERT INTO FeiertagNamen (Datum, Feiertagsname, beruecksichtigen, TerminGUID) VALUES (?, "
            "'Neujahr (alt)', ?, NULL), (?, 'Betriebsfeier', ?, '{11111111-1111-1111-1111-111111111111}')"),
        {Db::dateValue(QDate(2025, 1, 1)), false, Db::dateValue(QDate(2025, 6, 6)), true});
    const QString path = s.rootPath() + "feiertage.txt";
    writeFile(path, holidays({"01.01.2025", "Neujahr", "Wahr", kGuid1,                   //
                              "03.10.2025", "Tag der Deutschen Einheit", "Wahr", kGuid2, //
                              "24.12.2025", "Heiligabend", "Falsch", ""}));
    const auto r = TextLists::importHolidayFile(db, path);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.rows, 3);
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Datum, Feiertagsname, beruecksichtigen, TerminGUID FROM "
                                             "FeiertagNamen ORDER BY Datum"));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(Db::toDate(q.value(0)).toString("dd.MM.yyyy"), q.value(1).toString())
                    .arg(q.value(2).toBool())
                    .arg(q.value(3).toString());
    // Neujahr keeps its old name and flag and gains kGuid1. Betriebsfeier stays because the file
    // does not mention it. The two new dates are inserted with the flags from the file.
    QCOMPARE(rows,
             (QStringList{"01.01.2025|Neujahr (alt)|0|" + kGuid1, // only the calendar key changes
                          "06.06.2025|Betriebsfeier|1|{11111111-1111-1111-1111-111111111111}", // stays
                          "03.10.2025|Tag der Deutschen Einheit|1|" + kGuid2, "24.12.2025|Heiligabend|0|"}));
    // One calendar entry per counted holiday with a key.
    QCOMPARE(VelmoTest::countRows(db, "TermineNeu", "TerminArt = 5"), 2);
    // The calendar entry for Tag der Deutschen Einheit carries its key as UID.
    QCOMPARE(VelmoTest::countRows(db, "TermineNeu", "UID = ?", {kGuid2}), 1);
    // A flag that is neither Wahr nor Falsch stops before anything is written.
    writeFile(path, holidays({"02.01.2025", "X", "Wahr", "", "05.01.2025", "Y", "Ja", ""}));
    const auto bad = TextLists::importHolidayFile(db, path);
    QVERIFY(bad.fileFound);
    QVERIFY2(bad.error.contains("Zeile 7:"), qPrintable(bad.error));
    QCOMPARE(VelmoTest::countRows(db, "FeiertagNamen"), 4);
    QVERIFY(!TextLists::importHolidayFile(db, s.rootPath() + "fehlt.txt").fileFound);
    // An empty file (a failed download) says so and changes nothing, the countries alike.
    const int countries = VelmoTest::countRows(db, "Laender");
    QVERIFY(countries > 0);
    writeFile(path, QByteArray());
    // Both imports read the same empty file and must end with the same message.
    for (const auto &empty : {TextLists::importHolidayFile(db, path), TextLists::importCountryFile(db, path)}) {
        QVERIFY(empty.fileFound);
        QCOMPARE(empty.rows, 0);
        QVERIFY2(empty.error.endsWith(QStringLiteral("enthält keine Einträge, es wurde nichts geändert.")),
                 qPrintable(empty.error));
    }
    QCOMPARE(VelmoTest::countRows(db, "FeiertagNamen"), 4);
    QCOMPARE(VelmoTest::countRows(db, "Laender"), countries);
}

QTEST_GUILESS_MAIN(TestTextLists)
#include "test_textlists.moc"
