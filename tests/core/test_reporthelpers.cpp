/*
 * Drives the TGF report helpers through a RecordingHost and checks which template they pick, what
 * they print, export or show, and what they store in the einstellungen INI. A Fixture gives each
 * test a temporary data root, a central reports folder and an empty Berichtslauf. place and
 * writeFile put marked templates into the central, own or program folder, so the text of a copied
 * or previewed file shows which folder a helper used. The host's recorded designs, previews, jobs
 * and messages are then compared with expected lists. Session state is global, so tests that
 * change the report connection, DM2 or the rights answer set them back before they end.
 */
#include "base/gf.h"
#include "base/inifile.h"
#include "base/session.h"
#include "common/berichte.h"
#include "common/security.h"
#include "data/db.h"
#include "data/dm2.h"
#include "platform/reportengine.h"
#include "platform/reporttemplate.h"
#include "recordinghost.h"
#include "testdb.h"
#include "strictwarnings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// The parent folders are created first, so a template can go into a folder the session has not
// made yet. A failing QVERIFY here only returns from this helper; the failure is recorded, but the
// calling test keeps running.
void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A file that cannot be opened reads as an empty array, so a later contains() check fails instead
// of reading stale data.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The leading word marks where a template came from; the [berichtsvariable05] field lets print
// tests see the text chosen for originals or copies. For example, marked("Bogen") printed with
// textOriginale "Original" gives "Bogen Original".
QByteArray marked(const char *where) {
    return QByteArray("<report><reportTitle height=\"5\"><text x=\"0\" y=\"0\" w=\"50\" h=\"5\">") + where +
           " [berichtsvariable05]</text></reportTitle></report>";
}

// A fresh data root with Aktualisierung.INI, a central folder and an empty report run.
struct Fixture {
    // The session's storage is pointed under this temporary path, so every report folder used by a
    // test lives inside it.
    VelmoTest::TempDataRoot root;
    // Passed by reference to the helpers, which fill in datei, daten and other fields as they
    // resolve and run the report.
    TGF::Berichtslauf lauf;
    // FormCreate runs before the session is pointed at the temporary root, and
    // zentraleberichtepfad is only created afterwards, so it resolves under that root. The report
    // connection is emptied and both printer flags are cleared, so printing runs without dialogs
    // unless a test turns them on.
    Fixture() {
        TGF::FormCreate();
        session().setAblage(Session::Ablage::unter(root.path()));
        QDir().mkpath(session().zentraleberichtepfad());
        session().setBerichtsverbindung(QString());
        session().einstellungenini().setDrucker1(false);
        session().einstellungenini().setDrucker2(false);
        session().einstellungenini().setPersonGruss(true);
    }
    // The file name is appended directly, so these paths rely on the session folders ending in a
    // separator; central("Liste") gives zentraleberichtepfad + "Liste.vrt".
    QString central(const QString &n) const { return session().zentraleberichtepfad() + n + QStringLiteral(".vrt"); }
    QString own(const QString &n) const { return session().eigeneberichtepfad() + n + QStringLiteral(".vrt"); }
    QString program(const QString &n) const { return session().programmpfad() + n + QStringLiteral(".vrt"); }
    // Puts a marked template into the folders named by c (central), o (own), p (program).
    void place(const QString &name, const QString &folders) const {
        // Each letter is checked on its own, so "cop" writes three files and "" writes none. "s"
        // matches no letter, so the shipped template is the only one found.
        if (folders.contains(u'c'))
            writeFile(central(name), marked("central"));
        if (folders.contains(u'o'))
            writeFile(own(name), marked("own"));
        if (folders.contains(u'p'))
            writeFile(program(name), marked("program"));
    }
};

// Slot 1 gets a one-row tablesysdat whose ZentraleBerichte column holds zentral; designCopyRules
// uses it to make BerichtsBearbeitung target either the central or the own folder. Each inner list
// is one row in the order of the field names.
void setSysdat(TGF::Berichtslauf &lauf, bool zentral) {
    lauf.daten[1] = std::make_shared<Report::TableDataSet>(
        QStringLiteral("tablesysdat"), QStringList{QStringLiteral("NameK"), QStringLiteral("ZentraleBerichte")},
        QList<QVariantList>{{QStringLiteral("1"), zentral}});
}

} // namespace

