/*
 * Tests ListMover, a chooser with a candidate list and a chosen list between which keyed rows move
 * by buttons, by dragging and by header sorting. The Fixture gives four candidates in a fixed
 * order and chooses one of them, so only three keys show on the left. Rows moved back to the
 * candidates return to that given order, while the chosen list keeps the order in which rows
 * arrive or are dropped. Each test checks the key lists after each step and, where a spy is set,
 * how often changed is emitted.
 */
#include "base/ui/gf_ui.h"
#include "platform/ui/listmover.h"
#include "strictwarnings.h"

#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestListMover : public QObject {
    Q_OBJECT
private slots:
    // The program's style, as at its start.
    void initTestCase() { VelmoTest::guardWarnings(); TGF::applyStyle(qApp); }
    void buttonsMoveTheWayTheyPoint();
    void capitalUmlautsKeepTheirDots();
    void rowsGivenBackReturnToTheirPlace();
    void dragBetweenAndWithinLists();
    void titleClickSortsChosenRows();
};

namespace {
struct Fixture {
    // Two display columns; each row is a key followed by the values shown under Nummer and
    // Nachname.
    ListMover mover{{QStringLiteral("Nummer"), QStringLiteral("Nachname")}};
    Fixture() {
        // The order given here is the candidates' natural order, 1, 2, 10, 3, which returned rows
        // go back to.
        mover.setCandidates({{1, {1, "Meier"}}, {2, {2, "Abel"}}, {10, {10, "Zander"}}, {3, {3, "Kurz"}}});
        // A chosen key is left out of the candidate list.
        mover.setChosen({{3, {3, "Kurz"}}});
        mover.resize(600, 300);
        mover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mover));
    }
    // A click on a row as a person does; Ctrl adds to the selection.
    static void clickRow(QTreeWidget *list, int row, Qt::KeyboardModifiers mods = {}) {
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, r.center());
    }
    // Drops rows of `from` on `to` at a row (its upper half), or below the rows (-1).
    static void drop(QTreeWidget *from, QList<int> rows, QTreeWidget *to, int atRow) {
        // A drag carries the mime data of the dragged rows, built here from their column-0
        // indices.
        QModelIndexList idx;
        for (int r : rows)
            idx << from->model()->index(r, 0);
        QMimeData *mime = from->model()->mimeData(idx);
        QPoint pos;
        if (atRow >= 0) {
            const QRect r = to->visualItemRect(to->topLevelItem(atRow));
            // Two pixels below the row's top, in its upper half, so the drop lands before that
            // row.
            pos = QPoint(r.center().x(), r.top() + 2);
        } else {
            // Near the bottom of the viewport, below the last row, so the drop appends.
            pos = QPoint(10, to->viewport()->height() - 5);
        }
        // The enter event goes first, as in a real drag, before the drop is delivered to the same
        // point.
        QDragEnterEvent enter(pos, Qt::MoveAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(to->viewport(), &enter);
        QDropEvent ev(pos, Qt::MoveAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(to->viewport(), &ev);
        // The events do not take the mime data, so it is freed here.
        delete mime;
    }
};
// Builds the key list that candidateKeys and chosenKeys are compared with.
QVariantList keys(std::initializer_list<int> k) {
    QVariantList l;
    for (int i : k)
        l << i;
    return l;
}
} // namespace

namespace {
// Dark pixels of a widget's area (the text's ink).
int ink(QWidget *w, const QRect &area) {
    // Pixels with a grey value below 128 are counted as ink.
    const QImage img = w->grab(area).toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}
} // namespace

