/*
 * Tests the report engine from template to PDF. parseTemplate turns the XML into a Template, and
 * prepare lays it out against named data sets and an optional variable lookup. The resulting
 * PreparedReport holds pages of bands whose items carry millimetre rectangles and finished text,
 * plus the warnings gathered on the way. The tests check page breaks, groups, master and detail,
 * label columns, page and report sums, value formats, error lines, template round trips, model
 * data sets, barcodes and pictures. Two tests render shipped templates to PDF and read the file
 * back with pdftotext and pdfinfo.
 */
#include "base/clock.h"
#include "base/paths.h"
#include "platform/reportengine.h"
#include "platform/reportpainter.h"
#include "strictwarnings.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace Report;

namespace {

// Aborts the run and prints the errors when the XML does not parse, so each test gets a valid
// template.
Template parse(const QByteArray &xml) {
    QList<TemplateError> errors;
    auto t = parseTemplate(xml, &errors);
    if (!t)
        qFatal("template: %s", qPrintable(errorText(errors)));
    return *t;
}

// Row i has Personalnummer i and Nachname padded to three digits (Name007). Its department is
// Abt((i - 1) / 3), so rows 1 to 3 share Abt0, and Stunden is 1.5 × i.
std::shared_ptr<TableDataSet> staff(int n, const QString &name = QStringLiteral("tablePersonal")) {
    auto ds = std::make_shared<TableDataSet>(
        name, QStringList{QStringLiteral("Personalnummer"), QStringLiteral("Nachname"), QStringLiteral("Abteilung"),
                          QStringLiteral("Stunden")});
    for (int i = 1; i <= n; ++i)
        ds->appendRow({i, QStringLiteral("Name%1").arg(i, 3, 10, QChar(u'0')),
                       QStringLiteral("Abt%1").arg((i - 1) / 3), 1.5 * i});
    return ds;
}

// A page of -1 collects bands from every page. The returned pointers point into r and stay valid
// only as long as r does.
QList<const PreparedBand *> bandsOf(const PreparedReport &r, BandKind kind, int page = -1) {
    QList<const PreparedBand *> out;
    for (int p = 0; p < r.pages.size(); ++p)
        if (page < 0 || p == page)
            for (const PreparedBand &b : r.pages.at(p).bands)
                if (b.kind == kind)
                    out << &b;
    return out;
}

QString bandText(const PreparedBand *b) {
    QStringList t;
    for (const PreparedItem &it : b->items)
        t << it.text;
    // Joins the items with '|' so a band's texts compare as one string.
    return t.join(u'|');
}

// A4 with 10 mm margins, a 10 mm header and footer, and 6 mm data rows. The data band names its
// field both quoted and bare.
const QByteArray kList = R"(<report name="Liste">
  <page size="A4" left="10" top="10" right="10" bottom="10"/>
  <pageHeader height="10"><text x="0" y="0" w="100" h="5">Kopf</text></pageHeader>
  <data dataset="tablePersonal" height="6">
    <text x="0" y="0" w="20" h="5">[tablePersonal."Personalnummer"]</text>
    <text x="20" y="0" w="60" h="5">[tablePersonal.Nachname]</text>
  </data>
  <pageFooter height="10"><text x="0" y="0" w="100" h="5">Seite [Page] von [TotalPages]</text></pageFooter>
</report>)";

} // namespace

class TestReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void emptyMasterPrintsNoBand();
    void pagesWithHeaderAndFooter();
    void groupsRepeatHeaderAndSum();
    void detailFollowsMaster_data();
    void detailFollowsMaster();
    void labelsInColumns();
    void oneLetterPerPage();
    void summaryAndPageSums();
    void unknownNamesPrintEmptyAndAreReported();
    void canGrowTextGrowsBand();
    void formatValues_data();
    void formatValues();
    void variablesAndBuiltins();
    void templateErrorsCarryLines_data();
    void templateErrorsCarryLines();
    void templateRoundTrip();
    void modelDataSet();
    void barcodeAndPicture();
    void pdfFromList();
    void staffListsWholeColumns_data();
    void staffListsWholeColumns();
};

void TestReport::emptyMasterPrintsNoBand() {
    // Zero rows still give one page with its header and footer, but no data band.
    const PreparedReport r = prepare(parse(kList), {staff(0)});
    QCOMPARE(r.pages.size(), 1);
    QVERIFY(bandsOf(r, BandKind::Data).isEmpty());
    QCOMPARE(bandsOf(r, BandKind::PageHeader).size(), 1);
    // texts(0) lists page 0's texts in order, so the footer's text comes last.
    QCOMPARE(r.texts(0).last(), QStringLiteral("Seite 1 von 1"));
    QVERIFY(r.warnings.isEmpty());
}

