/*
 * Tests the evaluation pages of the time-recording window on each database engine that
 * addEngineRows supplies. A Fixture seeds two employees with one worked day each and vacation
 * records, pins the clock and an options ini file, opens TZeiterfassung and waits for it to become
 * active. Its helpers click tabs, type dates into pickers, trigger report-bar actions and read a
 * grid column in shown order. subPages walks the sub-pages, checking grid contents and how period
 * and employee filters narrow them; reportsAndExport checks a spreadsheet export and a report
 * preview, with dialog answers queued in Msg::Test beforehand.
 */
#include "base/clock.h"
#include "base/session.h"
#include "base/inifile.h"
#include "base/ui/msgbox.h"
#include "common/berichte.h"
#include "common/ui/dbgrid.h"
#include "common/ui/reportbar.h"
#include "recordinghost.h"
#include "testdb.h"
#include "timerecording/lohnauswertung.h"
#include "timerecording/ui/personalauswertungen.h"
#include "timerecording/ui/unit_zeiterfassung.h"
#include "strictwarnings.h"

#include "base/ui/dateinput.h"
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace TimeRecording;

namespace {
// Employees 7 (by the hour) and 8 (salaried) with days and vacation in March 2026.
struct Fixture {
    // Members are built in declaration order (root, t, ini), so root must stay declared before
    // ini, whose path is taken from it.
    explicit Fixture(const QString &engine) : t(engine), ini(root.path() + QStringLiteral("Aktualisierung.INI")) {
        // The pinned moment falls in the same year as the seeded data, which is the whole-year
        // period the tax adviser report prints.
        Clock::setFixed(QDateTime(QDate(2026, 6, 10), QTime(9, 30)));
        session().setEinstellungenini(Options(ini.fileName()));
        Msg::Test::enable();
        Msg::Test::clear();
        db = t.db();
        VelmoTest::createSchema(db);
        const char *ins = "INSERT INTO Personal (Personalnummer, Nachname, Vorname, aktiv, Eintrittsdatum, Stundenlohn) "
                          "VALUES (?, ?, ?, ?, ?, ?)";
        Db::run(db, QLatin1String(ins), {7, QStringLiteral("Berger"), QStringLiteral("Anna"), true,
                                         Db::dateValue(QDate(2020, 3, 1)), 20});
        Db::run(db, QLatin1String(ins), {8, QStringLiteral("Zander"), QStringLiteral("Udo"), true,
                                         Db::dateValue(QDate(2021, 5, 1)), 18});
        // Each seeded day carries 480 in ADN2; the hour sums below show it as "8,00" (480 / 60).
        const char *day = "INSERT INTO Einzelzeit (Personalnummer, Wochentag, Datum, ADN2, Zuschlag25) VALUES (?, ?, ?, 480, ?)";
        Db::run(db, QLatin1String(day), {7, QStringLiteral("Montag"), Db::dateValue(QDate(2026, 3, 2)), 30});
        Db::run(db, QLatin1String(day), {8, QStringLiteral("Montag"), Db::dateValue(QDate(2026, 3, 2)), 0});
        // Employee 7 takes a five-working-day vacation that deducts 5 days and is marked for the
        // vacation bonus; employee 8 gets 25 days booked in with no bonus.
        const char *abs = "INSERT INTO Fehlzeiten (Personalnummer, Fehlart, Datumvon, Datumbis, Werktage, enthFreitage, "
                          "AbzugUrlaubTage, Urlaubszuschlag, UrlaubszuschlagDatum) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
        Db::run(db, QLatin1String(abs), {7, QStringLiteral("Urlaub"), Db::dateValue(QDate(2026, 3, 9)),
                                         Db::dateValue(QDate(2026, 3, 13)), 5, 1, -5, true, Db::dateValue(QDate(2026, 3, 13))});
        Db::run(db, QLatin1String(abs), {8, QStringLiteral("Einbuchung Urlaubstage"), Db::dateValue(QDate(2026, 1, 1)),
                                         Db::dateValue(QDate(2026, 1, 1)), 25, 0, 25, false, Db::nullText()});
        w = new TZeiterfassung(db);
        w->show();
        w->activateWindow();
        // The tests check this flag first, because the clicks and typed dates below need the
        // window to be active.
        active = QTest::qWaitForWindowActive(w);
    }
    // The window is deleted before the session's options and message capture are reset.
    ~Fixture() {
        delete w;
        session().setEinstellungenini(Options());
        Msg::Test::enable(false);
        Clock::reset();
    }
    // Returns null with a warning when no child has that object name; guardWarnings is installed
    // for every test.
    template <typename T> T *find(const char *name) {
        T *x = w->findChild<T *>(QLatin1String(name));
        if (!x)
            qWarning("missing %s", name);
        return x;
    }
    void tab(QTabWidget *p, int i) {
        QTest::mouseClick(p->tabBar(), Qt::LeftButton, {}, p->tabBar()->tabRect(i).center());
        // Verifies the click really switched the page, so a tab hidden or disabled fails here.
        QCOMPARE(p->currentIndex(), i);
    }
    // Types a date into a picker after one click and leaves it with Enter.
    void typeDate(const char *picker, const char *text) {
        auto *d = find<DateInput>(picker);
        // The combo's popup may have left the window inactive: a click needs it active.
        d->window()->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == d->window());
        // One click near the left edge must select the whole text, so the typed date replaces it
        // instead of being inserted.
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(8, d->height() / 2));
        QCOMPARE(d->selectedText(), d->text());
        QTest::keyClicks(d, QString::fromLatin1(text));
        // Enter commits the date, and processEvents lets the page reread its grids before the
        // check.
        QTest::keyClick(d, Qt::Key_Return);
        QApplication::processEvents();
        QCOMPARE(d->date(), QDate::fromString(QLatin1String(text), QStringLiteral("dd.MM.yyyy")));
    }
    // Actions are looked up by object name inside the report bar of the given sub-page.
    void clickAction(int subPage, const char *name) {
        ReportBar *bar = w->auswertungen()->reportBar(subPage);
        auto *a = bar->findChild<QAction *>(QLatin1String(name));
        QVERIFY2(a, name);
        QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
    }
    // The texts of a field's column, rows as shown.
    QStringList column(const char *grid, const char *field) {
        auto *g = find<DBGrid>(grid);
        // Maps the field name to its model column, so columns moved or hidden by configuration
        // don't shift the result.
        const int col = g->proxy()->sourceColumnOf(QLatin1String(field));
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->index(r, col).data().toString();
        return out;
    }
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t;
    IniFile ini;
    QSqlDatabase db;
    TZeiterfassung *w = nullptr;
    bool active = false;
};
} // namespace

