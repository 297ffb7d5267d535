/*
 * Tests the staff list and form letter logic of Employee::StaffList and Employee::FormLetters. It
 * covers which employees are listed and in what order, what posting an address change writes,
 * which sort each report gets, the letter jump, the visible columns, labels and form letters
 * rendered to PDF, the font rule for letter HTML, mailto links, the rule that a form letter needs
 * a description, and the order of the birthday list. init fixes the clock before every test and
 * cleanup releases it, so Clock::today() and protocol timestamps are known values. Database tests
 * run once per engine on a SchemaDatabase, and the PDF test reads its output back with pdftotext
 * and is skipped without that tool.
 */
#include "base/clock.h"
#include "base/paths.h"
#include "platform/reportengine.h"
#include "platform/reportpainter.h"
#include "platform/reporttemplate.h"
#include "data/dataset.h"
#include "data/db.h"
#include "personnel/personalliste.h"
#include "personnel/serienbriefe.h"
#include "testdb.h"
#include "strictwarnings.h"

#include <QProcess>
#include <QTextDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestPersonalliste : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    // 10 June 2026 09:15:30 is the time that addressEdit expects to find in the protocol line.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 6, 10), QTime(9, 15, 30))); }
    void cleanup() { Clock::reset(); }
    void currentOrAll_data() { VelmoTest::addEngineRows(); }
    void currentOrAll();
    void addressEdit_data() { VelmoTest::addEngineRows(); }
    void addressEdit();
    void reportSort_data();
    void reportSort();
    void letterJump_data();
    void letterJump();
    void noPasswordColumns();
    void labelsAndLettersToPdf();
    void fontRule();
    void mailAddresses();
    void formLetterNeedsDescription_data() { VelmoTest::addEngineRows(); }
    void formLetterNeedsDescription();
    void birthdayOrder_data() { VelmoTest::addEngineRows(); }
    void birthdayOrder();
};

namespace {
// Every employee gets the same address and a protocol that already holds the line "alt" with CRLF,
// so a test can see a new entry appended behind it; callers pass QDate() for an employee with no
// leaving date.
void addEmployee(const QSqlDatabase &db, int nr, const QString &name, const QString &vorname, const QDate &leaves) {
    Db::run(db,
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Strasse, Postleitzahl, Ort, "
                           "Austrittsdatum, Protokoll) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {nr, name, vorname, QStringLiteral("Ring 1"), QStringLiteral("12345"), QStringLiteral("Weißenburg"),
             Db::dateValue(leaves), QStringLiteral("alt\r\n")});
}

// Surnames of all rows, in the dataset's current order.
QStringList names(Dataset &ds) {
    QStringList n;
    for (int i = 0; i < ds.rowCount(); ++i)
        n << ds.rowValue(i, QStringLiteral("Nachname")).toString();
    return n;
}
} // namespace

void TestPersonalliste::currentOrAll() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase t(engine);
    QSqlDatabase db = t.db();
    const QDate today = Clock::today();
    // Leaving dates relative to the fixed today are none, yesterday, today and tomorrow; employees
    // 5 and 6 differ only in the case of the surname and in the first name.
    addEmployee(db, 1, QStringLiteral("Zander"), QStringLiteral("Ina"), QDate());
    addEmployee(db, 2, QStringLiteral("Gestern"), QStringLiteral("Udo"), today.addDays(-1));
    addEmployee(db, 3, QStringLiteral("Heute"), QStringLiteral("Eva"), today);
    addEmployee(db, 4, QStringLiteral("Morgen"), QStringLiteral("Max"), today.addDays(1));
    addEmployee(db, 5, QStringLiteral("abel"), QStringLiteral("Udo"), QDate());
    addEmployee(db, 6, QStringLiteral("Abel"), QStringLiteral("Anna"), QDate());

    Dataset ds(db, QStringLiteral("Personal"));
    // true lists every employee and false only the current ones, as the two comparisons show.
    Employee::StaffList::setQuery(ds, true, today);
    ds.open();
    // German order on both engines; names equal but for case keep one fixed order.
    QCOMPARE(names(ds), (QStringList{"abel", "Abel", "Gestern", "Heute", "Morgen", "Zander"}));
    // Row 1 holds Anna, employee 6, so "abel" of employee 5 stays first on both engines.
    QCOMPARE(ds.rowValue(1, QStringLiteral("Vorname")).toString(), QStringLiteral("Anna"));
    ds.close();
    // Whoever left today is gone; whoever leaves tomorrow is still listed.
    Employee::StaffList::setQuery(ds, false, today);
    ds.open();
    QCOMPARE(names(ds), (QStringList{"abel", "Abel", "Morgen", "Zander"}));
}

