/*
 * UI tests of the staff list window, with one case for the birthday list. A Fixture seeds five
 * employees on the chosen engine (one surname in lower case, one leaving today, one tomorrow, all
 * with a password) and wires the list's links to callbacks that record which employee was opened.
 * The tests drive the window with real clicks and keys: leaver filter and letter buttons, report
 * sorting and the datasets handed to a report run, Enter to open or store a row, German sort order
 * and start-of-value filtering, column titles, the column chooser and fitted widths, and widths
 * the user dragged surviving a reopen. init pins the clock per test, so "today" in the seed data
 * is stable.
 */
#include "base/clock.h"
#include "base/inifile.h"
#include "base/session.h"
#include "base/typed.h"
#include "base/ui/msgbox.h"
#include "common/berichte.h"
#include "common/ui/dbgrid.h"
#include "common/ui/reportbar.h"
#include "common/ui/unit_gridconfig.h"
#include "common/ui/unit_gridfilter.h"
#include "data/dataset.h"
#include "data/db.h"
#include "data/schema_catalogue.h"
#include "personnel/ui/unit_geburtstagsliste.h"
#include "personnel/ui/unit_personalliste.h"
#include "recordinghost.h"
#include "strictwarnings.h"
#include "testdb.h"
#include "uitest.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

class TestPersonallisteUi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void init() { Clock::setFixed(QDateTime(QDate(2026, 6, 10), QTime(9, 15, 30))); }
    void cleanup() { Clock::reset(); }
    void filterAndLetters();
    void reportSortsAndLinks();
    void enterOpensRecord_data() { VelmoTest::addEngineRows(); }
    void enterOpensRecord();
    void germanOrderAndStartFilter_data() { VelmoTest::addEngineRows(); }
    void germanOrderAndStartFilter();
    void titlesAsSpelled_data() { VelmoTest::addEngineRows(); }
    void titlesAsSpelled();
    void chooserAndWidths();
    void userWidthsKept();
};

namespace {
// The Links hold the two QActions whose enabled state decides whether a link may open; the tests
// disable them to take the right away.
struct Fixture {
    VelmoTest::SchemaDatabase sdb;
    std::unique_ptr<TPersonalliste> w;
    QAction employee{QStringLiteral("ActPersonalverwaltung")};
    QAction absences{QStringLiteral("ActFehlzeitenBearbeiten")};
    QList<int> openedEmployees, openedAbsences;
    int newEmployees = 0;
    explicit Fixture(const QString &engine = QStringLiteral("sqlite")) : sdb(engine) {
        // Clock is pinned in init, so today is the same moment the list uses to judge who has
        // left.
        const QDate today = Clock::today();
        const struct {
            int nr;
            const char *name, *gruppe;
            QDate leaves;
        } rows[] = {{1, "Zander", "B", QDate()},
                    {2, "meier", "A", QDate()},
                    {3, "Heute", "C", today},
                    {4, "Morgen", "C", today.addDays(1)},
                    {5, "Abel", "B", QDate()}};
        for (const auto &r : rows)
            Db::run(sdb.db(),
                    QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Arbeitsgruppe, "
                                   "Austrittsdatum, Passwort) VALUES (?, ?, 'Eva', ?, ?, 'geheim')"),
                    {r.nr, QString::fromUtf8(r.name), QString::fromUtf8(r.gruppe), Db::dateValue(r.leaves)});
        // The window is created only after the rows are inserted, so its first read already sees
        // them.
        w = std::make_unique<TPersonalliste>(sdb.db());
        TPersonalliste::Links links;
        links.employee = &employee;
        links.absences = &absences;
        // The callbacks only record the employee number, so the tests can check what would be
        // opened.
        links.openEmployee = [this](int nr) { openedEmployees << nr; };
        links.openAbsences = [this](int nr) { openedAbsences << nr; };
        links.newEmployee = [this] { ++newEmployees; };
        w->setLinks(links);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // Walks the proxy's rows in shown order and reads each surname from the dataset through the
    // source row.
    QStringList shownNames() const {
        QStringList n;
        DBGrid *g = w->grid();
        for (int i = 0; i < g->proxy()->rowCount(); ++i)
            n << w->tablepersonalliste()->rowValue(g->sourceRow(i), QStringLiteral("Nachname")).toString();
        return n;
    }
    QString currentName() const {
        return w->tablepersonalliste()->value(QStringLiteral("Nachname")).toString();
    }
    void clickCell(int shownRow, const QString &field) {
        DBGrid *g = w->grid();
        const int col = g->proxy()->sourceColumnOf(field);
        // Requires the field to be a column of the header before clicking.
        const int shownCol = g->horizontalHeader()->visualIndex(col) >= 0 ? col : -1;
        QVERIFY(shownCol >= 0);
        const QRect r = g->visualRect(g->model()->index(shownRow, shownCol));
        // Scrolls the cell into view first and takes its rectangle again afterwards, because
        // scrolling moves it.
        g->scrollTo(g->model()->index(shownRow, shownCol));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(shownRow, shownCol)).center());
        Q_UNUSED(r);
    }
    void chooseReport(const QString &name) {
        QComboBox *combo = w->reportBar()->reportCombo();
        // Clicks near the right edge, where the drop-down arrow is.
        QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(combo->width() - 8, combo->height() / 2));
        QAbstractItemView *view = combo->view();
        QTRY_VERIFY(view->isVisible());
        // Waits past the double-click interval so the click on the item isn't joined with the
        // opening click into a double click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const QRect r = view->visualRect(view->model()->index(combo->findText(name), 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        // The combo may take the new report after the click returns, so the text is polled.
        QTRY_COMPARE(combo->currentText(), name);
    }
};
} // namespace

