/*
 * Drives the absence planner window (TPlaner) and the vacation plan window (TUrlaubsplan) with
 * simulated mouse, keyboard, print and HTML actions, and checks what reaches the database, the
 * message log and the drawn items. Each test builds a Fixture. The Fixture fixes the clock, logs
 * in a session, puts Msg into test mode, creates three employees and one approved vacation, and
 * stores March 2024 as the period in a local SQLite settings database. The Fixture's destructor
 * undoes this. Assertions reload the absence by id through stored(), read Msg::Test::shown() and
 * compare planner items, while pdftotext and pdfinfo helpers read the printed PDFs. Tests with a
 * _data slot run once per database engine row.
 */
#include "absence/fehlzeitenstore.h"
#include "absence/planer.h"
#include "absence/ui/unit_planer.h"
#include "absence/ui/unit_urlaubsplan.h"
#include "base/clock.h"
#include "base/session.h"
#include "base/inifile.h"
#include "base/ui/msgbox.h"
#include "common/security.h"
#include "common/ui/dbgrid.h"
#include "data/localsettings.h"
#include "platform/ui/listmover.h"
#include "platform/ui/multimonthplanner.h"
#include "platform/ui/plannerprint.h"
#include "platform/ui/timelineplanner.h"
#include "testdb.h"
#include "uitest.h"
#include "openedurls.h"
#include "strictwarnings.h"

#include "base/ui/dateinput.h"
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace Absence;

namespace {
// Parses German "dd.MM.yyyy" text. A string in any other shape yields an invalid QDate, so a later
// comparison fails instead of matching.
QDate d(const char *s) {
    return QDate::fromString(QLatin1String(s), QStringLiteral("dd.MM.yyyy"));
}

// Employees 12 Muster and 7 Berger in the circle "Alle", 30 Özdemir outside; one vacation
// of Muster 04.03.-08.03.2024 ("Ostsee"); the period March 2024.
struct Fixture {
    // The clock is fixed before anything reads it, so every timestamp and Clock::today() falls on
    // Friday 01.03.2024 09:00. The login comes before any save, because saves below pass "anna" as
    // the user.
    explicit Fixture(const QString &engine) : t(engine) {
        Clock::setFixed(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        session().anmelden(QStringLiteral("anna"), {}, {});
        Msg::Test::enable();
        QSqlDatabase db = t.db();
        VelmoTest::createSchema(db);
        // Three employees: 12 Muster and 7 Berger become circle members below, and 30 Özdemir
        // stays outside every circle, which the circles test relies on (three mover candidates).
        const char *ins = "INSERT INTO Personal (Personalnummer, Nachname, Vorname, Farbe, UrlaubsanspruchTage) "
                          "VALUES (?, ?, ?, ?, ?)";
        Db::run(db, QLatin1String(ins), {12, QStringLiteral("Muster"), QStringLiteral("Max"), 255, 30.0});
        Db::run(db, QLatin1String(ins), {7, QStringLiteral("Berger"), QStringLiteral("Anna"), 65280, 28.0});
        Db::run(db, QLatin1String(ins), {30, QStringLiteral("Özdemir"), QStringLiteral("Ayşe"), 0, 30.0});
        // "Lager" is created empty; the circles test picks it and expects no rows until members
        // are taken over.
        Absence::neuerKreis(db, QStringLiteral("Lager"));
        // The member order saved here, 12 then 7, is the row order that planner() checks: row 0 is
        // "12 Muster, Max" and row 1 is "7 Berger, Anna".
        Absence::mitgliederSpeichern(db, Absence::alle(),
                                     {{12, QStringLiteral("Muster"), QStringLiteral("Max"), {}, {}},
                                      {7, QStringLiteral("Berger"), QStringLiteral("Anna"), {}, {}}});
        // The vacation runs Monday 04.03. to Friday 08.03.2024, five working days, which the
        // vacation plan shows as "(Tage:-5)".
        Fehlzeit f = newFehlzeit({12, QStringLiteral("Muster"), QStringLiteral("Max"), 255}, Clock::now(),
                                 QStringLiteral("anna"));
        f.datumvon = QDateTime(d("04.03.2024"), QTime(0, 0));
        f.datumbis = QDateTime(d("08.03.2024"), QTime(0, 0));
        f.bemerkung = QStringLiteral("Ostsee");
        f.status = QStringLiteral("genehmigt");
        applyTypeChoice(f, {QStringLiteral("Urlaub"), true, 49152, 0});
        saveFehlzeit(db, f, Clock::now(), QStringLiteral("anna"));
        // The id is read after saveFehlzeit, and stored() later reloads the absence by it.
        id = f.id;
        // The local settings database lies inside the temporary data root under the connection
        // name "lokal". It is upgraded before the period is written, so TPlaner opens on
        // 01.03.-31.03.2024.
        local = Db::openSqlite(QDir(root.path()).filePath(QStringLiteral("grunddat.db")), QStringLiteral("lokal"));
        LocalSettings::upgrade(local);
        Absence::zeitraumSpeichern(local, {d("01.03.2024"), d("31.03.2024")});
    }
    // The local handle is released before its connection is closed, so no copy of the connection
    // is still held when it goes away. The clock and message mode are reset so the next test
    // starts unfixed.
    ~Fixture() {
        Msg::Test::enable(false);
        Clock::reset();
        local = QSqlDatabase();
        Db::closeConnection(QStringLiteral("lokal"));
    }
    // Delete-on-close is turned off because the caller owns the window through a unique_ptr. The
    // fixed size keeps cell positions the same on every run.
    TPlaner *open() {
        auto *w = new TPlaner(t.db(), local);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->resize(1300, 740);
        w->show();
        return w;
    }
    // Reads the row again from the database, so assertions see what was saved and not the window's
    // in-memory copy.
    Fehlzeit stored() const { return *loadFehlzeit(t.db(), id); }
    // Members are built in declaration order, so the temporary root exists before the test
    // database and the local file. They are destroyed in reverse, so the root goes last.
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t;
    QSqlDatabase local;
    QVariant id;
    // While this object exists, files() lists what the windows asked to open. Tests reset it to
    // stand for a machine without a browser.
    std::unique_ptr<VelmoTest::OpenedUrls> opened = std::make_unique<VelmoTest::OpenedUrls>();
};

// Presses the mouse at the center of the source cell, sends one move with the left button held,
// and releases at the target cell. The move is built by hand because QTest::mouseMove carries no
// held button. Events go to the viewport, where the timeline draws, and processEvents lets queued
// reactions run before the caller checks.
void dragBar(TimelinePlanner *p, int fromRow, const QDate &from, int toRow, const QDate &to) {
    const QPoint a = p->cellCenter(fromRow, from);
    const QPoint b = p->cellCenter(toRow, to);
    QWidget *vp = p->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, a);
    QMouseEvent move(QEvent::MouseMove, b, vp->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
    QCoreApplication::processEvents();
}

// Berger's absence 28.12.2023-05.01.2024 ("Jahreswechsel"), across the turn of the year.
QVariant addTurnOfYear(const QSqlDatabase &db) {
    // The absence crosses from December 2023 into January 2024, so any view that shows only one of
    // those months cuts the bar at 31.12. or 01.01. cutBarEdges drags at that cut.
    Fehlzeit f = newFehlzeit({7, QStringLiteral("Berger"), QStringLiteral("Anna"), 65280}, Clock::now(),
                             QStringLiteral("anna"));
    f.datumvon = QDateTime(d("28.12.2023"), QTime(0, 0));
    f.datumbis = QDateTime(d("05.01.2024"), QTime(0, 0));
    f.bemerkung = QStringLiteral("Jahreswechsel");
    applyTypeChoice(f, {QStringLiteral("Urlaub"), true, 49152, 0});
    saveFehlzeit(db, f, Clock::now(), QStringLiteral("anna"));
    return f.id;
}

// Press at `from`, move to `to`, release there.
void dragAt(QWidget *w, const QPoint &from, const QPoint &to) {
    // Works like dragBar, but takes raw widget coordinates, so it serves both the month planner
    // itself and the timeline's viewport.
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    QCoreApplication::processEvents();
}

// Finds an action by object name; it returns null when no child has that name.
QAction *action(QWidget *w, const char *name) {
    return w->findChild<QAction *>(QLatin1String(name));
}

// The text of a PDF and its page count, as a reader's tools see them.
// Page 0: all pages.
QString pdfText(const QString &pdf, int page = 0) {
    // -layout keeps the printed columns side by side, and "-" sends the text to standard output.
    // For one page, -f and -l with the same number are put in front of the file name. If the tool
    // fails or times out after 30 s, the result is empty and every contains() check fails.
    QProcess text;
    QStringList args{QStringLiteral("-layout"), pdf, QStringLiteral("-")};
    if (page > 0)
        args = QStringList{QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page)} + args;
    text.start(QStringLiteral("pdftotext"), args);
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}
// Reads the "Pages:" line of pdfinfo. With no match, the empty capture converts to 0, which fails
// the pages >= 2 check.
int pdfPages(const QString &pdf) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(30000);
    const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
    return re.match(QString::fromUtf8(info.readAllStandardOutput())).captured(1).toInt();
}

