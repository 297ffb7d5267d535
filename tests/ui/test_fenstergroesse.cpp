// Windows on the smallest screen the program is made for (1366 x 768): list windows show
// their whole toolbar whatever geometry was stored, message boxes their whole title.
#include "base/gf.h"
#include "base/session.h"
#include "base/inifile.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "personnel/ui/stammliste.h"
#include "personnel/ui/stammlisten.h"
#include "personnel/ui/unit_mitarbeiter.h"
#include "platform/reporttemplate.h"
#include "platform/ui/reportdesigner.h"
#include "platform/ui/reportpreview.h"
#include "personnel/ui/unit_plz.h"
#include "base/clock.h"
#include "data/dataset.h"
#include "common/ui/dbgrid.h"
#include "testdb.h"
#include "timerecording/ui/unit_zeiterfassung.h"
#include "timerecording/zeitscan.h"
#include "strictwarnings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QPushButton>
#include <QFile>
#include <QHeaderView>
#include <QTabWidget>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolBar>
#include <QPrintPreviewWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

class TestFenstergroesse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void listWindowsShowWholeToolbar_data();
    void listWindowsShowWholeToolbar();
    void unframedWindowLeavesRoomForTitleBar();
    void messageBoxShowsTitle_data();
    void messageBoxShowsTitle();
    void reportWindowsFitScreen();
    void employeeRecordShowsPay();
    void employeeHeaderNumberWidth();
    void scanDaysHintWhole();
};

void TestFenstergroesse::initTestCase() {
    VelmoTest::guardWarnings();
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768));
}

void TestFenstergroesse::listWindowsShowWholeToolbar_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("stored");
    const char *names[] = {"Abteilungen", "Familienstand", "Fehlarten", "Betriebsstaetten",
                           "Arbeitsgruppen", "Status", "Arbeitsplan", "Geschlecht",
                           "Laender", "Feiertage", "Postleitzahlen"};
    for (const char *n : names)
        QTest::newRow(n) << QString::fromLatin1(n) << QRect(40, 60, 320, 300);
    // Stored at the right edge: widened to the left, still on the screen.
    QTest::newRow("Postleitzahlen rechts") << QStringLiteral("Postleitzahlen") << QRect(1100, 400, 250, 300);
    QTest::newRow("Abteilungen rechts") << QStringLiteral("Abteilungen") << QRect(1200, 100, 160, 300);
    // As high as the screen allows, stored just below the title bar of a framed window: it must
    // not be pushed up until its title bar leaves the screen.
    QTest::newRow("Abteilungen oben") << QStringLiteral("Abteilungen") << QRect(133, 23, 700, 736);
}

void TestFenstergroesse::listWindowsShowWholeToolbar() {
    QFETCH(QString, name);
    QFETCH(QRect, stored);
    VelmoTest::SchemaDatabase s(QStringLiteral("sqlite"));
    {
        IniFile ini(session().forminidatei());
        const QString sec = TGF::geometrySection(name, TGF::getuserfromwindows());
        ini.writeInteger(sec, QStringLiteral("Left"), stored.left());
        ini.writeInteger(sec, QStringLiteral("Top"), stored.top());
        ini.writeInteger(sec, QStringLiteral("Right"), stored.left() + stored.width());
        ini.writeInteger(sec, QStringLiteral("Bottom"), stored.top() + stored.height());
    }
    std::unique_ptr<TStammliste> w(MasterLists::create(name, s.db()));
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *plz = qobject_cast<TPostleitzahlen *>(w.get());
    QList<QToolBar *> bars{w->toolBar()};
    if (plz)
        bars << plz->countryBar();
    for (QToolBar *bar : std::as_const(bars)) {
        // No button behind the toolbar's "»".
        auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(!more || !more->isVisible());
        for (QAction *a : bar->actions()) {
            if (!a->isVisible())
                continue; // ".CAB" until the toolbar is double-clicked
            QWidget *b = bar->widgetForAction(a);
            QVERIFY2(b && b->isVisible() && bar->rect().contains(b->geometry()), qPrintable(a->text()));
        }
    }
    for (const char *key : {"post", "close"})
        QVERIFY(w->button(QString::fromLatin1(key))->isVisible());
    if (plz) {
        // The country choice with its buttons, shown whole.
        QComboBox *combo = plz->comboPLZ();
        QVERIFY(combo->isVisible());
        QVERIFY(plz->countryBar()->rect().contains(combo->geometry()));
        QCOMPARE(combo->currentText(), QStringLiteral("DE - Deutschland"));
    }
    // The window stays on the screen; the height stored is kept.
    const QRect avail = w->screen()->availableGeometry();
    QVERIFY(avail.contains(w->frameGeometry()));
    QCOMPARE(w->height(), stored.height());

    QVERIFY(w->close());
}

