/*
 * Tests the personnel document features. A Word document is made from a bookmarked template, with
 * fields from the employee record and values typed into prompts. The template registry window
 * checks its input, and a scan series runs on the SANE test backend. Before each test, `init`
 * fixes the clock, routes message boxes to the scripted `Msg::Test` queue and logs in as "anna";
 * `cleanup` undoes the clock and the queue. Prompt dialogs and combo popups are driven with real
 * input events. Helpers poll for the modal dialog to appear.
 */
#include "base/clock.h"
#include "base/session.h"
#include "common/security.h"
#include "base/typed.h"
#include "base/ui/msgbox.h"
#include "data/db.h"
#include "docxfixture.h"
#include "personnel/scanpages.h"
#include "personnel/ui/unit9.h"
#include "personnel/ui/unit_dokumentvorlagen.h"
#include "personnel/ui/unit_mitarbeiter.h"
#include "personnel/ui/unit_scantopdf.h"
#include "platform/sanescanner.h"
#include "testdb.h"
#include "openedurls.h"
#include "uitest.h"
#include "strictwarnings.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

namespace {
// Body of a test template with three empty bookmarks. Nachname follows a bold "Name: " run and is
// filled from the record, while Betreff and Zeitraum are asked for in that order.
const char *const kVorlage =
    "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"Betreff\"/><w:bookmarkEnd w:id=\"1\"/></w:p>"
    "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Name: </w:t></w:r><w:bookmarkStart w:id=\"2\" w:name=\"Nachname\"/>"
    "<w:bookmarkEnd w:id=\"2\"/></w:p>"
    "<w:p><w:bookmarkStart w:id=\"3\" w:name=\"Zeitraum\"/><w:bookmarkEnd w:id=\"3\"/></w:p>";

// Answers the next value prompts as a person would: types the text and presses Enter,
// or (for an empty optional) presses "Abbrechen".
void answerPrompts(QList<std::optional<QString>> answers, QStringList *labels) {
    // The answers are captured by value, and `mutable` lets `takeFirst` shorten this copy. The
    // caller must pass one answer per prompt that will open.
    QTimer::singleShot(50, [answers, labels]() mutable {
        auto *dlg = qobject_cast<TForm9 *>(QApplication::activeModalWidget());
        // No prompt is open yet: poll again after another 50 ms.
        if (!dlg) {
            answerPrompts(answers, labels);
            return;
        }
        labels->append(dlg->label2()->text());
        const std::optional<QString> a = answers.takeFirst();
        if (!a) {
            QTest::mouseClick(dlg->findChild<QPushButton *>("btnAbbrechen"), Qt::LeftButton);
            return;
        }
        // Typing goes to whatever has focus, so the edit must already hold it when the prompt
        // opens.
        QCOMPARE(dlg->focusWidget(), dlg->Edit1());
        QTest::keyClicks(dlg->Edit1(), *a);
        // The next answer is queued before Return closes this prompt, so its timer is already
        // waiting when the following prompt opens.
        if (!answers.isEmpty())
            answerPrompts(answers, labels);
        QTest::keyClick(dlg->Edit1(), Qt::Key_Return);
    });
}

void pickEntry(QComboBox *combo, const QString &text) {
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY(view->isVisible());
    // The popup ignores a release that follows its opening too closely.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // `findText` gives the model row. Its visual rectangle in the popup is the spot that gets
    // clicked.
    const int row = combo->findText(text);
    QVERIFY(row >= 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
    QCOMPARE(combo->currentText(), text);
}
} // namespace

class TestDokumente : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() {
        // A fixed time keeps anything that reads the clock the same on every run.
        Clock::setFixed(QDateTime(QDate(2026, 6, 10), QTime(9, 0)));
        Msg::Test::enable();
        Msg::Test::clear();
        session().anmelden(QStringLiteral("anna"), {}, {});
    }
    void cleanup() {
        Clock::reset();
        Msg::Test::enable(false);
    }
    void documentFromEmployeeRecord_data() { VelmoTest::addEngineRows(); }
    void documentFromEmployeeRecord();
    void templateRegistry();
    void templateNumberHostile_data() { VelmoTest::addEngineRows(); }
    void templateNumberHostile();
    void scanSeries();

private:
    // Holds the SANE `dll.conf`, written in `initTestCase`, that lists only the "test" backend.
    QTemporaryDir m_saneConfig;
};