// Employees 100 … 100 + n - 1 ("Name100, Vor100") as further members of "Alle".
void addMembers(const QSqlDatabase &db, int n) {
    // Starts from the existing members, so 12 and 7 keep the first rows and the whole list is
    // saved at once. With n = 80, numbers 100 to 179 are added, for 82 rows in all.
    QList<Absence::Mitglied> members = Absence::mitglieder(db, Absence::alle());
    for (int i = 0; i < n; ++i) {
        const int nr = 100 + i;
        Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Farbe) VALUES (?, ?, ?, ?)"),
                {nr, QStringLiteral("Name%1").arg(nr), QStringLiteral("Vor%1").arg(nr), 0});
        members.append({nr, QStringLiteral("Name%1").arg(nr), QStringLiteral("Vor%1").arg(nr), {}, {}});
    }
    Absence::mitgliederSpeichern(db, Absence::alle(), members);
}
} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows its partner is run with.
class TestPlanerFenster : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void planner_data() { VelmoTest::addEngineRows(); }
    void planner();
    void circles_data() { VelmoTest::addEngineRows(); }
    void circles();
    void vacationPlan_data() { VelmoTest::addEngineRows(); }
    void vacationPlan();
    void refreshOnlyOnChange();
    void printedPages();
    void vacationPlanResize_data() { VelmoTest::addEngineRows(); }
    void vacationPlanResize();
    void readOnlyWithoutAbsenceRight();
    void cutBarEdges_data();
    void cutBarEdges();
    void printBands_data();
    void printBands();
};

