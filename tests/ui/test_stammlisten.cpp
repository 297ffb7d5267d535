/*
 * Qt Test suite that drives the master-data list windows derived from TStammliste against a fresh
 * schema database for each test, and checks their buttons, grid display, keyboard handling and
 * what ends up stored. Each test builds a VelmoTest::SchemaDatabase, opens one window, works it
 * through its toolbar actions, grid model, keys or mouse clicks, and then reads the tables back
 * with Db::run or Db::scalar. Message boxes and dialogs never block. They are answered from the
 * Msg::Test queue, so an answer must be queued before the action that asks. Msg::Test::shown()
 * then lists what was asked. Slots with a _data companion run once per engine row, and the others
 * fix SQLite themselves.
 */
#include "data/db.h"
#include "absence/fehlzeitenstore.h"
#include "base/cp1252.h"
#include "base/session.h"
#include "base/inifile.h"
#include "common/ui/gridhelpers.h"
#include "base/ui/msgbox.h"
#include "form1fixture.h"
#include "personnel/ui/stammliste.h"
#include "personnel/ui/unit_laender.h"
#include "personnel/ui/unit_plz.h"
#include "testdb.h"
#include "uitest.h"
#include "strictwarnings.h"

#include "base/typed.h"
#include "common/ui/dbgrid.h"
#include "common/ui/unit_gridfilter.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <memory>

// Each private slot is one test case run by QTEST_MAIN. A slot named with _data supplies the rows
// that the slot of the same name reads with QFETCH.
class TestStammlisten : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests, so the warning guard covers every case.
    void initTestCase() { VelmoTest::guardWarnings(); }
    // Runs before every test, so each test starts with message boxes in test mode and an empty
    // record of shown messages.
    void init() {
        Msg::Test::enable();
        Msg::Test::clear();
    }
    // One row per available engine, read by QFETCH(QString, engine) in the test.
    void buttonsFollowState_data() { VelmoTest::addEngineRows(); }
    void buttonsFollowState();
    void germanOrder_data() { VelmoTest::addEngineRows(); }
    void germanOrder();
    void deleteAsks_data() { VelmoTest::addEngineRows(); }
    void deleteAsks();
    void closeStoresPendingRow_data() { VelmoTest::addEngineRows(); }
    void closeStoresPendingRow();
    // Declared without an inline body because its rows carry a second column, the value that the
    // database refuses.
    void closeWithRefusedRow_data();
    void closeWithRefusedRow();
    void workPlanAndCheckBoxes_data() { VelmoTest::addEngineRows(); }
    void workPlanAndCheckBoxes();
    // Builds its own SQLite database, so it runs once and has no engine rows.
    void gridSortsDatasetAndKeepsLayout();
    void titleMenuFilter();
    void colourCell_data() { VelmoTest::addEngineRows(); }
    void colourCell();
    void enterMovesFocus();
    void titlesClearOfTheirMark();
    void countriesAndHolidays_data() { VelmoTest::addEngineRows(); }
    void countriesAndHolidays();
    void postcodeWindow_data() { VelmoTest::addEngineRows(); }
    void postcodeWindow();
    void openedFromActions();
    void keyboardAndTakeOver_data() { VelmoTest::addEngineRows(); }
    void keyboardAndTakeOver();
    void gridDateCell_data() { VelmoTest::addEngineRows(); }
    void gridDateCell();
};

namespace {
// Looks up the toolbar action by its key and reports whether it can be triggered now.
bool on(TStammliste &w, const char *key) {
    return w.button(QString::fromLatin1(key))->isEnabled();
}

// Packs the enabled state of the eight record actions into a string in a fixed order: first,
// prior, next, last, insert, delete, post, cancel. For example, "00111100" means next, last,
// insert and delete are on, and the rest are off.
QString states(TStammliste &w) {
    QString s;
    for (const char *k : {"first", "prior", "next", "last", "insert", "delete", "post", "cancel"})
        s += on(w, k) ? u'1' : u'0';
    return s;
}
} // namespace

// Checks that the record buttons follow the row position and the edit state: empty table, first
// row, last row, editing, then stored.
void TestStammlisten::buttonsFollowState() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    // Leaves the table truly empty, so the first check sees a dataset with no rows at all.
    Db::run(db, QStringLiteral("DELETE FROM Abteilungen")); // the "[-]" of a fresh schema
    TAbteilungen w(db);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("Abteilungen"));
    // With no rows, only insert is enabled.
    QCOMPARE(states(w), QStringLiteral("00001000")); // empty table
    Db::run(db, QStringLiteral("INSERT INTO Abteilungen (Abteilung) VALUES ('A'), ('B'), ('C')"));
    // The window does not see rows inserted behind its back until the dataset is read again.
    w.dataset()->refresh();
    // Current row is the first of three, so first and prior are off and the rest of the browse set
    // is on.
    QCOMPARE(states(w), QStringLiteral("00111100"));
    w.button("last")->trigger();
    QCOMPARE(w.grid()->currentIndex().row(), 2);
    QCOMPARE(states(w), QStringLiteral("11001100"));
    // An edit through the grid model puts the dataset into editing, which leaves only post and
    // cancel enabled.
    QVERIFY(w.grid()->model()->setData(w.grid()->model()->index(2, 0), QStringLiteral("D")));
    QCOMPARE(states(w), QStringLiteral("00000011"));
    w.button("post")->trigger();
    QCOMPARE(states(w), QStringLiteral("11001100"));
    // The changed value must be in the table once, which shows that post wrote the edited row and
    // added no second row.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Abteilungen WHERE Abteilung = 'D'")).toInt(),
             1);
    QVERIFY(w.close());
}