// Before the window manager frames a window its frame is unknown. A window restored just below
// where its title bar was must not be pushed up so far that the title bar leaves the screen.
void TestFenstergroesse::unframedWindowLeavesRoomForTitleBar() {
    QWidget w;
    w.setGeometry(133, 23, 700, 736);
    QCOMPARE(w.frameGeometry(), w.geometry());
    TGF::fitToScreen(&w);
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(w.geometry().top() >= avail.top() + 20, qPrintable(QString::number(w.geometry().top())));
    QVERIFY(w.geometry().bottom() < avail.bottom());
    QCOMPARE(w.geometry().left(), 133);
}

void TestFenstergroesse::messageBoxShowsTitle_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("ok") << QStringLiteral("ok") << QString();
    QTest::newRow("question") << QStringLiteral("Datensatz löschen?") << QString();
    QTest::newRow("own title") << QStringLiteral("ok") << QStringLiteral("Reparatur fehlgeschlagen / Repair failed");
}

void TestFenstergroesse::messageBoxShowsTitle() {
    QFETCH(QString, text);
    QFETCH(QString, title);
    QMessageBox box;
    Msg::setUpBox(box, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, title);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.windowTitle(), title.isEmpty() ? QStringLiteral("VelmoPersonal") : title);
    // A title bar's icon and buttons take some 120 pixels beside the bold title.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    QVERIFY(box.width() >= QFontMetrics(font).horizontalAdvance(box.windowTitle()) + 120);
    QVERIFY(box.text() == text);
    box.close();
}

// The report designer and the preview fit the screen like every window; a landscape page
// opens fitted to the preview's width.
void TestFenstergroesse::reportWindowsFitScreen() {
    const QByteArray xml = R"(<report name="Quer"><page size="A4" orientation="landscape"/>
        <reportTitle height="10"><text x="0" y="0" w="100" h="6">Quer</text></reportTitle></report>)";
    QList<Report::TemplateError> errors;
    const std::optional<Report::Template> t = Report::parseTemplate(xml, &errors);
    QVERIFY(t);
    const Report::PreparedReport prepared = Report::prepare(*t, {});
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    Report::PreviewDialog preview(prepared);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QVERIFY2(avail.contains(preview.frameGeometry()), qPrintable(QStringLiteral("%1x%2").arg(preview.width()).arg(preview.height())));
    QCOMPARE(preview.previewWidget()->zoomMode(), QPrintPreviewWidget::FitToWidth);

    Report::DesignerDialog designer(QStringLiteral("Quer.vrt"), xml,
                                    [&](const Report::Template &tt) { return Report::prepare(tt, {}); },
                                    [](const QByteArray &, QString *) { return true; });
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    QVERIFY(avail.contains(designer.frameGeometry()));
    for (QPushButton *b : designer.findChildren<QPushButton *>())
        QVERIFY2(avail.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())), qPrintable(b->text()));

    // The PDF export's file field shows a whole path.
    int fieldWidth = 0;
    QTimer::singleShot(0, &designer, [&] {
        QWidget *dlg = QApplication::activeModalWidget();
        if (!dlg)
            return;
        if (auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("edtDatei")))
            fieldWidth = edit->width();
        static_cast<QDialog *>(dlg)->reject();
    });
    QString file = QStringLiteral("/home/anna/.local/share/VelmoPersonal/Personalliste.pdf");
    Report::PdfOptions options;
    QVERIFY(!Report::pdfExportDialog(nullptr, &file, &options));
    QVERIFY2(fieldWidth >= QFontMetrics(QApplication::font()).horizontalAdvance(file), qPrintable(QString::number(fieldWidth)));
}

void TestFenstergroesse::employeeRecordShowsPay() {
    VelmoTest::SchemaDatabase s(QStringLiteral("sqlite"));
    session().setAblage(Session::Ablage::unter(s.rootPath()));
    Db::run(s.db(), QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname) VALUES (1, 'Öztürk', 'Ärne')"));
    TMitarbeiter w(s.db());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.width(), 1100);
    auto *scroll = w.findChild<QScrollArea *>();
    QVERIFY(scroll);
    QWidget *view = scroll->viewport();
    const QRect visible = view->rect();
    // Every input of the pay panel lies wholly in the visible part of the page, without
    // scrolling sideways.
    const char *pay[] = {"Stundenlohn", "StundensatzIntern", "Grundvergütung", "Vorschuß_Abzug",
                         "Vorschuß_Auszahlung", "Pensionskasse", "PensionskasseAG", "VL", "Sachbezüge",
                         "Weihnachtsgeld", "Arbeitskleidung", "Gratifikation", "Monatsgrundentgelt",
                         "Stundensatz", "kmSatz", "LimitBestellung", "UrlaubsgeldMK2"};
    for (const char *column : pay) {
        QWidget *field = w.fieldWidget(QString::fromUtf8(column));
        QVERIFY2(field, column);
        const QRect at(field->mapTo(view, QPoint(0, 0)), field->size());
        QVERIFY2(at.left() >= visible.left() && at.right() <= visible.right(),
                 qPrintable(QStringLiteral("%1 %2..%3 of %4").arg(QString::fromUtf8(column)).arg(at.left())
                                .arg(at.right()).arg(visible.width())));
        QVERIFY2(field->width() >= 80, column);
    }
}