void TestPlanerFenster::planner() {
    QFETCH(QString, engine);
    Fixture f(engine);
    std::unique_ptr<TPlaner> w(f.open());
    TimelinePlanner *p = w->planner();
    // Only members of "Alle" appear, in saved order; Özdemir is absent. The single item is
    // Muster's vacation.
    QCOMPARE(p->rowNames(), (QStringList{"12 Muster, Max", "7 Berger, Anna"}));
    QCOMPARE(p->items().size(), 1);

    // The bar dragged two days on and onto Berger's row: re-booked through the full rule,
    // with Berger's names.
    dragBar(p, 0, d("05.03.2024"), 1, d("07.03.2024"));
    // The moved absence is read right after the drag. Of 06.03.-10.03., only Wednesday to Friday
    // are working days, so werktage is 3 and the vacation deduction is -3.
    Fehlzeit s = f.stored();
    QCOMPARE(s.personalnummer, 7);
    QCOMPARE(s.nachname, QStringLiteral("Berger"));
    QCOMPARE(s.datumvon.date(), d("06.03.2024"));
    QCOMPARE(s.datumbis.date(), d("10.03.2024"));
    QCOMPARE(s.werktage, 3.0);
    QCOMPARE(s.abzugUrlaubTage, -3.0);
    QTRY_COMPARE(p->items().value(0).row, 1);

    // Its end dragged two days further (a resize in whole days): 06.03.-12.03.2024.
    const QRect r = p->itemRect(0);
    const QPoint edge(r.right() - 1, r.center().y());
    const QPoint next =
        edge + QPoint(p->cellCenter(1, d("12.03.2024")).x() - p->cellCenter(1, d("10.03.2024")).x(), 0);
    QTest::mousePress(p->viewport(), Qt::LeftButton, {}, edge);
    QMouseEvent move(QEvent::MouseMove, next, p->viewport()->mapToGlobal(next), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(p->viewport(), &move);
    QTest::mouseRelease(p->viewport(), Qt::LeftButton, {}, next);
    // The absence is read with no event processing after the release, so the test expects the save
    // to happen during the release itself. For 06.03.-12.03. there are 7 calendar days and 5
    // working days (Wed, Thu, Fri, Mon, Tue), so the deduction is -5. monatJahr is the first of
    // the start month.
    s = f.stored();
    QCOMPARE(s.datumvon.date(), d("06.03.2024"));
    QCOMPARE(s.datumbis.date(), d("12.03.2024"));
    QCOMPARE(s.tage, 7.0);
    QCOMPARE(s.werktage, 5.0);
    QCOMPARE(s.enthFreitage, 1.0);
    QCOMPARE(s.urlaubstage, -5.0);
    QCOMPARE(s.abzugUrlaubTage, -5.0);
    QCOMPARE(s.monatJahr, d("01.03.2024"));

    // Another workstation moved it meanwhile: the drag is refused with the message.
    QTRY_COMPARE(p->items().value(0).end, d("12.03.2024"));
    Fehlzeit other = f.stored();
    other.datumvon = QDateTime(d("18.03.2024"), QTime(0, 0));
    other.datumbis = QDateTime(d("19.03.2024"), QTime(0, 0));
    QVERIFY(saveFehlzeit(f.t.db(), other, Clock::now(), QString()).isEmpty());
    Msg::Test::clear();
    // The window still holds the 12.03. state, so this drag must be refused with
    // changedElsewhereMessage. The database keeps 18.03., and the view reloads to it.
    dragBar(p, 1, d("07.03.2024"), 1, d("08.03.2024"));
    QCOMPARE(Msg::Test::shown(), QStringList{Db::changedElsewhereMessage()});
    QCOMPARE(f.stored().datumvon.date(), d("18.03.2024"));
    QTRY_COMPARE(p->items().value(0).start, d("18.03.2024"));

    // The list page: the end typed into the grid is booked through the rule as well.
    w->seiten()->setCurrentIndex(1);
    DBGrid *g = w->liste();
    QCOMPARE(g->model()->rowCount(), 1);
    const QModelIndex cell = g->model()->index(0, 3);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
    auto *editor = g->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("22.03.2024"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(f.stored().datumbis.date(), d("22.03.2024"));
    // 18.03.-22.03.2024 runs Monday to Friday, so the rule books 5 working days.
    QCOMPARE(f.stored().abzugUrlaubTage, -5.0); // 18.03. - 22.03.2024

    // A week on: both dates, and the next window opens on that period.
    w->findChild<QToolButton *>(QStringLiteral("UpDownVor"))->click();
    QCOMPARE(w->zeitraum(), (Absence::Zeitraum{d("08.03.2024"), d("07.04.2024")}));
    std::unique_ptr<TPlaner> w2(f.open());
    QCOMPARE(w2->zeitraum(), (Absence::Zeitraum{d("08.03.2024"), d("07.04.2024")}));

    // The HTML page goes into the data root and is opened.
    action(w.get(), "btnHtml")->trigger();
    const QString page = QDir(session().programmpfad()).filePath(QStringLiteral("planungsuebersicht.html"));
    QCOMPARE(f.opened->files(), QStringList{page});
    QFile html(page);
    QVERIFY(html.open(QIODevice::ReadOnly));
    QVERIFY(html.readAll().contains("7 Berger, Anna"));
    // no browser opens (the test platform has none): the window tells where the page is
    f.opened.reset();
    Msg::Test::clear();
    action(w.get(), "btnHtml")->trigger();
    QCOMPARE(Msg::Test::shown(), QStringList{Absence::htmlOhneBrowser(page)});
    QVERIFY(Msg::Test::shown().value(0).endsWith(QDir::toNativeSeparators(page)));

    // Printed in landscape under the window's title.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir(session().programmpfad()).filePath(QStringLiteral("planer.pdf")));
    w->printOn(printer);
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
    QCOMPARE(printer.docName(), w->windowTitle()); // the print dialog proposes it as the file name
    QVERIFY(QFileInfo(printer.outputFileName()).size() > 1000);
}

void TestPlanerFenster::circles() {
    QFETCH(QString, engine);
    Fixture f(engine);
    std::unique_ptr<TPlaner> w(f.open());
    // With the empty "Lager" circle there are no rows, and the mover offers all three employees as
    // candidates.
    QVERIFY(VelmoTest::pickFromPopup(w->kreisAuswahl(), QStringLiteral("Lager")));
    QCOMPARE(w->planner()->rowNames(), QStringList());
    QCOMPARE(w->mover()->candidateKeys().size(), 3);

    // Members chosen with the mover and saved in their order.
    QTreeWidget *cand = w->mover()->candidateList();
    // For each number in turn, the candidate with that key becomes the current item and is taken
    // over. Taking 30 before 12 gives the row order checked after saving, with Muster's vacation
    // then on row 1.
    for (int nr : {30, 12}) {
        for (int i = 0; i < cand->topLevelItemCount(); ++i)
            if (ListMover::rowKey(cand->topLevelItem(i)).toInt() == nr)
                cand->setCurrentItem(cand->topLevelItem(i));
        w->mover()->btnTakeSelected->click();
    }
    w->findChild<QPushButton *>(QStringLiteral("btnSpeichern"))->click();
    QCOMPARE(w->planner()->rowNames(), (QStringList{"30 Özdemir, Ayşe", "12 Muster, Max"}));
    QCOMPARE(w->planner()->items().size(), 1);
    QCOMPARE(w->planner()->items().at(0).row, 1);

    // A new circle; an existing name is refused.
    Msg::Test::clear();
    Msg::Test::queue(QStringLiteral("Büro"));
    action(w.get(), "btnNeuerKreis")->trigger();
    QCOMPARE(w->kreis(), QStringLiteral("Büro"));
    Msg::Test::queue(QStringLiteral("lager"));
    action(w.get(), "btnNeuerKreis")->trigger();
    QCOMPARE(Msg::Test::shown(), QStringList{Absence::msgKreisVorhanden()});
    QCOMPARE(Absence::kreise(f.t.db()), (QStringList{"Alle", "Büro", "Lager"}));

    // "Alle" stays; "Lager" goes after Yes.
    Msg::Test::clear();
    QVERIFY(VelmoTest::pickFromPopup(w->kreisAuswahl(), Absence::alle()));
    action(w.get(), "btnKreisLoeschen")->trigger();
    QCOMPARE(Msg::Test::shown(), QStringList{Absence::msgAlleNichtLoeschen()});
    QVERIFY(VelmoTest::pickFromPopup(w->kreisAuswahl(), QStringLiteral("Lager")));
    Msg::Test::queue(int(QMessageBox::Yes));
    action(w.get(), "btnKreisLoeschen")->trigger();
    QCOMPARE(Absence::kreise(f.t.db()), (QStringList{"Alle", "Büro"}));
}

void TestPlanerFenster::vacationPlan() {
    QFETCH(QString, engine);
    Fixture f(engine);
    // The INI file in the fresh data root has no section yet, so the plan starts on the year of
    // the fixed clock, month 1, three months.
    IniFile ini(QDir(f.root.path()).filePath(QStringLiteral("Aktualisierung.INI")));
    auto w = std::make_unique<TUrlaubsplan>(f.t.db(), &ini);
    w->resize(1200, 600);
    w->show();
    // No section yet: January to March of the current year.
    QCOMPARE(w->jahr()->value(), 2024);
    QCOMPARE(w->startMonat()->value(), 1);
    QCOMPARE(w->anzahlMonate()->value(), 3);
    MultiMonthPlanner *p = w->planner();
    QCOMPARE(p->items().size(), 1);
    // The caption reads first name, last name, number in parentheses, from-to, days deducted,
    // status and remark.
    QCOMPARE(p->items().at(0).caption,
             QStringLiteral("Max Muster (12) 04.03.2024-08.03.2024 (Tage:-5) genehmigt Ostsee"));

    // A bar moved by the mouse is booked through the rule; its text follows.
    const QPoint a = p->cellCenter(d("05.03.2024"));
    const QPoint b = p->cellCenter(d("12.03.2024"));
    QTest::mousePress(p, Qt::LeftButton, {}, a);
    QMouseEvent move(QEvent::MouseMove, b, p->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p, &move);
    QTest::mouseRelease(p, Qt::LeftButton, {}, b);
    QCOMPARE(f.stored().datumvon.date(), d("11.03.2024"));
    QCOMPARE(f.stored().monatJahr, d("01.03.2024"));
    QTRY_COMPARE(p->items().value(0).caption,
                 QStringLiteral("Max Muster (12) 11.03.2024-15.03.2024 (Tage:-5) genehmigt Ostsee"));

    // Fields typed; closing keeps them for the next showing.
    w->startMonat()->setFocus();
    w->startMonat()->selectAll();
    QTest::keyClicks(w->startMonat(), QStringLiteral("4"));
    w->anzahlMonate()->selectAll();
    QTest::keyClicks(w->anzahlMonate(), QStringLiteral("6"));
    QTest::keyClick(w->anzahlMonate(), Qt::Key_Return);
    QCOMPARE(p->items().size(), 0); // April to September
    w->close();
    // After close, the stored settings come back even when a year other than 2024 is passed.
    QCOMPARE(Absence::urlaubsplanLesen(ini, 2030), (Absence::UrlaubsplanEinstellung{2024, 4, 6}));

    // w is still used after close(), so the test relies on closing not deleting the window.
    f.opened.reset(); // no browser
    Msg::Test::clear();
    action(w.get(), "btnHtml")->trigger();
    QVERIFY(QFile::exists(QDir(session().programmpfad()).filePath(QStringLiteral("urlaubsplan.html"))));
    QCOMPARE(Msg::Test::shown(), QStringList{Absence::htmlOhneBrowser(
                                     QDir(session().programmpfad()).filePath(QStringLiteral("urlaubsplan.html")))});
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir(session().programmpfad()).filePath(QStringLiteral("urlaubsplan.pdf")));
    w->printOn(printer);
    QCOMPARE(printer.docName(), w->windowTitle()); // the print dialog proposes it as the file name
    QVERIFY(QFileInfo(printer.outputFileName()).size() > 1000);
}

// Leaving a date field unchanged reads nothing; a changed date does; a shown planner
// deleted with the focus in a date field runs nothing while it is being destroyed.
void TestPlanerFenster::refreshOnlyOnChange() {
    Fixture f(QStringLiteral("sqlite"));
    std::unique_ptr<TPlaner> w(f.open());
    // Focus only moves between fields of an active window, so the test waits for activation first.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QCOMPARE(w->zeitraum(), (Absence::Zeitraum{d("01.03.2024"), d("31.03.2024")}));
    // Another planner window of the workstation stored April meanwhile.
    const Absence::Zeitraum april{d("01.04.2024"), d("30.04.2024")};
    // Storing April behind the window's back shows whether leaving the field writes: if an
    // unchanged field stored the shown period, April would be overwritten with March.
    Absence::zeitraumSpeichern(f.local, april);
    w->von()->setFocus();
    QTRY_VERIFY(w->von()->hasFocus());
    // A click inside the end field moves the focus there, so the start field loses focus without
    // an edit.
    QTest::mouseClick(w->bis(), Qt::LeftButton, {}, QPoint(6, 6)); // focus leaves without a change
    QTRY_VERIFY(w->bis()->hasFocus());
    QCOMPARE(Absence::zeitraumLesen(f.local, Clock::today()), april);

    // A changed date is a change: the plan is read for it and the period stored.
    w->von()->setFocus();
    w->von()->selectAll();
    QTest::keyClicks(w->von(), QStringLiteral("01.02.2024"));
    QTest::mouseClick(w->bis(), Qt::LeftButton, {}, QPoint(6, 6));
    QTRY_VERIFY(w->bis()->hasFocus());
    QCOMPARE(Absence::zeitraumLesen(f.local, Clock::today()).von, d("01.02.2024"));

    // Closed by deleting it while shown, the focus in a date field: nothing is read or stored.
    Absence::zeitraumSpeichern(f.local, april);
    w->bis()->setFocus();
    QTRY_VERIFY(w->bis()->hasFocus());
    w.reset();
    QCOMPARE(Absence::zeitraumLesen(f.local, Clock::today()), april);
}

// Both plans print as drawn pages: text a reader's tools find, the plan split over pages.
void TestPlanerFenster::printedPages() {
    // Only pdftotext is looked up; pdfinfo, from the same package, is assumed to be present with
    // it.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    Fixture f(QStringLiteral("sqlite"));
    // 80 extra members make 82 rows, more than one printed page holds, so the plan must split over
    // at least two pages.
    addMembers(f.t.db(), 80);
    std::unique_ptr<TPlaner> w(f.open());
    QCOMPARE(w->planner()->rowNames().size(), 82);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = QDir(session().programmpfad()).filePath(QStringLiteral("planer.pdf"));
    printer.setOutputFileName(pdf);
    w->printOn(printer);
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("12 Muster, Max")), qPrintable(text.left(2000)));
    QVERIFY(text.contains(QStringLiteral("179 Name179, Vor179")));
    QVERIFY(text.contains(QStringLiteral("04.03.")));
    // Every page: the title with the circle and period, the whole month, its number.
    const int pages = pdfPages(pdf);
    QVERIFY(pages >= 2);
    for (int n = 1; n <= pages; ++n) {
        const QString page = pdfText(pdf, n);
        QVERIFY2(page.contains(QStringLiteral("Planungsübersicht Alle – 01.03.2024 bis 31.03.2024")), qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("01.03.")) && page.contains(QStringLiteral("31.03.")), qPrintable(page));
        QVERIFY(page.contains(QStringLiteral("Seite %1 von %2").arg(n).arg(pages)));
    }
    QCOMPARE(printer.docName(), w->windowTitle());

    // Two months: each page holds one whole month and names it.
    Absence::zeitraumSpeichern(f.local, {d("01.02.2024"), d("31.03.2024")});
    std::unique_ptr<TPlaner> w3(f.open());
    w3->printOn(printer);
    const int pages3 = pdfPages(pdf);
    QCOMPARE(pages3, 2 * pages);
    int februar = 0;
    for (int n = 1; n <= pages3; ++n) {
        const QString page = pdfText(pdf, n);
        if (page.contains(QStringLiteral("Planungsübersicht Alle – 01.02.2024 bis 29.02.2024"))) {
            ++februar;
            QVERIFY2(page.contains(QStringLiteral("29.02.")) && !page.contains(QStringLiteral("01.03.")), qPrintable(page));
        } else {
            QVERIFY2(page.contains(QStringLiteral("Planungsübersicht Alle – 01.03.2024 bis 31.03.2024")), qPrintable(page));
        }
    }
    QCOMPARE(februar, pages);

    // A new fixture means no INI section, so the vacation plan shows January to March 2024 on one
    // landscape page.
    IniFile ini(QDir(f.root.path()).filePath(QStringLiteral("Aktualisierung.INI")));
    auto u = std::make_unique<TUrlaubsplan>(f.t.db(), &ini);
    u->resize(1200, 600);
    u->show();
    const QString pdf2 = QDir(session().programmpfad()).filePath(QStringLiteral("urlaubsplan.pdf"));
    printer.setOutputFileName(pdf2);
    u->printOn(printer);
    const QString text2 = pdfText(pdf2);
    QVERIFY2(text2.contains(QStringLiteral("Max Muster (12)")), qPrintable(text2.left(2000)));
    QVERIFY(text2.contains(QStringLiteral("März")));
    // Title with the months, page number, and the bar's whole text: period, days, status, remark.
    QVERIFY2(text2.contains(QStringLiteral("Urlaubsplan – Januar 2024 bis März 2024")), qPrintable(text2));
    QVERIFY(text2.contains(QStringLiteral("VelmoPersonal – Seite 1 von 1")));
    for (const char *part : {"04.03.2024", "08.03.2024", "(Tage:-5)", "genehmigt", "Ostsee"})
        QVERIFY2(text2.contains(QLatin1String(part)), part);
    QCOMPARE(pdfPages(pdf2), 1);
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
    QVERIFY(QFileInfo(pdf2).size() < 300000); // drawn, not one big picture

    // One month fills the page: its name stands in the middle, not in a band at the top.
    u->anzahlMonate()->setFocus();
    u->anzahlMonate()->selectAll();
    QTest::keyClicks(u->anzahlMonate(), QStringLiteral("1"));
    u->startMonat()->selectAll();
    QTest::keyClicks(u->startMonat(), QStringLiteral("3"));
    QTest::keyClick(u->startMonat(), Qt::Key_Return);
    u->printOn(printer);
    QVERIFY(pdfText(pdf2).contains(QStringLiteral("Urlaubsplan – März 2024")));
    // -bbox writes HTML with a box for each word, whose yMin grows downward on the page. The
    // lambda keeps the largest match, so the "März" in the title at the top is outweighed by the
    // month label. For a page height of 595, the label's yMin must exceed 208.25.
    QProcess box;
    box.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf2, QStringLiteral("-")});
    box.waitForFinished(30000);
    const QString html = QString::fromUtf8(box.readAllStandardOutput());
    const auto number = [&](const QString &re) { // the largest, so the title's month does not count
        double v = 0;
        for (const auto &m : QRegularExpression(re).globalMatch(html))
            v = std::max(v, m.captured(1).toDouble());
        return v;
    };
    const double pageHeight = number(QStringLiteral("<page width=\"[\\d.]+\" height=\"([\\d.]+)\""));
    const double monthY = number(QStringLiteral("yMin=\"([\\d.]+)\"[^>]*>März</word>"));
    QVERIFY2(pageHeight > 0 && monthY > 0.35 * pageHeight, qPrintable(html.left(3000)));
}