void TestReport::pagesWithHeaderAndFooter() {
    // 297 - 2 * 10 margin - 10 header - 10 footer = 257 mm -> 42 rows of 6 mm per page
    const PreparedReport r = prepare(parse(kList), {staff(120)});
    QCOMPARE(r.pages.size(), 3);
    // 120 rows at 42 per page leave 36 for the third page.
    const int perPage[] = {42, 42, 36};
    int expected = 1;
    for (int p = 0; p < 3; ++p) {
        QCOMPARE(bandsOf(r, BandKind::PageHeader, p).size(), 1);
        const auto footer = bandsOf(r, BandKind::PageFooter, p);
        QCOMPARE(footer.size(), 1);
        QCOMPARE(bandText(footer.first()), QStringLiteral("Seite %1 von 3").arg(p + 1));
        // The footer sits at the page height minus the bottom margin and its own height: 297 - 10
        // - 10 = 277.
        QCOMPARE(footer.first()->rect.top(), 297.0 - 10 - 10);
        const auto rows = bandsOf(r, BandKind::Data, p);
        QCOMPARE(rows.size(), perPage[p]);
        // Data starts below the top margin and the 10 mm header: 10 + 10 = 20.
        QCOMPARE(rows.first()->rect.top(), 20.0);
        for (const PreparedBand *b : rows) {
            QCOMPARE(b->items.first().text, QString::number(expected++));
            // The small tolerance absorbs rounding in the summed band heights.
            QVERIFY(b->rect.bottom() <= 297.0 - 20 + 1e-9);
        }
    }
}

void TestReport::groupsRepeatHeaderAndSum() {
    const QByteArray xml = R"(<report>
      <data dataset="tablePersonal" height="5">
        <group field="Abteilung" reprint="true">
          <header height="7"><text x="0" y="0" w="50" h="5">[tablePersonal."Abteilung"]</text></header>
          <footer height="6"><text x="0" y="0" w="50" h="5">[COUNT(tablePersonal)] / [SUM(tablePersonal."Stunden"):0.0]</text></footer>
        </group>
        <text x="0" y="0" w="50" h="5">[tablePersonal."Nachname"]</text>
      </data></report>)";
    // 7 rows: Abt0 x3, Abt1 x3, Abt2 x1
    const PreparedReport r = prepare(parse(xml), {staff(7)});
    // Seven rows form three departments, so there are three headers and three footers.
    const auto headers = bandsOf(r, BandKind::GroupHeader);
    QCOMPARE(headers.size(), 3);
    QCOMPARE(bandText(headers[0]), QStringLiteral("Abt0"));
    QCOMPARE(bandText(headers[2]), QStringLiteral("Abt2"));
    const auto footers = bandsOf(r, BandKind::GroupFooter);
    QCOMPARE(footers.size(), 3);
    QCOMPARE(bandText(footers[0]), QStringLiteral("3 / 9,0"));   // 1.5 + 3 + 4.5
    QCOMPARE(bandText(footers[1]), QStringLiteral("3 / 22,5"));  // 6 + 7.5 + 9
    QCOMPARE(bandText(footers[2]), QStringLiteral("1 / 10,5"));
    // order on the page: header, rows, footer
    QList<BandKind> kinds;
    for (const PreparedBand &b : r.pages.first().bands)
        kinds << b.kind;
    // On the first page, the first group's three rows lie between its header and its footer.
    QCOMPARE(kinds.mid(0, 5), (QList<BandKind>{BandKind::GroupHeader, BandKind::Data, BandKind::Data, BandKind::Data,
                                               BandKind::GroupFooter}));

    // a group that runs over a page break gets its header again on the new page
    const PreparedReport big = prepare(parse(QByteArray(xml).replace("<report>", "<report><page height=\"60\"/>")),
                                       {staff(30)});
    QVERIFY(big.pages.size() > 2);
    for (int p = 1; p < big.pages.size(); ++p) {
        // With reprint set, each later page opens with the current group's header, even in the
        // middle of a group.
        const PreparedBand &first = big.pages.at(p).bands.first();
        QCOMPARE(first.kind, BandKind::GroupHeader);
    }
}

void TestReport::detailFollowsMaster_data() {
    QTest::addColumn<bool>("byCallback");
    QTest::newRow("linked by field") << false;
    QTest::newRow("rebuilt per row") << true;
}

