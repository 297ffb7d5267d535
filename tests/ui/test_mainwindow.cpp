/*
 * Qt Test suite that drives the main window TForm1 through its actions, menus, tool panel,
 * dashboard, calendar, quick search, changes of user and rights checks. Most tests build a Start
 * fixture on a database engine and seed its shared database with users, permissions, appointments
 * and messages. They queue answers for the login prompt with queueLogin, run the start, then check
 * widgets, the session, the day's log file and the texts collected by Msg::Test. initTestCase
 * fixes the clock once, so every date and time the window shows can be compared as a literal. The
 * actions and menusAndToolPanel tests share one form that is built but never started, held in
 * m_form until cleanupTestCase.
 */
#include "app/unit1.h"
#include "app/unit_ersteschritte.h"
#include "base/clock.h"
#include "base/colors.h"
#include "base/gf.h"
#include "base/guid.h"
#include "base/inifile.h"
#include "base/session.h"
#include "base/ui/gf_ui.h"
#include "calendar/reminderservice.h"
#include "calendar/ui/unit_msgboard.h"
#include "common/dashboard.h"
#include "common/security.h"
#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"
#include "common/ui/unit_gridconfig.h"
#include "common/ui/unit_optionen.h"
#include "data/connect.h"
#include "data/db.h"
#include "form1fixture.h"
#include "personnel/ui/unit_datenexport.h"
#include "personnel/ui/unit_mitarbeiter.h"
#include "personnel/ui/unit_personalliste.h"
#include "platform/ui/monthcalendar.h"
#include "platform/ui/reportdesigner.h"
#include "openedurls.h"
#include "strictwarnings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {
const QDate kToday(2026, 3, 10);

// Each appointment gets a fresh GUID and lasts 1800 seconds, so a start at 14:00 ends at 14:30;
// only the four columns named in the insert are written.
void addTermin(const QSqlDatabase &db, const QDateTime &beginn, const QString &betreff) {
    Db::run(db, QStringLiteral("INSERT INTO TermineNeu (UID, Beginn, Ende, Betreff) VALUES (?, ?, ?, ?)"),
            {newGuid(), Db::dateTimeValue(beginn), Db::dateTimeValue(beginn.addSecs(1800)), betreff});
}
// A message is a header row in MSGBoard plus one recipient row in MSGBoardSub that points back to
// it through the shared id; dashboardAndRights expects two such rows addressed to user 1 to show
// as a count of 2.
void addUnread(const QSqlDatabase &db, int from, int to) {
    const QString id = newGuid();
    Db::run(db,
            QStringLiteral("INSERT INTO MSGBoard (ID, FromPersonalnummer, Betreff) VALUES (?, ?, 'Hallo')"),
            {id, from});
    Db::run(db,
            QStringLiteral("INSERT INTO MSGBoardSub (MSGBoardSubID, MSGBoardID, ToPersonalnummer) "
                           "VALUES (?, ?, ?)"),
            {newGuid(), id, to});
}
// The file name comes from Clock::today(), so under the fixed clock it is the log of kToday; an
// unopenable file yields an empty string, which makes "contains" checks fail and "!contains"
// checks pass.
QString logText() {
    QFile log(session().logpfad() + TGF::logFileName(Clock::today()));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}
// A text match on the style sheet: it passes when the colour's #rrggbb name appears anywhere in
// it, not by looking at pixels.
bool hasColor(QLabel *l, qint64 win) {
    return l->styleSheet().contains(winColorToQColor(win).name());
}
// Separators become "-" so a menu's layout, separators included, compares as one flat list of
// object names.
QStringList entriesOf(QMenu *m) {
    QStringList out;
    for (QAction *a : m->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return out;
}
// chef (group Admins) may do everything, o'neil may open the employee record, maria
// nothing; "nopw" has a login but no password. Employee 5 has no login.
void addStaff(const QSqlDatabase &db) {
    // Passwords are stored as hashes here, so the login prompt must verify them; the cost of
    // hashing was lowered in initTestCase.
    VelmoTest::addUser(db, 1, QStringLiteral("chef"), Security::hashPassword(QStringLiteral("chef-pw")), true);
    VelmoTest::addUser(db, 2, QStringLiteral("maria"), Security::hashPassword(QStringLiteral("maria-pw")), true);
    VelmoTest::addUser(db, 3, QStringLiteral("o'neil"), Security::hashPassword(QStringLiteral("neil-pw")), true);
    // Empty password: changeOfUser expects this login to be refused with the same text as an
    // unknown name.
    VelmoTest::addUser(db, 4, QStringLiteral("nopw"), QString(), true);
    Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname) VALUES (5, 'Neumann', 'Nina')"));
    // In the tests below a user lacking a permission saved with 1 finds its actions hidden, and
    // one saved with 0 finds them only disabled.
    Security::savePermission(db, {QStringLiteral("Administration"),
                                  {QStringLiteral("ActEinstellungen"), QStringLiteral("ActNetzwerkeinstellungen"),
                                   QStringLiteral("ActDatenbankreparatur"), QStringLiteral("ActDatensicherung"),
                                   QStringLiteral("actdatenexport")},
                                  1,
                                  QStringLiteral("Form1")});
    Security::savePermission(db, {QStringLiteral("Personaldaten"), {QStringLiteral("ActPersonalverwaltung")}, 0,
                                  QStringLiteral("Form1")});
    // Any non-empty return from addGroup fails the setup here, before a group without its
    // permissions can be used.
    QCOMPARE(Security::addGroup(db, QStringLiteral("Admins")), QString());
    Security::setGroupPermissions(db, QStringLiteral("Admins"),
                                  {QStringLiteral("Administration"), QStringLiteral("Personaldaten")});
    // chef reaches both permissions only through the group, while o'neil gets Personaldaten
    // directly and maria gets nothing.
    Security::setGroupOf(db, QStringLiteral("chef"), QStringLiteral("Admins"));
    Security::setUserPermissions(db, QStringLiteral("o'neil"), {QStringLiteral("Personaldaten")});
}
// Types into a field of a window and leaves it with Enter, as a person does.
void typeAndEnter(QWidget *field, const QString &text) {
    // A QVERIFY failure here returns only from this helper; the calling test goes on and reports
    // the failure at its end.
    auto *e = qobject_cast<QLineEdit *>(field);
    QVERIFY(e);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}
// The column name is spliced into the SQL text, so it must be a fixed literal; the employee number
// is bound. A NULL value comes back as an empty string.
QString storedOf(const QSqlDatabase &db, const char *column, int nr) {
    return Db::scalar(db, QStringLiteral("SELECT %1 FROM Personal WHERE Personalnummer = ?").arg(QLatin1String(column)),
                      {nr})
        .toString();
}
// Object names of the shown windows other than the main window.
QStringList shownWindows(const QWidget *main) {
    // Only plain windows and dialogs count, so tool tips and popups are skipped, and kept windows
    // that were only hidden do not appear.
    QStringList out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != main && w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
            out << w->objectName();
    return out;
}
// A window that records where it was asked to go.
struct Stub {
    // made counts the factory's calls; located collects each employee number handed to the locate
    // callback, in order.
    int made = 0;
    QList<int> located;
};
} // namespace

// Test cases run in declaration order; the ones that use builtForm see any state an earlier one
// left in the shared form.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Must run before any form or hash is made: hashPassword then uses the minimal cost, and the
    // clock reads 09:15:30 on kToday, the time Label1 shows in dashboardAndRights.
    void initTestCase() {
        VelmoTest::guardWarnings();
        Security::Test::setMinimalCost(true);
        Clock::setFixed(QDateTime(kToday, QTime(9, 15, 30)));
    }
    // The shared form goes before the temporary data root it was built under, the reverse of the
    // order in builtForm, and the real clock comes back last.
    void cleanupTestCase() {
        m_form.reset();
        m_root.reset();
        Clock::reset();
    }
    void actions_data();
    void actions();
    void menusAndToolPanel();
    void windowStyles();
    void dashboardAndRights();
    void withoutUserManagement();
    void quickSearch();
    void calendar();
    void helpAndTools();
    // One row per database engine, so changeOfUser runs once per engine and compares its superuser
    // warning against the engine name.
    void changeOfUser_data() { VelmoTest::addEngineRows(); }
    void changeOfUser();
    void rightsBindToTheData();
    void rightsAskedAtUse_data() { VelmoTest::addEngineRows(); }
    void rightsAskedAtUse();