class TestPersonalauswertungen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void subPages_data() { VelmoTest::addEngineRows(); }
    void subPages();
    void reportsAndExport_data() { VelmoTest::addEngineRows(); }
    void reportsAndExport();
};

void TestPersonalauswertungen::subPages() {
    QFETCH(QString, engine);
    Fixture f(engine);
    QVERIFY(f.active);
    f.tab(f.w->pages(), TZeiterfassung::PageAuswertungen);
    // "Meldung Steuerberater" of the whole year: one row per employee and type.
    QCOMPARE(f.column("wwDBGrid13", "Fehlart"), (QStringList{"Urlaub", "Arbeit", "Arbeit"}));
    Lohnauswertung *a = f.w->auswertungen()->auswertung();
    // Only employee 7 has a vacation marked for the bonus, and that employee's row is current at
    // first.
    QCOMPARE(a->dataset(QStringLiteral("queryUrlaubzuschlag"))->rowCount(), 1);
    // Clicking the salaried employee's row brings that employee's figures.
    auto *g13 = f.find<DBGrid>("wwDBGrid13");
    // Row 2 is employee 8's work row; making it current reloads the per-employee datasets.
    QTest::mouseClick(g13->viewport(), Qt::LeftButton, {}, g13->visualRect(g13->model()->index(2, 1)).center());
    const auto rest = a->dataset(QStringLiteral("queryResturlaubBis"));
    QCOMPARE(rest->rowCount(), 1);
    QCOMPARE(rest->value(0, rest->fieldIndex(QStringLiteral("Personalnummer"))).toInt(), 8);
    // Employee 8 has no bonus-marked vacation.
    QCOMPARE(a->dataset(QStringLiteral("queryUrlaubzuschlag"))->rowCount(), 0);

    // Sums per employee in hours; a period typed into the pickers.
    f.tab(f.w->auswertungPages(), SeiteArbeitszeitKomprimiert);
    QCOMPARE(f.column("wwDBGrid11", "ADN2"), (QStringList{"47,00", "8,00"}));
    // An end date before the vacation week leaves each employee's single 480-minute day, 8,00
    // hours each.
    f.typeDate("pickDatumbis", "06.03.2026");
    QCOMPARE(f.column("wwDBGrid11", "ADN2"), (QStringList{"8,00", "8,00"}));
    // The typed period also reaches the evaluation's selection, which the reports print.
    QCOMPARE(a->auswahl().bis, QDate(2026, 3, 6)); // the period the reports print

    // Choosing one employee ends "ALLE Mitarbeiter".
    QComboBox *c = f.find<QComboBox>("comboMitarbeiter3");
    c->setFocus();
    c->showPopup();
    auto *view = qobject_cast<QTableView *>(c->view());
    QVERIFY(view);
    int row = -1;
    // The popup's rows are searched by the text of column 0, then clicked as the user would.
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data().toString() == QLatin1String("Zander"))
            row = r;
    QVERIFY(row >= 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
    QApplication::processEvents();
    // Picking a single employee unchecks CheckAlle, and the grid narrows to employee 8.
    QVERIFY(!f.find<QCheckBox>("CheckAlle")->isChecked());
    QCOMPARE(f.column("wwDBGrid11", "Personalnummer"), QStringList{"8"});

    // The detail rows with the current employee's sums above them.
    QTest::mouseClick(f.find<QCheckBox>("CheckAlle"), Qt::LeftButton);
    f.typeDate("pickDatumbis", "31.03.2026");
    f.tab(f.w->auswertungPages(), SeiteArbeitszeitDetailliert);
    // Two detail rows per employee; the sums grid above follows the current row's employee.
    QCOMPARE(f.column("wwDBGrid12", "Personalnummer"), (QStringList{"7", "7", "8", "8"}));
    QCOMPARE(f.column("wwDBGrid10", "Personalnummer"), QStringList{"7"});
    auto *g12 = f.find<DBGrid>("wwDBGrid12");
    QTest::mouseClick(g12->viewport(), Qt::LeftButton, {}, g12->visualRect(g12->model()->index(2, 1)).center());
    QCOMPARE(f.column("wwDBGrid10", "Personalnummer"), QStringList{"8"});

    // Remaining vacation up to a day of its own.
    f.tab(f.w->auswertungPages(), SeiteResturlaub);
    // The remaining-vacation picker starts at the end of the evaluation period.
    QCOMPARE(f.find<DateInput>("pickdatumurlaubbis")->date(), QDate(2026, 3, 31));
    // A day before employee 8's booking leaves the list empty; back at the period end both
    // employees appear.
    f.typeDate("pickdatumurlaubbis", "31.12.2025");
    QTest::mouseClick(f.find<QPushButton>("Button1"), Qt::LeftButton);
    QVERIFY(f.column("wwDBGrid2", "Nachname").isEmpty());
    f.typeDate("pickdatumurlaubbis", "31.03.2026");
    QTest::mouseClick(f.find<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(f.column("wwDBGrid2", "Nachname"), (QStringList{"Berger", "Zander"}));
    // None of the steps raised a message box.
    QVERIFY(Msg::Test::shown().isEmpty());
}

void TestPersonalauswertungen::reportsAndExport() {
    QFETCH(QString, engine);
    Fixture f(engine);
    f.tab(f.w->pages(), TZeiterfassung::PageAuswertungen);
    f.tab(f.w->auswertungPages(), SeiteFehlzeitenDetailliert);
    // The spreadsheet under its proposed name.
    const QString file = session().programmpfad() + QStringLiteral("ListeFehlzeitenDetailliert");
    // Answers are consumed in queue order: first the file name, then No to the question the export
    // asks next.
    Msg::Test::queue(file);
    Msg::Test::queue(int(QMessageBox::No));
    f.clickAction(SeiteFehlzeitenDetailliert, "SpeedButton30");
    // The ".xls" file is opened and its raw bytes are searched for a surname.
    QFile sylk(file + QStringLiteral(".xls"));
    QVERIFY(sylk.open(QIODevice::ReadOnly));
    QVERIFY(sylk.readAll().contains("Berger"));

    // The tax adviser's report: preview with the period and each employee's block;
    // slot 12 carries the paid-out hours.
    f.tab(f.w->auswertungPages(), SeiteSteuerberater);
    RecordingHost host;
    f.w->auswertungen()->reportBar(SeiteSteuerberater)->setHost(&host);
    f.clickAction(SeiteSteuerberater, "SpeedButton47");
    QCOMPARE(host.previews.size(), 1);
    // On failure the whole preview text is printed to show what period it carried.
    QVERIFY2(host.previews.first().contains(QStringLiteral("Zeitraum 01.01.2026 bis 31.12.2026")), qPrintable(host.previews.first()));
    QVERIFY(host.previews.first().contains(QStringLiteral("Berger")));
    QVERIFY(host.previews.first().contains(QStringLiteral("Zander")));
    // After the report the figures are those of the window's row again.
    const auto geld = f.w->auswertungen()->auswertung()->dataset(QStringLiteral("queryUrlaubzuschlag"));
    QCOMPARE(geld->rowCount(), 1);
    QVERIFY(Msg::Test::shown().isEmpty() || !Msg::Test::shown().last().contains(QStringLiteral("Fehler")));
}

QTEST_MAIN(TestPersonalauswertungen)
#include "test_personalauswertungen.moc"