void TestPersonallisteUi::filterAndLetters() {
    Fixture f;
    QCOMPARE(f.w->windowTitle(), QStringLiteral("Personalliste"));
    // At first every employee, leavers too.
    QVERIFY(f.w->checkAllekontakte()->isChecked());
    // The order ignores case: the lower-case surname sits among the capitalised ones by its
    // letter.
    QCOMPARE(f.shownNames(), (QStringList{"Abel", "Heute", "meier", "Morgen", "Zander"}));
    QTest::mouseClick(f.w->checkAllekontakte(), Qt::LeftButton);
    // Unchecking hides the employee who leaves today but keeps the one who leaves tomorrow.
    QCOMPARE(f.shownNames(), (QStringList{"Abel", "meier", "Morgen", "Zander"}));

    // "M" finds the lower-case surname first; a letter without a match keeps the first row.
    QTest::mouseClick(f.w->letterButton(u'Z'), Qt::LeftButton);
    QCOMPARE(f.currentName(), QStringLiteral("Zander"));
    QTest::mouseClick(f.w->letterButton(u'M'), Qt::LeftButton);
    QCOMPARE(f.currentName(), QStringLiteral("meier"));
    // No surname starts with Q, so the current row goes to the first shown row.
    QTest::mouseClick(f.w->letterButton(u'Q'), Qt::LeftButton);
    QCOMPARE(f.currentName(), QStringLiteral("Abel"));

    // No password reaches the grid, its column chooser or the export.
    QStringList titles;
    QList<QVariantList> rows;
    // Field names, export titles and every exported value are searched, so a password can't leak
    // through any of them.
    f.w->grid()->exportData(&titles, &rows);
    for (const QString &field : f.w->grid()->fieldNames() + titles)
        QVERIFY2(!field.contains(QStringLiteral("pass"), Qt::CaseInsensitive), qPrintable(field));
    for (const QVariantList &row : rows)
        QVERIFY(!row.contains(QVariant(QStringLiteral("geheim"))));
}