// Checks that deleting always asks first, by button and by Ctrl+Del, and that No keeps the row.
void TestStammlisten::deleteAsks() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    Db::run(db, QStringLiteral("INSERT INTO Geschlecht (Geschlecht) VALUES ('m'), ('w')"));
    TGeschlecht w(db);
    w.show();
    // The answer is queued before the trigger because the question is asked inside it. With No,
    // the three rows (two inserted plus "[-]") stay.
    Msg::Test::queue(int(QMessageBox::No));
    w.button("delete")->trigger();
    QCOMPARE(Msg::Test::shown(), QStringList{QStringLiteral("Datensatz löschen?")});
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Geschlecht")).toInt(), 3); // with "[-]"
    Msg::Test::queue(int(QMessageBox::Yes));
    w.button("delete")->trigger();
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Geschlecht")).toInt(), 2);
    // Ctrl+Del in the grid asks the same question.
    Msg::Test::clear();
    w.grid()->setFocus();
    Msg::Test::queue(int(QMessageBox::Yes));
    QTest::keyClick(w.grid(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(Msg::Test::shown(), QStringList{QStringLiteral("Datensatz löschen?")});
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Geschlecht")).toInt(), 1);
    // Not while a row is being edited.
    Msg::Test::clear();
    // Insert leaves the dataset editing a new row. Ctrl+Del must then neither ask nor delete, and
    // cancel drops that row again.
    w.button("insert")->trigger();
    QTest::keyClick(w.grid(), Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY(Msg::Test::shown().isEmpty());
    QVERIFY(w.dataset()->isEditing());
    w.button("cancel")->trigger();
}

// Closing with a typed but unposted new row stores it silently, and the untouched columns get the
// values checked below.
void TestStammlisten::closeStoresPendingRow() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    TFehlarten w(db);
    w.show();
    w.button("insert")->trigger();
    QAbstractItemModel *m = w.grid()->model();
    QVERIFY(m->setData(m->index(0, 0), QStringLiteral("Kur")));
    // close() returns true only when the window may close. Here the pending row is posted on the
    // way.
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QSqlQuery q = Db::run(
        db, QStringLiteral(
                "SELECT Fehlart, Urlaubsberechnung, Farbe, Shape FROM Fehlarten WHERE Fehlart = 'Kur'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Kur"));
    // Columns left untouched come back as false and 255, and no message was shown.
    QCOMPARE(q.value(1).toBool(), false);
    QCOMPARE(q.value(2).toInt(), 255);
    QCOMPARE(q.value(3).toInt(), 255);
    QVERIFY(Msg::Test::shown().isEmpty());
}

// Every engine gets a duplicate of the row that the test inserts first. PostgreSQL, when
// reachable, also gets a 60-character value that the database refuses.
void TestStammlisten::closeWithRefusedRow_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("value");
    for (const QString &e : VelmoTest::engines())
        QTest::newRow(qPrintable(e + ": duplicate key")) << e << QStringLiteral("Lager");
    if (VelmoTest::postgresAvailable())
        QTest::newRow("postgresql: too long") << QStringLiteral("postgresql") << QString(60, u'x');
}

// A close whose pending row the database refuses must show the error and ask whether to discard.
// No keeps the window and the row, and Yes discards and closes.
void TestStammlisten::closeWithRefusedRow() {
    QFETCH(QString, engine);
    QFETCH(QString, value);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    Db::run(db, QStringLiteral("INSERT INTO Betriebsstaetten (Betriebsstaette) VALUES ('Lager')"));
    TBetriebsstaetten w(db);
    w.show();
    w.button("insert")->trigger();
    QAbstractItemModel *m = w.grid()->model();
    QVERIFY(m->setData(m->index(0, 0), value));
    // Two answers for the two boxes in the order they appear: Ok for the database's error, then No
    // for the discard question.
    Msg::Test::queue(int(QMessageBox::Ok));
    Msg::Test::queue(int(QMessageBox::No));
    // Refused close: the window stays open, still in Insert state with the typed value kept.
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    const QStringList shown = Msg::Test::shown();
    QCOMPARE(shown.size(), 2);
    QVERIFY(!shown.at(0).isEmpty()); // the database's reason
    QCOMPARE(shown.at(1), QStringLiteral("Änderungen verwerfen?"));
    QCOMPARE(w.dataset()->state(), Dataset::State::Insert);
    QCOMPARE(w.dataset()->value(QStringLiteral("Betriebsstaette")).toString(), value);
    // Ja discards the row and closes.
    Msg::Test::queue(int(QMessageBox::Ok));
    Msg::Test::queue(int(QMessageBox::Yes));
    QVERIFY(w.close());
    // Only the pre-inserted 'Lager' and the "[-]" row remain, so the refused row was never stored.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Betriebsstaetten")).toInt(), 2); // and "[-]"
}

// Checks the colour column: the background comes from the stored number, the cell shows no text,
// and the colour dialog stores only when a colour is chosen.
void TestStammlisten::colourCell() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    // Starts from exactly two absence types, one with a colour and one with NULL.
    Db::run(db, QStringLiteral("DELETE FROM Fehlarten"));
    Db::run(db,
            QStringLiteral(
                "INSERT INTO Fehlarten (Fehlart, Urlaubsberechnung, Farbe, Shape) VALUES ('Urlaub', ?, "
                "255, 1), ('Wehrdienst', ?, NULL, 1)"),
            {true, false});
    TFehlarten w(db);
    w.show();
    // Row 0 is Urlaub and row 1 is Wehrdienst, because the list opens sorted by its first column.
    DatasetModel *m = w.dataset()->model(); // in German order: Urlaub, Wehrdienst
    const int col = m->columnOf(QStringLiteral("Farbe"));
    // A stored 255 paints red, and a NULL gives no BackgroundRole at all, so the grid's default
    // shows through.
    QCOMPARE(m->data(m->index(0, col), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!m->data(m->index(1, col), Qt::BackgroundRole).isValid()); // no colour: the grid's own
    // The cell shows the colour, not its number; every title fits its column.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QModelIndex cell = w.grid()->model()->index(0, col);
    QAbstractItemDelegate *d = w.grid()->itemDelegateForIndex(cell);
    QVERIFY(qobject_cast<QStyledItemDelegate *>(d));
    // The delegate turns the number into empty text, so only the painted colour is visible.
    QVERIFY(static_cast<QStyledItemDelegate *>(d)->displayText(255, QLocale()).isEmpty());
    const QImage shot = w.grid()->viewport()->grab().toImage();
    // Samples the painted pixel at the cell centre from a grab of the viewport, so the check
    // covers real drawing and not only the model role.
    QCOMPARE(QColor(shot.pixel(w.grid()->visualRect(cell).center())), QColor(Qt::red));
    // An empty list means no column title is cut off at its width.
    QCOMPARE(VelmoTest::cutTitles(w.grid()), QStringList());
    // Cancelling the dialog changes nothing.
    w.chooseColor(1);
    QCOMPARE(w.dataset()->state(), Dataset::State::Browse);
    // A queued QColor answers the colour dialog, and choosing it puts the row into Edit.
    Msg::Test::queue(QColor(0, 0, 255));
    w.chooseColor(1);
    QCOMPARE(w.dataset()->state(), Dataset::State::Edit);
    QVERIFY(w.close());
    // Closing stores the chosen blue (0,0,255) as 0xFF0000. The stored number has the channels in
    // the reverse of QColor's order, which is also why 255 showed as red.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Farbe FROM Fehlarten WHERE Fehlart = 'Wehrdienst'")).toInt(),
             0xFF0000);
}