private:
    // A main window that is only built, not started.
    TForm1 *builtForm() {
        // Built lazily on first use: the temporary data root, then TGF::FormCreate, then the form.
        // The form is never started, so rights and the login play no part here.
        if (!m_form) {
            m_root = std::make_unique<VelmoTest::TempDataRoot>();
            TGF::FormCreate();
            m_form = std::make_unique<TForm1>();
        }
        return m_form.get();
    }
    // Outlives each test case so the built form can be reused; released in cleanupTestCase.
    std::unique_ptr<VelmoTest::TempDataRoot> m_root;
    std::unique_ptr<TForm1> m_form;
};

// Each row gives an action's object name, its caption and its shortcut text; an empty key stands
// for no shortcut.
void TestMainWindow::actions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("key");
    // The first column doubles as the row tag, so a failure names the action.
    const char *rows[][3] = {
        {"ActPersonalverwaltung", "Personalverwaltung", ""},
        {"ActPersonalliste", "Personalliste", ""},
        {"ActFehlzeitenBearbeiten", "Fehlzeiten bearbeiten", ""},
        {"ActMultiFehlzeiten", "Multi-Fehlzeiten", ""},
        {"ActEinbuchungUrlaub", "Einbuchung Urlaub", ""},
        {"actgeburtstagsliste", "Geburtstagsliste", ""},
        {"actStatistik", "Statistik", ""},
        {"actResturlaub", "Resturlaub", ""},
        {"ActListeUeberstunden", "Liste Ueberstunden", ""},
        {"ActUrlaubsplan", "Urlaubsplan", ""},
        {"ActPlaner", "Planer", ""},
        {"actKalender", "Kalender", ""},
        {"actinternemitteilungen", "Interne Mitteilungen", ""},
        {"actFormularcenter", "Formularcenter", "F12"},
        {"actzeiterfassung", "Zeiterfassung", ""},
        {"actserienbriefvorlagen", "Serienbriefvorlagen", ""},
        {"actdatenexport", "Datenexport", ""},
        {"ActAbteilungen", "Abteilungen", ""},
        {"ActArbeitsgruppen", "Arbeitsgruppen", ""},
        {"ActArbeitsplan", "Arbeitsplan", ""},
        {"ActBetriebsstaetten", "Betriebsstaetten", ""},
        {"ActFamilienstand", "Familienstand", ""},
        {"ActFehlarten", "Fehlarten", ""},
        {"actgeschlecht", "Geschlecht", ""},
        {"ActStatus", "Status", ""},
        {"ActFeiertage", "Feiertage", ""},
        {"ActLaender", "Länder", ""},
        {"ActPostleitzahlen", "Postleitzahlen", ""},
        {"ActEinstellungen", "Programm-Optionen", ""},
        {"ActNetzwerkeinstellungen", "Netzwerkeinstellungen", ""},
        {"ActDatensicherung", "Datensicherung", ""},
        {"ActDatenbankreparatur", "Datenbankreparatur", ""},
        {"actabmelden", "Abmelden", ""},
        {"actbenutzerpasswortaendern", "Benutzerpasswort ändern", ""},
        {"actaktualisieren", "Aktualisieren", ""},
        {"ActBeenden", "Programm beenden", ""},
        {"ActTaschenrechner", "Taschenrechner", ""},
        {"actErsteSchritte", "Erste Schritte...", ""},
        {"ActHilfe", "Anleitung (Hilfedatei)", "F1"},
        {"zurHomepage", "zur Velmo Homepage", ""},
    };
    // fromUtf8 keeps the umlauts in captions such as "Länder" intact.
    for (const auto &r : rows)
        QTest::newRow(r[0]) << QString::fromUtf8(r[0]) << QString::fromUtf8(r[1]) << QString::fromUtf8(r[2]);
}

void TestMainWindow::actions() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, key);
    // Exactly one action per object name: a duplicate name would break lookups by name, so a count
    // of two fails here.
    const QList<QAction *> found = builtForm()->findChildren<QAction *>(name);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first()->text(), caption);
    // QKeySequence of an empty string is the empty sequence, which is what an action without a
    // shortcut reports.
    QCOMPARE(found.first()->shortcut(), QKeySequence(key));
    // Every action but the homepage entry can be governed by rights.
    QCOMPARE(builtForm()->governedActions().contains({name, caption}), name != QLatin1String("zurHomepage"));
}

void TestMainWindow::menusAndToolPanel() {
    TForm1 *f = builtForm();
    QStringList titles;
    QHash<QString, QStringList> entries;
    // Menu titles are collected in menu-bar order, and each menu's entries are stored under its
    // title.
    for (QAction *m : f->menuBar()->actions()) {
        titles << m->text();
        entries.insert(m->text(), entriesOf(m->menu()));
    }
    QCOMPARE(titles, (QStringList{"Programm", "Administration", "Grundeinstellungen", "Personal",
                                  "Auswertungen", "Termine", "Tools", "Hilfe"}));
    QCOMPARE(entries.value("Programm"),
             (QStringList{"ActBeenden", "actabmelden", "actbenutzerpasswortaendern"}));
    // Only the count and the last entry are pinned: twelve entries with ActStatus at index 11.
    QCOMPARE(entries.value("Grundeinstellungen").size(), 12);
    QCOMPARE(entries.value("Grundeinstellungen").value(11), QStringLiteral("ActStatus"));
    QCOMPARE(entries.value("Termine"), (QStringList{"actKalender", "actgeburtstagsliste"}));
    QCOMPARE(entries.value("Hilfe"), (QStringList{"ActHilfe", "-", "zurHomepage"}));

    // The tool panel: four sections of buttons bound to the actions, and the search field.
    QCOMPARE(f->AdvToolPanel1->windowTitle(), QStringLiteral("Quick-Menue I"));
    // The sections are listed in screen order, not number order; captions runs parallel to them by
    // index, and each header button is named after its section plus "Kopf".
    const QStringList sections{"AdvPanel1", "AdvPanel3", "AdvPanel7", "AdvPanel2"};
    const QStringList captions{"Schnellnavigation", "Kalenderübersicht", "Auswertungen", "Sonderfunktionen"};
    for (int i = 0; i < sections.size(); ++i) {
        auto *head = f->findChild<QToolButton *>(sections[i] + QStringLiteral("Kopf"));
        QVERIFY(head);
        QCOMPARE(head->text(), captions[i]);
    }
    QStringList quick;
    // The buttons' default actions name the quick-navigation entries, in the order findChildren
    // returns the buttons.
    for (auto *b : f->findChild<QWidget *>(QStringLiteral("AdvPanel1Inhalt"))->findChildren<QToolButton *>())
        quick << b->defaultAction()->objectName();
    QCOMPARE(quick, (QStringList{"ActPersonalverwaltung", "ActPersonalliste", "ActFehlzeitenBearbeiten",
                                 "actgeburtstagsliste", "actzeiterfassung", "ActMultiFehlzeiten"}));
    // The quick-search field is wwDBEdit3; quickSearch drives it.
    QCOMPARE(f->wwDBEdit3->toolTip(), QStringLiteral("Suche mit <RETURN/ENTER> starten"));

    // A collapsed section and a closed panel come back as saved; Image1 shows it again.
    f->findChild<QToolButton *>(QStringLiteral("AdvPanel7Kopf"))->setChecked(false);
    // The state goes through storage: a second form that never saw the change must restore it.
    f->saveToolPanel();
    TForm1 again;
    again.restoreToolPanel();
    QVERIFY(!again.findChild<QToolButton *>(QStringLiteral("AdvPanel7Kopf"))->isChecked());
    QVERIFY(again.findChild<QToolButton *>(QStringLiteral("AdvPanel1Kopf"))->isChecked());
    // The panel can only become visible once its form is shown, so show comes before close and the
    // visibility checks.
    again.show();
    again.AdvToolPanel1->close();
    QVERIFY(!again.AdvToolPanel1->isVisible());
    again.Image1Click();
    QVERIFY(again.AdvToolPanel1->isVisible());

    // The refresh interval takes whole minutes up to a day only.
    const QValidator *v = f->edtAktualisierungsintervall->validator();
    QVERIFY(v);
    for (const char *text : {"0", "15", "1440"}) {
        QString t = QLatin1String(text);
        int pos = 0;
        QCOMPARE(v->validate(t, pos), QValidator::Acceptable);
    }
    for (const char *text : {"1441", "-5", "abc", "1.5"}) {
        QString t = QLatin1String(text);
        int pos = 0;
        QVERIFY2(v->validate(t, pos) != QValidator::Acceptable, text);
    }
}

