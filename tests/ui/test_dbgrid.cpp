/*
 * Qt Test suite for the data grid, driven through real mouse clicks on header sections, toolbar
 * buttons and scripted dialogs. Each slot builds its own grid, either the `Fixture` over a
 * three-row standard model or a grid bound to a `Dataset` on a test database. It then checks the
 * sort text, the title marks, the column layout saved to the session's grid ini file, the
 * spreadsheet export and the cell hint. The column chooser runs modally, so its answers are queued
 * through `onModal` before the blocking call. Save dialogs and message boxes are answered in order
 * from the `Msg::Test` queue.
 */
#include "base/session.h"
#include "base/inifile.h"
#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"
#include "common/ui/listbuttons.h"
#include "base/ui/msgbox.h"
#include "base/ui/openfile.h"
#include "common/ui/unit_gridconfig.h"
#include "data/dataset.h"
#include "platform/sylk.h"
#include "testdb.h"
#include "testmodel.h"
#include "openedurls.h"
#include "strictwarnings.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QDir>
#include <QtTest>
#include <memory>

// One slot per grid feature. Every slot builds its own widgets, so no grid state carries from one
// test to the next.
class TestDBGrid : public QObject {
    Q_OBJECT
private slots:
    // Set once for the whole run, before any slot builds a widget.
    void initTestCase() { VelmoTest::guardWarnings(); }
    // Each test gets a new temporary data root, and the previous one is destroyed by the reset.
    void init() { root.reset(new VelmoTest::TempDataRoot); }
    void titleClicks();
    // Adds one row per database engine, read back by `QFETCH(engine)` in the test.
    void titleClickSortsDatasetOnce_data() { VelmoTest::addEngineRows(); }
    void titleClickSortsDatasetOnce();
    void layoutKeptWithWindow();
    void columnChooser();
    void columnChooserCancelAndDefaults();
    void exportToFile();
    void exportFailureDoesNotAsk();
    void autosizeAndHints();
    void recordStepsWithoutDataset();

private:
    QScopedPointer<VelmoTest::TempDataRoot> root;
};

namespace {
// A window "Abteilungen" with grid "wwDBGrid1" over Nachname, Vorname, Betrag.
struct Fixture {
    // Parent of the grid, so it owns and destroys it. Its object name is the first half of the
    // default ini section name.
    QWidget window;
    DBGrid *grid;
    QStandardItemModel model;
    Fixture() {
        window.setObjectName(QStringLiteral("Abteilungen"));
        grid = new DBGrid(&window, QStringLiteral("wwDBGrid1"));
        auto *lay = new QVBoxLayout(&window);
        lay->addWidget(grid);
        // The third row leaves Betrag empty (a null `QVariant`), which the export test relies on
        // to check that a null writes no cell.
        VelmoTest::fillModel(&model, {"Nachname", "Vorname", "Betrag"},
                             {{"Meier", "Udo", 12.5}, {"Abel", "Eva", 3}, {"Meier", "Anna", QVariant()}});
        grid->setSourceModel(&model);
        window.resize(500, 300);
    }
    // Clicks the middle of the section for a logical column. `sectionViewportPosition` is relative
    // to the header's viewport, so the point still hits the section after columns are moved or
    // scrolled.
    void clickTitle(int logical, Qt::KeyboardModifiers mods = {}) {
        QHeaderView *h = grid->horizontalHeader();
        const QPoint p(h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, p);
    }
    // Field names of the columns the grid currently shows, in shown order.
    QStringList shownFields() const {
        QStringList f;
        for (const GridColumn &c : grid->shownColumns())
            f << c.field;
        return f;
    }
};

// Runs `fn` on the next modal dialog once it is open; a dialog that a failed check left
// open is closed so that the test does not hang.
template <typename Fn> void onModal(Fn fn) {
    // The zero-delay timer runs inside the nested event loop of the dialog that the caller opens
    // next. Until a modal widget exists, it re-queues itself.
    QTimer::singleShot(0, [fn] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w) {
            onModal(fn);
            return;
        }
        fn(w);
        // A failing `QVERIFY` in `fn` only returns from `fn`, so a dialog it left open is rejected
        // here. This lets the blocking call return and the test report the failure.
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            d->reject();
    });
}
} // namespace