using Bands = QList<std::pair<int, int>>;

// Each band is a pair of first and last column, both inclusive, as (0, 19) for 20 columns shows.
void TestPlanerFenster::printBands_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("perBand");
    QTest::addColumn<QList<int>>("starts");
    QTest::addColumn<Bands>("bands");
    // No lone last day: the columns are shared evenly.
    QTest::newRow("31 by 30") << 31 << 30 << QList<int>{} << Bands{{0, 15}, {16, 30}};
    QTest::newRow("fits") << 20 << 30 << QList<int>{} << Bands{{0, 19}};
    // February and March 2024: a band ends where a month begins.
    QTest::newRow("months") << 60 << 31 << QList<int>{0, 29} << Bands{{0, 28}, {29, 59}};
    // January and February make 60 columns, which fit in 62, so they share a band, and March
    // starts the next.
    QTest::newRow("two months a band") << 91 << 62 << QList<int>{0, 31, 60} << Bands{{0, 59}, {60, 90}};
    // A month wider than a band is cut where the band ends.
    QTest::newRow("month too wide") << 31 << 20 << QList<int>{0} << Bands{{0, 19}, {20, 30}};
}

void TestPlanerFenster::printBands() {
    QFETCH(int, columns);
    QFETCH(int, perBand);
    QFETCH(QList<int>, starts);
    QFETCH(Bands, bands);
    QCOMPARE(Planner::columnBands(columns, perBand, starts), bands);
}