void TestReport::detailFollowsMaster() {
    QFETCH(bool, byCallback);
    auto master = staff(3);
    // Row 1 is the row shown before printing, and the callback mode checks that prepare returns to
    // it.
    master->setCurrentRow(1);
    const QStringList fields{QStringLiteral("Personalnummer"), QStringLiteral("Fehlart")};
    auto all = std::make_shared<TableDataSet>(QStringLiteral("tableFehlzeiten"), fields,
                                              QList<QVariantList>{{1, QStringLiteral("Urlaub")},
                                                                  {3, QStringLiteral("Krank")},
                                                                  {1, QStringLiteral("Schule")},
                                                                  {3, QStringLiteral("Urlaub")}});
    auto detail = all;
    QList<int> scrolled;
    if (byCallback) {
        detail = std::make_shared<TableDataSet>(QStringLiteral("tableFehlzeiten"), fields);
        // In callback mode detail starts empty and is refilled from all each time the master
        // moves, keeping only rows whose Personalnummer matches.
        master->setAfterScroll([&, master, detail](int row) {
            scrolled << row;
            detail->clear();
            const QVariant nr = master->value(row, 0);
            for (int r = 0; r < all->rowCount(); ++r)
                if (all->value(r, 0) == nr)
                    detail->appendRow({all->value(r, 0), all->value(r, 1)});
        });
    }
    // Without a link the engine takes detail as it is, so only the callback selects the rows.
    const QByteArray link = byCallback ? "" : R"(masterField="Personalnummer" detailField="Personalnummer")";
    const QByteArray xml = R"(<report><data dataset="tablePersonal" height="6">
        <text x="0" y="0" w="30" h="5">[tablePersonal."Personalnummer"]</text>
        <detail dataset="tableFehlzeiten" height="5" )" + link + R"(>
          <header height="5"><text x="5" y="0" w="30" h="5">Fehlzeiten</text></header>
          <text x="5" y="0" w="30" h="5">[tableFehlzeiten."Fehlart"]</text>
        </detail></data></report>)";
    const PreparedReport r = prepare(parse(xml), {master, detail});
    QStringList seq;
    for (const PreparedBand &b : r.pages.first().bands)
        seq << bandText(&b);
    // Master 2 has no absences, so neither a detail header nor detail rows appear after it.
    QCOMPARE(seq, (QStringList{"1", "Fehlzeiten", "Urlaub", "Schule", "2", "3", "Fehlzeiten", "Krank", "Urlaub"}));
    if (byCallback)
        QCOMPARE(scrolled, (QList<int>{0, 1, 2, 1})); // back to the window's row at the end
    QVERIFY(r.warnings.isEmpty());
}

void TestReport::labelsInColumns() {
    const QByteArray xml = R"(<report><page left="7" top="15" right="7" bottom="10"/>
      <data dataset="tablePersonal" height="35" columns="3" columnWidth="63.5" columnGap="2.5">
        <text x="4" y="4" w="55" h="5">[tablePersonal."Nachname"]</text>
      </data></report>)";
    const PreparedReport r = prepare(parse(xml), {staff(26)});
    // 272 mm of height hold 7 rows of 35 mm: 21 labels on page 1, 5 on page 2
    QCOMPARE(r.pages.size(), 2);
    const auto p1 = bandsOf(r, BandKind::Data, 0);
    QCOMPARE(p1.size(), 21);
    for (int i = 0; i < p1.size(); ++i) {
        // Labels fill a row of three columns before the next row starts.
        QCOMPARE(p1[i]->column, i % 3);
        // A column step is width plus gap, 63.5 + 2.5 = 66 mm. The item adds its own 4 mm offset
        // to the band's origin at the margins (7, 15).
        QCOMPARE(p1[i]->items.first().rect.topLeft(), QPointF(7 + (i % 3) * 66.0 + 4, 15 + (i / 3) * 35.0 + 4));
    }
    const auto p2 = bandsOf(r, BandKind::Data, 1);
    QCOMPARE(p2.size(), 5);
    QCOMPARE(p2.last()->items.first().text, QStringLiteral("Name026"));
    // Label 26 is the fifth on page 2: index 4 gives column 1, row 1, so its position is (7 + 66,
    // 15 + 35).
    QCOMPARE(p2.last()->rect.topLeft(), QPointF(7 + 66, 15 + 35));
}

void TestReport::oneLetterPerPage() {
    const QByteArray xml = R"(<report>
      <data dataset="tablePersonal" height="250" newPage="true">
        <text x="10" y="40" w="80" h="30">[tablePersonal."Nachname"]</text>
        <text x="10" y="100" w="170" h="10">Sehr geehrte Damen und Herren,</text>
      </data>
      <pageFooter height="8"><text x="0" y="0" w="50" h="5">[Page]/[TotalPages]</text></pageFooter></report>)";
    // newPage puts each row on its own page, so four rows make four pages.
    const PreparedReport r = prepare(parse(xml), {staff(4)});
    QCOMPARE(r.pages.size(), 4);
    for (int p = 0; p < 4; ++p) {
        const auto letters = bandsOf(r, BandKind::Data, p);
        QCOMPARE(letters.size(), 1);
        // The default left and top margins add 10 mm each, moving the item from (10, 40) to (20,
        // 50).
        QCOMPARE(letters.first()->items.first().rect.topLeft(), QPointF(20, 50)); // address window at fixed mm
        QCOMPARE(letters.first()->items.first().text, QStringLiteral("Name00%1").arg(p + 1));
        QCOMPARE(bandText(bandsOf(r, BandKind::PageFooter, p).first()), QStringLiteral("%1/4").arg(p + 1));
    }
}