void TestMainWindow::windowStyles() {
    // sqlite with no second argument; the actions below are enabled after the start without any
    // login.
    Start s(QStringLiteral("sqlite"));
    QVERIFY(s.run());
    TForm1 *f = s.form.get();
    // Every window of the action table is registered now and enabled after the start.
    QVERIFY(f->isRegistered(QStringLiteral("ActUrlaubsplan")));
    QVERIFY(s.act("ActUrlaubsplan")->isEnabled());
    QVERIFY(s.act("actErsteSchritte")->isEnabled());
    QVERIFY(s.act("ActAbteilungen")->isEnabled());
    // Three ways to open: a kept window (default here), a new one per call (New) and a modal one
    // (Modal).
    QCOMPARE(f->openStyle(QStringLiteral("ActPlaner")), TForm1::OpenStyle::New);
    QCOMPARE(f->openStyle(QStringLiteral("ActAbteilungen")), TForm1::OpenStyle::Modal);

    int made = 0;
    // Each call counts up and names its widget Stub1, Stub2, …, so the checks can tell how many
    // windows were made.
    auto factory = [&made](QWidget *p) {
        ++made;
        auto *w = new QWidget(p);
        w->setObjectName(QStringLiteral("Stub%1").arg(made));
        return w;
    };
    // The factory replaces the registered window; the action stays enabled and opens what the
    // factory makes.
    f->registerWindow(QStringLiteral("ActPersonalverwaltung"), factory);
    QVERIFY(s.act("ActPersonalverwaltung")->isEnabled());
    s.act("ActPersonalverwaltung")->trigger();
    QWidget *kept = f->keptWindow(QStringLiteral("ActPersonalverwaltung"));
    QVERIFY(kept && kept->isVisible() && kept->isWindow());
    kept->showMinimized();
    kept->close(); // closing hides a kept window
    // A second trigger reuses the hidden kept window: it is shown and restored from minimized, and
    // no new one is made, so made stays 1.
    s.act("ActPersonalverwaltung")->trigger();
    QCOMPARE(made, 1);
    QCOMPARE(f->keptWindow(QStringLiteral("ActPersonalverwaltung")), kept);
    QVERIFY(kept->isVisible());
    QVERIFY(!kept->isMinimized());

    // With style New each openWindow makes a fresh window, taking made from 1 to 3 over these two
    // calls.
    f->registerWindow(QStringLiteral("ActPlaner"), factory);
    QWidget *p1 = f->openWindow(QStringLiteral("ActPlaner"));
    QWidget *p2 = f->openWindow(QStringLiteral("ActPlaner"));
    QVERIFY(p1 && p2 && p1 != p2);
    QCOMPARE(made, 3);
    // QPointer turns null once the widget is deleted, which shows that closing a New window
    // deletes it.
    QPointer<QWidget> gone = p1;
    p1->close();
    QTest::qWait(0);
    // Deferred deletes are flushed by hand; qWait alone is not relied on to run them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!gone);

    // A modal window lives for one use.
    QPointer<QDialog> modal;
    // The dialog accepts itself as soon as its event loop starts, so the trigger returns;
    // afterwards the QPointer is null because the modal window is deleted after that one use.
    f->registerWindow(QStringLiteral("ActAbteilungen"), [&modal](QWidget *p) {
        modal = new QDialog(p);
        QTimer::singleShot(0, modal.data(), &QDialog::accept);
        return modal.data();
    });
    s.act("ActAbteilungen")->trigger();
    QVERIFY(!modal);

    int handled = 0;
    // A registered handler takes the place of a window: the trigger runs the lambda once.
    f->registerHandler(QStringLiteral("ActDatensicherung"), [&handled] { ++handled; });
    s.act("ActDatensicherung")->trigger();
    QCOMPARE(handled, 1);
}

void TestMainWindow::dashboardAndRights() {
    // The true flag goes with runs in which a login is asked for; withoutUserManagement passes
    // false and gets the "only with user management" message instead.
    Start s(QStringLiteral("sqlite"), true);
    const QSqlDatabase db = s.shared->db();
    VelmoTest::addUser(db, 1, QStringLiteral("anna"), QStringLiteral("pw-a"), true);
    VelmoTest::addUser(db, 2, QStringLiteral("bob"), QStringLiteral("pw-b"), true);
    // Hilfe (0) disables actErsteSchritte and Listen (1) hides ActPersonalliste for anna, who
    // holds neither; bob holds both.
    Security::savePermission(
        db, {QStringLiteral("Hilfe"), {QStringLiteral("actErsteSchritte")}, 0, QStringLiteral("Form1")});
    Security::savePermission(
        db, {QStringLiteral("Listen"), {QStringLiteral("ActPersonalliste")}, 1, QStringLiteral("Form1")});
    Security::setUserPermissions(db, QStringLiteral("bob"),
                                 {QStringLiteral("Hilfe"), QStringLiteral("Listen")});
    // Two appointments today, inserted out of time order, and one three days later: the count is
    // 2, and labeltest lists them sorted by start time.
    addTermin(db, QDateTime(kToday, QTime(14, 0)), QStringLiteral("Mitarbeitergespräch"));
    addTermin(db, QDateTime(kToday, QTime(8, 0)), QStringLiteral("Frühbesprechung"));
    addTermin(db, QDateTime(kToday.addDays(3), QTime(10, 0)), QStringLiteral("Später"));
    // carl, user 3, has no password; he only serves as sender and recipient of messages.
    VelmoTest::addUser(db, 3, QStringLiteral("carl"), QString(), true);
    // Two messages to anna (user 1) and one from her to carl, so anna's unread count is 2 and
    // bob's is 0.
    addUnread(db, 2, 1);
    addUnread(db, 3, 1);
    addUnread(db, 1, 3);

    // The queued answers are used up by the login prompt during the start, so they must be queued
    // before run().
    queueLogin(QStringLiteral("anna"), QStringLiteral("pw-a"));
    QVERIFY(s.run());
    TForm1 *f = s.form.get();
    QCOMPARE(int(f->startState()), int(TForm1::StartState::Started));
    QVERIFY(!logText().contains(QStringLiteral("Fehler bei Berechnung Wiedervorlagen")));

    // A user without the right finds the actions disabled or hidden, also one registered later.
    QVERIFY(!s.act("actErsteSchritte")->isEnabled());
    // Registering a window after the login still applies the rights: the action stays hidden.
    f->registerWindow(QStringLiteral("ActPersonalliste"), [](QWidget *p) { return new QWidget(p); });
    QVERIFY(!s.act("ActPersonalliste")->isVisible());

    QVERIFY(f->statusText->text().startsWith(QStringLiteral("Prg: ") + session().programmpfad() +
                                             QStringLiteral(" --- SQLite-Database: ")));
    QCOMPARE(f->lblanzahltermine->text(), QStringLiteral("2"));
    QVERIFY(hasColor(f->lblanzahltermine, Dashboard::kNavy));
    QVERIFY(hasColor(f->lbltermineheute, Dashboard::kNavy));
    QCOMPARE(f->labeltest->text(), QStringLiteral("10.03.2026 08:00:00 Frühbesprechung\n"
                                                  "10.03.2026 14:00:00 Mitarbeitergespräch"));
    // The tool tip lists today's two appointments on two lines, hence exactly one line break.
    QCOMPARE(f->lbltermineheute->toolTip().count(u'\n'), 1);
    // The list begins with a capital umlaut as often as not: its dots stay on screen.
    {
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        // Counts dark pixels (grey value below 128) in a grab of the label. The Ü adds ink only if
        // the top of the first line is drawn, so equal counts mean the dots are clipped.
        auto inkOf = [f](const QString &first) {
            f->labeltest->setText(QStringLiteral("10.03.2026 08:00:00 ") + first +
                                  QStringLiteral("\n10.03.2026 14:00:00 Mitarbeitergespräch"));
            QApplication::processEvents(); // the layout gives the label its new height
            const QImage img = f->labeltest->grab().toImage();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += qGray(img.pixel(x, y)) < 128 ? 1 : 0;
            return n;
        };
        const int plain = inkOf(QStringLiteral("Ubergabe"));
        QVERIFY2(inkOf(QStringLiteral("Übergabe")) > plain, "the dots of the Ü are cut");
    }
    // isVisibleTo(f) checks the label's own visibility whether or not the form is on screen.
    QVERIFY(f->AnzahlMitteilungen->isVisibleTo(f));
    QCOMPARE(f->AnzahlMitteilungen->text(), QStringLiteral("2"));
    QVERIFY(hasColor(f->AnzahlMitteilungen, Dashboard::kRed));
    QVERIFY(hasColor(f->lblinterneMitteilungen, Dashboard::kRed));
    // The clock fixed in initTestCase, in the form's date and time format.
    QCOMPARE(f->Label1->text(), QStringLiteral("10.03.2026 09:15:30"));
    // Days with appointments become event keys: today and three days later, in ascending order.
    QCOMPARE(f->MonthCalendar1->events().keys(), (QList<QDate>{kToday, kToday.addDays(3)}));

    // Marking a message as read in the messages window refreshes the count at once.
    auto *board = qobject_cast<TMSGBoard *>(f->openWindow(QStringLiteral("actinternemitteilungen")));
    QVERIFY(board);
    QTest::mouseClick(board->btnAlsGelesenMarkieren, Qt::LeftButton);
    QCOMPARE(f->AnzahlMitteilungen->text(), QStringLiteral("1"));
    board->close();

    // Logging in as another user applies that user's rights and counts that user's messages.
    queueLogin(QStringLiteral("bob"), QStringLiteral("pw-b"));
    // Abmelden uses bob's queued answers; his rights and his own count of 0, in navy, replace
    // anna's.
    s.act("actabmelden")->trigger();
    QCOMPARE(session().anmeldename(), QStringLiteral("bob"));
    QVERIFY(s.act("actErsteSchritte")->isEnabled());
    QVERIFY(s.act("ActPersonalliste")->isVisible());
    QCOMPARE(f->AnzahlMitteilungen->text(), QStringLiteral("0"));
    QVERIFY(hasColor(f->AnzahlMitteilungen, Dashboard::kNavy));

    // A timed refresh that fails writes a log line; the timer keeps running.
    Db::run(db, QStringLiteral("DROP TABLE TermineNeu"));
    // A desktop hands the focus back to the main window once the login closes; the test
    // platform leaves that to the user.
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f));
    // The timer's slot is called by hand; its failure must land in the log with the ": " suffix
    // while the timer keeps running.
    f->VrTimer1Timer();
    QVERIFY(logText().contains(QStringLiteral("Fehler bei Berechnung Wiedervorlagen: ")));
    QVERIFY(f->VrTimer1->isActive());
}