// Work plan hours are entered as German decimals and stored as numbers. Boolean columns show as
// check boxes whose ticks are stored.
void TestStammlisten::workPlanAndCheckBoxes() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    {
        // The surrogate key stays out of the grid; "DO" is a reserved word on PostgreSQL.
        TArbeitsplan w(db);
        w.show();
        QAbstractItemModel *m = w.grid()->model();
        // Eight visible columns: the key column is not part of the grid model.
        QCOMPARE(m->columnCount(), 8);
        QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("[-]"));
        QVERIFY(m->setData(m->index(0, 1), QStringLiteral("8")));
        // Column 1 is MO and column 4 is DO, as the query below confirms. The text uses a decimal
        // comma.
        QVERIFY(m->setData(m->index(0, 4), QStringLiteral("7,5")));
        w.button("post")->trigger();
        // After post the hour is shown with two decimals and a comma.
        QCOMPARE(m->data(m->index(0, 1)).toString(), QStringLiteral("8,00"));
        // Db::sqlName quotes the column name so that DO also works on PostgreSQL.
        QSqlQuery q = Db::run(db, QStringLiteral("SELECT MO, %1 FROM Arbeitsplan").arg(Db::sqlName("DO")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 8.0);
        QCOMPARE(q.value(1).toDouble(), 7.5);
        QVERIFY(w.close());
    }
    // Booleans are check boxes on both engines (SQLite keeps them as numbers).
    TFehlarten w(db);
    w.show();
    DatasetModel *m = w.dataset()->model();
    // The absence type model holds only these three columns, so Shape is not shown.
    QCOMPARE(m->columns(), (QStringList{"Fehlart", "Urlaubsberechnung", "Farbe"}));
    // Rows are found by value, because their position depends on the sort order.
    const int urlaub = w.dataset()->findRow(QStringLiteral("Fehlart"), QStringLiteral("Urlaub"));
    const int krank = w.dataset()->findRow(QStringLiteral("Fehlart"), QStringLiteral("Krank"));
    QCOMPARE(m->data(m->index(urlaub, 1), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(m->data(m->index(krank, 1), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Ticking through CheckStateRole edits the row. Closing then stores it, as the final query
    // checks.
    QVERIFY(m->setData(m->index(krank, 1), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(w.close());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Urlaubsberechnung FROM Fehlarten WHERE Fehlart = 'Krank'"))
                 .toBool(),
             true);
}

// Clicking column titles sorts the dataset itself. The record buttons and edits then follow the
// shown order, the title menu exports it, and the column layout is kept under the window's ini
// section.
void TestStammlisten::gridSortsDatasetAndKeepsLayout() {
    VelmoTest::SchemaDatabase s(QStringLiteral("sqlite"));
    QSqlDatabase db = s.db();
    Db::run(db, QStringLiteral(
                    "INSERT INTO Arbeitsplan (Bezeichnung, MO) VALUES ('B', 10), ('A', 7.5), ('C', 7.25)"));
    TArbeitsplan w(db);
    w.show();
    DBGrid *g = w.grid();
    // This is the section name used when the layout is saved, and it is loaded again at the end.
    QCOMPARE(g->iniSection(), QStringLiteral("ArbeitsplanwwDBGrid1"));
    // Clicks the middle of a header section, in the header viewport's coordinates, optionally with
    // modifiers.
    const auto clickTitle = [g](int column, Qt::KeyboardModifiers mods = {}) {
        QHeaderView *h = g->horizontalHeader();
        QTest::mouseClick(
            h->viewport(), Qt::LeftButton, mods,
            QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
    };
    // First-column texts in the order the grid shows them.
    const auto shown = [g] {
        QStringList names;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            names << g->model()->index(r, 0).data().toString();
        return names;
    };
    // Hours sort by value, not by their text ("7,25" before "7,5" before "10,00").
    clickTitle(1);
    QCOMPARE(w.dataset()->sortText(), QStringLiteral("MO"));
    // Ascending by MO numerically: 7.25 (C), 7.5 (A), 10 (B). The "[-]" row comes first.
    QCOMPARE(shown(), (QStringList{"[-]", "C", "A", "B"}));
    // Only the sorted column carries the sort mark. The others show the title menu mark.
    QCOMPARE(TGF::wwgridtitel(g, QStringLiteral("MO")), GridSort::Mark::Ascending);
    QCOMPARE(TGF::wwgridtitel(g, QStringLiteral("DI")), GridSort::Mark::TitleMenu);
    // The record buttons walk the rows as shown.
    w.button("first")->trigger();
    w.button("next")->trigger();
    QCOMPARE(w.dataset()->value(QStringLiteral("Bezeichnung")).toString(), QStringLiteral("C"));
    QCOMPARE(g->currentIndex().row(), 1);
    clickTitle(1);
    // A second click on the same title reverses the order.
    QCOMPARE(shown(), (QStringList{"B", "A", "C", "[-]"}));
    clickTitle(0, Qt::ControlModifier);
    // Ctrl+click adds Bezeichnung as a second sort key after the existing MO DESC.
    QCOMPARE(w.dataset()->sortText(), QStringLiteral("MO DESC,Bezeichnung"));
    // Editing through the sorted grid lands on the row shown.
    QVERIFY(g->model()->setData(g->model()->index(1, 2), QStringLiteral("4")));
    w.button("post")->trigger();
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT DI FROM Arbeitsplan WHERE Bezeichnung = 'A'")).toDouble(),
             4.0);
    // The title menu exports the list as shown.
    QAction *exportList = g->horizontalHeader()->findChild<QAction *>(QStringLiteral("actExport"));
    QVERIFY(exportList);
    // Two answers for the export: the file path without extension, then No to the question that
    // follows.
    Msg::Test::queue(session().programmpfad() + QStringLiteral("Arbeitsplan"));
    Msg::Test::queue(int(QMessageBox::No));
    exportList->trigger();
    // The export writes the file with the .xls extension added to the given path.
    QFile exported(session().programmpfad() + QStringLiteral("Arbeitsplan.xls"));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QVERIFY(exported.readAll().contains("Bezeichnung"));
    // The layout is kept under the window's section.
    g->horizontalHeader()->resizeSection(0, 177);
    QVERIFY(w.close());
    GridColumns kept;
    QVERIFY(GridLayout::load(session().gridinidatei(), QStringLiteral("ArbeitsplanwwDBGrid1"), &kept));
    QCOMPARE(kept.size(), 8);
    QCOMPARE(kept.first().field, QStringLiteral("Bezeichnung"));
    QCOMPARE(kept.first().width, 177);
}

namespace {
// Opens the title menu's filter and answers the dialog: texts by field, then the button.
void runFilter(DBGrid *g, const QHash<QString, QString> &texts, const char *button) {
    // Fails the calling test if the header has no filter action.
    QAction *act = g->horizontalHeader()->findChild<QAction *>(QStringLiteral("actFilter"));
    QVERIFY(act);
    bool answered = false;
    // The filter dialog is modal, so its answer is posted on a zero timer before the trigger and
    // runs inside the dialog's event loop. A QVERIFY inside the lambda only returns from the
    // lambda, so answered shows whether it got through.
    QTimer::singleShot(0, g, [&] {
        auto *dlg = qobject_cast<TGridFilter *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Filter"));
        // Fills the edit of each named field, then clicks the button whose text matches.
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            dlg->edit(it.key())->setText(it.value());
        for (QPushButton *b : dlg->findChildren<QPushButton *>())
            if (b->text() == QString::fromUtf8(button))
                b->click();
        answered = true;
    });
    act->trigger();
    QVERIFY(answered);
}
} // namespace

// The title menu filter matches without regard to case. It posts a pending row first, keeps
// navigation and the current row inside the filtered rows, and can be kept or removed.
void TestStammlisten::titleMenuFilter() {
    VelmoTest::SchemaDatabase s(QStringLiteral("sqlite"));
    QSqlDatabase db = s.db();
    Db::run(db, QStringLiteral("INSERT INTO Abteilungen (Abteilung) VALUES ('Einkauf'), ('Büro Nord'), "
                               "('Lager'), ('BÜRO Süd')"));
    TAbteilungen w(db);
    w.show();
    DBGrid *g = w.grid();
    const auto shown = [g] {
        QStringList names;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            names << g->model()->index(r, 0).data().toString();
        return names;
    };
    // Sorts by Abteilung so the filtered rows have a known order.
    g->setSortText(QStringLiteral("Abteilung"));
    // A pending row is stored before the filter applies.
    QVERIFY(w.dataset()->locate(QStringLiteral("Abteilung"), QStringLiteral("Einkauf")));
    // Renames Einkauf to Büro Ost without posting, so the filter must store it first for it to
    // match "büro".
    QVERIFY(w.dataset()->setValue(QStringLiteral("Abteilung"), QStringLiteral("Büro Ost")));
    runFilter(g, {{QStringLiteral("Abteilung"), QStringLiteral("büro")}}, "OK");
    QVERIFY(!w.dataset()->isEditing());
    // "büro" matches Büro and BÜRO alike, and the renamed row is among them.
    QCOMPARE(shown(), (QStringList{"Büro Nord", "Büro Ost", "BÜRO Süd"}));
    // The record buttons and the current row stay among the rows shown.
    QCOMPARE(w.dataset()->value(QStringLiteral("Abteilung")).toString(), QStringLiteral("Büro Ost"));
    QCOMPARE(g->currentIndex().row(), 1);
    // The current row is the middle of three shown rows, so all four moves are on.
    QCOMPARE(states(w), QStringLiteral("11111100"));
    // last goes to the last filtered row, not the last stored row, so next and last turn off.
    w.button("last")->trigger();
    QCOMPARE(w.dataset()->value(QStringLiteral("Abteilung")).toString(), QStringLiteral("BÜRO Süd"));
    QCOMPARE(g->currentIndex().row(), 2);
    QCOMPARE(states(w), QStringLiteral("11001100"));
    w.button("prior")->trigger();
    QCOMPARE(w.dataset()->value(QStringLiteral("Abteilung")).toString(), QStringLiteral("Büro Ost"));
    // A new row stays shown while it is typed, whatever the filter.
    w.button("insert")->trigger();
    // The new, still empty row is shown in addition to the three filtered rows, even though it
    // does not match. Cancel drops it.
    QCOMPARE(g->model()->rowCount(), 4);
    w.button("cancel")->trigger();
    QCOMPARE(g->model()->rowCount(), 3);
    // "Abbrechen" keeps the filter, "Filter aufheben" shows every row again.
    runFilter(g, {{QStringLiteral("Abteilung"), QStringLiteral("x")}}, "Abbrechen");
    QCOMPARE(g->model()->rowCount(), 3);
    runFilter(g, {}, "Filter aufheben");
    // Without the filter every row is back. Einkauf no longer exists because it was renamed and
    // stored.
    QCOMPARE(shown(), (QStringList{"[-]", "Büro Nord", "Büro Ost", "BÜRO Süd", "Lager"}));
    QVERIFY(w.close());
}

// In the postcode window, plain Return moves focus out of the combo box and Shift+Return keeps it
// there. Return in the grid keeps focus in the grid.
void TestStammlisten::enterMovesFocus() {
    VelmoTest::SchemaDatabase s(QStringLiteral("sqlite"));
    QSqlDatabase db = s.db();
    TPostleitzahlen w(db);
    w.show();
    // The window must be active, or focus changes and key clicks do not take effect.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QComboBox *combo = w.comboPLZ();
    // Focus may sit on the combo box or on its line edit, so both count as inside.
    const auto inCombo = [combo] {
        QWidget *f = QApplication::focusWidget();
        return f == combo || f == combo->lineEdit();
    };
    combo->setFocus();
    QVERIFY(inCombo());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
    QVERIFY(inCombo());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!inCombo());
    w.grid()->setFocus();
    QTest::keyClick(w.grid(), Qt::Key_Return);
    QVERIFY(w.grid()->hasFocus());
    QVERIFY(w.close());
}

// For three lists, each visible column title is drawn whole and leaves the area of the title menu
// mark free of dark pixels.
void TestStammlisten::titlesClearOfTheirMark() {
    VelmoTest::SchemaDatabase s(QStringLiteral("sqlite"));
    QSqlDatabase db = s.db();
    // Windows of different types are held as TStammliste, so one loop checks them all.
    std::unique_ptr<TStammliste> lists[] = {std::make_unique<TFehlarten>(db), std::make_unique<TFeiertage>(db),
                                            std::make_unique<TLaender>(db)};
    for (const auto &w : lists) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *header = static_cast<DBGridHeader *>(w->grid()->horizontalHeader());
        const QImage img = header->grab().toImage();
        for (int c = 0; c < header->count(); ++c) {
            // Skips hidden sections and sections reaching past the grabbed image, whose pixels
            // cannot be read.
            if (header->isSectionHidden(c) || header->sectionViewportPosition(c) + header->sectionSize(c) > img.width())
                continue;
            const QString title = header->model()->headerData(c, Qt::Horizontal).toString();
            const QString where = w->windowTitle() + QStringLiteral(": ") + title;
            // Each title is whole at the widths of the design ...
            QCOMPARE(header->shownTitle(c), title);
            // ... and no letter of it is drawn where the title menu's mark is.
            const QRect mark = DBGridHeader::markRect(
                QRect(header->sectionViewportPosition(c), 0, header->sectionSize(c), header->height()));
            int ink = 0;
            for (int y = mark.top(); y <= mark.bottom(); ++y)
                for (int x = mark.left(); x <= mark.right(); ++x)
                    ink += qGray(img.pixel(x, y)) < 100 ? 1 : 0;
            QVERIFY2(ink == 0, qPrintable(where));
        }
    }
}

// The country update reads a prepared file into the list. Closing the holiday list rebuilds the
// holiday calendar entries even without a change, and one click ticks the flag of a row that is
// not current.
void TestStammlisten::countriesAndHolidays() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    // The country file is raw bytes, one field per line, each ended by CRLF, written into the
    // program folder for the update below.
    const QList<QByteArray> lines = {
        "AT",       "\xD6sterreich", "EUR", "038", "1,5", "AT", "\xD6sterreich", "Austria",
        "Autriche", "AUT",           "40",  ".at", "A",   "40", "EUR",           "A",
        ""};
    QByteArray bytes;
    for (const QByteArray &l : lines)
        bytes += l + "\r\n";
    QFile f(session().programmpfad() + "laenderneu.txt");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // A list shorter than half the stored countries is refused: start from one country.
    Db::run(db, "DELETE FROM Laender WHERE Laenderkuerzel <> 'AT'");
    {
        TLaender w(db);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Länder"));
        QCOMPARE(w.gridSection(), QStringLiteral("Laender21"));
        // The dataset holds 16 columns, while the grid shows fewer.
        QCOMPARE(w.dataset()->model()->columnCount(), 16);
        w.aktualisieren();
        QCOMPARE(w.dataset()->rowCount(), 1);
        QCOMPARE(w.dataset()->value(QStringLiteral("Land")).toString(), QStringLiteral("Österreich"));
        // The value 1,5 from the file is shown with two decimals in grid column 4.
        QCOMPARE(w.grid()->model()->data(w.grid()->model()->index(0, 4)).toString(), QStringLiteral("1,50"));
        QVERIFY(w.close());
        // Closing saved the grid layout under the window's own section name.
        QVERIFY(IniFile(session().gridinidatei()).sectionExists(QStringLiteral("Laender21")));
    }
    // Closing the holiday list rebuilds the calendar, also without a change.
    Db::run(db,
            QStringLiteral(
                "INSERT INTO FeiertagNamen (Datum, Feiertagsname, beruecksichtigen, TerminGUID) VALUES (?, "
                "'Neujahr', ?, '{A1A1A1A1-0000-0000-0000-000000000001}')"),
            {Db::dateValue(QDate(2025, 1, 1)), true});
    TFeiertage w(db);
    w.show();
    QCOMPARE(w.grid()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("berücksichtigen"));
    // Dates are shown as dd.MM.yyyy.
    QCOMPARE(w.grid()->model()->data(w.grid()->model()->index(0, 0)).toString(),
             QStringLiteral("01.01.2025"));
    // The flag toggles with one click on its box, also on a row that is not the current one.
    {
        Db::run(
            db,
            QStringLiteral("INSERT INTO FeiertagNamen (Datum, Feiertagsname, beruecksichtigen) VALUES (?, "
                           "'Betriebsfeier', ?)"),
            {Db::dateValue(QDate(2025, 7, 4)), false});
        // The dataset is read again to see the new row. The current row is then set to 0, so the
        // target row is not the current one.
        w.dataset()->refresh();
        w.dataset()->setCurrentRow(0);
        const int row =
            w.dataset()->findRow(QStringLiteral("Feiertagsname"), QStringLiteral("Betriebsfeier"));
        QVERIFY(row > 0);
        // shownRow maps the dataset row to the grid row. The click lands 10 pixels inside the
        // cell's left edge, where the check box is drawn.
        const QRect cell = w.grid()->visualRect(w.grid()->model()->index(w.grid()->shownRow(row), 2));
        QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {},
                          QPoint(cell.left() + 10, cell.center().y()));
        // One click both makes the row current and ticks it. Cancel then drops the change, and the
        // row is removed again.
        QCOMPARE(w.dataset()->currentRow(), row);
        QCOMPARE(w.dataset()->value(QStringLiteral("beruecksichtigen")).toBool(), true);
        w.button("cancel")->trigger();
        Db::run(db, QStringLiteral("DELETE FROM FeiertagNamen WHERE Feiertagsname = 'Betriebsfeier'"));
        w.dataset()->refresh();
    }
    // Loads the shipped holiday list, which gives more than 100 ticked entries with a TerminGUID.
    w.aktualisieren(); // the shipped list
    const int counted =
        Db::scalar(db,
                   QStringLiteral("SELECT COUNT(*) FROM FeiertagNamen WHERE beruecksichtigen = ? "
                                  "AND TerminGUID IS NOT NULL"),
                   {true})
            .toInt();
    QVERIFY(counted > 100);
    QVERIFY(w.close());
    // After close, the entries of TerminArt 5 match the ticked holidays one for one.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TermineNeu WHERE TerminArt = 5")).toInt(),
             counted);
}