// QTest runs each private slot as a test, in declared order; a slot ending in _data supplies rows
// for the slot of the same name.
class TestReportHelpers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void lookupOrder_data();
    void lookupOrder();
    void designCopyRules_data();
    void designCopyRules();
    void copiedTemplateIsWritable();
    void missingTemplateIsReported();
    void plainPrintRemembersCopies();
    void printOriginalsAndCopies();
    void printWithCopiesCancelledOrWithoutDialog();
    void missingPrinterFallsBack();
    void pdfExport();
    void variablesAndSlot12();
    // The engine rows make signatureDataset and companyLine run once per database engine; both
    // read the row's value with QFETCH(engine).
    void signatureDataset_data() { VelmoTest::addEngineRows(); }
    void signatureDataset();
    void companyLine_data() { VelmoTest::addEngineRows(); }
    void companyLine();
    void secretsNeverReachReports_data();
    void secretsNeverReachReports();
};

// The expected letter names the chosen folder: c, o or p; s means the shipped template and "-"
// means nothing found. The rows encode the order central, own, program, shipped. "shipped only"
// and "nowhere" differ only in the report name chosen by the test.
void TestReportHelpers::lookupOrder_data() {
    QTest::addColumn<QString>("present"); // c = central, o = own, p = program folder
    QTest::addColumn<bool>("centralSet");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all three") << "cop" << true << "c";
    QTest::newRow("own and program") << "op" << true << "o";
    QTest::newRow("program only") << "p" << true << "p";
    QTest::newRow("central and own") << "co" << true << "c";
    QTest::newRow("central folder not set") << "cop" << false << "o";
    QTest::newRow("shipped only") << "" << true << "s";
    QTest::newRow("nowhere") << "" << true << "-";
}

void TestReportHelpers::lookupOrder() {
    QFETCH(QString, present);
    QFETCH(bool, centralSet);
    QFETCH(QString, expected);
    Fixture fx;
    // "Personalliste" is shipped; "Testbericht" is not
    const QString name = expected == u"s" ? QStringLiteral("Personalliste") : QStringLiteral("Testbericht");
    fx.place(name, present);
    // The files placed a line earlier stay on disk, but without an Ablage the central copy must be
    // passed over; the row expects the own file.
    if (!centralSet)
        session().setAblage({});
    fx.lauf.name = name;
    // Resolves lauf.name into lauf.datei. When nothing is found, the test expects the
    // program-folder path of a file that does not exist.
    TGF::fastreportsettings(fx.lauf);
    if (expected == u"c")
        QCOMPARE(fx.lauf.datei, fx.central(name));
    else if (expected == u"o")
        QCOMPARE(fx.lauf.datei, fx.own(name));
    else if (expected == u"p")
        QCOMPARE(fx.lauf.datei, fx.program(name));
    else if (expected == u"s")
        QVERIFY(fx.lauf.datei.endsWith(QStringLiteral("share/reports/Personalliste.vrt")));
    else
        QCOMPARE(fx.lauf.datei, fx.program(name)); // names a file that does not exist
    // Checked in every row, although the fixture created only the central folder, so the lookup
    // itself must leave the own-reports folder in place.
    QVERIFY(QFileInfo::exists(session().eigeneberichtepfad()));
}

// content is a word expected in the copied file. "central prefers own" has own and program
// templates and expects the central copy to contain "own", so own outranks program as the source.
// "nothing to copy" still opens the designer on the central path but creates no file.
void TestReportHelpers::designCopyRules_data() {
    QTest::addColumn<bool>("zentral");
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("target"); // c or o
    QTest::addColumn<QString>("content"); // where the copy came from; empty = no file
    QTest::newRow("central from program") << true << "p" << "c" << "program";
    QTest::newRow("central prefers own") << true << "op" << "c" << "own";
    QTest::newRow("central exists") << true << "cop" << "c" << "central";
    QTest::newRow("own from program") << false << "p" << "o" << "program";
    QTest::newRow("own exists, central ignored") << false << "co" << "o" << "own";
    QTest::newRow("own from shipped") << false << "s" << "o" << "Personalliste";
    QTest::newRow("nothing to copy") << true << "" << "c" << "";
}