void TestMainWindow::withoutUserManagement() {
    // No MSGBoardSub table: a query of unread messages would fail and be logged.
    Start s(QStringLiteral("sqlite"), false);
    // The table is dropped before the start, so a run that queried unread messages would log an
    // error; the clean log proves no such query ran.
    Db::run(s.shared->db(), QStringLiteral("DROP TABLE MSGBoardSub"));
    QVERIFY(s.run());
    TForm1 *f = s.form.get();
    QVERIFY(!logText().contains(QStringLiteral("Fehler bei Berechnung Wiedervorlagen")));
    QVERIFY(!f->AnzahlMitteilungen->isVisibleTo(f));
    QVERIFY(!f->lblinterneMitteilungen->isVisibleTo(f));
    // No appointments: a count of 0 in grey and an empty list.
    QCOMPARE(f->lblanzahltermine->text(), QStringLiteral("0"));
    QVERIFY(hasColor(f->lblanzahltermine, Dashboard::kGrey));
    QVERIFY(f->labeltest->text().isEmpty());

    for (const char *name : {"actabmelden", "actbenutzerpasswortaendern"}) {
        // Cleared for each action, so each must show exactly the one message by itself.
        Msg::Test::clear();
        s.act(name)->trigger();
        QCOMPARE(Msg::Test::shown(),
                 QStringList{QStringLiteral(
                     "Dieser Menüpunkt funktioniert nur bei aktivierter Benutzerverwaltung.")});
    }
    // The refused actions leave the window started.
    QCOMPARE(int(f->startState()), int(TForm1::StartState::Started));
}

void TestMainWindow::quickSearch() {
    Start s(QStringLiteral("sqlite"), true);
    const QSqlDatabase db = s.shared->db();
    VelmoTest::addUser(db, 1, QStringLiteral("anna"), QStringLiteral("pw-a"), true);
    VelmoTest::addUser(db, 2, QStringLiteral("bob"), QStringLiteral("pw-b"), true);
    Security::savePermission(
        db,
        {QStringLiteral("Personal"), {QStringLiteral("ActPersonalverwaltung")}, 0, QStringLiteral("Form1")});
    Security::setUserPermissions(db, QStringLiteral("bob"), {QStringLiteral("Personal")});
    // Employee 5 exists only for the quick search; anna and bob are users 1 and 2.
    Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Schreibzeichen) "
                               "VALUES (5, 'Meierhof', 'Jana', 'JM')"));
    queueLogin(QStringLiteral("anna"), QStringLiteral("pw-a"));
    QVERIFY(s.run());
    TForm1 *f = s.form.get();
    // After the login the keyboard is in the quick search, not in the refresh interval.
    QCOMPARE(f->focusWidget(), f->wwDBEdit3);

    // The real search takes a single hit at once; the user may not open the employee
    // record: the number is kept and nothing opens.
    QVERIFY(!s.act("ActPersonalverwaltung")->isEnabled());
    // Reset to 0, so a 5 afterwards can only come from the search.
    session().setSuchpersonalnummer(0);
    f->wwDBEdit3->setText(QStringLiteral("meierh"));
    // "meierh" is enough to find employee 5 (Meierhof). As the only hit it is taken at once; anna
    // lacks the right, so the number is stored but no record window is kept.
    QTest::keyClick(f->wwDBEdit3, Qt::Key_Return);
    QCOMPARE(session().suchpersonalnummer(), 5);
    QVERIFY(!f->keptWindow(QStringLiteral("ActPersonalverwaltung")));

    // A user with the right gets the record, positioned on the chosen employee.
    queueLogin(QStringLiteral("bob"), QStringLiteral("pw-b"));
    s.act("actabmelden")->trigger();
    QVERIFY(s.act("ActPersonalverwaltung")->isEnabled());
    // The static search function is swapped for a stub and put back at the end of this test.
    const auto realSearch = TForm1::schnellsucheMitarbeiter;
    std::optional<int> answer = 7;
    QStringList searched;
    // The stub logs each searched text and returns answer; 7 has no row in Personal and is only
    // passed on.
    TForm1::schnellsucheMitarbeiter = [&](QWidget *, const QString &value) {
        searched << value;
        return answer;
    };
    Stub stub;
    // A kept window with a locate callback: the search opens it through the factory, then hands
    // the chosen number to the callback.
    f->registerWindow(
        QStringLiteral("ActPersonalverwaltung"),
        [&stub](QWidget *p) {
            ++stub.made;
            return new QWidget(p);
        },
        TForm1::OpenStyle::Declared,
        [&stub](QWidget *, int nr) {
            stub.located << nr;
            return true;
        });
    f->wwDBEdit3->setText(QStringLiteral("mei"));
    // The key-press slot is called directly, with no key event; the stub decides the outcome.
    f->wwDBEdit3KeyPress();
    QCOMPARE(searched, QStringList{QStringLiteral("mei")});
    QCOMPARE(session().suchpersonalnummer(), 7);
    QCOMPARE(stub.made, 1);
    QCOMPARE(stub.located, QList<int>{7});

    // Nothing chosen: nothing changes.
    answer = std::nullopt;
    f->wwDBEdit3KeyPress();
    QCOMPARE(session().suchpersonalnummer(), 7);
    QCOMPARE(stub.located.size(), 1);
    TForm1::schnellsucheMitarbeiter = realSearch;
}