// The postcode window opens on the German entry, shows a hidden country action after a
// double-click on the toolbar, and keys new rows. Typed country texts steer loeschen, and a
// download without a server address refuses to start.
void TestStammlisten::postcodeWindow() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    // Replaces the shipped postcodes with two known rows, one Swiss and one German.
    Db::run(db, QStringLiteral("DELETE FROM PLZ")); // the shipped German postcodes
    Db::run(db, QStringLiteral("INSERT INTO PLZ (PLZGUID, Laenderkuerzel, PLZ, Ort) VALUES "
                               "('{00000000-0000-0000-0000-000000000001}', 'CH', '8000', 'Zürich'), "
                               "('{00000000-0000-0000-0000-000000000002}', 'DE', '10115', 'Berlin')"));
    TPostleitzahlen w(db);
    w.show();
    QCOMPARE(w.comboPLZ()->currentText(), QStringLiteral("DE - Deutschland"));
    QAction *cab = nullptr;
    for (QAction *a : w.countryBar()->actions())
        if (a->text() == QLatin1String(".CAB"))
            cab = a;
    QVERIFY(cab && !cab->isVisible());
    // Double-click near the toolbar's top right corner, which makes the hidden .CAB action
    // visible.
    QTest::mouseDClick(w.toolBar(), Qt::LeftButton, {}, QPoint(w.toolBar()->width() - 3, 3));
    QVERIFY(cab->isVisible());
    // A new postcode gets its key.
    w.button("append")->trigger();
    // A new row gets a 38-character key, the same braced length as the inserted PLZGUID values.
    QCOMPARE(w.dataset()->value(QStringLiteral("PLZGUID")).toString().size(), 38);
    w.button("cancel")->trigger();
    // "ch" typed: the Swiss postcodes at once, without asking.
    w.comboPLZ()->setCurrentText(QStringLiteral("ch"));
    w.loeschen();
    QCOMPARE(Msg::Test::shown(), QStringList{QStringLiteral("ok")});
    QCOMPARE(w.dataset()->rowCount(), 1);
    // No server address: the download says so and starts nothing.
    Msg::Test::clear();
    // An empty base URL makes download show exactly one message and not start the loader.
    w.setServerBaseUrl(QString());
    w.download();
    QCOMPARE(Msg::Test::shown().size(), 1);
    QVERIFY(!w.loader()->isRunning());
    // With "1x" the table still holds one postcode after loeschen.
    w.comboPLZ()->setCurrentText(QStringLiteral("1x"));
    w.loeschen();
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PLZ")).toInt(), 1);
    QVERIFY(w.close());
}

