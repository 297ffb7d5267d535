/*
 * Tests the quick-search result window TErgebnisSchnellsuche on each engine row over a small
 * Personal table behind the view SucheMitarbeiter. Each test gets a new temporary data root and
 * collected messages from init, which cleanup switches off again. The tests cover a search started
 * by the window's timer after show, choosing a row with Return, and the TGF helpers that close by
 * themselves on a single hit or return nothing when cancelled. The last test covers a search field
 * the view does not have.
 */
#include "base/session.h"
#include "base/inifile.h"
#include "common/recordmodel.h"
#include "common/ui/dbgrid.h"
#include "base/ui/msgbox.h"
#include "common/ui/unit_ergebnisschnellsuche.h"
#include "testdb.h"
#include "uitest.h"
#include "strictwarnings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestErgebnisSchnellsuche : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void init();
    void cleanup();
    void searchAndChoose_data() { VelmoTest::addEngineRows(); }
    void searchAndChoose();
    void singleHitClosesByItself_data() { VelmoTest::addEngineRows(); }
    void singleHitClosesByItself();
    void cancelledLeavesNothingChosen_data() { VelmoTest::addEngineRows(); }
    void cancelledLeavesNothingChosen();
    void refusedFieldKeepsWindow_data() { VelmoTest::addEngineRows(); }
    void refusedFieldKeepsWindow();

private:
    // Replaced in init, so each test starts with a new temporary data root.
    QScopedPointer<VelmoTest::TempDataRoot> root;
};

namespace {
// The view passes every column of Personal through. "mei" then matches two last names without case
// (Meier, MEISTER) and one first name (Meike).
void fill(const QSqlDatabase &db) {
    Db::run(db, QStringLiteral("CREATE TABLE Personal (Personalnummer integer PRIMARY KEY, Nachname varchar(50), "
                               "Vorname varchar(50), Schreibzeichen varchar(10), Farbe integer)"));
    Db::run(db, QStringLiteral("CREATE VIEW SucheMitarbeiter AS SELECT * FROM Personal"));
    // Personalnummer 12 is the only row a numeric search for "12" can equal. Müller has a null
    // Farbe.
    const QList<QVariantList> people{{1, "Meier", "Hans", "HM", 255},
                                     {2, "MEISTER", "Eva", "EM", 65408},
                                     {3, "Müller", "Jörg", "JM", QVariant()},
                                     {12, "Schulz", "Meike", "SM", 0}};
    for (const QVariantList &p : people)
        Db::run(db, QStringLiteral("INSERT INTO Personal VALUES (?, ?, ?, ?, ?)"), p);
}
} // namespace

void TestErgebnisSchnellsuche::init() {
    root.reset(new VelmoTest::TempDataRoot);
    // Messages are collected for Msg::Test::shown(), which refusedFieldKeepsWindow compares.
    Msg::Test::enable();
}

void TestErgebnisSchnellsuche::cleanup() { Msg::Test::enable(false); }

void TestErgebnisSchnellsuche::searchAndChoose() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    fill(t.db());
    // This is written before the window is built, so the constructor reads it into wwCheckBox1.
    // The unchecked box is written back when a row is chosen, as the read further down shows.
    IniFile(session().programmpfad() + QStringLiteral("Schnellsuche.INI"))
        .writeBool(QStringLiteral("Schnellsuche"), QStringLiteral("Uebereinstimmung"), true);
    TErgebnisSchnellsuche w(t.db());
    QCOMPARE(w.windowTitle(), QStringLiteral("Quick-Search"));
    QVERIFY(w.wwCheckBox1->isChecked()); // from Schnellsuche.INI
    w.wwCheckBox1->setChecked(false);
    w.label999->setText(QStringLiteral("SucheMitarbeiter"));
    w.combosearchfield->setCurrentText(QStringLiteral("Nachname"));
    // The second field applies to the first search only. It is emptied afterwards, so the first
    // search finds 3 rows and the search started by btnstart finds 2.
    w.schnellsuchfeld2 = QStringLiteral("Vorname");
    w.wwDBEdit1->setText(QStringLiteral("mei"));
    w.show();
    // QTRY waits because the search is started by a timer once the window is shown.
    QTRY_COMPARE(w.velmosearch->rowCount(), 3); // the timer's search: Meier, MEISTER and Meike by first name
    QCOMPARE(w.lablSuchergebnis->text(), QStringLiteral(" Übereinstimmungen / Results: 3"));
    QCOMPARE(w.lablSuchergebnis->property("winColor").toInt(), 65408);
    QVERIFY(w.schnellsuchfeld2.isEmpty());
    // A second search uses the chosen field alone.
    w.btnstart->click();
    QCOMPARE(w.velmosearch->rowCount(), 2);
    // Sorted by a title click, the chosen row is the one shown.
    w.wwDBGrid1->setSortText(QStringLiteral("Nachname DESC"));
    w.wwDBGrid1->setCurrentIndex(w.wwDBGrid1->model()->index(0, 0));
    // Return on the grid takes the current row and hides the window. The grid layout is saved
    // under its own section.
    QTest::keyClick(w.wwDBGrid1, Qt::Key_Return);
    QVERIFY(!w.isVisible());
    QVERIFY(w.chosen());
    QCOMPARE(w.value(QStringLiteral("Personalnummer")).toInt(), 2); // "MEISTER" before "Meier", without case
    QVERIFY(!IniFile(session().programmpfad() + QStringLiteral("Schnellsuche.INI"))
                 .readBool(QStringLiteral("Schnellsuche"), QStringLiteral("Uebereinstimmung"), true));
    QVERIFY(IniFile(session().gridinidatei()).sectionExists(QStringLiteral("ErgebnisSchnellsuchewwDBGrid1")));

    // The one layout of the result grid also serves another table: all its fields show.
    Db::run(t.db(), QStringLiteral("CREATE TABLE PLZ (PLZ varchar(10), Nachname varchar(50), Land varchar(50))"));
    Db::run(t.db(), QStringLiteral("INSERT INTO PLZ VALUES ('12345', 'x', 'Deutschland')"));
    // PLZ shares no columns with the saved layout except Nachname, yet all 3 of its columns must
    // show.
    TErgebnisSchnellsuche plz(t.db());
    plz.label999->setText(QStringLiteral("PLZ"));
    plz.combosearchfield->setCurrentText(QStringLiteral("PLZ"));
    plz.wwDBEdit1->setText(QStringLiteral("123"));
    plz.show();
    QTRY_COMPARE(plz.velmosearch->rowCount(), 1);
    QCOMPARE(plz.wwDBGrid1->shownColumns().size(), 3);
    plz.reject();
}