void TestMainWindow::calendar() {
    TMonthCalendar cal;
    // Column 0 heads the ISO week numbers; columns 1 to 7 are Monday to Sunday.
    QCOMPARE(TMonthCalendar::headText(0), QStringLiteral("KW"));
    QStringList heads;
    for (int c = 1; c <= 7; ++c)
        heads << TMonthCalendar::headText(c);
    QCOMPARE(heads, (QStringList{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}));
    QCOMPARE(cal.verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
    QCOMPARE(cal.firstDayOfWeek(), Qt::Monday);
    // Sunday's text colour is pinned to the Windows colour value 213, converted by the same helper
    // the code uses.
    QCOMPARE(cal.weekdayTextFormat(Qt::Sunday).foreground().color(), winColorToQColor(213));
    QCOMPARE(cal.prevYear->toolTip(), QStringLiteral("vorheriges Jahr"));
    QCOMPARE(cal.prevMonth->toolTip(), QStringLiteral("vorheriger Monat"));
    QCOMPARE(cal.nextMonth->toolTip(), QStringLiteral("nächster Monat"));
    QCOMPARE(cal.nextYear->toolTip(), QStringLiteral("nächstes Jahr"));
    // The year buttons step a whole year and keep the month: March 2026 becomes March 2027.
    cal.setCurrentPage(2026, 3);
    cal.nextYear->click();
    QCOMPARE(cal.yearShown(), 2027);
    QCOMPARE(cal.monthShown(), 3);

    // A day with events is bold and its hint joins the event texts with line breaks; an empty map
    // clears both.
    cal.setEvents({{kToday, {QStringLiteral("08:00 A"), QStringLiteral("14:00 B")}}});
    QCOMPARE(cal.dateTextFormat(kToday).fontWeight(), int(QFont::Bold));
    QCOMPARE(cal.dayHint(kToday), QStringLiteral("08:00 A\n14:00 B"));
    cal.setEvents({});
    QVERIFY(cal.dayHint(kToday).isEmpty());
    QCOMPARE(cal.dateTextFormat(kToday).fontWeight(), int(QFont::Normal));

    // The main window: a chosen day goes to the calendar window, which opens when allowed.
    Start s(QStringLiteral("sqlite"));
    QVERIFY(s.run());
    TForm1 *f = s.form.get();
    // Each emission carries the chosen date and a flag; in the two emissions below the flag is
    // true only when the calendar window was opened.
    QSignalSpy chosen(f, &TForm1::calendarDayChosen);
    f->MonthCalendar1DaySelect(kToday.addDays(5)); // action disabled: only the day is handed on
    int opened = 0;
    f->registerHandler(QStringLiteral("actKalender"), [&opened] { ++opened; });
    // Once a handler is registered, a click on today's label hands on kToday with true and runs
    // the handler once.
    f->lbltermineheuteClick();
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(chosen.at(0).at(0).toDate(), kToday.addDays(5));
    QCOMPARE(chosen.at(0).at(1).toBool(), false);
    QCOMPARE(chosen.at(1).at(0).toDate(), kToday);
    QCOMPARE(chosen.at(1).at(1).toBool(), true);
    QCOMPARE(opened, 1);

    // A modal list that changed the holidays: the calendar shows them once it closes.
    f->registerWindow(
        QStringLiteral("ActFeiertage"),
        [](QWidget *p) -> QWidget * {
            Db::run(DM2->ADOConnection1(),
                    QStringLiteral("INSERT INTO TermineNeu (TerminArt, Beginn, Ende, Betreff, UID) VALUES (5, ?, ?, "
                                   "'Testfeiertag', '{F1}')"),
                    {Db::dateTimeValue(QDateTime(kToday, QTime(7, 0))), Db::dateTimeValue(QDateTime(kToday, QTime(7, 15)))});
            auto *d = new QDialog(p);
            QTimer::singleShot(0, d, &QDialog::reject);
            return d;
        },
        TForm1::OpenStyle::Modal);
    // The holiday is not there before the modal run, so the later hint can only come from the
    // reload.
    QVERIFY(!f->MonthCalendar1->dayHint(kToday).contains(QStringLiteral("Testfeiertag")));
    f->openWindow(QStringLiteral("ActFeiertage"));
    QVERIFY(f->MonthCalendar1->dayHint(kToday).contains(QStringLiteral("07:00 Testfeiertag")));

    f->show();
    // The expected rectangle holds for a panel of 301 by 300; change the two together.
    f->AdvPanel10->resize(301, 300);
    QCOMPARE(f->MonthCalendar1->geometry(), QRect(30, 25, 240, 255));
}

void TestMainWindow::helpAndTools() {
    Start s;
    QVERIFY(s.run());
    TForm1 *f = s.form.get();
    // Catches the URLs the window asks the desktop to open, for the file and https schemes only,
    // and lists them in urls.
    auto catcher = std::make_unique<VelmoTest::OpenedUrls>(QStringList{QStringLiteral("file"), QStringLiteral("https")});
    // A reference into the catcher, which the unique_ptr keeps alive to the end of the test.
    const QList<QUrl> &opened = catcher->urls;
    s.act("ActHilfe")->trigger();
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.first().isLocalFile());
    // Help opens the local index page, and the file must exist.
    QVERIFY(opened.first().toLocalFile().endsWith(QStringLiteral("hilfe/index.html")));
    QVERIFY(QFileInfo::exists(opened.first().toLocalFile()));

    QAction *home = f->findChild<QAction *>(QStringLiteral("zurHomepage"));
    QVERIFY(!home->isEnabled()); // no address configured
    // The base address is written to the settings under Web/Basisadresse; applyActionStates
    // re-reads it and enables the homepage action.
    session().einstellungenini().file()->writeString(QStringLiteral("Web"), QStringLiteral("Basisadresse"),
                                  QStringLiteral("https://velmo.example/"));
    f->applyActionStates();
    QVERIFY(home->isEnabled());
    home->trigger();
    QCOMPARE(opened.last(), QUrl(QStringLiteral("https://velmo.example/")));

    // A first-steps dialog built directly with the form as its parent; only its texts and actions
    // are checked.
    TErsteSchritte dlg(f);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("ErsteSchritte"));
    QCOMPARE(dlg.objectName(), QStringLiteral("ErsteSchritte"));
    QVERIFY(dlg.RichEdit1->isReadOnly());
    QVERIFY(dlg.RichEdit1->toPlainText().startsWith(QStringLiteral("Kurzanleitung")));
    QVERIFY(dlg.RichEdit1->toPlainText().contains(QStringLiteral("[-]")));
    QCOMPARE(dlg.actSchliessen->text(), QStringLiteral("Fenster schliessen"));
    QCOMPARE(dlg.actDrucken->text(), QStringLiteral("Layout drucken"));
}