// Each master-data action of the started main window opens its list window modally, and no window
// object remains after it is closed.
void TestStammlisten::openedFromActions() {
    // Starts the whole program on SQLite, which gives the main form and its actions.
    Start s(QStringLiteral("sqlite"));
    QVERIFY(s.run());
    const QList<QPair<const char *, QString>> actions = {{"ActAbteilungen", "Abteilungen"},
                                                         {"ActArbeitsgruppen", "Arbeitsgruppen"},
                                                         {"ActArbeitsplan", "Arbeitsplan"},
                                                         {"ActBetriebsstaetten", "Betriebsstaetten"},
                                                         {"ActFamilienstand", "Familienstand"},
                                                         {"ActFehlarten", "Fehlarten"},
                                                         {"ActFeiertage", "Feiertage"},
                                                         {"actgeschlecht", "Geschlecht"},
                                                         {"ActLaender", "Laender"},
                                                         {"ActPostleitzahlen", "Postleitzahlen"},
                                                         {"ActStatus", "Status"}};
    for (const auto &[action, window] : actions) {
        QString seen;
        // Queued before the trigger: once the modal window is up, records its objectName and
        // closes it, so the trigger returns.
        QTimer::singleShot(0, [&seen] {
            if (auto *w = qobject_cast<TStammliste *>(QApplication::activeModalWidget())) {
                seen = w->objectName();
                w->close();
            }
        });
        QVERIFY2(s.act(action)->isEnabled(), action);
        s.act(action)->trigger();
        QCOMPARE(seen, window);
        // No TStammliste is left as a child of the main form, so each use creates and destroys its
        // own window.
        QVERIFY(s.form->findChildren<TStammliste *>().isEmpty()); // one window per use
    }
}