// Dragging a bar's end in the vacation plan lengthens it; its start stays.
void TestPlanerFenster::vacationPlanResize() {
    QFETCH(QString, engine);
    Fixture f(engine);
    IniFile ini(QDir(f.root.path()).filePath(QStringLiteral("Aktualisierung.INI")));
    auto w = std::make_unique<TUrlaubsplan>(f.t.db(), &ini);
    w->resize(1200, 600);
    w->show();
    MultiMonthPlanner *p = w->planner();
    QCOMPARE(p->items().size(), 1);
    const QRect r = p->itemRect(0);
    QVERIFY(!r.isEmpty());
    const QPoint edge(r.right() - 1, r.center().y());
    const QPoint to = edge + QPoint(p->cellCenter(d("11.03.2024")).x() - p->cellCenter(d("08.03.2024")).x(), 0);
    QTest::mousePress(p, Qt::LeftButton, {}, edge);
    QMouseEvent move(QEvent::MouseMove, to, p->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p, &move);
    QTest::mouseRelease(p, Qt::LeftButton, {}, to);
    QCOMPARE(f.stored().datumvon.date(), d("04.03.2024"));
    QCOMPARE(f.stored().datumbis.date(), d("11.03.2024"));
    QCOMPARE(f.stored().abzugUrlaubTage, -6.0); // booked through the rule
    // The start dragged back three days, once the plan is read again.
    QTRY_VERIFY(p->items().value(0).caption.contains(QStringLiteral("04.03.2024-11.03.2024 (Tage:-6)")));
    const QRect r2 = p->itemRect(0);
    const QPoint start(r2.left() + 1, r2.center().y());
    const QPoint back = start - QPoint(p->cellCenter(d("04.03.2024")).x() - p->cellCenter(d("01.03.2024")).x(), 0);
    QTest::mousePress(p, Qt::LeftButton, {}, start);
    QMouseEvent move2(QEvent::MouseMove, back, p->mapToGlobal(back), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p, &move2);
    QTest::mouseRelease(p, Qt::LeftButton, {}, back);
    QCOMPARE(f.stored().datumvon.date(), d("01.03.2024"));
    QCOMPARE(f.stored().datumbis.date(), d("11.03.2024"));
}

