/*
 * Tests three add-ons of the data grid by driving a shown window with real mouse and context-menu
 * events: a column whose cells act as links, a right-click menu that acts on the selected rows'
 * keys, and a grid that opens a detail grid under a row. The Fixture sorts three source rows by
 * Nachname, so shown rows and source rows differ, and the link and menu tests check that callbacks
 * get source rows or key values and not shown positions. The master-detail test builds its own
 * window and also checks that the detail's layout reaches the session's grid ini file.
 */
#include "common/ui/dbgrid.h"
#include "common/ui/gridselectionmenu.h"
#include "common/ui/linkcolumn.h"
#include "common/ui/masterdetailgrid.h"
#include "base/session.h"
#include "base/inifile.h"
#include "testdb.h"
#include "testmodel.h"
#include "strictwarnings.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QtTest>

class TestGridWidgets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    // Each test function gets a new VelmoTest::TempDataRoot; reset replaces the one the previous
    // test used.
    void init() { root.reset(new VelmoTest::TempDataRoot); }
    void linkColumnClicks();
    void selectionMenu();
    void masterDetail();

private:
    QScopedPointer<VelmoTest::TempDataRoot> root;
};

namespace {
// A grid over ID, Nachname, Email, sorted by Nachname (shown order differs from the data).
struct Fixture {
    QWidget window;
    DBGrid *grid;
    QStandardItemModel model;
    Fixture() {
        window.setObjectName(QStringLiteral("Liste"));
        grid = new DBGrid(&window, QStringLiteral("wwDBGrid1"));
        auto *lay = new QVBoxLayout(&window);
        lay->addWidget(grid);
        // Source rows are 0 Meier (ID 7), 1 Abel (ID 3, no mail) and 2 Kurz (ID 5); sorted by
        // Nachname they show as 0 Abel, 1 Kurz, 2 Meier.
        VelmoTest::fillModel(&model, {"ID", "Nachname", "Email"},
                             {{7, "Meier", "meier@example.org"}, {3, "Abel", ""}, {5, "Kurz", "kurz@example.org"}});
        grid->setSourceModel(&model);
        grid->setSortText(QStringLiteral("Nachname"));
        window.resize(600, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // The centre of a shown cell in viewport coordinates, where the mouse events below are sent.
    QPoint cell(int shownRow, int column) const {
        return grid->visualRect(grid->model()->index(shownRow, column)).center();
    }
    void clickCell(int shownRow, int column, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, cell(shownRow, column));
    }
};
} // namespace

void TestGridWidgets::linkColumnClicks() {
    Fixture f;
    QAction mail(QStringLiteral("Mail"));
    QList<int> clicked;
    // The field is named "email" while the header reads "Email", so this test expects the column
    // to be found regardless of case; the callback records the row number it receives.
    auto *link = new LinkColumn(f.grid, QStringLiteral("email"), [&](int row) { clicked << row; }, &mail);
    // Shown: Abel (no mail), Kurz, Meier.
    f.clickCell(1, 2);
    f.clickCell(2, 2);
    // Shown row 1 (Kurz) is source row 2 and shown row 2 (Meier) is source row 0.
    QCOMPARE(clicked, (QList<int>{2, 0})); // source rows of Kurz and Meier
    f.clickCell(0, 2); // empty cell: no link
    f.clickCell(1, 1); // another column
    QCOMPARE(clicked.size(), 2);
    // The hand cursor over a link only.
    QTest::mouseMove(f.grid->viewport(), f.cell(1, 2));
    // QTRY_COMPARE waits, because the cursor only changes once the move event has been handled.
    QTRY_COMPARE(f.grid->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(f.grid->viewport(), f.cell(1, 1));
    QTRY_COMPARE(f.grid->viewport()->cursor().shape(), Qt::ArrowCursor);
    // Without the right the column is plain text.
    mail.setEnabled(false);
    // isLink takes a shown index; with the action disabled, even a cell holding an address is not
    // a link.
    QVERIFY(!link->isLink(f.grid->model()->index(1, 2)));
    f.clickCell(1, 2);
    QCOMPARE(clicked.size(), 2);
    // Still found when the grid gets new data with the field elsewhere.
    mail.setEnabled(true);
    QStandardItemModel other;
    VelmoTest::fillModel(&other, {"Email", "ID"}, {{"a@example.org", 1}});
    // In the new model Email is column 0, so the click at shown column 0 only counts if the link
    // column finds its field again by name.
    f.grid->setSourceModel(&other);
    f.clickCell(0, 0);
    QCOMPARE(clicked.size(), 3);
}

void TestGridWidgets::selectionMenu() {
    Fixture f;
    QList<QVariantList> deleted;
    // Rows are identified by the ID column, so the row actions receive ID values.
    auto *sel = new GridSelectionMenu(f.grid, QStringLiteral("ID"));
    QAction *del = sel->addRowAction(QStringLiteral("Markierte löschen"),
                                     [&](const QVariantList &keys) { deleted << keys; });
    auto openMenu = [&] {
        // The context menu event is sent straight to the viewport over Abel's Nachname cell, with
        // the matching global position for the popup.
        QContextMenuEvent ev(QContextMenuEvent::Mouse, f.cell(0, 1), f.grid->viewport()->mapToGlobal(f.cell(0, 1)));
        QApplication::sendEvent(f.grid->viewport(), &ev);
        QTRY_VERIFY(sel->menu()->isVisible());
    };
    auto choose = [&](QAction *a) {
        // Clicks the action's own place inside the menu, as a user would choose it.
        QTest::mouseClick(sel->menu(), Qt::LeftButton, {}, sel->menu()->actionGeometry(a).center());
        QTRY_VERIFY(!sel->menu()->isVisible());
    };
    // Abel and Meier picked with Ctrl.
    f.clickCell(0, 1);
    f.clickCell(2, 1, Qt::ControlModifier);
    openMenu();
    QVERIFY(del->isEnabled());
    choose(del);
    // Abel (ID 3) and Meier (ID 7) are passed together in one call, in shown order.
    QCOMPARE(deleted, (QList<QVariantList>{{3, 7}}));

    openMenu();
    choose(sel->actSelectAll);
    // Every row is selected, keys in shown order: Abel 3, Kurz 5, Meier 7.
    QCOMPARE(sel->selectedKeys(), (QVariantList{3, 5, 7}));
    openMenu();
    choose(sel->actClearSelection);
    QVERIFY(sel->selectedKeys().isEmpty());
    openMenu();
    // With no row selected the row action is disabled.
    QVERIFY(!del->isEnabled());
    sel->menu()->close();
}

void TestGridWidgets::masterDetail() {
    QWidget window;
    window.setObjectName(QStringLiteral("Ueberstunden"));
    // Nr is the master column whose value identifies the row for which a detail is asked.
    auto *grid = new MasterDetailGrid(&window, QStringLiteral("wwDBGrid1"), QStringLiteral("Nr"));
    auto *lay = new QVBoxLayout(&window);
    lay->addWidget(grid);
    QStandardItemModel master;
    VelmoTest::fillModel(&master, {"Nr", "Nachname"}, {{7, "Meier"}, {3, "Abel"}});
    grid->setSourceModel(&master);
    QList<int> asked;
    // The factory is called with the row's Nr and returns a new model with one row of 1.5 hours
    // per Nr; for Abel (Nr 3) that gives 4.5.
    grid->setDetail(QStringLiteral("wwDBGrid2"), QStringLiteral("UeberstundenDetail"), [&](const QVariant &nr) {
        asked << nr.toInt();
        auto *m = new QStandardItemModel;
        VelmoTest::fillModel(m, {"Datum", "Stunden"}, {{"01.03.2026", nr.toInt() * 1.5}});
        return m;
    });
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The unexpanded row height, against which the expanded and collapsed heights are compared.
    const int base = grid->rowHeight(0);
    // "+" on the row title of Abel (shown second).
    QHeaderView *vh = grid->verticalHeader();
    // The vertical header is clicked 4 pixels below the top of section 1; unsorted, that row is
    // Abel.
    QTest::mouseClick(vh->viewport(), Qt::LeftButton, {}, QPoint(vh->width() / 2, vh->sectionViewportPosition(1) + 4));
    QVERIFY(grid->isExpanded(1));
    QCOMPARE(asked, QList<int>{3});
    DBGrid *detail = grid->detailGrid(1);
    QVERIFY(detail);
    QCOMPARE(detail->objectName(), QStringLiteral("wwDBGrid2"));
    QCOMPARE(detail->iniSection(), QStringLiteral("UeberstundenDetail"));
    QCOMPARE(detail->model()->index(0, 1).data().toDouble(), 4.5);
    QVERIFY(grid->rowHeight(1) > base);
    QTRY_VERIFY(detail->isVisible());
    // The detail grid lies below the row's own line, not over it.
    QVERIFY(detail->geometry().top() >= grid->rowViewportPosition(1) + base);
    // Sorting by Nachname keeps the detail with Abel, now first.
    grid->setSortText(QStringLiteral("Nachname"));
    QVERIFY(grid->isExpanded(0));
    QVERIFY(!grid->isExpanded(1));
    QCOMPARE(grid->detailGrid(0), detail);
    QCOMPARE(grid->rowHeight(1), base);
    // Double click on Meier opens its own; "−" closes Abel's and keeps its layout.
    const QPoint meier = grid->visualRect(grid->model()->index(1, 1)).topLeft() + QPoint(5, 5);
    // The point is checked to hit Meier's row itself, not the detail grid that sits in the rows
    // above.
    QVERIFY(grid->indexAt(meier).row() == 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, meier);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, meier);
    QVERIFY(grid->isExpanded(1));
    QCOMPARE(asked, (QList<int>{3, 7}));
    // Clicking Abel's row title again closes his detail and brings the row back to its base
    // height.
    QTest::mouseClick(vh->viewport(), Qt::LeftButton, {}, QPoint(vh->width() / 2, vh->sectionViewportPosition(0) + 4));
    QVERIFY(!grid->isExpanded(0));
    QCOMPARE(grid->rowHeight(0), base);
    // The detail's layout is saved under the section given to setDetail in the session's grid ini
    // file.
    QVERIFY(IniFile(session().gridinidatei()).sectionExists(QStringLiteral("UeberstundenDetail")));

    // The first column shows each row's sign where the user looks for it, and a click on
    // the sign opens and closes the detail.
    const QRect mark = grid->markerRect(0);
    // The sign's rectangle lies inside row 0's cell in the marker column.
    QVERIFY(grid->visualRect(grid->model()->index(0, grid->markerColumn())).contains(mark.center()));
    const QImage shot = grid->viewport()->grab().toImage();
    int dark = 0;
    for (int y = mark.top(); y <= mark.bottom(); ++y)
        for (int x = mark.left(); x <= mark.right(); ++x)
            dark += qGray(shot.pixel(x, y)) < 100 ? 1 : 0;
    // At least 10 pixels with a grey value below 100 inside the rectangle count as a drawn sign.
    QVERIFY2(dark >= 10, "no sign drawn in the first column");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, mark.center());
    QVERIFY(grid->isExpanded(0));
    // Meier, opened by the double click above, is closed by a click on his sign.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->markerRect(1).center());
    QVERIFY(!grid->isExpanded(1));
}

QTEST_MAIN(TestGridWidgets)
#include "test_gridwidgets.moc"