void TestReportHelpers::designCopyRules() {
    QFETCH(bool, zentral);
    QFETCH(QString, present);
    QFETCH(QString, target);
    QFETCH(QString, content);
    Fixture fx;
    // For "s" the shipped Personalliste is used, and its row expects the copy to contain that
    // name.
    const QString name = present == u"s" ? QStringLiteral("Personalliste") : QStringLiteral("Testbericht");
    fx.place(name, present);
    setSysdat(fx.lauf, zentral);
    fx.lauf.name = name;
    RecordingHost host;
    // The test expects exactly one designer call, on the target path, and lauf.datei set to that
    // same path afterwards.
    TGF::BerichtsBearbeitung(host, fx.lauf);
    const QString expectedFile = target == u"c" ? fx.central(name) : fx.own(name);
    QCOMPARE(host.designs, QStringList{expectedFile});
    QCOMPARE(fx.lauf.datei, expectedFile);
    if (content.isEmpty())
        QVERIFY(!QFileInfo::exists(expectedFile));
    else
        QVERIFY(readFile(expectedFile).contains(content.toUtf8()));
    // the next preview looks in the central folder first, then in EigeneBerichte
    if (!content.isEmpty()) {
        // Preview runs a new lookup rather than reusing lauf.datei.
        TGF::BerichtsVorschau(host, fx.lauf);
        QCOMPARE(host.previews.size(), 1);
        // In "own exists, central ignored" (present "co", zentral false) the design went to the
        // own file, but the preview still picks the central one because it exists.
        const QString previewed = present.contains(u'c') ? fx.central(name) : expectedFile;
        // The host records a preview as path, colon, then the shown text, so the colon keeps a
        // longer path with the same prefix from matching.
        QVERIFY(host.previews.first().startsWith(previewed + u':'));
    }
}

// A copy made from a read-only source must be writable, and saving over it must leave no extra
// file behind.
void TestReportHelpers::copiedTemplateIsWritable() {
    Fixture fx;
    writeFile(fx.program(QStringLiteral("Testbericht")), marked("program"));
    // Owner write permission is removed, so a copy that kept the source's permissions would fail
    // the check three lines down.
    QFile::setPermissions(fx.program(QStringLiteral("Testbericht")), QFileDevice::ReadOwner | QFileDevice::ReadOther);
    setSysdat(fx.lauf, true);
    fx.lauf.name = QStringLiteral("Testbericht");
    RecordingHost host;
    TGF::BerichtsBearbeitung(host, fx.lauf);
    QVERIFY(QFileInfo(fx.central(QStringLiteral("Testbericht"))).permissions() & QFileDevice::WriteOwner);
    QString error;
    QVERIFY2(TGF::vorlageSpeichern(fx.lauf.datei, marked("changed"), &error), qPrintable(error));
    QVERIFY(readFile(fx.lauf.datei).contains("changed"));
    // Hidden files are counted too, so a leftover temporary file from saving would make the count
    // 2.
    QVERIFY(QDir(session().zentraleberichtepfad()).entryList(QDir::Files | QDir::Hidden).size() == 1); // no temporary left
}

// All four entry points must give the same message for a missing template, record no job or
// preview and write no PDF section.
void TestReportHelpers::missingTemplateIsReported() {
    Fixture fx;
    fx.lauf.name = QStringLiteral("Fehlt");
    RecordingHost host;
    TGF::BerichtsVorschau(host, fx.lauf);
    TGF::BerichtsDruck(host, fx.lauf);
    TGF::BerichtsDruckKopie(host, fx.lauf);
    TGF::BerichtsExport(host, fx.lauf);
    QCOMPARE(host.messages, QStringList(4, QStringLiteral("Berichtsvorlage Fehlt nicht gefunden")));
    QVERIFY(host.jobs.isEmpty() && host.previews.isEmpty());
    QVERIFY(!session().einstellungenini().file()->sectionExists(QStringLiteral("PDF")));

    // a damaged template says so instead of printing
    writeFile(fx.program(QStringLiteral("Kaputt")), "<report>\n<data>\n");
    fx.lauf.name = QStringLiteral("Kaputt");
    host.messages.clear();
    TGF::BerichtsDruck(host, fx.lauf);
    QCOMPARE(host.messages.size(), 1);
    QVERIFY(host.messages.first().contains(QStringLiteral("Zeile ")));
    QVERIFY(host.jobs.isEmpty());
}