void TestReport::summaryAndPageSums() {
    const QByteArray xml = R"(<report><page height="60" top="10" bottom="10"/>
      <data dataset="tablePersonal" height="10">
        <text x="0" y="0" w="30" h="5">[tablePersonal."Stunden":#,##0.00]</text>
        <footer height="6"><text x="0" y="0" w="60" h="5">[SUM(tablePersonal."Stunden"):#,##0.00]</text></footer>
      </data>
      <summary height="6"><text x="0" y="0" w="60" h="5">[COUNT(tablePersonal)]|[SUM(tablePersonal."Stunden")]|[AVG(tablePersonal."Stunden"):0.00]|[MAX(tablePersonal."Nachname")]</text></summary>
      <pageFooter height="6"><text x="0" y="0" w="60" h="5">[SUM(tablePersonal."Stunden"):0.0]</text></pageFooter>
    </report>)";
    auto ds = staff(5); // 1.5, 3, 4.5, 6, 7.5; 3 rows of 10 mm fit on a page of 34 mm
    ds->appendRow({6, QStringLiteral("Zeta"), QStringLiteral("X"), 1000.25});
    const PreparedReport r = prepare(parse(xml), {ds});
    QCOMPARE(r.pages.size(), 3);
    // The data footer sums all six rows: 22.5 + 1000.25 = 1022.75, grouped with German separators.
    QCOMPARE(bandText(bandsOf(r, BandKind::DataFooter).first()), QStringLiteral("1.022,75"));
    // Without a format the sum prints as 1022,75. The average is 1022.75 / 6 = 170.458, rounded to
    // 170,46, and MAX on text takes the largest string, Zeta.
    QCOMPARE(bandText(bandsOf(r, BandKind::Summary).first()), QStringLiteral("6|1022,75|170,46|Zeta"));
    // Page sums cover only their page's rows: 1.5 + 3 + 4.5 = 9 on page 1, and 6 + 7.5 + 1000.25 =
    // 1013.75, shown as 1013,8, on page 2.
    QCOMPARE(bandText(bandsOf(r, BandKind::PageFooter, 0).first()), QStringLiteral("9,0"));
    QCOMPARE(bandText(bandsOf(r, BandKind::PageFooter, 1).first()), QStringLiteral("1013,8"));
    QCOMPARE(bandsOf(r, BandKind::Data, 1).last()->items.first().text, QStringLiteral("1.000,25"));
}

void TestReport::unknownNamesPrintEmptyAndAreReported() {
    const QByteArray xml = R"(<report><data dataset="tablePersonal" height="6">
        <text x="0" y="0" w="90" h="5">A[tablePersonal."Gibtsnicht"]B[queryFremd."Feld"]C[keinevariable]D</text>
      </data><summary height="5"><text x="0" y="0" w="50" h="5">[tablePersonal."Gibtsnicht"]</text></summary></report>)";
    // Unknown names print as empty text, so the literal letters close up.
    const PreparedReport r = prepare(parse(xml), {staff(2)});
    QCOMPARE(r.texts(0).first(), QStringLiteral("ABCD"));
    // Each unknown name is reported once, although the field appears in both data rows and in the
    // summary.
    QCOMPARE(r.warnings, (QStringList{QStringLiteral("Unbekanntes Feld: tablePersonal.\"Gibtsnicht\""),
                                      QStringLiteral("Unbekannter Datensatz: queryFremd"),
                                      QStringLiteral("Unbekannte Variable: keinevariable")}));
}

void TestReport::canGrowTextGrowsBand() {
    const QByteArray xml = R"(<report><data dataset="t" height="6">
        <text x="0" y="0" w="40" h="5" grow="true">[t."Text"]</text>
        <text x="50" y="0" w="40" h="5">[t."Text"]</text>
      </data></report>)";
    auto ds = std::make_shared<TableDataSet>(QStringLiteral("t"), QStringList{QStringLiteral("Text")},
                                             QList<QVariantList>{{QStringLiteral("kurz")},
                                                                 {QString(QStringLiteral("sehr langer Text ")).repeated(12)}});
    const PreparedReport r = prepare(parse(xml), {ds});
    const auto rows = bandsOf(r, BandKind::Data);
    // The short text fits, so the band keeps its 6 mm.
    QCOMPARE(rows[0]->rect.height(), 6.0);
    QVERIFY2(rows[1]->rect.height() > 20, qPrintable(QString::number(rows[1]->rect.height())));
    // The growing item takes the band's full new height.
    QCOMPARE(rows[1]->items[0].rect.height(), rows[1]->rect.height());
    QCOMPARE(rows[1]->items[1].rect.height(), 5.0); // not growing: keeps its size

    // rich text (Qt HTML) from a field grows as well; plain text in such a field is taken as text
    const QByteArray rich = R"(<report><summary height="5">
        <richtext x="0" y="0" w="80" h="5" grow="true">[t."Text"]</richtext></summary></report>)";
    // The summary reads the data set's current row, so row 0 ("kurz") gives the height of one line
    // of rich text.
    ds->setCurrentRow(0);
    const double one = bandsOf(prepare(parse(rich), {ds}), BandKind::Summary).first()->rect.height();
    ds->appendRow({QStringLiteral("<p>eins</p><p>zwei</p><p><b>drei</b></p><ul><li>vier</li></ul>")});
    ds->setCurrentRow(2);
    const PreparedReport html = prepare(parse(rich), {ds});
    // Four HTML blocks need more than three times that height.
    QVERIFY(bandsOf(html, BandKind::Summary).first()->rect.height() > 3 * one);
    // The prepared text is the field's HTML itself, not a plain-text version of it.
    QVERIFY(bandsOf(html, BandKind::Summary).first()->items.first().text.startsWith(QStringLiteral("<p>eins")));
}