void TestListMover::capitalUmlautsKeepTheirDots() {
    // The same names with and without the dots: the rows must show the difference.
    ListMover mover{{QStringLiteral("Nummer"), QStringLiteral("Nachname")}};
    mover.setCandidates({{1, {1, QStringLiteral("Überall")}}, {2, {2, QStringLiteral("Uberall")}},
                         {3, {3, QStringLiteral("Özdemir")}}, {4, {4, QStringLiteral("Ozdemir")}}});
    // Keys 3 and 4 are chosen, so each list holds one dotted and one plain name, the dotted one
    // first.
    mover.setChosen({{3, {3, QStringLiteral("Özdemir")}}, {4, {4, QStringLiteral("Ozdemir")}}});
    mover.resize(600, 300);
    mover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mover));
    for (QTreeWidget *list : {mover.candidateList(), mover.chosenList()}) {
        QCOMPARE(list->topLevelItemCount(), 2);
        QTreeWidgetItem *dotted = list->topLevelItem(0);
        QTreeWidgetItem *plain = list->topLevelItem(1);
        // The dotted name's first letter differs from the plain one's, so the dots are kept in the
        // text.
        QVERIFY(!dotted->text(1).startsWith(plain->text(1).left(1)));
        // No selection or current item, so no highlight changes the ink counted below.
        list->clearSelection();
        list->setCurrentItem(nullptr);
        const QFontMetrics fm(list->font());
        // The name cells only (the numbers differ).
        const int x = list->header()->sectionViewportPosition(1);
        QRect a = list->visualItemRect(dotted);
        a.setLeft(x);
        QRect b = list->visualItemRect(plain);
        b.setLeft(x);
        // The row must be at least as tall as the capitals with dots, or their dots would be cut
        // off.
        QVERIFY2(a.height() >= fm.boundingRect(QStringLiteral("ÄÖÜ")).height(), qPrintable(dotted->text(1)));
        const int withDots = ink(list->viewport(), a);
        const int without = ink(list->viewport(), b);
        // Dots add dark pixels, so the dotted name must have more ink than the plain one.
        QVERIFY2(withDots > without,
                 qPrintable(QStringLiteral("%1: %2 / %3").arg(dotted->text(1)).arg(withDots).arg(without)));
    }
}

void TestListMover::buttonsMoveTheWayTheyPoint() {
    Fixture f;
    QSignalSpy changed(&f.mover, &ListMover::changed);
    QCOMPARE(f.mover.candidateKeys(), keys({1, 2, 10}));
    QCOMPARE(f.mover.btnTakeSelected->toolTip(), QStringLiteral("selektierte übernehmen"));
    QCOMPARE(f.mover.btnTakeAll->toolTip(), QStringLiteral("alle übernehmen"));
    QCOMPARE(f.mover.btnRemoveSelected->toolTip(), QStringLiteral("selektierte entfernen"));
    QCOMPARE(f.mover.btnRemoveAll->toolTip(), QStringLiteral("alle entfernen"));

    Fixture::clickRow(f.mover.candidateList(), 0);
    // Meier (1) and Zander (10) are selected; they are added after Kurz, who was already chosen.
    Fixture::clickRow(f.mover.candidateList(), 2, Qt::ControlModifier);
    QTest::mouseClick(f.mover.btnTakeSelected, Qt::LeftButton);
    QCOMPARE(f.mover.chosenKeys(), keys({3, 1, 10}));
    QCOMPARE(f.mover.candidateKeys(), keys({2}));
    // One press of the button gives one changed signal, however many rows it moves.
    QCOMPARE(changed.count(), 1);

    // "<" with nothing selected on the right moves nothing.
    f.mover.chosenList()->clearSelection();
    QTest::mouseClick(f.mover.btnRemoveSelected, Qt::LeftButton);
    // Nothing selected on the right, so all three chosen rows stay.
    QCOMPARE(f.mover.chosenKeys().size(), 3);

    QTest::mouseClick(f.mover.btnTakeAll, Qt::LeftButton);
    QCOMPARE(f.mover.chosenKeys(), keys({3, 1, 10, 2}));
    QVERIFY(f.mover.candidateKeys().isEmpty());
    QTest::mouseClick(f.mover.btnRemoveAll, Qt::LeftButton);
    QVERIFY(f.mover.chosenKeys().isEmpty());
    // All rows go back in the natural order, so Kurz, given last, ends up last.
    QCOMPARE(f.mover.candidateKeys(), keys({1, 2, 10, 3}));
    // Display columns travel with the key.
    QCOMPARE(f.mover.candidateList()->topLevelItem(3)->text(1), QStringLiteral("Kurz"));
}