void TestDBGrid::titleClicks() {
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // A plain click on Nachname sorts by it ascending; a second click on the same title turns it
    // to descending.
    f.clickTitle(0);
    QCOMPARE(f.grid->sortText(), QStringLiteral("Nachname"));
    f.clickTitle(0);
    QCOMPARE(f.grid->sortText(), QStringLiteral("Nachname DESC"));
    // Ctrl adds Vorname as a further key and keeps the existing one.
    f.clickTitle(1, Qt::ControlModifier);
    QCOMPARE(f.grid->sortText(), QStringLiteral("Nachname DESC,Vorname"));
    // Traced: Nachname DESC gives Meier, Meier, Abel, and Vorname ascending orders the two Meiers
    // as Anna, Udo. So row 0 shows Anna.
    QCOMPARE(f.grid->model()->index(0, 1).data().toString(), QStringLiteral("Anna"));
    QCOMPARE(TGF::wwgridtitel(f.grid, "Nachname"), GridSort::Mark::Descending);
    QCOMPARE(TGF::wwgridtitel(f.grid, "Vorname"), GridSort::Mark::Ascending);
    QCOMPARE(TGF::wwgridtitel(f.grid, "Betrag"), GridSort::Mark::None);
    // A click without Ctrl replaces the whole sort with the single clicked key.
    f.clickTitle(1);
    QCOMPARE(f.grid->sortText(), QStringLiteral("Vorname"));
    // A grid without title buttons does not sort.
    f.grid->setTitleButtons(false);
    f.clickTitle(0);
    QCOMPARE(f.grid->sortText(), QStringLiteral("Vorname"));
}