void TestReport::formatValues_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("null") << QVariant() << QString() << QString();
    QTest::newRow("date") << QVariant(QDate(2024, 3, 7)) << QString() << "07.03.2024";
    // A date stored as text in SQLite's form is recognised and printed as a date.
    QTest::newRow("sqlite date text") << QVariant("2024-03-07 00:00:00") << QString() << "07.03.2024";
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 3, 7), QTime(8, 5))) << QString() << "07.03.2024 08:05";
    // A date-time on 30.12.1899 prints only its time of day.
    QTest::newRow("time of day") << QVariant("1899-12-30 14:30:00") << QString() << "14:30";
    // Month names come out in German.
    QTest::newRow("date format") << QVariant("2024-03-07 00:00:00") << "MMMM yyyy" << "März 2024";
    QTest::newRow("int") << QVariant(1234567) << QString() << "1234567";
    QTest::newRow("double") << QVariant(2.5) << QString() << "2,5";
    // The format groups thousands with '.' and uses ',' for decimals.
    QTest::newRow("grouped") << QVariant(1234567.891) << "#,##0.00" << "1.234.567,89";
    QTest::newRow("negative") << QVariant(-0.5) << "0.00" << "-0,50";
    // -0.001 rounds to zero and prints without a minus sign.
    QTest::newRow("negative zero") << QVariant(-0.001) << "0.00" << "0,00";
    QTest::newRow("optional decimals") << QVariant(3.1) << "0.##" << "3,1";
    QTest::newRow("suffix") << QVariant(12.0) << "0.00 €" << "12,00 €";
    // Numeric text is read as a number first, and 7.25 then rounds up to 7,3.
    QTest::newRow("numeric text") << QVariant("7.25") << "0.0" << "7,3";
    QTest::newRow("bool") << QVariant(true) << QString() << "Ja";
    // Byte arrays print as nothing.
    QTest::newRow("bytes") << QVariant(QByteArray("xx")) << QString() << QString();
    // Text that starts with digits but is not a number stays as it is.
    QTest::newRow("plain text") << QVariant("2024 Plan") << QString() << "2024 Plan";
}

void TestReport::formatValues() {
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(formatValue(value, format), expected);
}

void TestReport::variablesAndBuiltins() {
    // The fixed clock makes [Date] and [Time] predictable. It is reset right after prepare so
    // later tests see real time.
    Clock::setFixed(QDateTime(QDate(2024, 5, 17), QTime(9, 41, 3)));
    const QByteArray xml = R"(<report><reportTitle height="10">
        <text x="0" y="0" w="190" h="5">[berichtsvariable01] bis [berichtsvariable02]; [Date] [Time]; [[x]; ['lit']; [Page#]</text>
      </reportTitle></report>)";
    auto vars = [](const QString &n) -> std::optional<QVariant> {
        if (n == u"berichtsvariable01")
            return QStringLiteral("01.05.2024");
        if (n == u"berichtsvariable02")
            return QStringLiteral("31.05.2024");
        // nullopt tells the engine the name is not a variable.
        return std::nullopt;
    };
    const PreparedReport r = prepare(parse(xml), {}, vars);
    Clock::reset();
    // [[ prints one bracket, a quoted name prints as literal text, [Page#] gives the page number,
    // and [Time] drops the seconds.
    QCOMPARE(r.texts(0).first(), QStringLiteral("01.05.2024 bis 31.05.2024; 17.05.2024 09:41; [x]; lit; 1"));
    QVERIFY(r.warnings.isEmpty());
}

void TestReport::templateErrorsCarryLines_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("contains");
    QTest::newRow("not xml") << QByteArray("<report>\n<pageHeader height=\"5\">\n</report>") << 3 << "";
    QTest::newRow("no report") << QByteArray("<bericht/>") << 1 << "<report>";
    QTest::newRow("bad number") << QByteArray("<report>\n\n<pageHeader height=\"x\"/></report>") << 3 << "height";
    QTest::newRow("unknown element") << QByteArray("<report>\n<foo/></report>") << 2 << "<foo>";
    QTest::newRow("data without dataset") << QByteArray("<report><data height=\"5\"/></report>") << 1 << "dataset";
    QTest::newRow("other barcode") << QByteArray("<report><summary>\n<barcode type=\"qr\"/></summary></report>") << 2
                                   << "qr";
    // Text after the closing tag would be lost by the next save.
    QTest::newRow("text after the end") << QByteArray("<report>\n</report>\nNotiz") << 3 << "";
    // Entities that would grow a shared template far beyond its size.
    QTest::newRow("entity declaration")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE report [<!ENTITY a \"aaaaaaaaaa\">\n"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n<report name=\"&b;\"/>")
        << 3 << "DTD";
}