void TestMainWindow::changeOfUser() {
    QFETCH(QString, engine);
    Start s(engine, true);
    const QSqlDatabase db = s.shared->db();
    addStaff(db);
    // A name without a password is answered as an unknown one.
    const QString noPassword = QStringLiteral("Anmeldung fehlgeschlagen !");
    // The name preset for the next start, read from the start/LU setting.
    const auto preset = [] { return session().einstellungenini().file()->readString(QStringLiteral("start"), QStringLiteral("LU")); };

    // The start: a user without a password is refused, chef logs in and is the next preset.
    queueLogin(QStringLiteral("nopw"), QString());
    queueLogin(QStringLiteral("chef"), QStringLiteral("chef-pw"));
    QVERIFY(s.run());
    TForm1 *f = s.form.get();
    QCOMPARE(session().anmeldename(), QStringLiteral("chef"));
    // the test server's login is its superuser: the start warns of it before the login
    const QString superuser = superuserWarning(db);
    QCOMPARE(superuser.isEmpty(), engine == QLatin1String("sqlite"));
    const QStringList told = superuser.isEmpty() ? QStringList{noPassword} : QStringList{superuser, noPassword};
    QCOMPARE(Msg::Test::shown(), told);
    QCOMPARE(preset(), QStringLiteral("chef"));
    QMenu *admin = f->menu(QStringLiteral("Administration"));
    QVERIFY(admin->menuAction()->isVisible());

    // chef opens the employee record; a new row that cannot be stored keeps the session.
    s.act("ActPersonalverwaltung")->trigger();
    QPointer<TMitarbeiter> record = qobject_cast<TMitarbeiter *>(f->keptWindow(QStringLiteral("ActPersonalverwaltung")));
    QVERIFY(record && record->isVisible());
    // A new employee with only a surname cannot be stored, which makes the next Abmelden fail.
    record->action(QStringLiteral("btnNeuerMitarbeiter"))->trigger();
    typeAndEnter(record->fieldWidget(QStringLiteral("Nachname")), QStringLiteral("Ohne Nummer"));
    QVERIFY(record->tablePersonal()->isEditing());
    Msg::Test::clear();
    queueLogin(QStringLiteral("maria"), QStringLiteral("maria-pw"));
    // Saving the pending row fails, so the change of user stops: a message says why, chef stays
    // logged in and the record stays open.
    s.act("actabmelden")->trigger();
    QVERIFY(!Msg::Test::shown().isEmpty()); // why the row was not stored
    QCOMPARE(session().anmeldename(), QStringLiteral("chef"));
    QVERIFY(record && record->isVisible());
    QVERIFY(s.act("ActPersonalverwaltung")->isEnabled());
    // maria's queued answers were never used; they are removed so a later prompt does not take
    // them.
    loginAnswers().clear();
    // Cancelling the new row frees the record for the next step.
    record->action(QStringLiteral("navCancel"))->trigger();

    // An edit pending in the record, the options open: Abmelden stores the edit and
    // closes every window; maria starts from the main window.
    QVERIFY(record->locatePersonalnummer(5));
    // A pending Telefon change on employee 5, then the options are opened, so Abmelden faces an
    // edit and two open windows.
    typeAndEnter(record->fieldWidget(QStringLiteral("Telefon")), QStringLiteral("0815"));
    QVERIFY(record->tablePersonal()->isEditing());
    s.act("ActEinstellungen")->trigger();
    QPointer<TOptionen> options = qobject_cast<TOptionen *>(f->keptWindow(QStringLiteral("ActEinstellungen")));
    QVERIFY(options && options->isVisible());
    Msg::Test::clear();
    queueLogin(QStringLiteral("maria"), QStringLiteral("maria-pw"));
    s.act("actabmelden")->trigger();
    QCOMPARE(session().anmeldename(), QStringLiteral("maria"));
    // The edit was stored before the windows closed: both QPointers are null and no window is
    // shown.
    QCOMPARE(storedOf(db, "Telefon", 5), QStringLiteral("0815"));
    QVERIFY(!record);
    QVERIFY(!options);
    QVERIFY(!f->keptWindow(QStringLiteral("ActPersonalverwaltung")));
    QCOMPARE(shownWindows(f), QStringList());
    QVERIFY(!s.act("ActPersonalverwaltung")->isEnabled());
    QVERIFY(!s.act("ActEinstellungen")->isVisible());
    // maria lacks every entry of Administration, so the whole menu is hidden, while Programm
    // stays.
    QVERIFY(!admin->menuAction()->isVisible()); // every entry hidden: the menu too
    QVERIFY(f->menu(QStringLiteral("Programm"))->menuAction()->isVisible());
    // The preset changes only at the start login, never at Abmelden.
    QCOMPARE(preset(), QStringLiteral("chef")); // only the login at the start sets it
    QVERIFY(!Security::holdsAccountRight());

    // o'neil may open the record, but another user's account fields are read-only for him,
    // and the store refuses a change made past them.
    queueLogin(QStringLiteral("o'neil"), QStringLiteral("neil-pw"));
    s.act("actabmelden")->trigger();
    QCOMPARE(session().anmeldename(), QStringLiteral("o'neil"));
    s.act("ActPersonalverwaltung")->trigger();
    record = qobject_cast<TMitarbeiter *>(f->keptWindow(QStringLiteral("ActPersonalverwaltung")));
    QVERIFY(record && record->isVisible());
    // Record 1 is chef's: its account fields on page 1 belong to another user.
    QVERIFY(record->locatePersonalnummer(1));
    record->pages()->setCurrentIndex(1);
    auto *login = qobject_cast<QLineEdit *>(record->fieldWidget(QStringLiteral("LoginName")));
    auto *password = qobject_cast<QLineEdit *>(record->fieldWidget(QStringLiteral("Password")));
    auto *enabled = qobject_cast<QCheckBox *>(record->fieldWidget(QStringLiteral("Enabled")));
    QVERIFY(login->isReadOnly());
    QVERIFY(password->isReadOnly());
    QVERIFY(!enabled->isEnabled());
    QVERIFY(record->findChild<QLabel *>(QStringLiteral("lblKontoRecht"))->isVisible());
    const QString chefHash = storedOf(db, "Password", 1);
    // The read-only field takes no text and the disabled box ignores the click, so it stays
    // checked and nothing is being edited.
    typeAndEnter(password, QStringLiteral("geknackt"));
    QTest::mouseClick(enabled, Qt::LeftButton);
    QVERIFY(enabled->isChecked());
    QVERIFY(!record->tablePersonal()->isEditing());
    Msg::Test::clear();
    // Writing past the widgets into the table: the post is refused with the account-right message.
    QVERIFY(record->tablePersonal()->setValue(QStringLiteral("Enabled"), false));
    QVERIFY(!record->tablePersonal()->post());
    QCOMPARE(Msg::Test::shown(), QStringList{Security::accountRightMessage()});
    record->action(QStringLiteral("navCancel"))->trigger();
    // Hash and Enabled flag are unchanged, and the stored hash still matches chef's password.
    QCOMPARE(storedOf(db, "Password", 1), chefHash);
    QVERIFY(Db::scalar(db, QStringLiteral("SELECT Enabled FROM Personal WHERE Personalnummer = 1")).toBool());
    QVERIFY(Security::verifyPassword(chefHash, QStringLiteral("chef-pw")));

    // A reconnect (as backup, repair and the network settings do) logs in again: another
    // user there ends o'neil's windows as Abmelden does.
    f->datenbanktrennen();
    queueLogin(QStringLiteral("chef"), QStringLiteral("chef-pw"));
    f->Timer1Timer();
    QCOMPARE(int(f->startState()), int(TForm1::StartState::Started));
    QCOMPARE(session().anmeldename(), QStringLiteral("chef"));
    QVERIFY(!record);

    // chef: the fields are his to change; a login name entered asks for a password.
    s.act("ActPersonalverwaltung")->trigger();
    record = qobject_cast<TMitarbeiter *>(f->keptWindow(QStringLiteral("ActPersonalverwaltung")));
    QVERIFY(record && record->locatePersonalnummer(5));
    record->pages()->setCurrentIndex(1);
    login = qobject_cast<QLineEdit *>(record->fieldWidget(QStringLiteral("LoginName")));
    QVERIFY(!login->isReadOnly());
    QVERIFY(record->fieldWidget(QStringLiteral("Enabled"))->isEnabled());
    QVERIFY(!record->findChild<QLabel *>(QStringLiteral("lblKontoRecht"))->isVisible());
    // While active, answers the dialog named PasswortSetzen: the same new password in both fields,
    // then Return in the confirmation; count() tells how often it was answered.
    VelmoTest::Answering setPassword(QStringLiteral("PasswortSetzen"), [](QDialog *d) {
        VelmoTest::typeOver(d->findChild<QLineEdit *>(QStringLiteral("edtNeuesPasswort")), QStringLiteral("nina-pw"));
        auto *confirm = d->findChild<QLineEdit *>(QStringLiteral("edtPasswortBestaetigen"));
        VelmoTest::typeOver(confirm, QStringLiteral("nina-pw"));
        QTest::keyClick(confirm, Qt::Key_Return);
    });
    // Entering a login name for employee 5 asks for a password once; navPost then stores both, and
    // the hash is checked against the clear text.
    typeAndEnter(login, QStringLiteral("nina"));
    QCOMPARE(setPassword.count(), 1);
    record->action(QStringLiteral("navPost"))->trigger();
    QVERIFY(!record->tablePersonal()->isEditing());
    QCOMPARE(storedOf(db, "LoginName", 5), QStringLiteral("nina"));
    QVERIFY(Security::verifyPassword(storedOf(db, "Password", 5), QStringLiteral("nina-pw")));

    // A cancelled login ends the program: the pending edit is stored, no window is left,
    // the shutdown has run (the lock of the data root is free) and the end is requested.
    record->pages()->setCurrentIndex(0);
    typeAndEnter(record->fieldWidget(QStringLiteral("Telefon")), QStringLiteral("4711"));
    QSignalSpy ended(f, &TForm1::endRequested);
    // Empty answers cancel the prompt, which ends the program: one endRequested, state ShutDown,
    // the local connection closed, no window left, and the pending Telefon edit stored.
    queueLogin(QString(), QString());
    s.act("actabmelden")->trigger();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(int(f->startState()), int(TForm1::StartState::ShutDown));
    QVERIFY(!s.dm->local().isOpen());
    QVERIFY(!record);
    QCOMPARE(shownWindows(f), QStringList());
    QCOMPARE(storedOf(db, "Telefon", 5), QStringLiteral("4711"));
}

