/*
 * Tests the report dialogs: the print options, the template designer with its message list and
 * save callback, the page count of the preview, and the TGF entry points for preview and PDF
 * export. Message boxes are answered from the Msg::Test queue, which init enables and cleanup
 * disables for each test. The template kGood and the rows() helper supply a one-band report over a
 * dataset named "t".
 */
#include "common/berichte.h"
#include "base/gf.h"
#include "base/session.h"
#include "common/ui/berichte_ui.h"
#include "base/ui/msgbox.h"
#include "common/ui/unit_druckoptionen.h"
#include "platform/ui/reportdesigner.h"
#include "platform/ui/reportpreview.h"
#include "openedurls.h"
#include "testdb.h"
#include "uitest.h"
#include "strictwarnings.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

namespace {
// The text names the known field Name and the unknown field Fehlt; the unknown field yields only a
// hint, and it prints as nothing, so row 0 renders as "Zeile 0 " with a trailing space.
const QByteArray kGood = R"(<report><data dataset="t" height="6">
  <text x="0" y="0" w="50" h="5">[t."Name"] [t."Fehlt"]</text></data></report>)";

// Builds a dataset "t" with the single column Name and the rows "Zeile 0" up to "Zeile n-1".
std::shared_ptr<Report::TableDataSet> rows(int n) {
    auto ds = std::make_shared<Report::TableDataSet>(QStringLiteral("t"), QStringList{QStringLiteral("Name")});
    for (int i = 0; i < n; ++i)
        ds->appendRow({QStringLiteral("Zeile %1").arg(i)});
    return ds;
}
} // namespace

class TestReportDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void init() { Msg::Test::enable(); }
    void cleanup() { Msg::Test::enable(false); }
    void druckOptionen();
    void designerShowsErrorsAndSaves();
    void previewDialog();
    void exportThroughWindows();
};

void TestReportDialogs::druckOptionen() {
    TGF::Berichtsettings s;
    s.anzahlOriginale = 2;
    s.druckerKopien = QStringLiteral("Etiketten");
    s.textOriginale = QStringLiteral("Original");
    TDruckOptionen dlg(QStringLiteral("Personalbogen"), s);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("DruckOptionen"));
    QCOMPARE(dlg.objectName(), QStringLiteral("DruckOptionen"));
    QCOMPARE(dlg.edtAnzahlOriginale->maximum(), 100);
    QCOMPARE(dlg.edtAnzahlKopien->toolTip(), QStringLiteral("Anzahl der Kopien"));
    QCOMPARE(dlg.edtTextKopien->text(), QStringLiteral("Kopie"));
    QCOMPARE(dlg.lblDruckerKopien->text(), QStringLiteral("Etiketten"));
    dlg.edtAnzahlKopien->setValue(3);
    dlg.edtTextKopien->setText(QStringLiteral("Kopie"));
    const TGF::Berichtsettings out = dlg.werte();
    QCOMPARE(out.anzahlOriginale, 2);
    QCOMPARE(out.anzahlKopien, 3);
    QCOMPARE(out.textKopien, QStringLiteral("Kopie"));
    QCOMPARE(out.druckerKopien, QStringLiteral("Etiketten"));
    QVERIFY(out.druckerOriginale.isEmpty());
}

void TestReportDialogs::designerShowsErrorsAndSaves() {
    auto data = rows(3);
    QByteArray saved;
    // The starting template sets height="x" on the element in its second line, which produces
    // exactly one message starting with "Zeile 2: ".
    Report::DesignerDialog dlg(
        QStringLiteral("/tmp/x.vrt"), "<report>\n<data dataset=\"t\" height=\"x\"/>\n</report>",
        [&](const Report::Template &t) { return Report::prepare(t, {data}); },
        [&](const QByteArray &xml, QString *) {
            saved = xml;
            return true;
        });
    QCOMPARE(dlg.messages()->count(), 1);
    QVERIFY(dlg.messages()->item(0)->text().startsWith(QStringLiteral("Zeile 2: ")));

    dlg.editor()->selectAll();
    dlg.editor()->insertPlainText(QString::fromUtf8(kGood));
    dlg.refresh();
    QCOMPARE(dlg.report().pages.size(), 1);
    QCOMPARE(dlg.report().texts(0).first(), QStringLiteral("Zeile 0 "));
    QCOMPARE(dlg.messages()->count(), 1);
    QCOMPARE(dlg.messages()->item(0)->text(), QStringLiteral("Hinweis: Unbekanntes Feld: t.\"Fehlt\""));
    QVERIFY(dlg.isModified());
    // The save callback receives the editor's bytes, so the stored XML matches kGood exactly and
    // the modified flag is cleared.
    QVERIFY(dlg.save());
    QCOMPARE(saved, kGood);
    QVERIFY(!dlg.isModified());

    // closing with changes asks; "Nein" closes without saving
    dlg.editor()->appendPlainText(QStringLiteral("<!-- -->"));
    // This answers the question that reject asks because the appended comment left the template
    // modified.
    Msg::Test::queue(int(QMessageBox::No));
    dlg.reject();
    QCOMPARE(Msg::Test::shown().last(), QStringLiteral("Änderungen an der Berichtsvorlage speichern?"));
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(saved, kGood);
}