void TestPersonalliste::addressEdit() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase t(engine);
    QSqlDatabase db = t.db();
    addEmployee(db, 7, QStringLiteral("Müller"), QStringLiteral("Jörg"), QDate());
    Dataset ds(db, QStringLiteral("Personal"));
    ds.setKeyColumns({QStringLiteral("Personalnummer")});
    // The lambda supplies the user name that ends up in the protocol line.
    Employee::StaffList::installRules(ds, [] { return QStringLiteral("anna"); });
    Employee::StaffList::setQuery(ds, true, Clock::today());
    ds.open();
    QVERIFY(ds.setValue(QStringLiteral("Strasse"), QStringLiteral("Lindenstraße 5")));
    // Posting a changed street rebuilds AdresseBild from street, postcode and place joined by
    // CRLF, and appends "date time user" with CRLF behind the existing "alt" line of the protocol.
    QVERIFY2(ds.post(), qPrintable(ds.lastError()));
    const QString bild =
        Db::scalar(db, QStringLiteral("SELECT AdresseBild FROM Personal WHERE Personalnummer = 7")).toString();
    QVERIFY2(bild.contains(QStringLiteral("Lindenstraße 5\r\n12345 Weißenburg")), qPrintable(bild));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Protokoll FROM Personal WHERE Personalnummer = 7")).toString(),
             QStringLiteral("alt\r\n10.06.2026 09:15:30 anna\r\n"));

    // A change outside the address leaves a block the user typed alone.
    Db::run(db, QStringLiteral("UPDATE Personal SET AdresseBild = ? WHERE Personalnummer = 7"),
            {QStringLiteral("eigener Block")});
    // refresh rereads the row, so the dataset holds the block written by SQL before the next
    // change is made.
    ds.refresh();
    QVERIFY(ds.setValue(QStringLiteral("Telefon"), QStringLiteral("0911 1234")));
    QVERIFY(ds.post());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT AdresseBild FROM Personal WHERE Personalnummer = 7")).toString(),
             QStringLiteral("eigener Block"));
}

// Built-in reports map to their own sort; Personalliste, Etiketten, Serienbriefliste and an
// unknown name like "MeineListe" keep the default passed in, here "Ort DESC".
void TestPersonalliste::reportSort_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("sort");
    QTest::newRow("Personalliste") << "Personalliste" << "Ort DESC";
    QTest::newRow("Betriebsstaetten") << "PersonallisteNachBetriebsstaetten" << "Betriebsstaette, Nachname";
    QTest::newRow("Abteilungen") << "PersonallisteNachAbteilungen" << "Betriebsstaette, Abteilung, Nachname";
    QTest::newRow("Arbeitsgruppen") << "PersonallisteNachArbeitsgruppen" << "Arbeitsgruppe, Nachname";
    QTest::newRow("Etiketten") << "Etiketten" << "Ort DESC";
    QTest::newRow("Serienbriefliste") << "Serienbriefliste" << "Ort DESC";
    QTest::newRow("typed name") << "MeineListe" << "Ort DESC";
}