namespace {
// The open cell editor after F2 on the current cell, its text selected.
QLineEdit *openEditor(DBGrid *g) {
    // The grid needs focus for F2 to open the editor of its current cell.
    g->setFocus();
    QTest::keyClick(g, Qt::Key_F2);
    auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    // Returns null when F2 opened no line edit. The selection makes typed text replace the old
    // value.
    if (e)
        e->selectAll();
    return e;
}

void clickButton(TStammliste &w, const char *key) {
    // Clicks the tool button widget of the action, as a user would, instead of calling trigger()
    // on the action.
    QWidget *b = w.toolBar()->widgetForAction(w.button(QString::fromLatin1(key)));
    QTest::mouseClick(b, Qt::LeftButton);
}

QStringList departments(const QSqlDatabase &db) {
    QStringList out;
    // Reads the table directly, sorted by SQL, so checks do not depend on the grid's order.
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Abteilung FROM Abteilungen ORDER BY Abteilung"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}
} // namespace

// The lists open in German order of their first column; an edited row keeps its place
// when the rows are read again.
void TestStammlisten::germanOrder() {
    // German order places Ä with A and ignores letter case. The edited row must keep its place
    // after the dataset is read again.
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    Db::run(db, QString::fromUtf8("INSERT INTO Abteilungen (Abteilung) VALUES ('Team Süd'), ('Ämter'), "
                                  "('team ost'), ('Team Nord Maria')"));
    TAbteilungen w(db);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    DBGrid *g = w.grid();
    const auto shown = [g] {
        QStringList names;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            names << g->model()->index(r, 0).data().toString();
        return names;
    };
    // Expected order after the edit: "[-]" first, Ämter sorted under A, then the three Team rows.
    const QStringList german{QStringLiteral("[-]"), QString::fromUtf8("Ämter"), QStringLiteral("Team Nord Maria"),
                             QStringLiteral("Team Ost"), QString::fromUtf8("Team Süd")};
    QStringList before = german;
    // Before the edit, the lowercase "team ost" already sits in the same place, so case does not
    // move it.
    before[3] = QStringLiteral("team ost");
    QCOMPARE(shown(), before);
    QVERIFY(w.dataset()->locate(QStringLiteral("Abteilung"), QStringLiteral("team ost")));
    QLineEdit *e = openEditor(g);
    QVERIFY(e);
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("Team Ost"));
    // Return leaves the cell. The row is then marked "*" in the vertical header until it is
    // posted.
    QTest::keyClick(e, Qt::Key_Return);
    QCoreApplication::processEvents();
    const int row = g->currentIndex().row();
    QCOMPARE(g->model()->headerData(row, Qt::Vertical).toString(), QStringLiteral("*"));
    // Listens for header changes before the post, because the marker is cleared through
    // headerDataChanged.
    QSignalSpy titles(g->model(), &QAbstractItemModel::headerDataChanged);
    clickButton(w, "post");
    QVERIFY(!w.dataset()->isEditing());
    // The row marker goes with the edit: the grid reads its row titles again.
    QTRY_VERIFY(!titles.isEmpty());
    QCOMPARE(g->model()->headerData(row, Qt::Vertical).toString(), QString());
    w.dataset()->refresh();
    QCOMPARE(shown(), german);
    QVERIFY(w.close());
    Db::run(db, QString::fromUtf8("INSERT INTO Fehlarten (Fehlart) VALUES ('Überstundenabbau'), "
                                  "('Ärztliche Untersuchung')"));
    TFehlarten types(db);
    types.show();
    QVERIFY(QTest::qWaitForWindowActive(&types));
    QStringList arten;
    for (int r = 0; r < types.grid()->model()->rowCount(); ++r)
        arten << types.grid()->model()->index(r, 0).data().toString();
    QStringList sorted = arten;
    // The absence types must already be in the order that GridSort::compareValues gives, and the
    // sort is stable so equal values keep their places.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString &a, const QString &b) { return GridSort::compareValues(a, b) < 0; });
    QCOMPARE(arten, sorted);
    QVERIFY(types.close());
}