// A user without the right of the absence form only reads the planners: a drag is
// refused with a message, the list takes no input, nothing is stored.
void TestPlanerFenster::readOnlyWithoutAbsenceRight() {
    Fixture f(QStringLiteral("sqlite"));
    // Every right is granted except "ActFehlzeitenBearbeiten". The scope guard clears the answer
    // even when a QCOMPARE returns early, so later tests keep full rights.
    Security::setRightsAnswer(
        [](const QString &action) { return action != QLatin1String("ActFehlzeitenBearbeiten"); });
    const auto restore = qScopeGuard([] { Security::setRightsAnswer(nullptr); });
    const Fehlzeit before = f.stored();

    std::unique_ptr<TPlaner> w(f.open());
    TimelinePlanner *p = w->planner();
    QVERIFY(p->isReadOnly());
    Msg::Test::clear();
    // The drag must show absenceRightMessage and leave the start date, employee and drawn row
    // unchanged.
    dragBar(p, 0, d("05.03.2024"), 1, d("07.03.2024"));
    QCOMPARE(Msg::Test::shown(), QStringList{Security::absenceRightMessage()});
    QCOMPARE(f.stored().datumvon, before.datumvon);
    QCOMPARE(f.stored().personalnummer, 12);
    QCOMPARE(p->items().value(0).row, 0);
    w->seiten()->setCurrentIndex(1);
    DBGrid *g = w->liste();
    QCOMPARE(g->model()->rowCount(), 1);
    // No cell of the list may carry the editable flag.
    for (int c = 0; c < g->model()->columnCount(); ++c)
        QVERIFY(!(g->model()->flags(g->model()->index(0, c)) & Qt::ItemIsEditable));

    // The vacation plan is opened without an INI file here and must still show the one bar and
    // refuse the drag.
    auto plan = std::make_unique<TUrlaubsplan>(f.t.db(), nullptr);
    plan->resize(1200, 600);
    plan->show();
    MultiMonthPlanner *mp = plan->planner();
    QCOMPARE(mp->items().size(), 1);
    const QPoint a = mp->cellCenter(d("05.03.2024"));
    const QPoint b = mp->cellCenter(d("12.03.2024"));
    Msg::Test::clear();
    QTest::mousePress(mp, Qt::LeftButton, {}, a);
    QMouseEvent move(QEvent::MouseMove, b, mp->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mp, &move);
    QTest::mouseRelease(mp, Qt::LeftButton, {}, b);
    QCOMPARE(Msg::Test::shown(), QStringList{Security::absenceRightMessage()});
    QCOMPARE(f.stored().datumvon, before.datumvon);

    // The store itself refuses, whichever window asks.
    Fehlzeit moved = f.stored();
    QCOMPARE(savePlannerMove(f.t.db(), moved, 12, d("11.03.2024"), d("15.03.2024"), Clock::now(), QString()),
             Security::absenceRightMessage());
    QCOMPARE(f.stored().datumvon, before.datumvon);
}

