/*
 * Tests the report bar of a list window by clicking its tool buttons as a user does. Each Fixture
 * builds a window with a grid over a two-row model, a report bar, a recording host and its own
 * in-memory SQLite connection holding one sysdat row. The bar takes its datasets from a callback
 * that reads the grid's current model. Every run setup appends one line to `bound` with the report
 * name and the names of slots 1 to 10. Tests then check that list and what the host recorded:
 * previews, designs, print jobs or an exported file.
 */
#include "common/berichte.h"
#include "base/session.h"
#include "base/paths.h"
#include "common/ui/dbgrid.h"
#include "base/ui/msgbox.h"
#include "common/ui/reportbar.h"
#include "recordinghost.h"
#include "testdb.h"
#include "testmodel.h"
#include "strictwarnings.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

class TestReportBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void init() { root.reset(new VelmoTest::TempDataRoot); }
    void buttonsBindSlotsAndRun();
    void reportChosenInCombo();
    void exportWritesTheGrid();

private:
    QScopedPointer<VelmoTest::TempDataRoot> root;
};

namespace {
// A list window: a grid over Nachname, Vorname and a report bar for "Personalliste".
struct Fixture {
    QWidget window;
    DBGrid *grid;
    ReportBar *bar;
    QStandardItemModel model;
    RecordingHost host;
    QSqlDatabase db;
    QString connection; // one of its own: two fixtures may live at once
    QStringList bound; // report name and the slot names 1 … 10 at each binding
    Fixture(bool withCopy = false) {
        window.setObjectName(QStringLiteral("Personalliste"));
        grid = new DBGrid(&window, QStringLiteral("wwDBGrid1"));
        bar = new ReportBar(&window, QStringLiteral("Personalliste"), withCopy);
        auto *lay = new QVBoxLayout(&window);
        lay->addWidget(bar);
        lay->addWidget(grid);
        VelmoTest::fillModel(&model, {"Nachname", "Vorname"}, {{"Meier", "Udo"}, {"Abel", "Eva"}});
        grid->setSourceModel(&model);
        // The static counter gives every fixture its own connection name, such as reportbar1 and
        // then reportbar2 for the second fixture in buttonsBindSlotsAndRun; reusing a name would
        // replace a connection that another live fixture still holds.
        static int count = 0;
        connection = QStringLiteral("reportbar%1").arg(++count);
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE sysdat (Firma TEXT)"));
        QSqlQuery(db).exec(QStringLiteral("INSERT INTO sysdat VALUES ('Velmo GmbH')"));
        bar->setDatabase(db);
        bar->setHost(&host);
        bar->setDatasets([this] {
            return QList<Report::DataSetPtr>{Report::fromModel(grid->model(), QStringLiteral("tablePersonal"))};
        });
        // Empty slots still add a field, so a run that binds only slots 1 and 2 records eleven
        // comma-separated fields, the last eight of them empty.
        bar->setRunSetup([this](TGF::Berichtslauf &lauf) {
            QStringList names{lauf.name};
            for (int i = 1; i <= 10; ++i)
                names << (lauf.daten[i] ? lauf.daten[i]->name() : QString());
            bound << names.join(u',');
        });
        window.resize(700, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // The handle is released before removeDatabase, because Qt warns when a connection is removed
    // while a QSqlDatabase still refers to it.
    ~Fixture() {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    }
    // QTRY_VERIFY waits until the button is laid out and shown; a failed check returns from this
    // helper only, not from the test.
    void click(QAction *a) {
        QWidget *w = bar->widgetForAction(a);
        QVERIFY(w);
        QTRY_VERIFY(w->isVisible());
        QTest::mouseClick(w, Qt::LeftButton);
    }
};
} // namespace

void TestReportBar::buttonsBindSlotsAndRun() {
    Fixture f;
    QCOMPARE(f.bar->actDesign->toolTip(), QStringLiteral("Drucklayout öffnen und bearbeiten"));
    QCOMPARE(f.bar->actPreview->toolTip(), QStringLiteral("Drucklayout in Vorschau öffnen"));
    QCOMPARE(f.bar->actPrint->toolTip(), QStringLiteral("Layout drucken (Strg+P)"));
    QCOMPARE(f.bar->actPdf->toolTip(), QStringLiteral("Layout per PDF anzeigen"));
    QVERIFY(!f.bar->widgetForAction(f.bar->actCopy)->isVisible());
    QVERIFY(!f.bar->widgetForAction(f.bar->actExport)->isVisible());

    // The grid sorted by Nachname: the report reads the rows in that order.
    QHeaderView *h = f.grid->horizontalHeader();
    // A click on the first header section sorts by Nachname, so "Abel" becomes the first row that
    // the report reads.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(0) + 5, h->height() / 2));
    f.click(f.bar->actPreview);
    // Slot 1 holds the sysdat table and slot 2 the grid's dataset, named after the fromModel call
    // in the fixture.
    QCOMPARE(f.bound, QStringList{QStringLiteral("Personalliste,tablesysdat,tablePersonal,,,,,,,,")});
    QCOMPARE(f.host.lauf.name, QStringLiteral("Personalliste"));
    QCOMPARE(f.host.lauf.daten[1]->value(0, 0).toString(), QStringLiteral("Velmo GmbH"));
    QCOMPARE(f.host.lauf.daten[2]->value(0, 0).toString(), QStringLiteral("Abel"));
    QCOMPARE(f.host.previews.size(), 1);
    QVERIFY(f.host.previews.first().contains(QStringLiteral("Personalliste.vrt")));

    f.click(f.bar->actDesign);
    QCOMPARE(f.host.designs.size(), 1);
    // A window that cannot save its row stops the operation.
    f.bar->setBeforeRun([] { return false; });
    f.click(f.bar->actPreview);
    QCOMPARE(f.host.previews.size(), 1);
    QCOMPARE(f.bound.size(), 2);

    // This second fixture lives alongside `f`, which is the reason the connection names must
    // differ.
    Fixture withCopy(true);
    QCOMPARE(withCopy.bar->actCopy->toolTip(), QStringLiteral("Layout Drucken mit Kopie"));
    QVERIFY(withCopy.bar->widgetForAction(withCopy.bar->actCopy)->isVisible());
}

void TestReportBar::reportChosenInCombo() {
    Fixture f;
    f.bar->setReportNames({QStringLiteral("Adressliste"), QStringLiteral("Personalliste")},
                          QStringLiteral("Drucklayout:"));
    QComboBox *combo = f.bar->reportCombo();
    QTRY_VERIFY(combo->isVisible());
    QCOMPARE(f.bar->reportName(), QStringLiteral("Adressliste"));
    // Chosen as a person does: open the popup and click the entry.
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY(view->isVisible());
    QTest::qWait(QApplication::doubleClickInterval() + 50); // the popup ignores a release at once after opening
    // Row 1 of the popup is "Personalliste", the second name passed to setReportNames.
    const QRect r = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QTRY_COMPARE(combo->currentText(), QStringLiteral("Personalliste"));
    f.click(f.bar->actPrint);
    QCOMPARE(f.bound.last().section(u',', 0, 0), QStringLiteral("Personalliste"));
    QCOMPARE(f.host.jobs.size(), 1);
}

void TestReportBar::exportWritesTheGrid() {
    Fixture f;
    f.bar->setExport(f.grid, QStringLiteral("Personalliste.xls"));
    Msg::Test::enable();
    const QString name = Paths::join(session().programmpfad(), QStringLiteral("Personalliste.xls"));
    // The queued answers are used in order: the file name first, then "No" for the next message
    // box that asks.
    Msg::Test::queue(name);
    Msg::Test::queue(int(QMessageBox::No));
    f.click(f.bar->actExport);
    // Turned off right after the click, so later message boxes are not answered from the queue.
    Msg::Test::enable(false);
    QVERIFY(QFileInfo::exists(name));
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("Meier"));
    QVERIFY(f.bound.isEmpty()); // the export binds no report
}

QTEST_MAIN(TestReportBar)
#include "test_reportbar.moc"