void TestDBGrid::titleClickSortsDatasetOnce() {
    QFETCH(QString, engine);
    // The data row supplies the engine name; each engine gets its own database.
    VelmoTest::TestDatabase t(engine);
    // Spelled as the catalogue spells its names, which PostgreSQL would fold otherwise.
    Db::run(t.db(), QStringLiteral("CREATE TABLE Leute (\"ID\" INTEGER PRIMARY KEY, \"Nachname\" varchar(20), "
                                   "\"Vorname\" varchar(20))"));
    // The expected orders below place Ärger between Abel and Meier. A plain byte comparison would
    // not do that, since Ä sorts after M by code point.
    Db::run(t.db(), QStringLiteral("INSERT INTO Leute (\"ID\", \"Nachname\", \"Vorname\") VALUES (1, 'Meier', "
                                   "'Udo'), (2, 'Abel', 'Eva'), (3, 'Ärger', 'Bert'), (4, 'Meier', 'Anna')"));
    Dataset ds(t.db(), QStringLiteral("Leute"));
    // The order starts by ID (Meier Udo, Abel Eva, Ärger Bert, Meier Anna), so every later order
    // can only come from a sort.
    ds.setOrderBy(QStringLiteral("\"ID\""));
    QWidget window;
    auto *grid = new DBGrid(&window, QStringLiteral("wwDBGrid1"));
    (new QVBoxLayout(&window))->addWidget(grid);
    grid->bindDataset(&ds);
    using Mode = QAbstractItemModelTester::FailureReportingMode;
    // Both the dataset's model and the grid's own model are checked for consistent signals through
    // every step below. Any breach fails the test.
    QAbstractItemModelTester modelTester(ds.model(), Mode::QtTest);
    QAbstractItemModelTester proxyTester(grid->model(), Mode::QtTest);
    ds.open();
    window.resize(500, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The spies are set up after open and show, so they count only what the title clicks and later
    // calls emit.
    QSignalSpy resets(ds.model(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(ds.model(), &QAbstractItemModel::layoutChanged);
    QSignalSpy shownResets(grid->model(), &QAbstractItemModel::modelReset);
    QSignalSpy shownLayouts(grid->model(), &QAbstractItemModel::layoutChanged);
    // Columns 1 and 2 of the grid model are Nachname and Vorname; column 0 is the ID.
    const auto shown = [grid] {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, 1).data().toString() + u' ' + grid->model()->index(r, 2).data().toString();
        return out;
    };
    const QHeaderView *h = grid->horizontalHeader();
    const auto clickTitle = [h](int logical, Qt::KeyboardModifiers mods = {}) {
        const QPoint p(h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, p);
    };
    // One click: the dataset sorts once (its order is the grid's, its navigation's and its
    // reports'), one layout change and no reset on either model; the grid's current cell
    // stays on the dataset's row.
    clickTitle(1);
    QCOMPARE(ds.sortText(), QStringLiteral("Nachname"));
    // The two Meier rows keep their earlier ID order (Udo 1, Anna 4), as only Nachname is a key.
    QCOMPARE(shown(), (QStringList{"Abel Eva", "Ärger Bert", "Meier Udo", "Meier Anna"}));
    QCOMPARE(layouts.size(), 1);
    QCOMPARE(shownLayouts.size(), 1);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(shownResets.size(), 0);
    QCOMPARE(grid->currentIndex().row(), ds.currentRow());
    // Several keys by Ctrl; the marks follow the grid's sort.
    clickTitle(2, Qt::ControlModifier);
    QCOMPARE(ds.sortText(), QStringLiteral("Nachname,Vorname"));
    QCOMPARE(shown(), (QStringList{"Abel Eva", "Ärger Bert", "Meier Anna", "Meier Udo"}));
    QCOMPARE(TGF::wwgridtitel(grid, "Vorname"), GridSort::Mark::Ascending);
    QCOMPARE(shownResets.size(), 0);
    // Refresh and close/open keep the order; the model's own sort is the dataset's.
    ds.refresh();
    QCOMPARE(shown(), (QStringList{"Abel Eva", "Ärger Bert", "Meier Anna", "Meier Udo"}));
    QCOMPARE(grid->currentIndex().row(), ds.currentRow());
    ds.close();
    ds.open();
    QCOMPARE(shown(), (QStringList{"Abel Eva", "Ärger Bert", "Meier Anna", "Meier Udo"}));
    // Sorting the dataset's model directly must reach the grid. Column 2 descending gives Udo,
    // Eva, Bert, Anna, and the grid's sort text and title mark follow.
    ds.model()->sort(2, Qt::DescendingOrder);
    QCOMPARE(shown(), (QStringList{"Meier Udo", "Abel Eva", "Ärger Bert", "Meier Anna"}));
    QCOMPARE(grid->sortText(), QStringLiteral("Vorname DESC"));
    QCOMPARE(TGF::wwgridtitel(grid, "Vorname"), GridSort::Mark::Descending);
    // Setting the sort while a row is pending posts it first.
    QVERIFY(grid->moveToShownRow(0));
    QVERIFY(ds.edit());
    QVERIFY(ds.setValue(QStringLiteral("Vorname"), QStringLiteral("Zoe")));
    grid->setSortText(QStringLiteral("Vorname"));
    // Browse state proves that the pending edit was posted before sorting. The edited row (now
    // Zoe) sorts last, at row 3, and stays current.
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QCOMPARE(shown().last(), QStringLiteral("Meier Zoe"));
    QCOMPARE(grid->currentIndex().row(), 3);
}

void TestDBGrid::layoutKeptWithWindow() {
    {
        // Inner scope, so this first window and grid are destroyed before the second fixture is
        // built.
        Fixture f;
        TGF::keepGridLayouts(&f.window);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.shownFields(), (QStringList{"Nachname", "Vorname", "Betrag"})); // no section: design stays
        // Each entry is field, width, title and read-only flag, as the checks on the restored grid
        // show.
        f.grid->setColumns({{"Betrag", 77, "", true}, {"Nachname", 140, "Name", false}});
        f.window.hide();
    }
    // The section name is the window's object name followed by the grid's name.
    QVERIFY(IniFile(session().gridinidatei()).sectionExists(QStringLiteral("AbteilungenwwDBGrid1")));
    Fixture g;
    TGF::keepGridLayouts(&g.window);
    g.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g.window));
    // The restored grid shows only the two saved columns, in the saved order.
    QCOMPARE(g.shownFields(), (QStringList{"Betrag", "Nachname"}));
    // Column 2 is Betrag's logical index in the model (Nachname 0, Vorname 1, Betrag 2). Its saved
    // width returns even though it is shown first.
    QCOMPARE(g.grid->columnWidth(2), 77);
    // Logical section 0 is Nachname, which shows its saved title "Name".
    QCOMPARE(g.grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    // Betrag was saved read-only, so its cells lose the editable flag.
    QVERIFY(!(g.grid->model()->flags(g.grid->model()->index(0, 2)) & Qt::ItemIsEditable));
    // A configured section name wins over window + grid name.
    g.grid->setIniSection(QStringLiteral("Personallisteneu7d"));
    QVERIFY(g.grid->saveLayout());
    QVERIFY(IniFile(session().gridinidatei()).sectionExists(QStringLiteral("Personallisteneu7d")));
}