void TestPlanerFenster::cutBarEdges_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("window");   // "Urlaubsplan" or "Planer"
    // For "Urlaubsplan", shown holds year, start month and month count; for "Planer", it holds the
    // first and last day of the period.
    QTest::addColumn<QStringList>("shown"); // year, first month, months / first and last day
    QTest::addColumn<QDate>("edge");       // the day at the bar's cut edge
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QDate>("von");
    QTest::addColumn<QDate>("bis");
    // Each case names the cut day, the target day and the expected stored range. For example, in
    // "January page, start", January to March 2024 cuts the bar at 01.01., dragging to 03.01.
    // gives 03.01.-05.01., and the real end is kept. In "a click on the cut edge", target equals
    // edge, so 28.12.-05.01. stays.
    const struct Case {
        const char *name, *window;
        QStringList shown;
        const char *edge, *to, *von, *bis;
    } cases[] = {
        {"January page, start", "Urlaubsplan", {"2024", "1", "3"}, "01.01.2024", "03.01.2024", "03.01.2024",
         "05.01.2024"},
        {"December page, end", "Urlaubsplan", {"2023", "12", "1"}, "31.12.2023", "29.12.2023", "28.12.2023",
         "29.12.2023"},
        {"both months, January row", "Urlaubsplan", {"2023", "12", "2"}, "01.01.2024", "02.01.2024", "02.01.2024",
         "05.01.2024"},
        {"a click on the cut edge", "Urlaubsplan", {"2024", "1", "1"}, "01.01.2024", "01.01.2024", "28.12.2023",
         "05.01.2024"},
        {"planner period, start", "Planer", {"01.01.2024", "31.01.2024"}, "01.01.2024", "04.01.2024", "04.01.2024",
         "05.01.2024"},
        {"planner period, end", "Planer", {"01.12.2023", "31.12.2023"}, "31.12.2023", "30.12.2023", "28.12.2023",
         "30.12.2023"},
    };
    // Every case runs on every engine, with the engine name in front of the row name.
    for (const QString &e : VelmoTest::engines())
        for (const Case &c : cases)
            QTest::newRow(qPrintable(e + QStringLiteral(": ") + QLatin1String(c.name)))
                << e << QString::fromLatin1(c.window) << c.shown << d(c.edge) << d(c.to) << d(c.von) << d(c.bis);
}