void TestReportDialogs::previewDialog() {
    QList<Report::TemplateError> errors;
    const auto t = Report::parseTemplate(kGood, &errors);
    QVERIFY(t);
    Report::PreviewDialog dlg(Report::prepare(*t, {rows(100)}));
    // A hundred rows at band height 6 fill three preview pages.
    QCOMPARE(dlg.pageCount(), 3);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Vorschau"));
}

void TestReportDialogs::exportThroughWindows() {
    VelmoTest::TempDataRoot root;
    TGF::FormCreate();
    TGF::Berichtslauf lauf;
    lauf.name = QStringLiteral("Nirgends");
    // No file Nirgends.vrt exists under the program path, so the preview stops with a single
    // message.
    TGF::BerichtsVorschau(lauf);
    QCOMPARE(Msg::Test::shown(), QStringList{QStringLiteral("Berichtsvorlage Nirgends nicht gefunden")});

    QFile f(session().programmpfad() + QStringLiteral("Liste.vrt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kGood);
    f.close();
    lauf.name = QStringLiteral("Liste");
    // Slot 2 carries the "t" dataset that the template's band reads.
    lauf.daten[2] = rows(5);
    Msg::Test::clear();
    // The file name is typed into the export dialog, or chosen with its "..." button.
    const QString target = root.path() + QStringLiteral("Ausgabe.pdf");
    bool browse = false;
    VelmoTest::OpenedUrls opened;
    // Handles every dialog named PDFExport: the file name is either typed into edtDatei or taken
    // through the browse button, which relies on a file name queued in Msg::Test beforehand.
    VelmoTest::Answering pdf(QStringLiteral("PDFExport"), [&](QDialog *d) {
        auto *file = d->findChild<QLineEdit *>(QStringLiteral("edtDatei"));
        if (browse)
            QTest::mouseClick(d->findChild<QToolButton *>(), Qt::LeftButton);
        else
            VelmoTest::typeOver(file, target);
        QTest::keyClick(file, Qt::Key_Return);
    });
    TGF::BerichtsExport(lauf);
    QCOMPARE(pdf.count(), 1);
    QCOMPARE(opened.files(), QStringList{target}); // and opens
    QCOMPARE(Msg::Test::shown(), QStringList{QStringLiteral("Datei wurde erstellt.\n") + target});
    QVERIFY(QFile::exists(target));

    // The preview is titled with the report's name, and its PDF button writes the file.
    Msg::Test::clear();
    const QString fromPreview = root.path() + QStringLiteral("AusVorschau.pdf");
    Msg::Test::queue(fromPreview);
    browse = true;
    QString title;
    // The zero timer fires inside the preview's modal loop; it triggers the PDF action and then
    // rejects, so that BerichtsVorschau returns. If no preview is active, the title stays empty
    // and the comparison below fails.
    QTimer::singleShot(0, [&title] {
        auto *dlg = qobject_cast<Report::PreviewDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        title = dlg->windowTitle();
        for (QAction *a : dlg->findChildren<QAction *>())
            if (a->text() == QStringLiteral("PDF"))
                a->trigger();
        dlg->reject();
    });
    TGF::BerichtsVorschau(lauf);
    QCOMPARE(title, QStringLiteral("Vorschau - Liste"));
    // The second PDFExport dialog is the one that the preview's PDF action opened.
    QCOMPARE(pdf.count(), 2);
    QCOMPARE(Msg::Test::shown(), QStringList{QStringLiteral("Datei wurde erstellt.\n") + fromPreview});
    QVERIFY(QFile::exists(fromPreview));
}

QTEST_MAIN(TestReportDialogs)
#include "test_reportdialogs.moc"