// The copy count is stored under KOPIEN with the report name as key and proposed again on the next
// print.
void TestReportHelpers::plainPrintRemembersCopies() {
    Fixture fx;
    writeFile(fx.program(QStringLiteral("Liste")), marked("Liste"));
    fx.lauf.name = QStringLiteral("Liste");
    RecordingHost host;
    TGF::BerichtsDruck(host, fx.lauf); // Drucker1 off, never printed: one copy, no dialog
    QCOMPARE(host.jobs.size(), 1);
    QCOMPARE(host.jobs[0].copies, 1);
    QVERIFY(!host.jobs[0].dialog);
    // Stored as text "1" here and read as an integer further down, so both readers must see the
    // same entry.
    QCOMPARE(session().einstellungenini().file()->readString(QStringLiteral("KOPIEN"), QStringLiteral("Liste")), QStringLiteral("1"));

    session().einstellungenini().setDrucker1(true);
    host.dialogCopies = 3;
    TGF::BerichtsDruck(host, fx.lauf);
    QVERIFY(host.jobs[1].dialog);
    QCOMPARE(session().einstellungenini().file()->readInteger(QStringLiteral("KOPIEN"), QStringLiteral("Liste")), 3);
    // With dialogCopies 0 the job still gets 3, the count written by the call before.
    host.dialogCopies = 0;
    TGF::BerichtsDruck(host, fx.lauf);
    QCOMPARE(host.jobs[2].copies, 3); // proposes the count last used
}

// With Drucker2 on, one options dialog is shown and its answer becomes two jobs, each with its own
// printer, count and berichtsvariable05 text.
void TestReportHelpers::printOriginalsAndCopies() {
    Fixture fx;
    writeFile(fx.program(QStringLiteral("Personalbogen")), marked("Bogen"));
    fx.lauf.name = QStringLiteral("Personalbogen");
    session().einstellungenini().setDrucker2(true);
    TGF::Berichtsettings s;
    s.anzahlOriginale = 1;
    s.anzahlKopien = 2;
    s.druckerOriginale = QStringLiteral("Laser Büro");
    s.druckerKopien = QStringLiteral("Etiketten");
    s.textOriginale = QStringLiteral("Original");
    s.textKopien = QStringLiteral("Kopie");
    RecordingHost host;
    host.optionsAnswer = s;
    TGF::BerichtsDruckKopie(host, fx.lauf);
    QCOMPARE(host.optionDialogs, 1);
    QCOMPARE(host.jobs.size(), 2);
    QCOMPARE(host.jobs[0].printer, QStringLiteral("Laser Büro"));
    QCOMPARE(host.jobs[0].copies, 1);
    QCOMPARE(host.jobs[0].texts, QStringList{QStringLiteral("Bogen Original")});
    QCOMPARE(host.jobs[1].printer, QStringLiteral("Etiketten"));
    QCOMPARE(host.jobs[1].copies, 2);
    QCOMPARE(host.jobs[1].texts, QStringList{QStringLiteral("Bogen Kopie")});
    QVERIFY(!host.jobs[0].dialog && !host.jobs[1].dialog);
    // The test expects variable05 to be empty again once both jobs are done.
    QVERIFY(fx.lauf.variable05.isEmpty());
    // The answer is read back from the report's own INI section.
    const TGF::Berichtsettings back = TGF::readberichtsettings(QStringLiteral("Personalbogen"));
    QCOMPARE(back.anzahlKopien, 2);
    QCOMPARE(back.druckerKopien, QStringLiteral("Etiketten")); // stored by name
    QCOMPARE(back.textOriginale, QStringLiteral("Original"));

    // originals 1, copies 0: one job only
    s.anzahlKopien = 0;
    host.optionsAnswer = s;
    host.jobs.clear();
    TGF::BerichtsDruckKopie(host, fx.lauf);
    QCOMPARE(host.jobs.size(), 1);
    QCOMPARE(host.jobs[0].texts, QStringList{QStringLiteral("Bogen Original")});
}