// A bar cut by the month or the period shown (an absence over the turn of the year):
// dragged at the cut edge, that edge follows the mouse as the bar's own ends do; the
// absence is resized, not moved. A click there without moving changes nothing.
void TestPlanerFenster::cutBarEdges() {
    QFETCH(QString, engine);
    QFETCH(QString, window);
    QFETCH(QStringList, shown);
    QFETCH(QDate, edge);
    QFETCH(QDate, to);
    QFETCH(QDate, von);
    QFETCH(QDate, bis);
    Fixture f(engine);
    const QVariant id = addTurnOfYear(f.t.db());
    const auto stored = [&] { return *loadFehlzeit(f.t.db(), id); };
    // A cut on day 1 is the bar's cut start; in every case here, any other edge is 31.12., the cut
    // end.
    const bool cutAtStart = edge.day() == 1;

    if (window == QLatin1String("Urlaubsplan")) {
        IniFile ini(QDir(f.root.path()).filePath(QStringLiteral("Aktualisierung.INI")));
        auto w = std::make_unique<TUrlaubsplan>(f.t.db(), &ini);
        w->resize(1200, 600);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The fields are typed in order year, start month, count, each confirmed with Return.
        const QList<QSpinBox *> fields{w->jahr(), w->startMonat(), w->anzahlMonate()};
        for (int i = 0; i < fields.size(); ++i) {
            fields.at(i)->setFocus();
            fields.at(i)->selectAll();
            QTest::keyClicks(fields.at(i), shown.at(i));
            QTest::keyClick(fields.at(i), Qt::Key_Return);
        }
        MultiMonthPlanner *p = w->planner();
        // The test waits until the edge date gets a non-negative x, meaning the typed months are
        // shown.
        QTRY_VERIFY(p->cellCenter(edge).x() >= 0);
        const QPoint c = p->cellCenter(edge);
        // The grab point lies three pixels inside the edge cell on the cut side. itemAt confirms
        // that a bar is really under it before dragging.
        const QRect cell = p->cellRect(0, edge.day() - 1); // every month row has the same columns
        const QPoint at(cutAtStart ? cell.left() + 3 : cell.right() - 3, c.y());
        QVERIFY(p->itemAt(at) >= 0);
        // The offset is the pixel distance between the edge and target cells, at the same height,
        // so the drag stays on the grabbed row.
        dragAt(p, at, at + QPoint(p->cellCenter(to).x() - c.x(), 0));
    } else {
        // The period is stored before the window opens, so TPlaner starts on it.
        Absence::zeitraumSpeichern(f.local, {d(qPrintable(shown.at(0))), d(qPrintable(shown.at(1)))});
        std::unique_ptr<TPlaner> w(f.open());
        TimelinePlanner *p = w->planner();
        QTRY_VERIFY(!p->items().isEmpty());
        // The index is looked up by key instead of assumed, since other absences may also be
        // drawn.
        int index = -1;
        for (int i = 0; i < p->items().size(); ++i)
            if (p->items().at(i).key == id)
                index = i;
        QVERIFY(index >= 0);
        const QRect r = p->itemRect(index);
        const QPoint at(cutAtStart ? r.left() + 2 : r.right() - 2, r.center().y());
        // Row 1 is Berger's, so the column distance is measured there, and the point starts two
        // pixels inside the cut side of the bar.
        dragAt(p->viewport(), at, at + QPoint(p->cellCenter(1, to).x() - p->cellCenter(1, edge).x(), 0));
    }
    QCOMPARE(stored().datumvon.date(), von);
    QCOMPARE(stored().datumbis.date(), bis);
}

QTEST_MAIN(TestPlanerFenster)
#include "test_planer.moc"