void TestPersonalliste::reportSort() {
    QFETCH(QString, report);
    QFETCH(QString, sort);
    QCOMPARE(Employee::StaffList::reportSort(report, QStringLiteral("Ort DESC")), sort);
    // Checked in every row: reportNames lists Personalliste first.
    QCOMPARE(Employee::StaffList::reportNames().first(), QStringLiteral("Personalliste"));
}

// letterRow compares first letters without regard to case, so "M" finds "meier" at row 1; "Ö" does
// not count as "O", so "O" skips "Özdemir" and finds "Otto"; no match gives row 0, and an empty
// list gives -1.
void TestPersonalliste::letterJump_data() {
    QTest::addColumn<QStringList>("surnames");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("row");
    const QStringList n{"Abel", "meier", "Müller", "Zander"};
    QTest::newRow("lower-case surname") << n << "M" << 1;
    QTest::newRow("first letter") << n << "A" << 0;
    QTest::newRow("umlaut is not its base letter") << QStringList{"Özdemir", "Otto"} << "O" << 1;
    QTest::newRow("no match keeps the first row") << n << "Q" << 0;
    QTest::newRow("empty list") << QStringList{} << "A" << -1;
}

void TestPersonalliste::letterJump() {
    QFETCH(QStringList, surnames);
    QFETCH(QString, letter);
    QFETCH(int, row);
    QCOMPARE(Employee::StaffList::letterRow(surnames, letter), row);
}

void TestPersonalliste::noPasswordColumns() {
    const QStringList c = Employee::StaffList::columns();
    // Checked case-insensitively, so no spelling of these password column names may appear in the
    // column list.
    for (const char *secret : {"Passwort", "Password", "EmailBenutzerPasswort", "EmailBenutzerPasswortSMTP"})
        QVERIFY2(!c.contains(QString::fromLatin1(secret), Qt::CaseInsensitive), secret);
    // A column that must be present, and the first column, are checked too, so an empty list
    // cannot pass.
    QVERIFY(c.contains(QStringLiteral("Servicetechniker")));
    QCOMPARE(c.first(), QStringLiteral("Nachname"));
}

namespace {
// Renders the report whose template is reports/<name>.vrt with the given data sets, writes it as a
// PDF into a temporary folder and returns the page text that pdftotext extracts. Each failing step
// returns its own prefixed message instead, so the caller's checks show the reason; pages is set
// only once preparing has succeeded.
QString renderText(const QString &report, const QList<Report::DataSetPtr> &data, int *pages) {
    QList<Report::TemplateError> errors;
    const auto t = Report::loadTemplate(Paths::findSharedFile(QStringLiteral("reports/%1.vrt").arg(report)), &errors);
    if (!t)
        return QStringLiteral("template: ") + Report::errorText(errors);
    const Report::PreparedReport r = Report::prepare(*t, data);
    // Warnings from preparation count as a failure.
    if (!r.warnings.isEmpty())
        return QStringLiteral("warnings: ") + r.warnings.join(u',');
    *pages = int(r.pages.size());
    // The temporary folder and its PDF are removed when the function returns, after pdftotext has
    // read the file.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(report + QStringLiteral(".pdf"));
    QString error;
    if (!Report::writePdf(r, pdf, Report::PdfOptions(), &error))
        return QStringLiteral("pdf: ") + error;
    QProcess text;
    // -layout keeps column positions, so labels on one line stay side by side; "-" sends the text
    // to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Waits at most 20 seconds; whatever was written by then is returned.
    text.waitForFinished(20000);
    return QString::fromUtf8(text.readAllStandardOutput());
}
} // namespace