void TestReport::templateErrorsCarryLines() {
    QFETCH(QByteArray, xml);
    QFETCH(int, line);
    QFETCH(QString, contains);
    QList<TemplateError> errors;
    QVERIFY(!parseTemplate(xml, &errors));
    QVERIFY(!errors.isEmpty());
    QCOMPARE(errors.first().line, line);
    QVERIFY2(errors.first().message.contains(contains), qPrintable(errors.first().message));
    // errorText begins with the first error's line number, in German.
    QVERIFY(errorText(errors).startsWith(QStringLiteral("Zeile %1: ").arg(line)));
}

void TestReport::templateRoundTrip() {
    const QByteArray xml = R"(<report name="R"><page size="A5" orientation="landscape" left="5"/>
      <reportTitle height="9"><richtext x="0" y="0" w="80" h="9" grow="true">[s."kopf"]</richtext></reportTitle>
      <data dataset="m" height="6" range="current" columns="2" columnWidth="70" columnGap="3">
        <header height="4" reprint="true"><text x="0" y="0" w="5" h="4" bold="true" align="right" valign="middle">H</text></header>
        <group field="g"><header height="3"><line x1="0" y1="1" x2="50" y2="1" lineWidth="0.5"/></header></group>
        <picture x="1" y="2" w="3" h="4" field="[m.bild]" keepAspect="false"/>
        <barcode x="0" y="0" w="40" h="10" showText="false">[m."nr"]</barcode>
        <detail dataset="d" masterField="a" detailField="b" height="5"><rect x="0" y="0" w="5" h="5" fill="#ff0000"/></detail>
        <footer height="2"/>
      </data>
      <summary height="3"><text x="0" y="0" w="50" h="3" format="0.00" frame="all">[SUM(m."x")]</text></summary>
      <pageFooter height="4"/></report>)";
    const Template a = parse(xml);
    // Writing, parsing and writing again must give identical XML, so writeTemplate keeps
    // everything parseTemplate reads.
    const Template b = parse(writeTemplate(a));
    QCOMPARE(writeTemplate(b), writeTemplate(a));
    // A5 is 148 × 210 mm, and in landscape its width is the long side, 210.
    QCOMPARE(b.page.pageWidth(), 210.0);
    QVERIFY(b.page.landscape);
    QCOMPARE(b.data.first().columns, 2);
    // range="current" becomes currentRowOnly.
    QVERIFY(b.data.first().currentRowOnly);
    QVERIFY(b.data.first().header->reprint);
    QCOMPARE(b.data.first().details.first().masterField, QStringLiteral("a"));
    // items[0] is the picture, so the barcode is the second item.
    QCOMPARE(b.data.first().band.items[1].kind, ItemKind::Barcode);
    QVERIFY(!b.data.first().band.items[1].showText);
    // frame="all" is stored as its four sides, "ltrb".
    QCOMPARE(b.summary->items.first().frame, QStringLiteral("ltrb"));
    // align and valign combine into one Qt alignment value.
    QCOMPARE(b.data.first().header->items.first().align, int(Qt::AlignRight | Qt::AlignVCenter));
    // a new template: A4 portrait, 10 mm margins
    const Template n = newTemplate(QStringLiteral("Neu"));
    QCOMPARE(QSizeF(n.page.pageWidth(), n.page.pageHeight()), QSizeF(210, 297));
    // Four margins of 10 mm each add up to 40.
    QCOMPARE(n.page.left + n.page.top + n.page.right + n.page.bottom, 40.0);
}

void TestReport::modelDataSet() {
    QStandardItemModel model(0, 2);
    // The model's object name becomes the data set name, and its header labels become the field
    // names.
    model.setObjectName(QStringLiteral("queryliste"));
    model.setHorizontalHeaderLabels({QStringLiteral("Nachname"), QStringLiteral("Stunden")});
    model.appendRow({new QStandardItem(QStringLiteral("Albers")), new QStandardItem(QStringLiteral("8"))});
    model.appendRow({new QStandardItem(QStringLiteral("Brandt")), new QStandardItem(QStringLiteral("4"))});
    auto ds = fromModel(&model);
    QCOMPARE(ds->name(), QStringLiteral("queryliste"));
    // Field names match regardless of case.
    QCOMPARE(ds->fieldIndex(QStringLiteral("STUNDEN")), 1);
    const QByteArray xml = R"(<report><data dataset="queryliste" height="5">
        <text x="0" y="0" w="50" h="5">[queryliste."Nachname"]</text></data>
        <summary height="5"><text x="0" y="0" w="50" h="5">[SUM(queryliste."Stunden")]</text></summary></report>)";
    const PreparedReport r = prepare(parse(xml), {ds});
    // The summary reads the text cells "8" and "4" as numbers and sums them to 12.
    QCOMPARE(r.texts(0), (QStringList{"Albers", "Brandt", "12"}));
}