void TestDokumente::initTestCase() {
    VelmoTest::guardWarnings();
    Security::Test::setMinimalCost(true);
    QFile conf(m_saneConfig.filePath(QStringLiteral("dll.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("test\n");
    conf.close();
    // Must be set before the first call into SANE, which reads its backend list from this
    // directory.
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(m_saneConfig.path()));
}

void TestDokumente::documentFromEmployeeRecord() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    VelmoTest::TempDataRoot root;
    session().setAblage(Session::Ablage::unter(root.path()));
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    // Record 9 is the one the window locates; its Nachname fills the bookmark.
    Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Protokoll) VALUES (9, 'Groß', 'Eva', '')"));
    const QString vorlage = root.path() + QStringLiteral("brief.docx");
    QVERIFY(VelmoTest::writeDocx(vorlage, QString::fromUtf8(kVorlage)));
    const QString sql = QStringLiteral("INSERT INTO Dokumentvorlagen (\"Vorlage Nr\", \"Vorlage Name\", \"Vorlage Pfad\") "
                                       "VALUES (?, ?, ?)");
    Db::run(db, sql, {1, QStringLiteral("Brief"), vorlage});
    // This template is only registered, and no file is written for it. The test only needs its
    // .doc extension to be rejected.
    Db::run(db, sql, {2, QStringLiteral("Altbrief"), root.path() + QStringLiteral("alt.doc")});

    TMitarbeiter w(db);
    w.show();
    QVERIFY(w.locatePersonalnummer(9));
    w.pages()->setCurrentIndex(4);
    auto *combo = w.findChild<QComboBox *>("wwDBLookupCombo2");
    auto *create = w.findChild<QPushButton *>("btnNeuesDokument");
    QVERIFY(combo && create && create->isEnabled());

    // Nothing chosen: no template is guessed.
    combo->setCurrentIndex(-1);
    QTest::mouseClick(create, Qt::LeftButton);
    QCOMPARE(Msg::Test::shown().value(0), QStringLiteral("Bitte wählen Sie eine Dokumentvorlage."));

    pickEntry(combo, QStringLiteral("Brief"));
    VelmoTest::OpenedUrls opened;
    QStringList labels;
    answerPrompts({QStringLiteral("Zusage Urlaub"), QStringLiteral("1.-5. Mai")}, &labels);
    QTest::mouseClick(create, Qt::LeftButton);
    // Only the two bookmarks without a record field are prompted. Nachname is filled without a
    // prompt.
    QCOMPARE(labels, (QStringList{"Betreff", "Zeitraum"}));
    // The document is saved under the employee's number, with the Betreff answer as its file name.
    const QString file = session().personalarchivpfad() + QStringLiteral("9/Zusage Urlaub.docx");
    QVERIFY(QFile::exists(file));
    QCOMPARE(opened.files(), QStringList{file}); // the written document opens
    const QString doc = QString::fromUtf8(VelmoTest::packagePart(file, "word/document.xml"));
    // The inserted name takes the bold run properties of the text before the bookmark, and the
    // whitespace is kept.
    QVERIFY(doc.contains(QStringLiteral("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Groß</w:t></w:r>")));
    QVERIFY(doc.contains(QStringLiteral("1.-5. Mai")));
    // The row was put into editing for the address; the record's save stores it.
    QVERIFY(w.tablePersonal()->isEditing());
    QVERIFY(w.savePending());

    // Cancelled at the first prompt: nothing is written.
    labels.clear();
    answerPrompts({std::nullopt}, &labels);
    QTest::mouseClick(create, Qt::LeftButton);
    QCOMPARE(labels, QStringList{"Betreff"});
    // The only file in the folder is the one written earlier, so the cancel wrote nothing.
    QCOMPARE(QDir(session().personalarchivpfad() + "9").entryList(QDir::Files).size(), 1);

    // An old .doc template names the format to convert to.
    Msg::Test::clear();
    pickEntry(combo, QStringLiteral("Altbrief"));
    QTest::mouseClick(create, Qt::LeftButton);
    QVERIFY(Msg::Test::shown().value(0).contains(QStringLiteral(".docx")));
    w.close();
}