// The host's default options answer is taken as a cancel here: no job and no INI section for the
// report.
void TestReportHelpers::printWithCopiesCancelledOrWithoutDialog() {
    Fixture fx;
    writeFile(fx.program(QStringLiteral("Bogen")), marked("Bogen"));
    fx.lauf.name = QStringLiteral("Bogen");
    RecordingHost host;
    session().einstellungenini().setDrucker2(true); // "abbrechen": nothing printed or stored
    TGF::BerichtsDruckKopie(host, fx.lauf);
    QCOMPARE(host.optionDialogs, 1);
    QVERIFY(host.jobs.isEmpty());
    QVERIFY(!session().einstellungenini().file()->sectionExists(QStringLiteral("Bogen")));

    // The dialog count stays 1, so no second dialog was shown.
    session().einstellungenini().setDrucker2(false); // prints at once with the stored values, writes nothing
    TGF::BerichtsDruckKopie(host, fx.lauf);
    QCOMPARE(host.optionDialogs, 1);
    QCOMPARE(host.jobs.size(), 1); // defaults: 1 original, 0 copies
    QCOMPARE(host.jobs[0].printer, host.defaultPrinter());
    // The marked word plus an empty textOriginale leaves the trailing space, giving "Bogen ".
    QCOMPARE(host.jobs[0].texts, QStringList{QStringLiteral("Bogen ")});
    QVERIFY(!session().einstellungenini().file()->sectionExists(QStringLiteral("Bogen")));
    QVERIFY(host.messages.isEmpty());
}

// Stored printers "Weg" and "2" are unknown to the host. Each gets one message, originals first,
// and both jobs go to the printer named in the assertions. AnzahlKopien 1 makes the second job,
// and "2" is a printer name here, not a count.
void TestReportHelpers::missingPrinterFallsBack() {
    Fixture fx;
    writeFile(fx.program(QStringLiteral("Bogen")), marked("Bogen"));
    fx.lauf.name = QStringLiteral("Bogen");
    session().einstellungenini().file()->writeString(QStringLiteral("Bogen"), QStringLiteral("DruckerOriginale"), QStringLiteral("Weg"));
    session().einstellungenini().file()->writeString(QStringLiteral("Bogen"), QStringLiteral("DruckerKopien"), QStringLiteral("2"));
    session().einstellungenini().file()->writeInteger(QStringLiteral("Bogen"), QStringLiteral("AnzahlKopien"), 1);
    RecordingHost host;
    TGF::BerichtsDruckKopie(host, fx.lauf);
    QCOMPARE(host.jobs.size(), 2);
    QCOMPARE(host.jobs[0].printer, QStringLiteral("Laser Büro"));
    QCOMPARE(host.jobs[1].printer, QStringLiteral("Laser Büro"));
    QCOMPARE(host.messages,
             (QStringList{QStringLiteral("Der Drucker \"Weg\" ist nicht vorhanden. Es wird der Standarddrucker verwendet."),
                          QStringLiteral("Der Drucker \"2\" ist nicht vorhanden. Es wird der Standarddrucker verwendet.")}));
}