void TestPersonallisteUi::reportSortsAndLinks() {
    Fixture f;
    RecordingHost host;
    f.w->reportBar()->setHost(&host);
    f.chooseReport(QStringLiteral("PersonallisteNachArbeitsgruppen"));
    // This report brings its own sort, which the grid takes when the report is chosen.
    QCOMPARE(f.w->grid()->sortText(), QStringLiteral("Arbeitsgruppe, Nachname"));
    // Labels keep the sort; a report with its own sort sets it again before it runs.
    f.chooseReport(QStringLiteral("Etiketten"));
    QCOMPARE(f.w->grid()->sortText(), QStringLiteral("Arbeitsgruppe, Nachname"));
    f.chooseReport(QStringLiteral("PersonallisteNachArbeitsgruppen"));
    // The letter buttons set the sort back to surname and first name.
    QTest::mouseClick(f.w->letterButton(u'A'), Qt::LeftButton);
    QCOMPARE(f.w->grid()->sortText(), QStringLiteral("Nachname, Vorname"));
    TGF::Berichtslauf lauf;
    // Captures the run's settings instead of printing, so its name and datasets can be checked.
    f.w->reportBar()->setRunSetup([&lauf](TGF::Berichtslauf &l) { lauf = l; });
    f.w->reportBar()->actCopy->trigger();
    QCOMPARE(lauf.name, QStringLiteral("PersonallisteNachArbeitsgruppen"));
    // Running the report sets its own sort again even though the grid was sorted by name just
    // before.
    QCOMPARE(f.w->grid()->sortText(), QStringLiteral("Arbeitsgruppe, Nachname"));
    QVERIFY(lauf.daten[2] && lauf.daten[3]);
    QCOMPARE(lauf.daten[2]->name(), QStringLiteral("tablepersonalliste"));
    QCOMPARE(lauf.daten[3]->name(), QStringLiteral("tableserienbriefe"));
    // Reports print in the order the grid shows.
    const int name = lauf.daten[2]->fieldIndex(QStringLiteral("Nachname"));
    QStringList printed;
    for (int i = 0; i < lauf.daten[2]->rowCount(); ++i)
        printed << lauf.daten[2]->value(i, name).toString();
    // Group A's single employee comes first, then group B's two and group C's two, each group by
    // surname.
    QCOMPARE(printed, (QStringList{"meier", "Abel", "Zander", "Heute", "Morgen"}));

    // Name and number links open their windows on the row's employee, only with the right.
    f.clickCell(0, QStringLiteral("Nachname"));
    QCOMPARE(f.openedEmployees, QList<int>{2});
    QCOMPARE(session().suchpersonalnummer(), 2);
    f.clickCell(1, QStringLiteral("Personalnummer"));
    QCOMPARE(f.openedAbsences, QList<int>{5});
    // With the employee action disabled the name link opens nothing, and the recorded list stays
    // as before.
    f.employee.setEnabled(false);
    f.clickCell(2, QStringLiteral("Nachname"));
    QCOMPARE(f.openedEmployees, QList<int>{2});
}

// Enter on a row opens that employee's record; a row typed in is stored first.
void TestPersonallisteUi::enterOpensRecord() {
    QFETCH(QString, engine);
    Fixture f(engine);
    DBGrid *g = f.w->grid();
    f.clickCell(1, QStringLiteral("Vorname"));
    const int nr = f.w->tablepersonalliste()->value(QStringLiteral("Personalnummer")).toInt();
    QTest::keyClick(g, Qt::Key_Return);
    QCOMPARE(f.openedEmployees, QList<int>{nr});
    QCOMPARE(session().suchpersonalnummer(), nr);
    // A cell typed and taken with Enter: the next Enter stores the row, then opens it.
    f.clickCell(2, QStringLiteral("Vorname"));
    const int next = f.w->tablepersonalliste()->value(QStringLiteral("Personalnummer")).toInt();
    // F2 opens the cell editor; the focus widget is that editor.
    QTest::keyClick(g, Qt::Key_F2);
    auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(e);
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("Ida"));
    // Enter here only commits the cell: the row stays in editing and nothing opens yet.
    QTest::keyClick(e, Qt::Key_Return);
    QTRY_VERIFY(!g->isEditorOpen());
    QCOMPARE(f.openedEmployees, QList<int>{nr});
    QVERIFY(f.w->tablepersonalliste()->isEditing());
    // The next Enter posts the row to the database, then opens that employee.
    QTest::keyClick(g, Qt::Key_Return);
    QCOMPARE(f.openedEmployees, (QList<int>{nr, next}));
    QVERIFY(!f.w->tablepersonalliste()->isEditing());
    QCOMPARE(Db::scalar(f.sdb.db(), QStringLiteral("SELECT Vorname FROM Personal WHERE Personalnummer = ?"), {next})
                 .toString(),
             QStringLiteral("Ida"));
    // A number cell takes only what its column holds, told once; nothing is stored.
    Msg::Test::enable();
    // Each input is rejected with exactly one message, and no row gets a value in that column.
    for (const QString &typed : {QStringLiteral("inf"), QStringLiteral("1e5"), QStringLiteral("5,")}) {
        Msg::Test::clear();
        g->setFocus();
        g->setCurrentIndex(g->model()->index(2, g->proxy()->sourceColumnOf(QStringLiteral("UrlaubsanspruchTage"))));
        QTest::keyClick(g, Qt::Key_F2);
        auto *cell = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(cell);
        cell->selectAll();
        QTest::keyClicks(cell, typed);
        QTest::keyClick(cell, Qt::Key_Return);
        QTRY_VERIFY(!g->isEditorOpen());
        QCOMPARE(Msg::Test::shown(), QStringList{Typed::numberMessage(typed, QStringLiteral("UrlaubsanspruchTage"))});
        QCOMPARE(VelmoTest::countRows(f.sdb.db(), QStringLiteral("Personal"),
                                      QStringLiteral("UrlaubsanspruchTage IS NOT NULL")),
                 0);
    }
    Msg::Test::enable(false);
    // Without the record's right Enter opens nothing.
    f.employee.setEnabled(false);
    // Enter on the row now opens nothing, so the count stays at the two earlier openings.
    QTest::keyClick(g, Qt::Key_Return);
    QCOMPARE(f.openedEmployees.size(), 2);
}