void TestDBGrid::columnChooser() {
    Fixture f;
    // Two design columns leave Betrag as the only field to choose.
    f.grid->setDesignColumns({{"Nachname", 120, "", false}, {"Vorname", 90, "", false}});
    onModal([](QWidget *w) {
        auto *dlg = qobject_cast<TGridConfig *>(w);
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("GridConfig"));
        QCOMPARE(dlg->listSelected->topLevelItemCount(), 2);
        QCOMPARE(dlg->listAvailable->topLevelItemCount(), 1); // Betrag only
        QCOMPARE(dlg->btnTakeSelected->toolTip(), QStringLiteral("selektierte übernehmen"));
        // The possible fields stand left, the chosen ones right, so ">" points into the grid.
        QVERIFY(dlg->listAvailable->mapTo(dlg, QPoint()).x() < dlg->listSelected->mapTo(dlg, QPoint()).x());
        // ">" takes the selected possible field into the chosen list.
        dlg->listAvailable->topLevelItem(0)->setSelected(true);
        dlg->btnTakeSelected->click();
        QCOMPARE(dlg->listAvailable->topLevelItemCount(), 0);
        // Moved to the top (as by dragging), with its own width and read-only flag.
        QTreeWidgetItem *betrag = dlg->listSelected->takeTopLevelItem(2);
        betrag->setText(1, QStringLiteral("66"));
        betrag->setText(2, QStringLiteral("-1"));
        dlg->listSelected->insertTopLevelItem(0, betrag);
        // "<" removes the selected chosen field again.
        dlg->listSelected->topLevelItem(2)->setSelected(true);
        dlg->btnRemoveSelected->click();
        QCOMPARE(dlg->listAvailable->topLevelItem(0)->text(0), QStringLiteral("Vorname"));
        dlg->btnOk->click();
    });
    TGF::wwgridconfig(f.grid);
    // Only the chosen list on OK decides the shown columns and their order.
    QCOMPARE(f.shownFields(), (QStringList{"Betrag", "Nachname"}));
    // Logical column 2 is Betrag, which got width 66 in the dialog.
    QCOMPARE(f.grid->columnWidth(2), 66);
    QVERIFY(f.grid->proxy()->isReadOnly(QStringLiteral("Betrag")));
    GridColumns saved;
    // OK also writes the layout under the default section name.
    QVERIFY(GridLayout::load(session().gridinidatei(), QStringLiteral("AbteilungenwwDBGrid1"), &saved));
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved.first().field, QStringLiteral("Betrag"));
}

