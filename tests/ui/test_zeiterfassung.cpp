/*
 * Qt Test GUI tests that drive the TZeiterfassung window against a fresh test database, once per
 * database engine row. Fixture fixes the clock to Wednesday 10.06.2026 09:30, points the session
 * at a temporary ini file and captures messages. It then builds the schema with three employees
 * and two day records for employee 7, and creates the window. Each test slot fetches its engine,
 * builds a Fixture and shows the window. It then works the window only through clicks and keys on
 * named child widgets. Finally it checks the window's datasets, the captured messages, ini values
 * and database rows.
 */
#include "base/clock.h"
#include "base/session.h"
#include "base/inifile.h"
#include "common/ui/dbgrid.h"
#include "base/ui/msgbox.h"
#include "data/dataset.h"
#include "data/db.h"
#include "testdb.h"
#include "uitest.h"
#include "timerecording/ui/unit_zeiterfassung.h"
#include "timerecording/arbeitszeit.h"
#include "timerecording/zeitscan.h"
#include "strictwarnings.h"

#include "base/ui/dateinput.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace TimeRecording;

namespace {
// Employees 3 (Adler, inactive, no entry date) and 7 (Berger) and 9 (Zander); today is
// Wednesday 10.06.2026.
struct Fixture {
    // Members are built in declaration order, so root already exists when ini takes root.path()
    // and t exists before the body asks it for the database.
    explicit Fixture(const QString &engine) : t(engine), ini(root.path() + QStringLiteral("Aktualisierung.INI")) {
        // A fixed now makes every "today" default predictable: the new day's date 10.06.2026
        // (Mittwoch), the default year range and GiltAb.
        Clock::setFixed(QDateTime(QDate(2026, 6, 10), QTime(9, 30)));
        session().setEinstellungenini(Options(ini.fileName()));
        // Messages are collected for Msg::Test::shown(), so tests compare their texts; clear
        // starts each fixture with an empty list.
        Msg::Test::enable();
        Msg::Test::clear();
        db = t.db();
        // The schema must exist before the inserts below and before the window reads any table.
        VelmoTest::createSchema(db);
        const char *ins = "INSERT INTO Personal (Personalnummer, Nachname, Vorname, aktiv, Eintrittsdatum) "
                          "VALUES (?, ?, ?, ?, ?)";
        // Adler is inactive and has a null entry date; employeeChoice, serviceWalk and
        // breakSettings depend on both facts.
        Db::run(db, QLatin1String(ins), {3, QStringLiteral("Adler"), QStringLiteral("Eva"), false, Db::nullText()});
        Db::run(db, QLatin1String(ins),
                {7, QStringLiteral("Berger"), QStringLiteral("Anna"), true, Db::dateValue(QDate(2020, 3, 1))});
        Db::run(db, QLatin1String(ins),
                {9, QStringLiteral("Zander"), QStringLiteral("Udo"), true, Db::dateValue(QDate(2021, 5, 1))});
        const char *day = "INSERT INTO Einzelzeit (Personalnummer, Wochentag, Datum, ABR, AER, Arbeitsbeginn, "
                          "Arbeitsende, Mittagspause, PauseDauer) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)";
        // Two 07:00–16:00 days with lunch and PauseDauer 0; showAndSettings expects the window's
        // data check to raise both to 60.
        for (const QDate &d : {QDate(2026, 6, 1), QDate(2026, 6, 5)})
            Db::run(db, QLatin1String(day),
                    {7, weekdayName(d), Db::dateValue(d), Db::timeValue(QTime(7, 0)), Db::timeValue(QTime(16, 0)),
                     Db::timeValue(QTime(7, 0)), Db::timeValue(QTime(16, 0)), true});
        // The window is created after the data exists and is owned by the fixture, which deletes
        // it.
        w = new TZeiterfassung(db);
    }
    void show() {
        w->show();
        w->activateWindow();
        // Key and mouse events only reach an active window; a failed QVERIFY here returns only
        // from show().
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    ~Fixture() {
        // The window goes first, so it is gone before the members holding the database are
        // destroyed after this body. The session settings, message capture and clock are then put
        // back.
        delete w;
        session().setEinstellungenini(Options());
        Msg::Test::enable(false);
        Clock::reset();
    }
    template <typename T> T *find(const char *name) {
        // Searches all descendants by object name; on no match it logs the name and returns null.
        T *x = w->findChild<T *>(QLatin1String(name));
        if (!x)
            qWarning("missing %s", name);
        return x;
    }
    void click(const char *name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
    void page(int i) {
        QTabWidget *p = w->pages();
        // Clicks the centre of tab i in the tab bar rather than setting the index, so the window
        // reacts as to a user's tab change.
        QTest::mouseClick(p->tabBar(), Qt::LeftButton, {}, p->tabBar()->tabRect(i).center());
        QCOMPARE(p->currentIndex(), i);
    }
    // Opens the combo's list and clicks the row whose first column reads `text`.
    void choose(const char *combo, const QString &text) {
        QComboBox *c = find<QComboBox>(combo);
        // The combo gets focus and pending events run before the popup opens.
        c->setFocus();
        QApplication::processEvents();
        c->showPopup();
        // The popup must be a table view; only its first column is compared.
        auto *view = qobject_cast<QTableView *>(c->view());
        QVERIFY(view);
        int row = -1;
        // The loop keeps the last row whose first column equals text; a row of -1 means no match.
        for (int r = 0; r < view->model()->rowCount(); ++r)
            if (view->model()->index(r, 0).data().toString() == text)
                row = r;
        QVERIFY2(row >= 0, qPrintable(text));
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        // The click goes to the viewport at the cell centre, as a mouse would; the check below
        // proves the combo took the value.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();
        QCOMPARE(c->currentText(), text);
    }
    // Temporary data directory; its path also locates the ini file.
    VelmoTest::TempDataRoot root;
    // Test database for the engine named in the data row.
    VelmoTest::TestDatabase t;
    IniFile ini;
    QSqlDatabase db;
    // Owned by the fixture and deleted in its destructor.
    TZeiterfassung *w = nullptr;
};

// Builds a Scan from the arguments and stores it with insertScan. A null day or time yields an
// undated or untimed scan, and prozess defaults to 0.
void addScan(const QSqlDatabase &db, int nr, const QDate &day, const QTime &time, int code, int prozess = 0) {
    Scan s;
    s.personalnummer = nr;
    s.datum = day;
    s.uhrzeit = time;
    s.funktion = code;
    s.prozessId = prozess;
    insertScan(db, s);
}
} // namespace

// Each slot with a _data partner runs once per engine; dayOnClockChangeNight_data also adds a
// night column.
class TestZeiterfassungWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all slots.
    void initTestCase() { VelmoTest::guardWarnings(); }
    void showAndSettings_data() { VelmoTest::addEngineRows(); }
    void showAndSettings();
    void employeeChoice_data() { VelmoTest::addEngineRows(); }
    void employeeChoice();
    void dayRecords_data() { VelmoTest::addEngineRows(); }
    void dayRecords();
    void newDaySortsIn_data() { VelmoTest::addEngineRows(); }
    void newDaySortsIn();
    void dayOnClockChangeNight_data();
    void dayOnClockChangeNight();
    void scanEvaluation_data() { VelmoTest::addEngineRows(); }
    void scanEvaluation();
    void scanWithoutTime_data() { VelmoTest::addEngineRows(); }
    void scanWithoutTime();
    void signOffOnlyOnce_data() { VelmoTest::addEngineRows(); }
    void signOffOnlyOnce();
    void scanDateTypedThenEvaluated_data() { VelmoTest::addEngineRows(); }
    void scanDateTypedThenEvaluated();
    void breakSettings_data() { VelmoTest::addEngineRows(); }
    void breakSettings();
    void serviceWalk_data() { VelmoTest::addEngineRows(); }
    void serviceWalk();
    void barcodes_data() { VelmoTest::addEngineRows(); }
    void barcodes();
};

// Checks the defaults from the fixed clock: the dates span 2026, ALLE is set and the first listed
// employee is current.
void TestZeiterfassungWindow::showAndSettings() {
    QFETCH(QString, engine);
    Fixture f(engine);
    f.show();
    QCOMPARE(f.w->windowTitle(), QStringLiteral("Zeiterfassung"));
    QCOMPARE(f.w->datumVon(), QDate(2026, 1, 1));
    QCOMPARE(f.w->datumBis(), QDate(2026, 12, 31));
    QVERIFY(f.w->alleMitarbeiter());
    // The data check ran: the stored records carry their computed columns.
    QCOMPARE(Db::scalar(f.db, QStringLiteral("SELECT COUNT(*) FROM Einzelzeit WHERE PauseDauer = 60")).toInt(), 2);
    // The first employee of the list is the chosen one.
    QCOMPARE(f.w->currentPersonalnummer(), 3);
    QCOMPARE(f.find<QLineEdit>("edtNachname0")->text(), QStringLiteral("Adler"));
    QCOMPARE(f.find<QLineEdit>("edtBarcodeAbmeldung")->text(), QStringLiteral("V900000000010"));
    // Unchecking ALLE is to be written on close.
    f.find<QCheckBox>("CheckAlle")->click();
    f.w->close();
    // Dates go to the ini as dd.MM.yyyy.
    QCOMPARE(f.ini.readString(QStringLiteral("Zeiterfassung"), QStringLiteral("Datumvon")), QStringLiteral("01.01.2026"));
    QCOMPARE(f.ini.readString(QStringLiteral("Zeiterfassung"), QStringLiteral("Datumbis")), QStringLiteral("31.12.2026"));
    // The default is true, so reading false proves the value was written.
    QVERIFY(!f.ini.readBool(QStringLiteral("Zeiterfassung"), QStringLiteral("ALLE"), true));
    // Showing again reads ALLE back from the ini.
    f.show();
    QVERIFY(!f.w->alleMitarbeiter());
}

// Covers employee choice by number and by name, the absence type cell and the evaluation request.
void TestZeiterfassungWindow::employeeChoice() {
    QFETCH(QString, engine);
    Fixture f(engine);
    f.show();
    // The combos offer active employees only.
    f.choose("comboMitarbeiter2a", QStringLiteral("7"));
    // A failed QVERIFY in choose() returns only from choose(), so the test stops here itself.
    if (QTest::currentTestFailed())
        return;
    // Two entries: 7 and 9; inactive Adler is not offered.
    QCOMPARE(f.find<QComboBox>("comboMitarbeiter2a")->count(), 2);
    QCOMPARE(f.w->currentPersonalnummer(), 7);
    Dataset *pz = f.w->personalzeiten();
    QCOMPARE(pz->rowCount(), 2);
    // Both fixture days of employee 7, the newer one in row 0.
    QCOMPARE(Db::toDate(pz->rowValue(0, QStringLiteral("Datum"))), QDate(2026, 6, 5)); // newest first
    // Absences of the same employee on page 1.
    Db::run(f.db, QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Datumvon, Datumbis, Fehlart) VALUES (?, ?, ?, ?)"),
            {7, Db::dateValue(QDate(2026, 5, 4)), Db::dateValue(QDate(2026, 5, 5)), QStringLiteral("Urlaub")});
    // The absence row is inserted before the page change, so page 1 reads it.
    f.page(TZeiterfassung::PageFehlzeiten);
    QCOMPARE(f.w->fehlzeiten()->rowCount(), 1);
    QCOMPARE(f.find<QLineEdit>("edtPersonalnummer1")->text(), QStringLiteral("7"));
    // The type cell: a text outside the list is refused, a listed type brings its flag.
    auto *g = f.find<DBGrid>("wwDBGrid3");
    // The type lambda edits the Fehlart cell of row 0 through its combo editor and commits with
    // Return.
    Dataset *fz = f.w->fehlzeiten();
    const auto type = [&](const QString &text) {
        const QModelIndex cell = g->model()->index(0, fz->model()->columnOf(QStringLiteral("Fehlart")));
        g->setCurrentIndex(cell);
        g->edit(cell);
        auto *combo = g->findChild<QComboBox *>(QStringLiteral("combofehlarten1"));
        QVERIFY(combo);
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), text);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QApplication::processEvents();
        // The closed editor is only scheduled for deletion; removing it now keeps the next
        // findChild from returning the old combo.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor
    };
    // Kur is not in the list: refused with the message, and the old value Urlaub stays.
    type(QStringLiteral("Kur"));
    QVERIFY(Msg::Test::shown().contains(QStringLiteral("Sie dürfen nur Werte aus der Liste benutzen")));
    QCOMPARE(fz->value(QStringLiteral("Fehlart")).toString(), QStringLiteral("Urlaub"));
    // Lower-case krank is accepted as Krank and brings Urlaubsberechnung false; after the post
    // Urlaubstage is 0.
    type(QStringLiteral("krank"));
    QCOMPARE(fz->value(QStringLiteral("Fehlart")).toString(), QStringLiteral("Krank"));
    QVERIFY(!fz->value(QStringLiteral("Urlaubsberechnung")).toBool());
    QVERIFY2(fz->post(), qPrintable(fz->lastError()));
    QCOMPARE(fz->value(QStringLiteral("Urlaubstage")).toDouble(), 0.0);
    // By name on the evaluation page: "ALLE Mitarbeiter" is cleared.
    QSignalSpy due(f.w, &TZeiterfassung::auswertungAngefordert);
    // The spy counts auswertungAngefordert from here on.
    f.page(TZeiterfassung::PageAuswertungen);
    // Adler has no entry date: the page change stops at him.
    QCOMPARE(Msg::Test::shown().last(), QStringLiteral("Sie müssen ein Eintrittsdatum festlegen"));
    // No evaluation was requested while Adler lacks an entry date.
    QCOMPARE(due.count(), 0);
    f.choose("comboMitarbeiter3", QStringLiteral("Zander"));
    if (QTest::currentTestFailed())
        return;
    // Choosing by name makes 9 current, clears ALLE and requests exactly one evaluation.
    QCOMPARE(f.w->currentPersonalnummer(), 9);
    QVERIFY(!f.w->alleMitarbeiter());
    QCOMPARE(due.count(), 1);
}