// The proposed name is the report name plus ".pdf" and is kept in lauf.pdfdateiname even when the
// export is cancelled.
void TestReportHelpers::pdfExport() {
    Fixture fx;
    writeFile(fx.program(QStringLiteral("Personalbogen")), marked("Bogen"));
    fx.lauf.name = QStringLiteral("Personalbogen");
    RecordingHost host;
    TGF::BerichtsExport(host, fx.lauf); // cancelled: nothing said, nothing written
    QCOMPARE(fx.lauf.pdfdateiname, QStringLiteral("Personalbogen.pdf"));
    QVERIFY(host.messages.isEmpty());
    QVERIFY(!session().einstellungenini().file()->sectionExists(QStringLiteral("PDF")));

    // An empty answer accepts the proposal, so the file lands in the program folder; it is also
    // opened and the PDF options are stored.
    host.pdfAnswer = QString(); // the proposed file in the program folder
    TGF::BerichtsExport(host, fx.lauf);
    const QString file = session().programmpfad() + QStringLiteral("Personalbogen.pdf");
    QCOMPARE(host.messages, QStringList{QStringLiteral("Datei wurde erstellt.\n") + file});
    QVERIFY(readFile(file).startsWith("%PDF"));
    QCOMPARE(host.opened, QStringList{file});
    // The default passed to readBool is false, so a true result must come from a stored value.
    QVERIFY(session().einstellungenini().file()->readBool(QStringLiteral("PDF"), QStringLiteral("EmbeddedFonts"), false));
    QVERIFY(session().einstellungenini().file()->readBool(QStringLiteral("PDF"), QStringLiteral("Compressed"), false));

    session().einstellungenini().file()->eraseSection(QStringLiteral("PDF"));
    host.messages.clear();
    // A folder that does not exist makes writing fail. The PDF section was erased just before, and
    // it must still be absent afterwards.
    host.pdfAnswer = fx.root.path() + QStringLiteral("gibtsnicht/x.pdf");
    TGF::BerichtsExport(host, fx.lauf);
    QCOMPARE(host.messages.size(), 1);
    // The reason is shown, not only logged.
    QVERIFY(host.messages.first().startsWith(QStringLiteral("Datei konnte nicht erstellt werden.\n")));
    // The fixed prefix is 36 characters, so more than 40 requires at least five more characters of
    // reason.
    QVERIFY(host.messages.first().size() > 40);
    QVERIFY(!session().einstellungenini().file()->sectionExists(QStringLiteral("PDF")));

    // The preview's PDF button proposes the report's name in the folder of the last PDF.
    const QString ablage = fx.root.path() + QStringLiteral("Ablage/");
    QVERIFY(QDir().mkpath(ablage));
    host.pdfAnswer = ablage + QStringLiteral("Erster.pdf");
    TGF::BerichtsExport(host, fx.lauf);
    QVERIFY(QFile::exists(ablage + QStringLiteral("Erster.pdf")));
    // Cleared and resolved again so the proposal below is built anew rather than taken from the
    // last export.
    fx.lauf.pdfdateiname.clear();
    TGF::fastreportsettings(fx.lauf);
    QString error;
    const auto prepared = TGF::berichtLaden(fx.lauf, &error);
    QVERIFY2(prepared, qPrintable(error));
    host.messages.clear();
    host.pdfAnswer = QString();
    TGF::pdfSchreiben(host, fx.lauf, *prepared);
    // The folder comes from the last PDF written and the file name from the report: Ablage/ +
    // Personalbogen.pdf.
    QCOMPARE(host.pdfProposed, ablage + QStringLiteral("Personalbogen.pdf"));
    QCOMPARE(host.messages, QStringList{QStringLiteral("Datei wurde erstellt.\n") + ablage + "Personalbogen.pdf"});
}

// frxReport1GetValue returns an empty value for an unknown name, which tests false. A known but
// unset variable such as berichtsvariable04 returns an empty string instead.
void TestReportHelpers::variablesAndSlot12() {
    Fixture fx;
    fx.lauf.variable01 = QStringLiteral("01.01.2024");
    QCOMPARE(TGF::frxReport1GetValue(fx.lauf, QStringLiteral("berichtsvariable01"))->toString(), fx.lauf.variable01);
    QCOMPARE(TGF::frxReport1GetValue(fx.lauf, QStringLiteral("berichtsvariable04"))->toString(), QString());
    // The temp path is programmpfad plus "temp/".
    QCOMPARE(TGF::frxReport1GetValue(fx.lauf, QStringLiteral("berichttempdateipfad"))->toString(), session().programmpfad() + "temp/");
    QVERIFY(!TGF::frxReport1GetValue(fx.lauf, QStringLiteral("anderes")));

    writeFile(fx.program(QStringLiteral("Z")), R"(<report><data dataset="queryUeberStdAusz" height="5">
        <text x="0" y="0" w="20" h="5">[queryUeberStdAusz."Stunden"]</text></data></report>)");
    fx.lauf.name = QStringLiteral("Z");
    // Slot 12 holds the dataset the data band names; two rows give two band texts, 4 and 6, which
    // the host records after the colon as "4,6".
    fx.lauf.daten[12] = std::make_shared<Report::TableDataSet>(QStringLiteral("queryUeberStdAusz"),
                                                               QStringList{QStringLiteral("Stunden")},
                                                               QList<QVariantList>{{4}, {6}});
    RecordingHost host;
    TGF::BerichtsVorschau(host, fx.lauf);
    QCOMPARE(host.previews.first().section(u':', 1), QStringLiteral("4,6"));
}