void TestListMover::rowsGivenBackReturnToTheirPlace() {
    Fixture f;
    QTest::mouseClick(f.mover.btnTakeAll, Qt::LeftButton);
    // After taking all, the chosen order is 3, 1, 2, 10: Kurz first, then the candidates as they
    // stood.
    Fixture::clickRow(f.mover.chosenList(), 0); // Kurz (3), last of the natural order
    Fixture::clickRow(f.mover.chosenList(), 2, Qt::ControlModifier); // Abel (2)
    QTest::mouseClick(f.mover.btnRemoveSelected, Qt::LeftButton);
    // The returned rows are placed by the natural order (2 before 3), not by the order they were
    // removed in.
    QCOMPARE(f.mover.candidateKeys(), keys({2, 3}));
    QCOMPARE(f.mover.chosenKeys(), keys({1, 10}));
    QCOMPARE(f.mover.chosenRows().at(1).columns, (QVariantList{10, QStringLiteral("Zander")}));
    // A new chosen list puts the old rows back among the candidates.
    f.mover.setChosen({{2, {2, "Abel"}}});
    // setChosen rebuilds the candidates from the natural order: Kurz is back after 10, and Abel,
    // now chosen, is left out.
    QCOMPARE(f.mover.candidateKeys(), keys({1, 10, 3}));
}

void TestListMover::dragBetweenAndWithinLists() {
    Fixture f;
    QSignalSpy changed(&f.mover, &ListMover::changed);
    QTreeWidget *left = f.mover.candidateList();
    QTreeWidget *right = f.mover.chosenList();
    // Candidates 1 and 10 dropped on top of Kurz.
    Fixture::drop(left, {0, 2}, right, 0);
    QCOMPARE(f.mover.chosenKeys(), keys({1, 10, 3}));
    QCOMPARE(f.mover.candidateKeys(), keys({2}));
    // Reordered within the chosen list: Kurz to the top.
    Fixture::drop(right, {2}, right, 0);
    QCOMPARE(f.mover.chosenKeys(), keys({3, 1, 10}));
    // Moved down below the rows.
    Fixture::drop(right, {0}, right, -1);
    QCOMPARE(f.mover.chosenKeys(), keys({1, 10, 3}));
    // Dragged back: returns to its natural place.
    Fixture::drop(right, {0}, left, -1);
    QCOMPARE(f.mover.candidateKeys(), keys({1, 2}));
    // Four drops so far, each emitting changed once.
    QCOMPARE(changed.count(), 4);
    // The candidate list is not reordered by dragging.
    Fixture::drop(left, {1}, left, 0);
    QCOMPARE(f.mover.candidateKeys(), keys({1, 2}));
    QCOMPARE(changed.count(), 4);
}

void TestListMover::titleClickSortsChosenRows() {
    Fixture f;
    // After taking all, the chosen order is 3, 1, 2, 10.
    QTest::mouseClick(f.mover.btnTakeAll, Qt::LeftButton);
    QHeaderView *h = f.mover.chosenList()->header();
    // Clicks 5 pixels into the header section, at half the header's height.
    auto clickTitle = [h](int section) {
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(section) + 5, h->height() / 2));
    };
    clickTitle(0);
    // Sorted as numbers, 10 comes last; sorted as text it would come before 2.
    QCOMPARE(f.mover.chosenKeys(), keys({1, 2, 3, 10})); // numbers, not texts
    clickTitle(0);
    QCOMPARE(f.mover.chosenKeys(), keys({10, 3, 2, 1}));
    clickTitle(1);
    // By Nachname: Abel 2, Kurz 3, Meier 1, Zander 10.
    QCOMPARE(f.mover.chosenKeys(), keys({2, 3, 1, 10}));
    // Still reorderable after sorting.
    Fixture::drop(f.mover.chosenList(), {3}, f.mover.chosenList(), 0);
    // Zander, last after sorting, is dropped before the first row and moves to the top.
    QCOMPARE(f.mover.chosenKeys(), keys({10, 2, 3, 1}));
}

QTEST_MAIN(TestListMover)
#include "test_listmover.moc"