void TestPersonalliste::labelsAndLettersToPdf() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    // One row of sender data, including the HTML letter head whose text "Briefkopf" every letter
    // page must show.
    auto sys = std::make_shared<Report::TableDataSet>(
        QStringLiteral("tablesysdat"), QStringList{"Nachname", "Vorname", "Strasse", "Postleitzahl", "Ort", "kopflinksoben"},
        QList<QVariantList>{{"Velmo GmbH", "", "Ring 1", "50667", "Köln", "<p><b>Velmo GmbH</b> Briefkopf</p>"}});
    auto list = std::make_shared<Report::TableDataSet>(
        QStringLiteral("tablepersonalliste"), QStringList{"Nachname", "AdresseBild", "Briefanrede1"});
    // Seven employees, each with a four-line address block and a salutation that carry its number.
    for (int i = 1; i <= 7; ++i)
        list->appendRow({QStringLiteral("Jäger%1").arg(i),
                         QStringLiteral("Herrn\r\nJörg Jäger%1\r\nGrünstraße %1\r\n12345 Fürth").arg(i),
                         QStringLiteral("Sehr geehrter Herr Jäger%1,").arg(i)});
    auto briefe = std::make_shared<Report::TableDataSet>(
        QStringLiteral("tableserienbriefe"), QStringList{"Beschreibung", "Betreff", "Text", "Gruss"},
        QList<QVariantList>{{"Sommer", "<p>Sommerfest</p>", "<p>wir laden Sie ein.</p>", "<p>Grüße</p>"},
                            {"Winter", "<p>Weihnachtsfeier</p>", "<p>wir feiern im Dezember.</p>", "<p>Frohe Grüße</p>"}});
    // Row 1 is "Winter", so the letters must print that letter and nothing of "Sommer".
    briefe->setCurrentRow(1);

    int pages = 0;
    const QString labels = renderText(QStringLiteral("Etiketten"), {sys, list, briefe}, &pages);
    // All seven labels fit on one page.
    QCOMPARE(pages, 1);
    int pos = 0;
    // Three labels a line: left to right, then the next line.
    for (int i = 1; i <= 7; ++i) {
        // Each name is searched from where the previous one was found, so seven hits prove that
        // the names appear in the order 1 to 7 in the layout text.
        const int at = labels.indexOf(QStringLiteral("Jörg Jäger%1").arg(i), pos);
        QVERIFY2(at >= 0, qPrintable(labels));
        pos = at;
    }
    QVERIFY(labels.contains(QStringLiteral("12345 Fürth")));

    const QString letters = renderText(QStringLiteral("Serienbriefliste"), {sys, list, briefe}, &pages);
    // One letter page per employee row.
    QCOMPARE(pages, 7);
    QCOMPARE(letters.count(QStringLiteral("Weihnachtsfeier")), 7);
    QCOMPARE(letters.count(QStringLiteral("Sommerfest")), 0);
    // pdftotext ends each page with a form feed, so splitting on it gives one text per page; value
    // returns an empty string for a missing page, so the check fails instead of reading out of
    // range.
    const QStringList perPage = letters.split(u'\f', Qt::SkipEmptyParts);
    for (int i = 1; i <= 7; ++i) {
        const QString &page = perPage.value(i - 1);
        QVERIFY2(page.contains(QStringLiteral("Grünstraße %1").arg(i)), qPrintable(page));
        QVERIFY(page.contains(QStringLiteral("Sehr geehrter Herr Jäger%1,").arg(i)));
        QVERIFY(page.contains(QStringLiteral("Frohe Grüße")));
        QVERIFY(page.contains(QStringLiteral("Briefkopf")));
    }
}

void TestPersonalliste::fontRule() {
    const QString bold = QStringLiteral("<p>Liebe <b>Kollegin</b>,</p><p><span style=\"font-size:20pt; color:#ff0000\">"
                                        "Grüße</span></p>");
    // Applying the rule a second time must change nothing.
    const QString once = Employee::FormLetters::withFont(bold, QStringLiteral("Courier"));
    const QString twice = Employee::FormLetters::withFont(once, QStringLiteral("Courier"));
    QCOMPARE(twice, once);
    QTextDocument doc;
    doc.setHtml(twice);
    // The text survives while bold, colour and size are dropped and the given font is set.
    QCOMPARE(doc.toPlainText(), QStringLiteral("Liebe Kollegin,\nGrüße\n"));
    QVERIFY(!twice.contains(QStringLiteral("font-weight:700")) && !twice.contains(QStringLiteral("#ff0000")));
    QVERIFY(!twice.contains(QStringLiteral("20pt")));
    QVERIFY(twice.contains(QStringLiteral("Courier")));
    // Plain text (an old row) gets the same treatment.
    doc.setHtml(Employee::FormLetters::withFont(QStringLiteral("Text\n\n\n"), QStringLiteral("Arial")));
    // Trailing empty lines are dropped: "Text\n\n\n" reads back as a single line.
    QCOMPARE(doc.toPlainText(), QStringLiteral("Text\n"));
}