void TestReport::barcodeAndPicture() {
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    auto ds = std::make_shared<TableDataSet>(QStringLiteral("p"), QStringList{"Nr", "Bild"},
                                             QList<QVariantList>{{QStringLiteral("4711"), png}});
    const QByteArray xml = R"(<report><data dataset="p" height="30">
        <barcode x="0" y="0" w="40" h="15">[p."Nr"]</barcode>
        <picture x="50" y="0" w="20" h="20" field="[p.Bild]"/>
      </data></report>)";
    const PreparedReport r = prepare(parse(xml), {ds});
    const PreparedBand *b = bandsOf(r, BandKind::Data).first();
    QVERIFY(b->items[0].barcode);
    // The barcode comes out as a list of bars plus its human-readable text.
    QVERIFY(b->items[0].barcode->bars.size() > 10);
    QCOMPARE(b->items[0].barcode->texts.first().text, QStringLiteral("4711"));
    // The decoded image keeps its pixel size, 40 × 20, rather than the 20 × 20 mm box.
    QCOMPARE(b->items[1].image.size(), QSize(40, 20));
    QVERIFY(r.warnings.isEmpty());
}

void TestReport::pdfFromList() {
    // Without pdftotext the PDF cannot be read back, so the test is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QList<TemplateError> errors;
    // loadTemplate reads the template shipped with the program.
    const auto t = loadTemplate(Paths::findSharedFile(QStringLiteral("reports/Personalliste.vrt")), &errors);
    QVERIFY2(t, qPrintable(errorText(errors)));
    auto list = std::make_shared<TableDataSet>(
        QStringLiteral("tablepersonalliste"),
        QStringList{"Personalnummer", "Nachname", "Vorname", "Strasse", "Postleitzahl", "Ort", "Telefon",
                    "Eintrittsdatum", "Abteilung"});
    // Names are padded to two digits so that no search string is the start of another; Müller1
    // would also match Müller10.
    for (int i = 1; i <= 60; ++i)
        list->appendRow({i, QStringLiteral("Müller%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("Jörg"),
                         QStringLiteral("Hauptstraße %1").arg(i), QStringLiteral("12345"), QStringLiteral("Köln"),
                         QStringLiteral("0221-%1").arg(i), QStringLiteral("2020-01-%1 00:00:00").arg(i % 28 + 1, 2, 10, QChar(u'0')),
                         QStringLiteral("Verwaltung")});
    // tablesysdat supplies the company data the template prints.
    auto sys = std::make_shared<TableDataSet>(QStringLiteral("tablesysdat"),
                                              QStringList{"Nachname", "Vorname", "Strasse", "Postleitzahl", "Ort", "grafik"},
                                              QList<QVariantList>{{"Velmo GmbH", "", "Ring 1", "50667", "Köln", QVariant()}});
    const PreparedReport r = prepare(*t, {sys, list});
    QVERIFY2(r.warnings.isEmpty(), qPrintable(r.warnings.join(u'\n')));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("Personalliste.pdf"));
    QString error;
    QVERIFY2(writePdf(r, pdf, PdfOptions(), &error), qPrintable(error));

    QProcess text;
    // -layout keeps the printed line order, and "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(20000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    int pos = 0;
    // Each name must be found at or after the previous one, so a missing row and a misplaced row
    // both fail.
    for (int i = 1; i <= 60; ++i) {
        const int at = out.indexOf(QStringLiteral("Müller%1, Jörg").arg(i, 2, 10, QChar(u'0')), pos);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("row %1 missing or out of order").arg(i)));
        pos = at;
    }
    QVERIFY(out.contains(QStringLiteral("Velmo GmbH")));
    // The footer's page total must equal the number of prepared pages.
    QVERIFY(out.contains(QStringLiteral("Seite 1 von %1").arg(r.pages.size())));
    QVERIFY(out.contains(QStringLiteral("Anzahl Mitarbeiter: 60")));

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(20000));
    const QString meta = QString::fromUtf8(info.readAllStandardOutput());
    // pdfinfo reports the document title and page count from the PDF's metadata.
    QVERIFY2(meta.contains(QRegularExpression(QStringLiteral("Title: +PDF produced with Velmo-Software \\(.+\\)\n"))),
             qPrintable(meta));
    QVERIFY(meta.contains(QRegularExpression(QStringLiteral("Pages: +%1\n").arg(r.pages.size()))));
}