// The list opens in German order on both engines (umlauts as their vowel), and its filter
// matches at the start of a value: "ö" finds Özdemir and Öztürk, not every "ö" inside.
void TestPersonallisteUi::germanOrderAndStartFilter() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase sdb(engine);
    const char *names[] = {"Zöllner", "Öztürk", "Überall", "Ärmel", "Zander", "Böhm", "Özdemir", "Abel"};
    int nr = 1;
    for (const char *n : names)
        Db::run(sdb.db(), QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname) VALUES (?, ?, 'Eva')"),
                {nr++, QString::fromUtf8(n)});
    TPersonalliste w(sdb.db());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    DBGrid *g = w.grid();
    const auto shown = [&] {
        QStringList n;
        for (int i = 0; i < g->proxy()->rowCount(); ++i)
            n << w.tablepersonalliste()->rowValue(g->sourceRow(i), QStringLiteral("Nachname")).toString();
        return n;
    };
    // Umlauts sort as their base vowel, so the umlaut names fall among the plain vowels.
    QCOMPARE(shown(), (QStringList{"Abel", "Ärmel", "Böhm", "Özdemir", "Öztürk", "Überall", "Zander", "Zöllner"}));
    // The rows as the database hands them to the list and its reports.
    QStringList stored;
    for (int r = 0; r < w.tablepersonalliste()->rowCount(); ++r)
        stored << w.tablepersonalliste()->rowValue(r, QStringLiteral("Nachname")).toString();
    // The dataset's own row order must already match the shown order, since reports read the
    // dataset directly.
    QCOMPARE(stored, shown());

    // Found by its text, since the toolbar action is reached by no other handle here.
    QAction *act = nullptr; // the toolbar's "Filter"
    for (QAction *a : w.findChildren<QAction *>())
        if (a->text() == QLatin1String("Filter"))
            act = a;
    QVERIFY(act);
    bool answered = false;
    // The zero-delay timer runs only once the modal filter dialog's event loop is running, because
    // trigger blocks until the dialog closes.
    QTimer::singleShot(0, g, [&] {
        auto *dlg = qobject_cast<TGridFilter *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        QLineEdit *edit = dlg->edit(QStringLiteral("Nachname"));
        // The key event carries the text itself, so the umlaut arrives whatever keyboard layout
        // the test machine has.
        QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_Odiaeresis, QStringLiteral("ö"), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_Odiaeresis, QStringLiteral("ö"), Qt::NoModifier);
        dlg->btnOk->click();
        answered = true;
    });
    act->trigger();
    // answered shows the dialog actually opened and was handled.
    QVERIFY(answered);
    QCOMPARE(shown(), (QStringList{"Özdemir", "Öztürk"}));
}

namespace {
// Collects titles in visual order, skipping hidden sections.
QStringList shownTitles(DBGrid *g) {
    QStringList t;
    QHeaderView *h = g->horizontalHeader();
    for (int v = 0; v < h->count(); ++v)
        if (!h->isSectionHidden(h->logicalIndex(v)))
            t << g->model()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
    return t;
}
} // namespace