void TestPersonalliste::mailAddresses() {
    // Surrounding spaces are trimmed, and non-ASCII letters are percent-encoded.
    QCOMPARE(Employee::FormLetters::mailtoUrl(QStringLiteral(" eva.müller@example.org ")).toEncoded(),
             QByteArray("mailto:eva.m%C3%BCller@example.org"));
    // Nothing an address holds can add a subject, a copy or a body.
    QCOMPARE(Employee::FormLetters::mailtoUrl(QStringLiteral("a@b.de?cc=x@y.de&body=hi")).toEncoded(),
             QByteArray("mailto:a@b.de%3Fcc=x@y.de&body=hi"));
    QVERIFY(Employee::FormLetters::mailtoUrl(QStringLiteral("a@b.de?cc=x@y.de")).query().isEmpty());
    // An address of only spaces gives an invalid URL.
    QVERIFY(!Employee::FormLetters::mailtoUrl(QStringLiteral("  ")).isValid());
}

void TestPersonalliste::formLetterNeedsDescription() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase t(engine);
    Dataset ds(t.db(), QStringLiteral("Schnellbrief"));
    Employee::FormLetters::installRules(ds);
    ds.open();
    QVERIFY(ds.append());
    QVERIFY(ds.setValue(QStringLiteral("Text"), QStringLiteral("<p>Hallo</p>")));
    // A row without Beschreibung is refused by the installed rule rather than failing in the
    // database, and the message names the field.
    QVERIFY(!ds.post());
    QVERIFY(ds.lastErrorRefused());
    QVERIFY(ds.lastError().contains(QStringLiteral("Beschreibung")));
    QVERIFY(ds.setValue(QStringLiteral("Beschreibung"), QStringLiteral("Sommerfest")));
    // The same appended row posts once the description is set, and exactly one row is stored.
    QVERIFY2(ds.post(), qPrintable(ds.lastError()));
    QCOMPARE(VelmoTest::countRows(t.db(), QStringLiteral("Schnellbrief")), 1);
}

void TestPersonalliste::birthdayOrder() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase t(engine);
    // Same day as the fixed clock; GebDatLfd holds each row's next birthday.
    const QDate d(2026, 6, 10);
    const struct {
        const char *id;
        QDate next;
        const char *name;
    } rows[] = {{"{00000000-0000-0000-0000-000000000001}", d.addDays(200), "Spät"},
                {"{00000000-0000-0000-0000-000000000002}", d, "Heute"},
                {"{00000000-0000-0000-0000-000000000003}", d.addDays(3), "Bald"}};
    // Inserted out of date order, so the query's own sort is what gets checked.
    for (const auto &r : rows)
        Db::run(t.db(), QStringLiteral("INSERT INTO GeburtsdatenNeuP (ID, GebDatLfd, Nachname, Quelle) VALUES (?, ?, ?, 'PE')"),
                {QString::fromLatin1(r.id), Db::dateValue(r.next), QString::fromUtf8(r.name)});
    Dataset ds(t.db(), QStringLiteral("GeburtsdatenNeuP"));
    ds.setReadOnly(true);
    Employee::FormLetters::setBirthdayQuery(ds);
    ds.open();
    // Ordered by next birthday: today, in 3 days, in 200 days.
    QCOMPARE(names(ds), (QStringList{"Heute", "Bald", "Spät"}));
}

QTEST_MAIN(TestPersonalliste)
#include "test_personalliste.moc"