void TestDokumente::templateRegistry() {
    VelmoTest::TestDatabase t(QStringLiteral("sqlite"));
    VelmoTest::TempDataRoot root;
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    const QString file = root.path() + QStringLiteral("zeugnis.docx");
    QVERIFY(VelmoTest::writeDocx(file, QStringLiteral("<w:p/>")));
    TDokumentvorlagen w(db);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("Dokumentvorlagen"));
    w.button(QStringLiteral("append"))->trigger();
    QLineEdit *nr = w.edit(QStringLiteral("Vorlage Nr"));
    // A name longer than its column is refused with one message, never cut.
    QLineEdit *name = w.edit(QStringLiteral("Vorlage Name"));
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClicks(name, QString(51, u'N'));
    QCOMPARE(name->text().size(), 51);
    QTest::keyClick(name, Qt::Key_Return);
    // The message names the field's label, the typed length 51 and the column limit 50. Then the
    // edit is cleared.
    QCOMPARE(Msg::Test::shown(), QStringList{Typed::textLengthMessage(QStringLiteral("Vorlagenname"), 51, 50)});
    QVERIFY(name->text().isEmpty());
    Msg::Test::clear();
    // The number column takes a whole number only.
    QTest::mouseClick(nr, Qt::LeftButton);
    QTest::keyClicks(nr, QStringLiteral("4,5"));
    QTest::keyClick(nr, Qt::Key_Return);
    QCOMPARE(Msg::Test::shown(),
             QStringList{Typed::wholeNumberMessage(QStringLiteral("4,5"), QStringLiteral("Vorlage Nr."))});
    QTest::mouseClick(nr, Qt::LeftButton);
    nr->selectAll();
    QTest::keyClicks(nr, QStringLiteral("4"));
    QTest::keyClick(nr, Qt::Key_Return);
    QTest::mouseClick(w.edit(QStringLiteral("Vorlage Name")), Qt::LeftButton);
    QTest::keyClicks(w.edit(QStringLiteral("Vorlage Name")), QStringLiteral("Zeugnis"));
    // "Datei" is set by its button only: it takes nothing typed and looks so.
    QLineEdit *pfad = w.edit(QStringLiteral("Vorlage Pfad"));
    QTest::mouseClick(pfad, Qt::LeftButton);
    QTest::keyClicks(pfad, QStringLiteral("/tmp/x.docx"));
    QVERIFY(pfad->text().isEmpty());
    QCOMPARE(pfad->palette().color(QPalette::Base), pfad->palette().color(QPalette::Window));
    // Answers the file dialog that the "Datei" button opens.
    Msg::Test::queue(file);
    // the button names the formats it takes
    QCOMPARE(w.findChild<QPushButton *>("btnDatei")->text().trimmed(), QStringLiteral("*.docx  / *.xlsx"));
    QTest::mouseClick(w.findChild<QPushButton *>("btnDatei"), Qt::LeftButton);
    // Choosing the file stores the row in the database, together with its number 4 and the name
    // typed before.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT \"Vorlage Pfad\" FROM Dokumentvorlagen WHERE \"Vorlage Nr\" = 4"))
                 .toString(),
             file);
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT \"Vorlage Name\" FROM Dokumentvorlagen")).toString(),
             QStringLiteral("Zeugnis"));
    QCOMPARE(w.edit(QStringLiteral("Vorlage Pfad"))->text(), file);
    w.close();
}

// The template number takes only a whole number its column holds: anything else gets the
// number message naming the field, and the stored number stays.
void TestDokumente::templateNumberHostile() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    Db::run(db, QStringLiteral("INSERT INTO Dokumentvorlagen (\"Vorlage Nr\", \"Vorlage Name\") VALUES (4, 'Zeugnis')"));
    TDokumentvorlagen w(db);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QLineEdit *nr = w.edit(QStringLiteral("Vorlage Nr"));
    QCOMPARE(nr->text(), QStringLiteral("4"));
    QStringList texts = VelmoTest::hostileNumberTexts();
    // Adds values one past each end of the 32-bit integer range and a decimal comma to the shared
    // hostile texts.
    texts << QStringLiteral("2147483648") << QStringLiteral("-2147483649") << QStringLiteral("4,5");
    for (const QString &typed : std::as_const(texts)) {
        Msg::Test::clear();
        QTest::mouseClick(nr, Qt::LeftButton);
        nr->selectAll();
        QTest::keyClicks(nr, typed);
        // Posting is what triggers the check; the typed text is only validated here.
        QVERIFY(VelmoTest::clickToolButton(&w, w.button(QStringLiteral("post"))));
        const QStringList shown = Msg::Test::shown();
        // Exactly one message must quote the typed text and name the field. The failure output
        // shows the input and every message.
        QVERIFY2(shown.size() == 1 && shown.constFirst().contains(u'"' + typed + u'"') &&
                     shown.constFirst().contains(QStringLiteral("für \"Vorlage Nr.\"")),
                 qPrintable(typed + QStringLiteral(" -> ") + shown.join(u'|')));
        // The edit shows the stored 4 again after the refused post.
        QCOMPARE(nr->text(), QStringLiteral("4"));
        // Cancel discards the attempt before the database is checked.
        QVERIFY(VelmoTest::clickToolButton(&w, w.button(QStringLiteral("cancel"))));
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT \"Vorlage Nr\" FROM Dokumentvorlagen")).toInt(), 4);
        QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Dokumentvorlagen")), 1);
    }
    w.close();
}