void TestReport::staffListsWholeColumns_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("Personalliste") << QStringLiteral("Personalliste");
    QTest::newRow("nach Abteilungen") << QStringLiteral("PersonallisteNachAbteilungen");
}

// Long departments, streets and towns print whole: wrapped in their column, never cut.
void TestReport::staffListsWholeColumns() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QFETCH(QString, name);
    QList<TemplateError> errors;
    const auto t = loadTemplate(Paths::findSharedFile(QStringLiteral("reports/%1.vrt").arg(name)), &errors);
    QVERIFY2(t, qPrintable(errorText(errors)));
    auto list = std::make_shared<TableDataSet>(
        QStringLiteral("tablepersonalliste"),
        QStringList{"Personalnummer", "Nachname", "Vorname", "Strasse", "Postleitzahl", "Ort", "Telefon",
                    "Eintrittsdatum", "Abteilung", "Betriebsstaette"});
    // The first row has long values in every column checked below.
    list->appendRow({4711, QStringLiteral("Öztürk-Schwarzenberger"), QStringLiteral("Änne"),
                     QStringLiteral("Bürgermeister-Smidt-Straße 125"), QStringLiteral("28195"),
                     QStringLiteral("Mönchengladbach-Rheydt"), QStringLiteral("+49 2166 1234567"),
                     QStringLiteral("2020-01-02 00:00:00"), QStringLiteral("Geschäftsführung"), QStringLiteral("Werk")});
    list->appendRow({4712, QStringLiteral("Abel"), QStringLiteral("Otto"), QStringLiteral("Ring 1"),
                     QStringLiteral("50667"), QStringLiteral("Köln"), QString(), QStringLiteral("2021-03-04 00:00:00"),
                     QStringLiteral("Qualitätssicherung"), QStringLiteral("Werk")});
    auto sys = std::make_shared<TableDataSet>(QStringLiteral("tablesysdat"),
                                              QStringList{"Nachname", "Vorname", "Strasse", "Postleitzahl", "Ort", "grafik"},
                                              QList<QVariantList>{{"Velmo GmbH", "", "Ring 1", "50667", "Köln", QVariant()}});
    const PreparedReport r = prepare(*t, {sys, list});
    QVERIFY2(r.warnings.isEmpty(), qPrintable(r.warnings.join(u'\n')));
    // Every text fits its box: no word wider than its column, no line below its bottom (the
    // PDF keeps clipped text, so its read-back alone would not show a cut).
    QImage measure(1, 1, QImage::Format_ARGB32);
    // Dots per metre is dpi divided by 0.0254 m per inch, so this image measures fonts at
    // kMeasureDpi.
    measure.setDotsPerMeterX(qRound(kMeasureDpi / 0.0254));
    measure.setDotsPerMeterY(qRound(kMeasureDpi / 0.0254));
    for (const PreparedBand &band : r.pages.value(0).bands)
        for (const PreparedItem &it : band.items) {
            if (it.item->kind != ItemKind::Text || it.text.isEmpty())
                continue;
            // Measured as wrapped text, since each word and the wrapped height are what must fit
            // the box.
            Item wrapped = *it.item;
            wrapped.wordWrap = true;
            const QFontMetricsF fm(itemFont(wrapped), &measure);
            // A word's width in dots divided by kMeasureDpi / 25.4 dots per mm gives millimetres,
            // compared with the box width.
            for (const QString &word : it.text.split(u' '))
                QVERIFY2(fm.horizontalAdvance(word) / (kMeasureDpi / 25.4) <= it.rect.width(), qPrintable(it.text));
            // A 0.01 mm tolerance absorbs rounding in the measured height.
            QVERIFY2(textHeight(wrapped, it.text, it.rect.width()) <= it.rect.height() + 0.01, qPrintable(it.text));
        }
    QTemporaryDir dir;
    const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
    QString error;
    QVERIFY2(writePdf(r, pdf, PdfOptions(), &error), qPrintable(error));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}); // reading order: a column's lines together
    QVERIFY(text.waitForFinished(20000));
    // simplified joins wrapped lines with single spaces, so a value split across lines still
    // matches as one string.
    const QString out = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    // The street keeps its trailing comma, and the stored 2020-01-02 must print as 02.01.2020.
    for (const char *whole : {"Öztürk-Schwarzenberger, Änne", "Bürgermeister-Smidt-Straße 125,", "28195 Mönchengladbach-Rheydt",
                              "+49 2166 1234567", "Geschäftsführung", "Qualitätssicherung", "Ring 1, 50667 Köln",
                              "02.01.2020"})
        QVERIFY2(out.contains(QString::fromUtf8(whole)), qPrintable(QString::fromUtf8(whole) + u'\n' + out));
}

// QTEST_MAIN creates a GUI application object, which font metrics and painting need, unlike the
// GUI-less main in the other tests.
QTEST_MAIN(TestReport)
#include "test_report.moc"