// maria may use the table export and the staff list, but not the options, the calendar or
// the employee record: what those rights guard stays out of her reach in every window.
void TestMainWindow::rightsBindToTheData() {
    // chef holds all four permissions and maria only Export; the checks below compare what each
    // sees.
    Start s(QStringLiteral("sqlite"), true);
    const QSqlDatabase db = s.shared->db();
    VelmoTest::addUser(db, 1, QStringLiteral("chef"), Security::hashPassword(QStringLiteral("chef-pw")),
                       true);
    VelmoTest::addUser(db, 2, QStringLiteral("maria"), Security::hashPassword(QStringLiteral("maria-pw")),
                       true);
    // Stundensatz 85 for chef is the pay value the report designer shows him at the end.
    Db::run(db, QStringLiteral("UPDATE Personal SET Stundensatz = 85 WHERE Personalnummer = 1"));
    Security::savePermission(
        db, {QStringLiteral("Optionen"), {QStringLiteral("ActEinstellungen")}, 1, QStringLiteral("Form1")});
    Security::savePermission(
        db, {QStringLiteral("Kalender"), {QStringLiteral("actKalender")}, 0, QStringLiteral("Form1")});
    Security::savePermission(
        db, {QStringLiteral("Personaldaten"),
             {QStringLiteral("ActPersonalverwaltung"), QStringLiteral("ActFehlzeitenBearbeiten")},
             0,
             QStringLiteral("Form1")});
    Security::savePermission(
        db, {QStringLiteral("Export"), {QStringLiteral("actdatenexport")}, 1, QStringLiteral("Form1")});
    Security::setUserPermissions(db, QStringLiteral("chef"),
                                 {QStringLiteral("Optionen"), QStringLiteral("Kalender"),
                                  QStringLiteral("Personaldaten"), QStringLiteral("Export")});
    Security::setUserPermissions(db, QStringLiteral("maria"), {QStringLiteral("Export")});
    // A mail password on chef's row that no report may show.
    Db::run(db, QStringLiteral("UPDATE Personal SET EmailBenutzerPasswort = ? WHERE Personalnummer = 1"),
            {QStringLiteral("MailGeheim1")});
    // At the fixed 09:15:30 the alarm time, 15 minutes before 09:20, has already passed; with the
    // Kalender right this appointment raises chef's reminder below.
    Db::run(
        db,
        QStringLiteral("INSERT INTO TermineNeu (UID, Beginn, Ende, Betreff, TerminNotiz, Alarm, AlarmBefore) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {newGuid(), Db::dateTimeValue(QDateTime(kToday, QTime(9, 20))),
         Db::dateTimeValue(QDateTime(kToday, QTime(9, 50))),
         QStringLiteral("Personalgespräch Müller: Kündigung"), QStringLiteral("nur Chef"), true, 15});
    // An alert window left from an earlier test would make the "no reminder" check below fail.
    if (QWidget *old = TGF::alertWindow())
        old->close();

    queueLogin(QStringLiteral("maria"), QStringLiteral("maria-pw"));
    QVERIFY(s.run());
    TForm1 *f = s.form.get();
    QCOMPARE(session().anmeldename(), QStringLiteral("maria"));

    // No appointment reaches her: no line on the dashboard, no marked day, no reminder.
    QVERIFY(f->MonthCalendar1->events().isEmpty());
    QVERIFY(!f->MonthCalendar1->dayHint(kToday).contains(QStringLiteral("Kündigung")));
    QCOMPARE(f->lblanzahltermine->text(), QStringLiteral("0"));
    QVERIFY(f->labeltest->text().isEmpty());
    QVERIFY(f->lbltermineheute->toolTip().isEmpty());
    auto *alarme = f->findChild<Calendar::ReminderService *>();
    QVERIFY(alarme);
    alarme->check(Clock::now());
    QVERIFY(!TGF::alertWindow());

    // The table export edits Personal, but not the accounts in it, and grants no right.
    {
        // The export window on the live connection; ADOQuery4 only exists once the window has set
        // itself up, hence the QTRY wait.
        TDatenExport w(DM2->ADOConnection1());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.ADOQuery4);
        // Types a table name into the report choice, waits until the query shows that table by its
        // live name on this engine, then double-clicks near the right edge of Panel1.
        const auto choose = [&w, &db](const QString &table) {
            w.Berichtsauswahl->setFocus();
            w.Berichtsauswahl->lineEdit()->selectAll();
            QTest::keyClicks(w.Berichtsauswahl, table);
            QTest::keyClick(w.Berichtsauswahl, Qt::Key_Return);
            QTRY_COMPARE(w.ADOQuery4->table(), Db::liveTable(db, table));
            QTest::mouseDClick(w.Panel1, Qt::LeftButton, {},
                               QPoint(w.Panel1->width() - 20, w.Panel1->height() / 2));
        };
        // Finds the grid column by the engine's spelling of the field and the row by key, edits
        // with F2, selects the old text with Ctrl+A, types and commits, then waits for the query
        // to hold the new text.
        const auto typeInto = [&w](const QString &table, const QString &key, const QVariant &keyValue,
                                   const char *field, const QString &text) {
            const int col = w.wwDBGrid1->fieldNames().indexOf(
                Db::liveColumn(DM2->ADOConnection1(), table, QLatin1String(field)));
            QVERIFY(col >= 0);
            const int row = w.wwDBGrid1->shownRow(w.ADOQuery4->findRow(key, keyValue));
            w.wwDBGrid1->setFocus();
            w.wwDBGrid1->setCurrentIndex(w.wwDBGrid1->model()->index(row, col));
            QTest::keyClick(w.wwDBGrid1, Qt::Key_F2);
            QWidget *editor = QApplication::focusWidget();
            QVERIFY(editor && editor != w.wwDBGrid1);
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, text);
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_COMPARE(w.ADOQuery4->value(QLatin1String(field)).toString(), text);
        };
        const QString personal = QStringLiteral("Personal");
        const QString nr = QStringLiteral("Personalnummer");
        choose(personal);
        // Changing a login name needs the account right: the post fails with its message and,
        // after cancel, the stored name is still chef.
        typeInto(personal, nr, 1, "LoginName", QStringLiteral("weg"));
        Msg::Test::clear();
        QVERIFY(!w.ADOQuery4->post());
        QCOMPARE(Msg::Test::shown(), QStringList{Security::accountRightMessage()});
        w.ADOQuery4->cancel();
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT LoginName FROM Personal WHERE Personalnummer = 1"))
                     .toString(),
                 QStringLiteral("chef"));
        // A plain field in the same row is stored for maria.
        typeInto(personal, nr, 1, "Ort", QStringLiteral("Linz"));
        QVERIFY(w.ADOQuery4->post());
        QCOMPARE(
            Db::scalar(db, QStringLiteral("SELECT Ort FROM Personal WHERE Personalnummer = 1")).toString(),
            QStringLiteral("Linz"));

        // maria's own permission cannot become the options' one.
        choose(QStringLiteral("UserAccess"));
        // Giving herself the Optionen permission is refused with the rights message; her
        // permissions stay Export alone.
        typeInto(QStringLiteral("UserAccess"), QStringLiteral("UserName"), QStringLiteral("maria"),
                 "Permission", QStringLiteral("Optionen"));
        Msg::Test::clear();
        QVERIFY(!w.ADOQuery4->post());
        QCOMPARE(Msg::Test::shown(), QStringList{Security::rightsRightMessage()});
        w.ADOQuery4->cancel();
        QCOMPARE(Security::userPermissions(db, QStringLiteral("maria")),
                 QStringList{QStringLiteral("Export")});
        w.close();
    }

    // The staff list's column chooser offers no pay or tax column.
    const QStringList pay{QStringLiteral("Stundensatz"), QStringLiteral("StundensatzIntern"),
                          QStringLiteral("kmSatz"), QStringLiteral("SteueridentifikationsNr")};
    // The column chooser is modal, so a zero timer reads both of its lists while it is open and
    // then rejects it; the result holds every offered column name.
    const auto offered = [] {
        TPersonalliste list(DM2->ADOConnection1());
        list.show();
        DBGrid *grid = list.findChild<DBGrid *>();
        QStringList out;
        QTimer::singleShot(0, [&out] {
            if (auto *d = qobject_cast<TGridConfig *>(QApplication::activeModalWidget())) {
                for (QTreeWidget *t : {d->listAvailable, d->listSelected})
                    for (int i = 0; i < t->topLevelItemCount(); ++i)
                        out << t->topLevelItem(i)->text(0);
                d->reject();
            }
        });
        TGF::wwgridconfig(grid);
        list.close();
        return out;
    };
    QStringList shown = offered();
    // Nachname must be offered, so the absence of pay columns is not just an empty list.
    QVERIFY(shown.contains(QStringLiteral("Nachname"), Qt::CaseInsensitive));
    for (const QString &c : pay)
        QVERIFY2(!shown.contains(c, Qt::CaseInsensitive), qPrintable(c));

    // chef holds the rights: his appointment, its reminder and the pay columns are there.
    queueLogin(QStringLiteral("chef"), QStringLiteral("chef-pw"));
    s.act("actabmelden")->trigger();
    QCOMPARE(session().anmeldename(), QStringLiteral("chef"));
    // After the change to chef the appointment shows: count 1, the line on the dashboard, the
    // marked day and the reminder with its note.
    QCOMPARE(f->lblanzahltermine->text(), QStringLiteral("1"));
    QVERIFY(f->labeltest->text().contains(QStringLiteral("Kündigung")));
    QVERIFY(f->MonthCalendar1->events().contains(kToday));
    alarme->check(Clock::now());
    QTRY_VERIFY(TGF::alertWindow());
    QVERIFY(TGF::alertMessages().join(u'\n').contains(QStringLiteral("nur Chef")));
    TGF::alertWindow()->close();
    shown = offered();
    for (const QString &c : pay)
        QVERIFY2(shown.contains(c, Qt::CaseInsensitive), qPrintable(c));

    // The record's report designer: a layout that names the password's hash and the mail
    // password shows neither; the pay column is chef's to see.
    QFile layout(session().programmpfad() + QStringLiteral("Personalbogen.vrt"));
    QVERIFY(layout.open(QIODevice::WriteOnly));
    layout.write(R"(<report><data dataset="tablePersonal" height="5">
        <text x="0" y="0" w="190" h="5">[tablePersonal."LoginName"]|[tablePersonal."Password"]|[tablePersonal."EmailBenutzerPasswort"]|[tablePersonal."Stundensatz"]</text></data></report>)");
    layout.close();
    s.act("ActPersonalverwaltung")->trigger();
    auto *record = qobject_cast<TMitarbeiter *>(f->keptWindow(QStringLiteral("ActPersonalverwaltung")));
    QVERIFY(record && record->locatePersonalnummer(1));
    QStringList designed;
    // The designer dialog is modal, so its texts are read from a zero timer while it is open,
    // before it is rejected.
    QTimer::singleShot(0, [&designed] {
        if (auto *d = qobject_cast<Report::DesignerDialog *>(QApplication::activeModalWidget())) {
            designed = d->report().texts(0);
            d->reject();
        }
    });
    record->action(QStringLiteral("btnPBDesign"))->trigger();
    QVERIFY2(designed.contains(QStringLiteral("chef|||85")), qPrintable(designed.join(u'/')));
    record->close();
}