// The personnel number in the record's head is as wide as a number needs, as the name
// displays beside it, not as wide as the barcode buttons below it.
void TestFenstergroesse::employeeHeaderNumberWidth() {
    VelmoTest::SchemaDatabase s(QStringLiteral("sqlite"));
    session().setAblage(Session::Ablage::unter(s.rootPath()));
    Db::run(s.db(), QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname) VALUES (12345, 'Öztürk', 'Ärne')"));
    TMitarbeiter w(s.db());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.locatePersonalnummer(12345));
    auto *nr = w.findChild<QLineEdit *>(QStringLiteral("DBTextPersonalnummer"));
    auto *name = w.findChild<QLineEdit *>(QStringLiteral("DBTextNachname"));
    auto *barcode = w.findChild<QToolBar *>(QStringLiteral("ToolBar2"));
    QVERIFY(nr && name && barcode);
    QCOMPARE(nr->text(), QStringLiteral("12345"));
    QVERIFY2(nr->width() <= name->width() && nr->width() < barcode->width() * 2 / 3,
             qPrintable(QStringLiteral("%1 %2 %3").arg(nr->width()).arg(name->width()).arg(barcode->width())));
    QVERIFY(nr->width() > nr->fontMetrics().horizontalAdvance(nr->text()) + 8);
}

// The list of scan days to evaluate shows its "Hinweis" whole beside the day's scans.
void TestFenstergroesse::scanDaysHintWhole() {
    VelmoTest::SchemaDatabase sdb(QStringLiteral("sqlite"));
    const QSqlDatabase db = sdb.db();
    Clock::setFixed(QDateTime(QDate(2026, 6, 10), QTime(9, 30)));
    Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname) VALUES (7, ?, ?)"),
            {QStringLiteral("Berger-Özdemir"), QStringLiteral("Anna")});
    for (const auto &[time, code] : {std::pair{QTime(), int(TimeRecording::Anmeldung)},
                                     std::pair{QTime(16, 0), int(TimeRecording::Abmeldung)}}) {
        TimeRecording::Scan s;
        s.personalnummer = 7;
        s.datum = QDate(2026, 6, 9);
        s.uhrzeit = time;
        s.funktion = code;
        TimeRecording::insertScan(db, s);
    }
    TZeiterfassung w(db);
    w.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTabWidget *pages = w.pages();
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {},
                      pages->tabBar()->tabRect(TZeiterfassung::PageAuswertung).center());
    Dataset *days = w.tageAuswertung();
    auto *list = w.findChild<DBGrid *>(QStringLiteral("wwDBGrid17"));
    QVERIFY(list);
    const int col = days->model()->columnOf(QStringLiteral("Hinweis"));
    const QModelIndex hint = list->model()->index(list->shownRow(0), col);
    QCOMPARE(hint.data().toString(), QString::fromUtf8(TimeRecording::kScanOhneUhrzeit));
    QHeaderView *h = list->horizontalHeader();
    QVERIFY2(h->sectionSize(col) > list->fontMetrics().horizontalAdvance(hint.data().toString()),
             qPrintable(QString::number(h->sectionSize(col))));
    // The whole column lies inside the list: nothing to scroll to.
    QVERIFY2(h->sectionViewportPosition(col) + h->sectionSize(col) <= list->viewport()->width(),
             qPrintable(QStringLiteral("%1 + %2 > %3")
                            .arg(h->sectionViewportPosition(col))
                            .arg(h->sectionSize(col))
                            .arg(list->viewport()->width())));
    // The scans beside it keep room for their grid.
    QVERIFY(w.findChild<DBGrid *>(QStringLiteral("wwDBGrid18"))->width() > 300);
    Clock::reset();
}

// The tests run on a screen of 1366 x 768.
int main(int argc, char *argv[]) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(R"({"screens": [{"name": "Bildschirm", "x": 0, "y": 0, "width": 1366, "height": 768,
               "logicalDpi": 96, "logicalBpi": 96, "dpr": 1}]})");
    f.close();
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestFenstergroesse t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_fenstergroesse.moc"