// Fills Personal with four signer codes and checks slot 11 with PersonGruss on and off.
void TestReportHelpers::signatureDataset() {
    QFETCH(QString, engine);
    Fixture fx;
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    Db::run(db, QStringLiteral("CREATE TABLE Personal (Schreibzeichen varchar(50), UnterschriftMA %1, GrussMA text)")
                    .arg(Db::isPostgres(db) ? QStringLiteral("bytea") : QStringLiteral("blob")));
    // Each row is inserted with bound values, and GrussMA is "Gruß " plus the code, so a row's
    // greeting shows which code was found.
    for (const QString &sz : {QStringLiteral(""), QStringLiteral("AB"), QStringLiteral("TTTTT"), QStringLiteral("x' OR '1'='1")})
        Db::run(db, QStringLiteral("INSERT INTO Personal (Schreibzeichen, GrussMA) VALUES (?, ?)"),
                {sz, QStringLiteral("Gruß ") + sz});
    session().setBerichtsverbindung(t.connectionName());

    session().einstellungenini().setPersonGruss(true);
    TGF::fastreportsettings(fx.lauf);
    auto sig = fx.lauf.daten[11];
    QVERIFY(sig);
    QCOMPARE(sig->name(), QStringLiteral("queryPersonalSonder"));
    QCOMPARE(sig->rowCount(), 1);
    // "Gruß " with nothing after it is the row with an empty code, which matches the empty
    // lauf.unterzeichner.
    QCOMPARE(sig->value(0, sig->fieldIndex(QStringLiteral("GrussMA"))).toString(), QStringLiteral("Gruß "));
    QVERIFY(fx.lauf.unterzeichner.isEmpty());

    session().einstellungenini().setPersonGruss(false);
    TGF::fastreportsettings(fx.lauf);
    QCOMPARE(fx.lauf.daten[11]->rowCount(), 1);
    // With PersonGruss off the single row's first column is "TTTTT".
    QCOMPARE(fx.lauf.daten[11]->value(0, 0).toString(), QStringLiteral("TTTTT"));
    QVERIFY(fx.lauf.unterzeichner.isEmpty());
    // Resets the connection so later tests do not query this database.
    session().setBerichtsverbindung(QString());
}

// Every report's head prints the company's name and address from the shared settings row,
// as the HTML pages do; with no company data the address line is left out, never ",".
void TestReportHelpers::companyLine() {
    // Works on the shared database and sets the global DM2 to a local TDM2, which is cleared again
    // before the test returns.
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase shared(engine, QLatin1String(TDM2::kShared));
    QSqlDatabase db = shared.db();
    VelmoTest::createSchema(db);
    TDM2 dm;
    DM2 = &dm;
    const QByteArray xml = R"(<report name="Kopf"><reportTitle height="12">
        <text x="0" y="0" w="140" h="6">[tablesysdat."Nachname"] [tablesysdat."Vorname"]</text>
        <text x="0" y="6" w="140" h="5">[tablesysdat."Strasse"], [tablesysdat."Postleitzahl"] [tablesysdat."Ort"]</text>
        </reportTitle></report>)";
    QList<Report::TemplateError> errors;
    const std::optional<Report::Template> t = Report::parseTemplate(xml, &errors);
    QVERIFY(t);
    // Fills a Berichtslauf for "Kopf" from the database, prepares the template with the datasets
    // in slots 1 to 10, and keeps the trimmed, non-empty lines of band 0.
    const auto head = [&] {
        const TGF::Berichtslauf lauf = TGF::berichtsdatenBelegen(QStringLiteral("Kopf"), {}, db);
        QList<Report::DataSetPtr> sets;
        for (int i = 1; i <= 10; ++i)
            if (lauf.daten[i])
                sets << lauf.daten[i];
        const Report::PreparedReport r = Report::prepare(*t, sets);
        QStringList lines;
        for (const QString &l : r.texts(0))
            if (!l.trimmed().isEmpty())
                lines << l.trimmed();
        return lines;
    };
    Db::run(db, QStringLiteral("UPDATE sysdat SET Nachname = ?, Vorname = ?, Strasse = ?, Postleitzahl = ?, Ort = ?"),
            {QStringLiteral("Muster GmbH"), QString(), QStringLiteral("Hauptstr. 1"), QStringLiteral("12345"),
             QStringLiteral("Bonn")});
    // Vorname is empty, so the first line's trailing space is trimmed away.
    QCOMPARE(head(), (QStringList{"Muster GmbH", "Hauptstr. 1, 12345 Bonn"}));
    Db::run(db, QStringLiteral("UPDATE sysdat SET Nachname = ?, Vorname = ?, Strasse = ?, Postleitzahl = ?, Ort = ?"),
            {Db::nullText(), Db::nullText(), Db::nullText(), Db::nullText(), Db::nullText()});
    // With every field NULL both lines must vanish, including the comma written in the template.
    QCOMPARE(head(), QStringList());
    DM2 = nullptr;
}