// The staff list and the birthday list title their columns as the names are spelled, on
// PostgreSQL too (which folds the names it gives back to lower case).
void TestPersonallisteUi::titlesAsSpelled() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase sdb(engine);
    Db::run(sdb.db(),
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Geburtsdatum, GebKal) "
                           "VALUES (1, 'Abel', 'Eva', ?, ?)"),
            {Db::dateValue(QDate(1980, 6, 12)), true});
    TPersonalliste staff(sdb.db());
    staff.show();
    QVERIFY(QTest::qWaitForWindowExposed(&staff));
    const QStringList titles = shownTitles(staff.grid());
    for (const char *t : {"Personalnummer", "Nachname", "Vorname", "Adresszeile2"})
        QVERIFY2(titles.contains(QLatin1String(t)), qPrintable(titles.join(u',')));
    for (const QString &t : titles)
        QVERIFY2(t != t.toLower() || Schema::columnSpelling(t) == t, qPrintable(t));
    staff.close();

    TGeburtstagsliste birthdays(sdb.db());
    birthdays.show();
    QVERIFY(QTest::qWaitForWindowExposed(&birthdays));
    DBGrid *g = birthdays.findChild<DBGrid *>(QStringLiteral("wwDBGrid23"));
    QVERIFY(g);
    // Polled, since the birthday grid may fill its columns after the window is exposed.
    QTRY_VERIFY(g->model()->columnCount() > 0);
    const QStringList gebTitles = shownTitles(g);
    for (const char *t : {"Quelle", "Geburtsdatum", "Jahre", "Nachname", "GebKal", "AdresseBild"})
        QVERIFY2(gebTitles.contains(QLatin1String(t)), qPrintable(gebTitles.join(u',')));
    birthdays.close();
}

// The column chooser offers the columns the list does not show yet; the widths follow
// what the columns hold, so a long street is whole while an empty column takes no room.
void TestPersonallisteUi::chooserAndWidths() {
    VelmoTest::SchemaDatabase sdb(QStringLiteral("sqlite"));
    const QString street = QStringLiteral("Hauptstraße 123, Hinterhaus links");
    Db::run(sdb.db(),
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Strasse, Hausnummer) "
                           "VALUES (1, 'Abel', 'Eva', ?, '7a')"),
            {street});
    TPersonalliste staff(sdb.db());
    staff.resize(1366, 700);
    staff.show();
    QVERIFY(QTest::qWaitForWindowExposed(&staff));
    DBGrid *g = staff.grid();
    QHeaderView *h = g->horizontalHeader();
    const int strasse = g->fieldNames().indexOf(QStringLiteral("Strasse"));
    const int telefon = g->fieldNames().indexOf(QStringLiteral("Telefon"));
    QVERIFY(strasse >= 0 && telefon >= 0);
    // The street column is wider than the long street text, so it shows whole.
    QVERIFY2(h->sectionSize(strasse) > g->fontMetrics().horizontalAdvance(street),
             qPrintable(QString::number(h->sectionSize(strasse))));
    // The telephone column holds nothing and stays under half the street column's width.
    QVERIFY2(h->sectionSize(telefon) < h->sectionSize(strasse) / 2,
             qPrintable(QString::number(h->sectionSize(telefon))));
    QVERIFY(g->fieldNames().contains(QStringLiteral("Hausnummer")));
    // The house number is a field of the grid but hidden, so the chooser should offer it.
    QVERIFY(h->isSectionHidden(g->fieldNames().indexOf(QStringLiteral("Hausnummer"))));

    QAction *spalten = nullptr;
    for (QAction *a : staff.reportBar()->actions())
        if (a->text() == QLatin1String("Spalten"))
            spalten = a;
    QStringList offered;
    // The handler runs when the chooser dialog opens; it records what is offered, then moves the
    // house number over and confirms.
    VelmoTest::onModal([&offered](QDialog *d) {
        auto *dlg = qobject_cast<TGridConfig *>(d);
        QVERIFY(dlg);
        for (int i = 0; i < dlg->listAvailable->topLevelItemCount(); ++i)
            offered << dlg->listAvailable->topLevelItem(i)->text(0);
        const QList<QTreeWidgetItem *> hn =
            dlg->listAvailable->findItems(QStringLiteral("Hausnummer"), Qt::MatchFixedString);
        QVERIFY(!hn.isEmpty());
        QTreeWidget *list = dlg->listAvailable;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(hn.first()).center());
        QTest::mouseClick(dlg->btnTakeSelected, Qt::LeftButton);
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    });
    QVERIFY(VelmoTest::clickToolButton(&staff, spalten));
    for (const char *c : {"Hausnummer", "Sprache", "Mitarbeiterkreis"})
        QVERIFY2(offered.contains(QLatin1String(c), Qt::CaseInsensitive), qPrintable(offered.join(u',')));
    // Passwords and the login are never offered, and neither is the surname, which is already
    // shown.
    for (const char *c : {"Passwort", "Password", "LoginName", "EmailBenutzerPasswort", "Nachname"})
        QVERIFY2(!offered.contains(QLatin1String(c), Qt::CaseInsensitive), c);
    // After the dialog the house number column is visible.
    QVERIFY(!h->isSectionHidden(g->fieldNames().indexOf(QStringLiteral("Hausnummer"))));
    staff.close();
}