void TestDBGrid::columnChooserCancelAndDefaults() {
    Fixture f; // no design column list
    onModal([](QWidget *w) {
        auto *dlg = qobject_cast<TGridConfig *>(w);
        // With no design column list, nothing starts as chosen, although the grid shows all three
        // fields.
        QCOMPARE(dlg->listSelected->topLevelItemCount(), 0);
        QCOMPARE(dlg->listAvailable->topLevelItemCount(), 3);
        dlg->btnTakeAll->click();
        QCOMPARE(dlg->listSelected->topLevelItemCount(), 3);
        dlg->btnCancel->click();
    });
    TGF::wwgridconfig(f.grid);
    // Even after Cancel the section exists, while the grid keeps its three columns.
    QVERIFY(IniFile(session().gridinidatei()).sectionExists(QStringLiteral("AbteilungenwwDBGrid1"))); // written after cancel too
    QCOMPARE(f.shownFields().size(), 3);

    f.grid->setDesignColumns({{"Vorname", 0, "", false}});
    f.grid->setColumns({{"Betrag", 0, "", false}});
    // Defaults restores the design columns (Vorname), replacing the columns set just before
    // (Betrag).
    onModal([](QWidget *w) { qobject_cast<TGridConfig *>(w)->btnDefaults->click(); });
    TGF::wwgridconfig(f.grid);
    QCOMPARE(f.shownFields(), QStringList{"Vorname"});
}