void TestDokumente::scanSeries() {
    bool test = false;
    for (const Sane::Device &d : Sane::devices())
        test = test || d.name == u"test:0";
    if (!test)
        QSKIP("SANE test backend not installed");
    VelmoTest::TestDatabase t(QStringLiteral("sqlite"));
    VelmoTest::TempDataRoot root;
    const QString folder = root.path() + QStringLiteral("personalarchive/3");
    QString error;
    // An earlier page 4 is saved, so the window starts with a page 4 button. The new series must
    // remove it.
    QVERIFY(Employee::Scan::seiteSpeichern(QImage(10, 10, QImage::Format_RGB888), 4, &error));
    TScanToPDF w(t.db());
    // The PDF is written into the data root instead of the session's archive path.
    w.setZielordner([folder] { return folder; });
    w.show();
    QTRY_VERIFY(w.ListSources()->count() >= 1);
    QVERIFY(w.pageButton(4)->isEnabled());
    QSignalSpy done(&w, &TScanToPDF::scanBeendet);
    QSignalSpy pages(&w, &TScanToPDF::seiteGelesen);
    // The two answers go to the "another page?" question after each page, giving a series of
    // exactly two pages.
    Msg::Test::queue(int(QMessageBox::Yes)); // after page 1: one more
    Msg::Test::queue(int(QMessageBox::No));  // after page 2: make the PDF
    // Each page asks for its settings; the device's own are taken with Enter.
    VelmoTest::Answering settings(QStringLiteral("ScanEinstellungen"),
                                  [](QDialog *d) { QTest::keyClick(d, Qt::Key_Return); });
    w.action(QStringLiteral("btnScannen"))->trigger();
    // While scanning runs asynchronously, the scan action is disabled.
    QVERIFY(w.scanning());
    QVERIFY(!w.action(QStringLiteral("btnScannen"))->isEnabled());
    // Scanning a series can take long on slow machines, so the wait allows up to a minute.
    QVERIFY(done.wait(60000));
    QCOMPARE(pages.size(), 2);
    QCOMPARE(settings.count(), 2);
    QVERIFY(w.pageButton(1)->isEnabled() && w.pageButton(2)->isEnabled());
    QVERIFY(!w.pageButton(4)->isEnabled()); // the earlier series is gone
    QVERIFY(QFile::exists(folder + QStringLiteral("/10000000.pdf")));
    QVERIFY(Msg::Test::shown().contains(QStringLiteral("Datei wurde erstellt")));
    QVERIFY(Msg::Test::shown().contains(QStringLiteral("Wollen Sie eine weitere Seite scannen Ja/Nein?")));

    // A click on the label reloads the page it names; a missing file is reported.
    QFile::remove(Employee::Scan::seitenDatei(2, ".bmp"));
    Msg::Test::clear();
    QTest::mouseClick(w.Label1(), Qt::LeftButton);
    QCOMPARE(Msg::Test::shown(), QStringList{"Datei nicht vorhanden / File not found"});
    // The page button reloads page 1, which still exists; the label then names that file and the
    // image is loaded.
    QTest::mouseClick(w.pageButton(1), Qt::LeftButton);
    QCOMPARE(w.Label1()->text(), Employee::Scan::seitenDatei(1, ".bmp"));
    QVERIFY(!w.shownImage().isNull());
    w.close();
}

QTEST_MAIN(TestDokumente)
#include "test_dokumente.moc"