namespace {
// Drags the right edge of a title by `dx` pixels, as the mouse does.
void dragSectionEdge(QHeaderView *h, int logical, int dx) {
    const int y = h->height() / 2;
    // The last pixel of the section is its resize handle.
    const QPoint from(h->sectionViewportPosition(logical) + h->sectionSize(logical) - 1, y);
    const QPoint to = from + QPoint(dx, 0);
    const auto send = [h](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, h->viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(h->viewport(), &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A move halfway lets the header see a drag in progress before the final position.
    send(QEvent::MouseMove, from + QPoint(dx / 2, 0), Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}
} // namespace

// A width the user dragged is kept when the window opens again and reads the list again;
// a column he left alone still follows what it holds.
void TestPersonallisteUi::userWidthsKept() {
    VelmoTest::SchemaDatabase sdb(QStringLiteral("sqlite"));
    const QString street = QStringLiteral("Hauptstraße 123, Hinterhaus links");
    Db::run(sdb.db(),
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Strasse) "
                           "VALUES (1, 'Abel', 'Eva', ?)"),
            {street});
    int narrow = 0;
    {
        TPersonalliste staff(sdb.db());
        // Saved widths from earlier runs are erased, so the first window starts from fitted
        // widths.
        IniFile(session().gridinidatei()).eraseSection(staff.grid()->iniSection());
        staff.resize(1366, 700);
        staff.show();
        QVERIFY(QTest::qWaitForWindowExposed(&staff));
        QHeaderView *h = staff.grid()->horizontalHeader();
        const int strasse = staff.grid()->fieldNames().indexOf(QStringLiteral("Strasse"));
        const int fitted = h->sectionSize(strasse);
        // Drags the street column's edge left by half its fitted width.
        dragSectionEdge(h, strasse, -fitted / 2);
        narrow = h->sectionSize(strasse);
        // Below two thirds of the fitted width, leaving room for rounding in the drag.
        QVERIFY2(narrow < fitted * 2 / 3, qPrintable(QString::number(narrow)));
        // read again in the open window
        QTest::mouseClick(staff.findChild<QCheckBox *>(), Qt::LeftButton);
        QCOMPARE(h->sectionSize(strasse), narrow);
        staff.close();
    }
    const QString longName = QStringLiteral("Bartholomäa-Friederike Annemarie");
    // A longer first name after the first window closed: that column must refit while the dragged
    // street width is restored.
    Db::run(sdb.db(), QStringLiteral("UPDATE Personal SET Vorname = ?"), {longName});
    TPersonalliste staff(sdb.db());
    staff.resize(1366, 700);
    staff.show();
    QVERIFY(QTest::qWaitForWindowExposed(&staff));
    DBGrid *g = staff.grid();
    QHeaderView *h = g->horizontalHeader();
    QCOMPARE(h->sectionSize(g->fieldNames().indexOf(QStringLiteral("Strasse"))), narrow);
    const int vorname = h->sectionSize(g->fieldNames().indexOf(QStringLiteral("Vorname")));
    QVERIFY2(vorname > g->fontMetrics().horizontalAdvance(longName), qPrintable(QString::number(vorname)));
    staff.close();
}

QTEST_MAIN(TestPersonallisteUi)
#include "test_personalliste.moc"