void TestDBGrid::exportToFile() {
    Fixture f;
    // The export follows this shown order: Abel Eva, Meier Udo, Meier Anna.
    f.grid->setSortText(QStringLiteral("Nachname"));
    Msg::Test::enable();
    auto opened = std::make_unique<VelmoTest::OpenedUrls>();
    const QString name = session().programmpfad() + QStringLiteral("Personalliste");
    Msg::Test::queue(name); // the save dialog: the name without extension
    // Answers the "open export file" question with No, so nothing is opened.
    Msg::Test::queue(int(QMessageBox::No));
    QVERIFY(TGF::wwgridexcelexport(f.grid, QStringLiteral("Personalliste.xls")));
    QCOMPARE(Msg::Test::shown(), QStringList{QStringLiteral("Exportdatei öffnen")});
    QFile file(name + QStringLiteral(".xls"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray out = file.readAll();
    // Each cell is written as `C;Y<row>;X<column>;K<value>`, with 1-based rows and columns and
    // CRLF endings. Text is quoted and numbers are bare, and row 1 holds the titles.
    QVERIFY(out.startsWith("ID;PWXL;N;E\r\nC;Y1;X1;K\"Nachname\"\r\n"));
    // Row 2 is Abel Eva with Betrag 3, the first row in Nachname order.
    QVERIFY(out.contains("C;Y2;X1;K\"Abel\"\r\nC;Y2;X2;K\"Eva\"\r\nC;Y2;X3;K3\r\n")); // sorted as shown
    // Row 3 is Meier Udo with 12.5, and row 4 is Meier Anna, whose null Betrag writes no record.
    QVERIFY(out.contains("C;Y3;X3;K12.5\r\n"));
    QVERIFY(!out.contains("C;Y4;X3")); // NULL: no record
    QVERIFY(opened->urls.isEmpty());

    // "Ja" opens the file ...
    Msg::Test::queue(name);
    Msg::Test::queue(int(QMessageBox::Yes));
    QVERIFY(TGF::wwgridexcelexport(f.grid, QStringLiteral("Personalliste.xls")));
    // With the capture in place, Yes records the open request for the written file.
    QCOMPARE(opened->files(), QStringList{name + QStringLiteral(".xls")});

    // ... and when no program opens it (the test platform has none), the user is told where it is.
    opened.reset();
    Msg::Test::clear();
    Msg::Test::queue(name);
    Msg::Test::queue(int(QMessageBox::Yes));
    QVERIFY(TGF::wwgridexcelexport(f.grid, QStringLiteral("Personalliste.xls")));
    // Two messages: the open question, then the one that names the file's location in native
    // separators.
    QCOMPARE(Msg::Test::shown().size(), 2);
    QVERIFY(Msg::Test::shown().last().contains(QDir::toNativeSeparators(name + QStringLiteral(".xls"))));
    Msg::Test::enable(false);
}

void TestDBGrid::exportFailureDoesNotAsk() {
    Fixture f;
    Msg::Test::enable();
    // The folder "fehlt" is not created, so writing the file fails.
    Msg::Test::queue(session().programmpfad() + QStringLiteral("fehlt/Liste.xls"));
    QVERIFY(!TGF::wwgridexcelexport(f.grid, QStringLiteral("Liste.xls")));
    // Only the failure message appears; the open question is never asked.
    QCOMPARE(Msg::Test::shown().size(), 1);
    QVERIFY(Msg::Test::shown().first().startsWith(QStringLiteral("Die Exportdatei")));
    // Cancelled save dialog: nothing at all.
    Msg::Test::clear();
    // Nothing is queued, so the save dialog counts as cancelled and the export returns false.
    QVERIFY(!TGF::wwgridexcelexport(f.grid, QStringLiteral("Liste.xls")));
    QVERIFY(Msg::Test::shown().isEmpty());
    Msg::Test::enable(false);
}

void TestDBGrid::autosizeAndHints() {
    Fixture f;
    // A long text in row 0, column 0, wider than any autosized column should get by its title
    // alone.
    f.model.setItem(0, 0, new QStandardItem(QString(60, u'x') + QStringLiteral(" Ende")));
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Every column starts at 5 pixels, so the check below proves that autosize widened each one.
    for (int c = 0; c < 3; ++c)
        f.grid->setColumnWidth(c, 5);
    TGF::wwgridautosize(f.grid);
    for (int c = 0; c < 3; ++c)
        QVERIFY2(f.grid->columnWidth(c) > 20, qPrintable(QString::number(c)));
    // A text wider than its column gets the grey, wrapped hint of at most 400 pixels.
    f.grid->setColumnWidth(0, 40);
    const QModelIndex longCell = f.grid->model()->index(0, 0);
    // With the column cut to 40 pixels, the long cell no longer fits, so a hint is shown.
    QVERIFY(f.grid->showCellHint(longCell, QPoint(10, 10)));
    QLabel *hint = f.grid->hintWindow();
    QVERIFY(hint->isVisible());
    QVERIFY(hint->wordWrap());
    QVERIFY(hint->width() <= 400);
    QVERIFY(hint->styleSheet().contains(QStringLiteral("#EBEBEB")));
    // Column 1 was widened by the autosize, so "Eva" fits and no hint is shown.
    QVERIFY(!f.grid->showCellHint(f.grid->model()->index(1, 1), QPoint(10, 10))); // "Eva" fits
}

// The record steps of a grid over a plain model (no dataset) walk the rows as shown.
void TestDBGrid::recordStepsWithoutDataset() {
    Fixture f;
    auto *bar = new QToolBar(&f.window);
    f.window.layout()->addWidget(bar);
    // Adds the step actions named with the "btn" prefix, which the lambda below finds by object
    // name.
    addRecordSteps(bar, f.grid, QStringLiteral("btn"));
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.clickTitle(1); // by Vorname: Anna, Eva, Udo
    const auto click = [bar](const char *name) {
        // `QVERIFY` here only leaves the lambda, and the test then fails.
        QAction *a = bar->findChild<QAction *>(QLatin1String(name));
        QVERIFY(a);
        QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
    };
    const auto current = [&f] { return f.grid->currentIndex().siblingAtColumn(1).data().toString(); };
    click("btnLetzter");
    QCOMPARE(current(), QStringLiteral("Udo"));
    // `shownCurrentRow` counts in shown (sorted) order: Udo is last of three, so it is 2.
    QCOMPARE(f.grid->shownCurrentRow(), 2);
    click("btnZurueck");
    QCOMPARE(current(), QStringLiteral("Eva"));
    click("btnErster");
    click("btnZurueck"); // stays on the first row
    QCOMPARE(current(), QStringLiteral("Anna"));
    // Only rows 0 to 2 exist, so row 3 is refused and the current row stays.
    QVERIFY(!f.grid->moveToShownRow(3));
    QCOMPARE(current(), QStringLiteral("Anna"));
}

// Creates the application object that the widgets need and runs every private slot in order.
QTEST_MAIN(TestDBGrid)
#include "test_dbgrid.moc"