// shown is the band text: four fields separated by "|". Both password fields are always empty, and
// Stundensatz appears only with the right.
void TestReportHelpers::secretsNeverReachReports_data() {
    QTest::addColumn<bool>("payRight");
    QTest::addColumn<QString>("shown");
    QTest::newRow("without the employee record's right") << false << "Chef|||";
    QTest::newRow("with it") << true << "Chef|||42";
}

// Whatever a template names, a password's hash and a mail password never reach a report;
// pay data only with the right of the employee record.
void TestReportHelpers::secretsNeverReachReports() {
    QFETCH(bool, payRight);
    QFETCH(QString, shown);
    Fixture fx;
    writeFile(fx.program(QStringLiteral("Geheim")), R"(<report><data dataset="tablePersonal" height="5">
        <text x="0" y="0" w="190" h="5">[tablePersonal."Nachname"]|[tablePersonal."Password"]|[tablePersonal."EmailBenutzerPasswort"]|[tablePersonal."Stundensatz"]</text></data></report>)");
    fx.lauf.name = QStringLiteral("Geheim");
    // EMAILBENUTZERPASSWORTSMTP is not named by the template but is still given, so its removal
    // cannot depend on what the template asks for.
    const QStringList fields{QStringLiteral("Nachname"), QStringLiteral("Password"),
                             QStringLiteral("EmailBenutzerPasswort"),
                             QStringLiteral("EMAILBENUTZERPASSWORTSMTP"), QStringLiteral("Stundensatz")};
    fx.lauf.daten[2] = std::make_shared<Report::TableDataSet>(
        QStringLiteral("tablePersonal"), fields,
        QList<QVariantList>{{QStringLiteral("Chef"), QStringLiteral("$argon2id$v=19$geheim"),
                             QStringLiteral("MailGeheim1"), QStringLiteral("MailGeheim2"), 42}});
    // Every action is allowed except ActPersonalverwaltung when payRight is false; the answer is
    // set back to nullptr at the end.
    Security::setRightsAnswer([payRight](const QString &action) {
        return payRight || action != QLatin1String("ActPersonalverwaltung");
    });
    TGF::fastreportsettings(fx.lauf);
    // The datasets as the report will get them; tablePersonal is looked up by name.
    const QList<Report::DataSetPtr> bound = TGF::gebundeneDaten(fx.lauf);
    QStringList expected{QStringLiteral("Nachname")};
    if (payRight)
        expected << QStringLiteral("Stundensatz");
    const auto personal = std::find_if(bound.cbegin(), bound.cend(), [](const Report::DataSetPtr &d) {
        return d->name() == QLatin1String("tablePersonal");
    });
    QVERIFY(personal != bound.cend());
    // Field names must match exactly and in order: Nachname, then Stundensatz only with the right.
    QCOMPARE((*personal)->fieldNames(), expected);
    RecordingHost host;
    TGF::BerichtsVorschau(host, fx.lauf);
    QCOMPARE(host.previews.first().section(u':', 1), shown);
    Security::setRightsAnswer(nullptr);
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestReportHelpers)
#include "test_reporthelpers.moc"