// Covers adding a day with defaults, refusing a second record for the same day and refusing an end
// before the begin.
void TestZeiterfassungWindow::dayRecords() {
    QFETCH(QString, engine);
    Fixture f(engine);
    f.show();
    QVERIFY(f.w->locate(7));
    Dataset *pz = f.w->personalzeiten();
    f.click("btnPersonalzeitenNeu");
    QCOMPARE(pz->state(), Dataset::State::Insert);
    f.click("btnPersonalzeitenUebernehmen");
    QCOMPARE(pz->state(), Dataset::State::Browse);
    // The posted day takes today, 10.06.2026, a Wednesday.
    QCOMPARE(pz->value(QStringLiteral("Wochentag")).toString(), QStringLiteral("Mittwoch"));
    QCOMPARE(pz->value(QStringLiteral("ADNetto")).toDouble(), 480.0);
    // A second record of the day is refused with a message; the row stays to be corrected.
    f.click("btnPersonalzeitenNeu");
    // Same date again: the post fails, the row stays in Insert, and the message names the date.
    f.click("btnPersonalzeitenUebernehmen");
    QCOMPARE(pz->state(), Dataset::State::Insert);
    QVERIFY(Msg::Test::shown().last().contains(QStringLiteral("10.06.2026")));
    f.click("btnPersonalzeitenAbbrechen");
    // Two fixture days plus the one posted; the refused duplicate was cancelled.
    QCOMPARE(VelmoTest::countRows(f.db, QStringLiteral("Einzelzeit"), QStringLiteral("Personalnummer = 7")), 3);
    // Typing an end before the begin in the grid.
    auto *g = f.find<DBGrid>("wwDBGrid1");
    // An empty list means no column title is cut short.
    QCOMPARE(VelmoTest::cutTitles(g), QStringList()); // "Unterbrechung" and the others whole
    const int column = pz->model()->columnOf(QStringLiteral("AER"));
    const QModelIndex cell = g->model()->index(g->shownRow(pz->currentRow()), column);
    g->setCurrentIndex(cell);
    g->edit(cell);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor);
    // Typed without a colon, 0600 is read as 06:00.
    QTest::keyClicks(editor, QStringLiteral("0600"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits the editor's value queued
    QCOMPARE(Db::toTime(pz->value(QStringLiteral("AER"))), QTime(6, 0));
    f.click("btnPersonalzeitenUebernehmen");
    // 06:00 lies before the begin, so the post is refused.
    QCOMPARE(Msg::Test::shown().last(), QStringLiteral("Arbeitsende muss nach Arbeitsbeginn liegen"));
    // Closing keeps the window with the row to correct.
    QVERIFY(!f.w->close());
    QVERIFY(f.w->isVisible());
    f.click("btnPersonalzeitenAbbrechen");
    QVERIFY(f.w->close());
}

// A new day typed into the grid is sorted into the newest-first order, and the grid keeps the
// posted row current.
void TestZeiterfassungWindow::newDaySortsIn() {
    QFETCH(QString, engine);
    Fixture f(engine);
    f.show();
    QVERIFY(f.w->locate(7));
    auto *g = f.find<DBGrid>("wwDBGrid1");
    // The column comes from the grid's proxy, so it indexes the shown model.
    const int datum = g->proxy()->sourceColumnOf(QStringLiteral("Datum"));
    auto shownDates = [&] {
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->index(r, datum).data().toString();
        return out;
    };
    QCOMPARE(shownDates(), (QStringList{"05.06.2026", "01.06.2026"})); // newest first
    // A new day, its date typed into the grid, posted with the toolbar's ✓.
    f.click("btnPersonalzeitenNeu");
    // The new row's place in the shown order.
    const int row = g->shownCurrentRow();
    QVERIFY(row >= 0);
    const QRect cell = g->visualRect(g->model()->index(row, datum));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    // F2 opens the editor on the clicked date cell.
    QTest::keyClick(g, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("03.06.2026"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    f.click("btnPersonalzeitenUebernehmen");
    Dataset *pz = f.w->personalzeiten();
    QCOMPARE(pz->state(), Dataset::State::Browse);
    QCOMPARE(shownDates(), (QStringList{"05.06.2026", "03.06.2026", "01.06.2026"}));
    // 03.06 sorts between 05.06 and 01.06, so the posted day is shown at index 1.
    QCOMPARE(g->shownCurrentRow(), 1); // the grid stays on the day posted
    QCOMPARE(g->currentIndex().row(), 1);
    // 03.06.2026 is a Wednesday, one week before the fixed today.
    QCOMPARE(pz->value(QStringLiteral("Wochentag")).toString(), QStringLiteral("Mittwoch"));
    // The next new day (today, 10.06.) goes to the top once stored by moving to another row.
    f.click("btnPersonalzeitenNeu");
    // The row of 01.06 is looked up while the unposted new row, dated today, is still shown.
    const QModelIndex first = g->model()->index(shownDates().indexOf(QStringLiteral("01.06.2026")), datum);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(first).center());
    // Clicking another row posts the new day without the ✓ button.
    QCOMPARE(pz->state(), Dataset::State::Browse);
    // Today's date sorts first, which pushes the clicked 01.06 row to index 3.
    QCOMPARE(shownDates(), (QStringList{"10.06.2026", "05.06.2026", "03.06.2026", "01.06.2026"}));
    QCOMPARE(Db::toDateTime(pz->value(QStringLiteral("Datum"))).date(), QDate(2026, 6, 1)); // the row clicked
    QCOMPARE(g->currentIndex().row(), 3);
    // No message appeared: the new day posted without complaint.
    QVERIFY(Msg::Test::shown().isEmpty());
}

// Adds, for each engine, one row for the spring night and one for the autumn night of the clock
// change.
void TestZeiterfassungWindow::dayOnClockChangeNight_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("night");
    for (const QString &e : VelmoTest::engines()) {
        QTest::addRow("%s spring", qPrintable(e)) << e << QStringLiteral("29.03.2026");
        QTest::addRow("%s autumn", qPrintable(e)) << e << QStringLiteral("25.10.2026");
    }
}

// A day typed for a clock-change night with a begin in the hour the change skips or
// repeats keeps the times as typed, and its worked time is that of the wall clock.
void TestZeiterfassungWindow::dayOnClockChangeNight() {
    // Both nights fall on a Sunday, which the stored Wochentag must show.
    QFETCH(QString, engine);
    QFETCH(QString, night);
    Fixture f(engine);
    f.show();
    QVERIFY(f.w->locate(7));
    auto *g = f.find<DBGrid>("wwDBGrid1");
    Dataset *pz = f.w->personalzeiten();
    // Opens the cell of the given column in the current row with F2, replaces its text and commits
    // with Return.
    const auto type = [&](const char *column, const QString &text) {
        const int c = g->proxy()->sourceColumnOf(QLatin1String(column));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualRect(g->model()->index(g->shownCurrentRow(), c)).center());
        QTest::keyClick(g, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    };
    f.click("btnPersonalzeitenNeu");
    type("Datum", night);
    // 02:30 to 06:00 gives 3 h 30 min, 210 minutes by the wall clock, whatever the night skips or
    // repeats.
    type("ABR", QStringLiteral("0230"));
    type("AER", QStringLiteral("0600"));
    f.click("btnPersonalzeitenUebernehmen");
    QCOMPARE(pz->state(), Dataset::State::Browse);
    QVERIFY(Msg::Test::shown().isEmpty());
    // The stored row is read back straight from the table, not from the dataset.
    QSqlQuery q = Db::run(f.db, QStringLiteral("SELECT ABR, AER, ADBrutto, Wochentag FROM Einzelzeit WHERE "
                                               "Personalnummer = 7 AND Datum = ?"),
                          {Db::dateValue(QDate::fromString(night, QStringLiteral("dd.MM.yyyy")))});
    QVERIFY(q.next());
    QCOMPARE(Db::toTime(q.value(0)), QTime(2, 30));
    QCOMPARE(Db::toTime(q.value(1)), QTime(6, 0));
    QCOMPARE(q.value(2).toDouble(), 210.0);
    QCOMPARE(q.value(3).toString(), QStringLiteral("Sonntag"));
}

// Covers evaluating scanned days: what is due, the lists held while closed, adding a missing
// sign-off and a full run.
void TestZeiterfassungWindow::scanEvaluation() {
    QFETCH(QString, engine);
    Fixture f(engine);
    const QDate tue(2026, 6, 9), mon(2026, 6, 8);
    // Employee 7 signs in, starts process 4711 and signs off on Tuesday. Employee 9 only signs in,
    // on Monday and today.
    addScan(f.db, 7, tue, QTime(6, 55), Anmeldung);
    addScan(f.db, 7, tue, QTime(7, 0), Prozess, 4711);
    addScan(f.db, 7, tue, QTime(16, 10), Abmeldung);
    addScan(f.db, 9, mon, QTime(7, 0), Anmeldung);
    addScan(f.db, 9, QDate(2026, 6, 10), QTime(7, 0), Anmeldung); // today
    f.show();
    f.page(TZeiterfassung::PageAngemeldete);
    QCOMPARE(f.w->angemeldete()->rowCount(), 3);
    f.page(TZeiterfassung::PageAuswertung);
    Dataset *days = f.w->tageAuswertung();
    // The two due days are employee 7's Tuesday and employee 9's Monday.
    QCOMPARE(days->rowCount(), 2); // today's scans are not due
    // The kept window holds no lists while it is closed; shown again, the page reads them anew.
    f.w->close();
    QVERIFY(!days->isOpen());
    QVERIFY(!f.w->angemeldete()->isOpen());
    QCOMPARE(f.w->scansAuswertung()->rowCount(), 0);
    f.show();
    // Shown again, the window returns to the page it had.
    QCOMPARE(f.w->pages()->currentIndex(), int(TZeiterfassung::PageAuswertung));
    QCOMPARE(days->rowCount(), 2);
    QVERIFY(days->locate(QStringLiteral("Personalnummer"), 7));
    QCOMPARE(f.w->scansAuswertung()->rowCount(), 7); // with the automatic breaks
    // "Abmeldung nachtragen" for an employee already signed off, then without a time.
    f.click("Button6");
    QCOMPARE(Msg::Test::shown().last(), QStringLiteral("Der Mitarbeiter ist bereits abgemeldet"));
    QVERIFY(days->locate(QStringLiteral("Personalnummer"), 9));
    // Employee 9's Monday has a sign-in and no sign-off, so a time is asked for.
    f.click("Button6");
    QCOMPARE(Msg::Test::shown().last(), QStringLiteral("Bitte erst eine Zeit für die Abmeldung eintragen"));
    // A time typed as a clerk does: a click selects the shown time, the digits replace it.
    auto *time = f.find<TimeInput>("picktime2");
    // The click selects the shown 00:00 so the typed digits replace it.
    QTest::mouseClick(time, Qt::LeftButton);
    QCOMPARE(time->selectedText(), QStringLiteral("00:00"));
    // 25:00 is no valid time: a message through Typed::timeMessage, the field falls back to 00:00
    // and no scan is added.
    QTest::keyClicks(time, QStringLiteral("25:00"));
    f.click("Button6");
    QVERIFY(Msg::Test::shown().contains(Typed::timeMessage(QStringLiteral("25:00"), QStringLiteral("Abmeldezeit"))));
    QCOMPARE(time->text(), QStringLiteral("00:00"));
    QCOMPARE(f.w->scansAuswertung()->rowCount(), 1);
    QTest::mouseClick(time, Qt::LeftButton);
    // 1700 is read as 17:00; the sign-off is added, giving employee 9 two scans.
    QTest::keyClicks(time, QStringLiteral("1700"));
    f.click("Button6");
    QCOMPARE(time->text(), QStringLiteral("17:00"));
    QCOMPARE(f.w->scansAuswertung()->rowCount(), 2);
    f.click("btnAuswerten");
    // Every due day was evaluated. ProzessZeiten has three rows and employee 9 has one day record.
    QCOMPARE(days->rowCount(), 0);
    QCOMPARE(VelmoTest::countRows(f.db, QStringLiteral("ProzessZeiten")), 3);
    QCOMPARE(VelmoTest::countRows(f.db, QStringLiteral("Einzelzeit"), QStringLiteral("Personalnummer = 9")), 1);
    QVERIFY(f.find<QPushButton>("btnAuswerten")->isEnabled());
}

// A sign-in without a time keeps its day waiting until the clerk types the time in.
void TestZeiterfassungWindow::scanWithoutTime() {
    QFETCH(QString, engine);
    Fixture f(engine);
    const QDate tue(2026, 6, 9);
    addScan(f.db, 7, tue, QTime(), Anmeldung);
    addScan(f.db, 7, tue, QTime(16, 0), Abmeldung);
    f.show();
    f.page(TZeiterfassung::PageAuswertung);
    Dataset *days = f.w->tageAuswertung();
    Dataset *scans = f.w->scansAuswertung();
    QCOMPARE(days->rowCount(), 1);
    // The list says why the day waits; moving onto it adds no breaks.
    auto *list = f.find<DBGrid>("wwDBGrid17");
    // The hint column of the first shown day gives the reason it waits.
    const QModelIndex hint = list->model()->index(list->shownRow(0), days->model()->columnOf(QStringLiteral("Hinweis")));
    QCOMPARE(hint.data().toString(), QStringLiteral("Scan ohne Uhrzeit"));
    // Only the two stored scans: no automatic breaks are added to this day.
    QCOMPARE(scans->rowCount(), 2);
    f.click("btnAuswerten");
    QVERIFY2(Msg::Test::shown().last().contains(QStringLiteral("09.06.2026 Berger, Anna (7): Scan ohne Uhrzeit")),
             qPrintable(Msg::Test::shown().last()));
    // The run only reports the day, with date, name and number; it stays due and no day record is
    // written.
    QCOMPARE(days->rowCount(), 1);
    QCOMPARE(VelmoTest::countRows(f.db, QStringLiteral("Einzelzeit"), QStringLiteral("Datum = ?"), {Db::dateValue(tue)}),
             0);

    // The clerk types the missing time into the sign-in; the next run evaluates the day.
    QVERIFY(scans->locate(QStringLiteral("Funktion"), Anmeldung));
    // The Uhrzeit cell of the sign-in row, found by the dataset's current row.
    auto *g = f.find<DBGrid>("wwDBGrid18");
    const QModelIndex cell = g->model()->index(g->shownRow(scans->currentRow()), scans->model()->columnOf(QStringLiteral("Uhrzeit")));
    g->setFocus();
    g->setCurrentIndex(cell);
    g->edit(cell);
    QWidget *editor = QApplication::focusWidget();
    // Focus must have moved to a new editor, not stayed on the grid, and that editor must be a
    // TimeInput.
    QVERIFY(editor && editor != g);
    QVERIFY(qobject_cast<TimeInput *>(editor));
    static_cast<QLineEdit *>(editor)->selectAll();
    QTest::keyClicks(editor, QStringLiteral("07:00:00"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // The changed scan is posted before the next run reads the days.
    f.click("btnAWZE2Uebernehmen");
    QCOMPARE(scans->state(), Dataset::State::Browse);
    f.click("btnAuswerten");
    // With the time in place the day is evaluated and its begin is 07:00.
    QCOMPARE(days->rowCount(), 0);
    QCOMPARE(Db::toTime(Db::scalar(f.db, QStringLiteral("SELECT Arbeitsbeginn FROM Einzelzeit WHERE Datum = ?"),
                                   {Db::dateValue(tue)})),
             QTime(7, 0));
}

// A day with nothing but a sign-off is reported by the first "Auswerten" and then done: the
// next run says nothing about it.
void TestZeiterfassungWindow::signOffOnlyOnce() {
    // The day holds only a sign-off.
    QFETCH(QString, engine);
    Fixture f(engine);
    addScan(f.db, 7, QDate(2026, 6, 9), QTime(16, 0), Abmeldung);
    f.show();
    f.page(TZeiterfassung::PageAuswertung);
    Dataset *days = f.w->tageAuswertung();
    QCOMPARE(days->rowCount(), 1);
    Msg::Test::clear();
    f.click("btnAuswerten");
    // Exactly one message, naming the day and the employee.
    QCOMPARE(Msg::Test::shown().size(), 1);
    QVERIFY2(Msg::Test::shown().first().contains(QStringLiteral("nur eine Abmeldung")) &&
                 Msg::Test::shown().first().contains(QStringLiteral("09.06.2026 Berger, Anna (7)")),
             qPrintable(Msg::Test::shown().first()));
    QCOMPARE(days->rowCount(), 0);
    Msg::Test::clear();
    f.click("btnAuswerten");
    // The second run is silent: the day was closed without a day record.
    QVERIFY2(Msg::Test::shown().isEmpty(), qPrintable(Msg::Test::shown().join(u'\n')));
    QCOMPARE(VelmoTest::countRows(f.db, QStringLiteral("Einzelzeit"), QStringLiteral("Personalnummer = 7 AND Datum = ?"),
                                  {Db::dateValue(QDate(2026, 6, 9))}),
             0);
}

// The clerk types the missing date into both undated scans: the next "Auswerten" reads the
// days anew and evaluates that day at once.
void TestZeiterfassungWindow::scanDateTypedThenEvaluated() {
    // Both scans are stored with a null date.
    QFETCH(QString, engine);
    Fixture f(engine);
    const QDate tue(2026, 6, 9);
    addScan(f.db, 7, QDate(), QTime(7, 0), Anmeldung);
    addScan(f.db, 7, QDate(), QTime(16, 0), Abmeldung);
    f.show();
    f.page(TZeiterfassung::PageAuswertung);
    Dataset *days = f.w->tageAuswertung();
    Dataset *scans = f.w->scansAuswertung();
    // The two undated scans form one due day.
    QCOMPARE(days->rowCount(), 1);
    QCOMPARE(scans->rowCount(), 2);
    auto *g = f.find<DBGrid>("wwDBGrid18");
    // The loop gives each scan the date and posts it before the next.
    for (int i = 0; i < 2; ++i) {
        const QModelIndex cell =
            g->model()->index(g->shownRow(i), scans->model()->columnOf(QStringLiteral("Datum")));
        g->setFocus();
        g->setCurrentIndex(cell);
        QTest::keyClick(g, Qt::Key_F2);
        auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(e);
        e->selectAll();
        // A two-digit year: 09.06.26 must be read as 09.06.2026 for the day record below.
        QTest::keyClicks(e, QStringLiteral("09.06.26"));
        QTest::keyClick(e, Qt::Key_Return);
        QApplication::processEvents();
        f.click("btnAWZE2Uebernehmen");
        QCOMPARE(scans->state(), Dataset::State::Browse);
    }
    f.click("btnAuswerten");
    // Either no message at all, or the last one is not the one for undated scans.
    QVERIFY2(Msg::Test::shown().isEmpty() || !Msg::Test::shown().last().contains(QString::fromUtf8(kScanOhneDatum)),
             qPrintable(Msg::Test::shown().join(u'\n')));
    QCOMPARE(days->rowCount(), 0);
    QCOMPARE(Db::toTime(Db::scalar(f.db, QStringLiteral("SELECT Arbeitsbeginn FROM Einzelzeit WHERE Datum = ?"),
                                   {Db::dateValue(tue)})),
             QTime(7, 0));
}

// Covers a break setting: its employee cell, its start date and how the data check applies it.
void TestZeiterfassungWindow::breakSettings() {
    QFETCH(QString, engine);
    Fixture f(engine);
    f.show();
    f.page(TZeiterfassung::PageEinstellungen);
    Dataset *p = f.w->pausen();
    f.click("btnPausenNeu");
    auto *g = f.find<DBGrid>("wwDBGrid14");
    const auto type = [&](const char *field, const QString &text) {
        const QModelIndex cell =
            g->model()->index(g->shownRow(p->currentRow()), p->model()->columnOf(QLatin1String(field)));
        g->setCurrentIndex(cell);
        g->edit(cell);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor);
        // Only line-edit editors are cleared first; others receive the keys as they stand.
        if (auto *le = qobject_cast<QLineEdit *>(editor))
            le->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    };
    // Inactive Adler is not in the list, so the cell stays null.
    type("Personalnummer", QStringLiteral("3")); // inactive: not in the list
    QVERIFY(p->value(QStringLiteral("Personalnummer")).isNull());
    type("Personalnummer", QStringLiteral("7"));
    QCOMPARE(p->value(QStringLiteral("Personalnummer")).toInt(), 7);
    type("PDMontag", QStringLiteral("45"));
    f.click("btnPausenUebernehmen");
    QCOMPARE(p->state(), Dataset::State::Browse);
    // GiltAb defaults to today, 10.06.2026.
    QCOMPARE(Db::toDate(p->value(QStringLiteral("GiltAb"))), QDate(2026, 6, 10));
    // The data check gives Mondays with lunch from today on the setting's break.
    Db::run(f.db, QStringLiteral("UPDATE Einzelzeit SET Datum = ? WHERE Datum = ?"),
            {Db::dateValue(QDate(2026, 6, 15)), Db::dateValue(QDate(2026, 6, 1))});
    // The moved record falls on Monday 15.06.2026, after GiltAb, and is marked Montag for the
    // check.
    Db::run(f.db, QStringLiteral("UPDATE Einzelzeit SET Wochentag = 'Montag' WHERE Datum = ?"),
            {Db::dateValue(QDate(2026, 6, 15))});
    f.page(TZeiterfassung::PageAuswertungen);
    // The data check gives that Monday the setting's 45 minutes in place of its break.
    f.click("Button5");
    QCOMPARE(Db::scalar(f.db, QStringLiteral("SELECT PauseDauer FROM Einzelzeit WHERE Datum = ?"),
                        {Db::dateValue(QDate(2026, 6, 15))})
                 .toDouble(),
             45.0);
}

// Button2 walks all employees and stops at the first one without an entry date.
void TestZeiterfassungWindow::serviceWalk() {
    QFETCH(QString, engine);
    Fixture f(engine);
    f.show();
    // Adler (3) has no entry date: the walk stops there with the message.
    f.click("Button2");
    QCOMPARE(Msg::Test::shown().last(), QStringLiteral("Sie müssen ein Eintrittsdatum festlegen"));
    Db::run(f.db, QStringLiteral("UPDATE Personal SET Eintrittsdatum = ? WHERE Personalnummer = 3"),
            {Db::dateValue(QDate(2026, 1, 15))});
    // With Adler's entry date set, the walk runs through and reports completion.
    f.click("Button2");
    QCOMPARE(Msg::Test::shown().last(), QStringLiteral("Berechnungen sind abgeschlossen"));
    // Adler's yearly entitlement is computed by the walk.
    QCOMPARE(Db::scalar(f.db, QStringLiteral("SELECT UrlaubsanspruchTage FROM Personal WHERE Personalnummer = 3")).toDouble(),
             25.0);
}

// The special cards' barcodes are typed into the one row of ZeitenSYS; without a row the
// first one typed makes it. The close takes over the field being typed.
void TestZeiterfassungWindow::barcodes() {
    // The loop runs once with the stored ZeitenSYS row and once after deleting it.
    QFETCH(QString, engine);
    Fixture f(engine);
    for (const bool empty : {false, true}) {
        if (empty)
            Db::run(f.db, QStringLiteral("DELETE FROM ZeitenSYS"));
        // The window, closed at the end of the first pass, is shown again for the second.
        f.show();
        f.page(TZeiterfassung::PageEinstellungen);
        auto *pause = f.find<QLineEdit>("edtBarcodePause");
        QCOMPARE(pause->text(), empty ? QString()
                                      : Db::scalar(f.db, QStringLiteral("SELECT BarcodePause FROM ZeitenSYS")).toString());
        // With a stored row the Pause field must show a non-empty code.
        QVERIFY(empty || !pause->text().isEmpty());
        // A barcode longer than its column is refused once, not cut; the field shows its
        // stored code again.
        const QString before = pause->text();
        // The field's text is replaced and 14 characters are typed, one more than the column
        // takes.
        pause->setFocus();
        pause->selectAll();
        QTest::keyClicks(pause, QStringLiteral("V9000000000999"));
        QCOMPARE(pause->text().size(), 14);
        QTest::keyClick(pause, Qt::Key_Return);
        // One message for the too-long code, and the field shows its previous value again.
        QCOMPARE(Msg::Test::shown().size(), 1);
        QVERIFY(Msg::Test::shown().constFirst().contains(QStringLiteral("höchstens 13 Zeichen")));
        QCOMPARE(pause->text(), before);
        Msg::Test::clear();
        // A pending edit is dropped so the next attempt starts from the stored state.
        if (f.w->barcodes()->isEditing())
            f.w->barcodes()->cancel();
        pause->setFocus();
        pause->selectAll();
        QTest::keyClicks(pause, QStringLiteral("V900000000099"));
        // The stored row counts as changed from the first keystroke.
        QCOMPARE(f.w->barcodes()->isEditing(), !empty);
        // Tab leaves the Pause field with its 13-character code.
        QTest::keyClick(pause, Qt::Key_Tab);
        auto *keine = f.find<QLineEdit>("edtBarcodeKeinePause");
        keine->setFocus();
        keine->selectAll();
        // KeinePause is still being typed when the window closes.
        QTest::keyClicks(keine, QStringLiteral("V9"));
        f.w->close();
        // In both passes exactly one row holds both codes, including the field typed at close.
        QCOMPARE(VelmoTest::countRows(f.db, QStringLiteral("ZeitenSYS")), 1);
        QCOMPARE(Db::scalar(f.db, QStringLiteral("SELECT BarcodePause FROM ZeitenSYS")).toString(),
                 QStringLiteral("V900000000099"));
        QCOMPARE(Db::scalar(f.db, QStringLiteral("SELECT BarcodeKeinePause FROM ZeitenSYS")).toString(),
                 QStringLiteral("V9"));
    }
    // Messages were cleared after each refusal, so any later message would fail here.
    QVERIFY(Msg::Test::shown().isEmpty());
}

// Creates the application object and runs every slot; the moc include is needed because the
// Q_OBJECT class sits in this .cpp file.
QTEST_MAIN(TestZeiterfassungWindow)
#include "test_zeiterfassung.moc"