// Rights are read when they are used: a right taken away on another workstation refuses
// the next use, and a user disabled there is logged out at his next action.
void TestMainWindow::rightsAskedAtUse() {
    QFETCH(QString, engine);
    Start s(engine, true);
    const QSqlDatabase db = s.shared->db();
    addStaff(db);
    // Saved and put back by the scope guard, even when a failed check returns early.
    const int maxAge = Security::SessionRights::maxAgeMs();
    const auto restore = qScopeGuard([maxAge] { Security::SessionRights::setMaxAgeMs(maxAge); });
    // One hour: within it the session keeps the rights it has read.
    Security::SessionRights::setMaxAgeMs(3600 * 1000);
    queueLogin(QStringLiteral("o'neil"), QStringLiteral("neil-pw"));
    QVERIFY(s.run());
    TForm1 *f = s.form.get();
    QCOMPARE(session().anmeldename(), QStringLiteral("o'neil"));
    QVERIFY(s.act("ActPersonalverwaltung")->isEnabled());

    // Within the interval the rights are not read again (no query per repaint).
    const auto grant = [&db](bool on) {
        // Replaces o'neil's rows in UserAccess, leaving him with Personaldaten only when on is
        // true.
        Db::run(db, QStringLiteral("DELETE FROM UserAccess WHERE UserName = ?"), {QStringLiteral("o'neil")});
        if (on)
            Db::run(db, QStringLiteral("INSERT INTO UserAccess (UserName, Permission) VALUES (?, ?)"),
                    {QStringLiteral("o'neil"), QStringLiteral("Personaldaten")});
    };
    grant(false);
    // The change is not seen yet, as the rights were read within the hour.
    QVERIFY(Security::holdsRight(QStringLiteral("ActPersonalverwaltung")));
    // A maximum age of 0 makes the next use read the rights again: the trigger is refused with a
    // message, no window opens and the action is disabled afterwards.
    Security::SessionRights::setMaxAgeMs(0);
    Msg::Test::clear();
    s.act("ActPersonalverwaltung")->trigger();
    QVERIFY(!f->keptWindow(QStringLiteral("ActPersonalverwaltung")));
    QCOMPARE(Msg::Test::shown(),
             QStringList{QStringLiteral("Diese Funktion ist für Ihren Benutzer nicht freigegeben.")});
    QVERIFY(!s.act("ActPersonalverwaltung")->isEnabled());

    // Disabled elsewhere: his next action ends the session with a message and asks for a login.
    grant(true);
    // o'neil is employee 3; changePassword returning AccountGone confirms the account now counts
    // as gone.
    Db::run(db, QStringLiteral("UPDATE Personal SET Enabled = ? WHERE Personalnummer = 3"), {false});
    QCOMPARE(
        Security::changePassword(db, 3, QStringLiteral("neil-pw"), QStringLiteral("n"), QStringLiteral("n")),
        Security::ChangeResult::AccountGone);
    Msg::Test::clear();
    queueLogin(QStringLiteral("maria"), QStringLiteral("maria-pw"));
    QVERIFY(s.act("ActPersonalliste")->isEnabled());
    // His next action ends the session: no window, the message, and maria's queued login; QTRY
    // waits until the new session is in place.
    s.act("ActPersonalliste")->trigger();
    QVERIFY(!f->keptWindow(QStringLiteral("ActPersonalliste")));
    QTRY_COMPARE(session().anmeldename(), QStringLiteral("maria"));
    QCOMPARE(Msg::Test::shown(),
             QStringList{QStringLiteral(
                 "Ihr Benutzerkonto wurde deaktiviert oder entfernt. Die Sitzung wird beendet; "
                 "bitte melden Sie sich neu an.")});
    QCOMPARE(int(f->startState()), int(TForm1::StartState::Started));

    // Deleted elsewhere: the same.
    Db::run(db, QStringLiteral("UPDATE Personal SET LoginName = NULL WHERE Personalnummer = 2"));
    Msg::Test::clear();
    queueLogin(QStringLiteral("chef"), QStringLiteral("chef-pw"));
    QVERIFY(!Security::holdsRight(QStringLiteral("actKalender")));
    QTRY_COMPARE(session().anmeldename(), QStringLiteral("chef"));
    QCOMPARE(Msg::Test::shown().size(), 1);
    // chef holds the account right, which reaches him only through the Admins group.
    QVERIFY(Security::holdsAccountRight());
}

// QTEST_MAIN builds the application object and runs the test cases in declaration order.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