// Keyboard use of the department list: tooltips name the keys, Enter, Ctrl+S and the ✓ button
// store the row, Ctrl+Home/End/PageUp/PageDown move, Down past the last row adds one, Esc drops it
// or closes, and Ctrl+Del deletes after the question.
void TestStammlisten::keyboardAndTakeOver() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    // Removes "[-]" so the grid row count equals the table row count used in the delete check at
    // the end.
    Db::run(db, QStringLiteral("DELETE FROM Abteilungen"));
    Db::run(db, QStringLiteral("INSERT INTO Abteilungen (Abteilung) VALUES ('Einkauf'), ('Vertrieb Süd')"));
    {
        TAbteilungen w(db);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        DBGrid *g = w.grid();
        // The keys are named in the hints.
        QCOMPARE(w.button("post")->toolTip(), QStringLiteral("Übernehmen (Strg+S)"));
        QCOMPARE(w.button("insert")->toolTip(), QStringLiteral("Datensatz einfügen (Einfg, Strg+N)"));
        QCOMPARE(w.button("cancel")->toolTip(), QStringLiteral("Bearbeiten abbrechen (Esc)"));

        // A changed cell and one Enter: the row is stored; Esc then has nothing to drop
        // and closes the window.
        QVERIFY(w.dataset()->locate(QStringLiteral("Abteilung"), QStringLiteral("Vertrieb Süd")));
        QLineEdit *e = openEditor(g);
        QVERIFY(e);
        // openEditor selected the old text, so the typed name replaces it. post is enabled at
        // once.
        QTest::keyClicks(e, QStringLiteral("Vertrieb Nord"));
        QVERIFY(w.button("post")->isEnabled()); // changed from the first keystroke
        QTest::keyClick(e, Qt::Key_Return);
        // Waits up to 2000 ms for the Return to store the row.
        QVERIFY(QTest::qWaitFor([&w] { return !w.dataset()->isEditing(); }, 2000));
        QCOMPARE(departments(db), (QStringList{QStringLiteral("Einkauf"), QStringLiteral("Vertrieb Nord")}));
        // Nothing is left to drop, so Esc closes the window, and no question is shown.
        QTest::keyClick(g, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(departments(db), (QStringList{QStringLiteral("Einkauf"), QStringLiteral("Vertrieb Nord")}));
        QVERIFY(Msg::Test::shown().isEmpty());
    }
    TAbteilungen w(db);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    DBGrid *g = w.grid();
    g->setFocus();
    // Ins adds a row; the typed name is stored by a click on ✓ without leaving the cell.
    QTest::keyClick(g, Qt::Key_Insert);
    QCOMPARE(w.dataset()->state(), Dataset::State::Insert);
    QLineEdit *e = openEditor(g);
    QVERIFY(e);
    QTest::keyClicks(e, QStringLiteral("Lager"));
    clickButton(w, "post");
    QVERIFY(!w.dataset()->isEditing());
    QVERIFY(departments(db).contains(QStringLiteral("Lager")));
    // Strg+N, a name, Strg+S while the cell is open.
    QTest::keyClick(g, Qt::Key_N, Qt::ControlModifier);
    e = openEditor(g);
    QVERIFY(e);
    QTest::keyClicks(e, QStringLiteral("Versand"));
    // Ctrl+S works while the cell editor is still open and stores what was typed.
    QTest::keyClick(e, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!w.dataset()->isEditing());
    QVERIFY(departments(db).contains(QStringLiteral("Versand")));
    // Enter on a changed row stores it.
    QTest::keyClick(g, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(g->shownCurrentRow(), 0);
    const QString first = w.dataset()->value(QStringLiteral("Abteilung")).toString();
    e = openEditor(g);
    QVERIFY(e);
    QTest::keyClicks(e, first + QStringLiteral(" 2"));
    QTest::keyClick(e, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&w] { return !w.dataset()->isEditing(); }, 2000));
    QVERIFY(departments(db).contains(first + QStringLiteral(" 2")));
    // The record steps by key; Down on the last row adds a row, Esc drops it again.
    QTest::keyClick(g, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(g->shownCurrentRow(), 1);
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    const int rows = g->model()->rowCount();
    QCOMPARE(g->shownCurrentRow(), rows - 1);
    QTest::keyClick(g, Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(g->shownCurrentRow(), rows - 2);
    QTest::keyClick(g, Qt::Key_Down);
    QCOMPARE(g->shownCurrentRow(), rows - 1);
    QVERIFY(!w.dataset()->isEditing());
    // Down on the last row appends a new row and adds one to the grid's row count.
    QTest::keyClick(g, Qt::Key_Down);
    QCOMPARE(w.dataset()->state(), Dataset::State::Insert);
    QCOMPARE(g->model()->rowCount(), rows + 1);
    // Esc drops the new row and keeps the window open.
    QTest::keyClick(g, Qt::Key_Escape);
    QCOMPARE(g->model()->rowCount(), rows);
    QVERIFY(w.isVisible());
    // Strg+Entf deletes after the question.
    Msg::Test::clear();
    Msg::Test::queue(int(QMessageBox::Yes));
    QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(Msg::Test::shown(), QStringList{QStringLiteral("Datensatz löschen?")});
    // One department less than the shown rows, which match the table because "[-]" was removed.
    QCOMPARE(departments(db).size(), rows - 1);
    QVERIFY(w.close());
}

// The holiday date cell takes four-digit and six-digit dates, rejects a day that does not exist
// with a message, and a new holiday is ticked and counts.
void TestStammlisten::gridDateCell() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    // Starts without holidays, so the single-row queries below read the new row.
    Db::run(db, QStringLiteral("DELETE FROM FeiertagNamen"));
    TFeiertage w(db);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    DBGrid *g = w.grid();
    g->setFocus();
    // Insert adds the new row. The current cell is then moved to its date column in the grid.
    QTest::keyClick(g, Qt::Key_Insert);
    const int dateColumn = w.dataset()->model()->columnOf(QStringLiteral("Datum"));
    const int nameColumn = w.dataset()->model()->columnOf(QStringLiteral("Feiertagsname"));
    g->setCurrentIndex(g->model()->index(g->shownCurrentRow(), dateColumn));
    // A four-digit year is taken as typed and shown with four digits.
    QLineEdit *e = openEditor(g);
    QVERIFY(e);
    QTest::keyClicks(e, QStringLiteral("16.11.2026"));
    // Tab leaves the cell and takes the typed date.
    QTest::keyClick(e, Qt::Key_Tab);
    QCOMPARE(g->model()->index(g->shownCurrentRow(), dateColumn).data().toString(),
             QStringLiteral("16.11.2026"));
    g->setCurrentIndex(g->model()->index(g->shownCurrentRow(), nameColumn));
    e = openEditor(g);
    QVERIFY(e);
    QTest::keyClicks(e, QStringLiteral("Betriebsfeier"));
    QTest::keyClick(e, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!w.dataset()->isEditing());
    // Db::toDate reads the stored value back as a QDate for both engines.
    QCOMPARE(Db::toDate(Db::scalar(db, QStringLiteral("SELECT Datum FROM FeiertagNamen"))),
             QDate(2026, 11, 16));
    // A holiday typed by hand counts unless it is unticked: ticked in the grid, and it
    // takes the Monday out of the working days.
    const int countColumn = w.dataset()->model()->columnOf(QStringLiteral("beruecksichtigen"));
    QCOMPARE(g->model()->index(g->shownCurrentRow(), countColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT beruecksichtigen FROM FeiertagNamen")).toBool(), true);
    // Loading the holidays for that single day finds the one that was typed in.
    QCOMPARE(Absence::loadHolidays(db, QDate(2026, 11, 16), QDate(2026, 11, 16), true).size(), 1);
    // A day that does not exist: the message, the cell keeps its date.
    g->setCurrentIndex(g->model()->index(0, dateColumn));
    e = openEditor(g);
    QVERIFY(e);
    // The editor opens with the stored date, which the selection then lets the typed text replace.
    QCOMPARE(e->text(), QStringLiteral("16.11.2026"));
    QTest::keyClicks(e, QStringLiteral("31.02.2026"));
    QTest::keyClick(e, Qt::Key_Return);
    QCoreApplication::processEvents(); // the grid takes the cell after the key
    // The message text comes from Typed::dateMessage for the typed text. QTRY waits until it has
    // been shown.
    QTRY_COMPARE(Msg::Test::shown(), QStringList{Typed::dateMessage(QStringLiteral("31.02.2026"))});
    QCOMPARE(g->model()->index(g->shownCurrentRow(), dateColumn).data().toString(),
             QStringLiteral("16.11.2026"));
    // Six digits: a two-digit year in the 100 years around today.
    e = openEditor(g);
    QVERIFY(e);
    // Six digits give day, month and a two-digit year. Ctrl+S on the grid stores the row.
    QTest::keyClicks(e, QStringLiteral("010145"));
    QTest::keyClick(e, Qt::Key_Return);
    QCoreApplication::processEvents(); // the grid takes the cell after the key
    QTest::keyClick(g, Qt::Key_S, Qt::ControlModifier);
    const int year = Db::toDate(Db::scalar(db, QStringLiteral("SELECT Datum FROM FeiertagNamen"))).year();
    // The stored year must equal Typed::fullYear for 45, so the test does not depend on today's
    // date.
    QCOMPARE(year, Typed::fullYear(45, Typed::DateKind::Other));
    QVERIFY(w.close());
}

// Creates the application and runs every private slot, each _data row in turn.
QTEST_MAIN(TestStammlisten)
#include "test_stammlisten.moc"