void TestErgebnisSchnellsuche::singleHitClosesByItself() {
    QFETCH(QString, engine);
    // The TGF calls take no database argument, so the test database is opened under the connection
    // name ADOConnection1.
    VelmoTest::TestDatabase t(engine, QStringLiteral("ADOConnection1"));
    fill(t.db());
    // The main window's search: four fields, auto-close; "12" is found as a number.
    const std::optional<QSqlRecord> hit = TGF::SchnellsucheMulti(
        QStringLiteral("1"), QStringLiteral("SucheMitarbeiter"), QStringLiteral("Nachname"), QStringLiteral("Vorname"),
        QStringLiteral("Personalnummer"), QStringLiteral("Schreibzeichen"), QStringLiteral("12"), true);
    QVERIFY(hit);
    QCOMPARE(hit->value(QStringLiteral("Nachname")).toString(), QStringLiteral("Schulz"));
    // A further call: only the field given is searched; no window is left behind.
    const std::optional<QSqlRecord> second = TGF::Schnellsuche(
        QStringLiteral("1"), QStringLiteral("SucheMitarbeiter"), QStringLiteral("Nachname"), QStringLiteral("Müll"), true);
    QVERIFY(second);
    QCOMPARE(second->value(QStringLiteral("Personalnummer")).toInt(), 3);
    // Deferred deletes are flushed so a search window deleted with deleteLater is gone before the
    // top-level windows are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto windows = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(windows.begin(), windows.end(),
                         [](QWidget *w) { return qobject_cast<TErgebnisSchnellsuche *>(w); }));
}

void TestErgebnisSchnellsuche::cancelledLeavesNothingChosen() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine, QStringLiteral("ADOConnection1"));
    fill(t.db());
    // "mei" in Nachname gives two hits, so Schnellsuche shows its window modally. The check runs
    // from a zero timer inside that window's event loop and clicks cancel, after which no record
    // is returned.
    QTimer::singleShot(0, [] {
        auto *w = qobject_cast<TErgebnisSchnellsuche *>(QApplication::activeModalWidget());
        QVERIFY(w);
        QTRY_COMPARE(w->velmosearch->rowCount(), 2);
        w->btnabbrechen->click();
    });
    QVERIFY(!TGF::Schnellsuche(QStringLiteral("1"), QStringLiteral("SucheMitarbeiter"), QStringLiteral("Nachname"),
                               QStringLiteral("mei"), true));
}

void TestErgebnisSchnellsuche::refusedFieldKeepsWindow() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    fill(t.db());
    TErgebnisSchnellsuche w(t.db());
    w.label999->setText(QStringLiteral("SucheMitarbeiter"));
    w.combosearchfield->setCurrentText(QStringLiteral("Nachname"));
    w.wwDBEdit1->setText(QStringLiteral("x"));
    // suchen runs without showing the window. "x" matches no name, so the label shows the
    // no-result text.
    w.suchen();
    QCOMPARE(w.lablSuchergebnis->text(),
             QStringLiteral(" Es wurde keine Übereinstimmung gefunden! / No result for this search!"));
    QCOMPARE(w.lablSuchergebnis->property("winColor").toInt(), 255);
    // A field name carrying SQL text is refused by name against the view's fields. Only the
    // message appears, and the label keeps its earlier text.
    w.combosearchfield->setCurrentText(QStringLiteral("Nachname OR 1=1"));
    w.suchen();
    QCOMPARE(Msg::Test::shown(),
             QStringList{QStringLiteral("Das Feld \"Nachname OR 1=1\" gibt es in \"SucheMitarbeiter\" nicht.")});
    QVERIFY(w.lablSuchergebnis->text().startsWith(QStringLiteral(" Es wurde keine")));
    // The field list offers the view's fields when it gets the focus.
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Focus goes elsewhere first so the combo box receives a new focus event, which fills it with
    // the view's 5 fields.
    w.wwDBEdit1->setFocus(Qt::TabFocusReason);
    w.combosearchfield->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(w.combosearchfield->count(), 5);
    // A field clicked in the popup is taken.
    QVERIFY(VelmoTest::pickFromPopup(w.combosearchfield, QStringLiteral("Vorname")));
    QCOMPARE(w.combosearchfield->currentText(), QStringLiteral("Vorname"));
    QVERIFY(VelmoTest::pickFromPopup(w.combosearchfield, QStringLiteral("Nachname")));
    QCOMPARE(w.combosearchfield->currentText(), QStringLiteral("Nachname"));
    // An empty value runs no search.
    Msg::Test::clear();
    w.wwDBEdit1->clear();
    w.suchen();
    QVERIFY(Msg::Test::shown().isEmpty());
}

QTEST_MAIN(TestErgebnisSchnellsuche)
#include "test_ergebnisschnellsuche.moc"
