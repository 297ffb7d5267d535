// The PostgreSQL server goes away while the program is open (stopped, restarted at an
// update): what the employee record and the absence form hold is stored once the server is
// back, or stays with a German message; ending the program asks before anything is
// dropped; a window that reads tells it once; no new login is needed. The test command's
// own server is stopped and started, so this test runs alone.
#include "absence/absence_dataset.h"
#include "absence/ui/unit_personalzeiten.h"
#include "app/unit1.h"
#include "base/clock.h"
#include "base/ui/msgbox.h"
#include "common/security.h"
#include "data/dataset.h"
#include "data/db.h"
#include "data/dm2.h"
#include "form1fixture.h"
#include "personnel/ui/unit_mitarbeiter.h"
#include "personnel/ui/unit_personalliste.h"
#include "strictwarnings.h"
#include "testdb.h"
#include "uitest.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {
QString stored(const QString &sql, const QVariantList &params = {}) {
    return Db::scalar(DM2->ADOConnection1(), sql, params).toString();
}

// The server is started again whatever the test did, so the next test finds it.
struct ServerBack {
    ~ServerBack() {
        if (!VelmoTest::controlServer(QStringLiteral("status")))
            VelmoTest::controlServer(QStringLiteral("start"));
    }
};

// The program on the test server, its only user, with two employees (Adler first).
void startWithEmployees(Start &s) {
    QVERIFY(s.run());
    QCOMPARE(int(s.form->startState()), int(TForm1::StartState::Started));
    Db::closeConnection(s.shared->connectionName());
    const QSqlDatabase db = DM2->ADOConnection1();
    const char *ins = "INSERT INTO Personal (Personalnummer, Nachname, Vorname, Ort, aktiv, UrlaubsanspruchTage) "
                      "VALUES (?, ?, ?, ?, ?, ?)";
    Db::run(db, QLatin1String(ins),
            {3, QStringLiteral("Adler"), QStringLiteral("Eva"), QStringLiteral("Bonn"), true, 28.0});
    Db::run(db, QLatin1String(ins),
            {7, QStringLiteral("Berger"), QStringLiteral("Anna"), QStringLiteral("erste X"), true, 30.0});
}

// Keys typed at the end of a field's text.
void typeAtEnd(QLineEdit *e, const QString &keys) {
    QVERIFY(e);
    e->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e->window()));
    QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() - 4, e->height() / 2));
    QTest::keyClick(e, Qt::Key_End);
    QTest::keyClicks(e, keys);
}

void clickTool(TMitarbeiter &w, const char *name) {
    QVERIFY2(VelmoTest::clickToolButton(&w, w.action(QString::fromLatin1(name))), name);
}

// Administration → Netzwerkeinstellungen, closed at once with "Fenster schliessen".
void networkSettingsClosed(Start &s) {
    QTimer::singleShot(0, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    s.act("ActNetzwerkeinstellungen")->trigger();
    QCoreApplication::processEvents();
}

// The question before pending edits are dropped, naming the window.
bool askedToDrop(const QString &window) {
    const QStringList shown = Msg::Test::shown();
    return shown.size() == 1 && shown.first().contains(QStringLiteral("„%1“").arg(window)) &&
           shown.first().endsWith(QStringLiteral("Änderungen verwerfen?"));
}
} // namespace

class TestServerausfall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); Security::Test::setMinimalCost(true); }
    void init() {
        if (!VelmoTest::serverControlAvailable())
            QSKIP("no PostgreSQL server the test may stop (scripts/servers.sh)");
    }
    void employeeRecordKeepsEdit();
    void absenceFormKeepsEdit();
    void readWhileServerAway();
    void searchListReadOnce();
    void frozenServerBounded();
    void startWithServerDown();
};

void TestServerausfall::employeeRecordKeepsEdit() {
    Start s(QStringLiteral("postgresql"));
    startWithEmployees(s);
    TMitarbeiter *ma = TMitarbeiter::showEmployee(7);
    QVERIFY(QTest::qWaitForWindowActive(ma));
    auto *ort = qobject_cast<QLineEdit *>(ma->fieldWidget(QStringLiteral("Ort")));
    typeAtEnd(ort, QStringLiteral(" Z"));
    ServerBack back;
    QVERIFY(VelmoTest::controlServer(QStringLiteral("stop")));

    // ✓ with the server away: one German message, the edit stays.
    Msg::Test::clear();
    clickTool(*ma, "navPost");
    QCOMPARE(Msg::Test::shown(), QStringList{Db::connectionLostMessage(false)});
    QCOMPARE(ort->text(), QStringLiteral("erste X Z"));
    QVERIFY(ma->tablePersonal()->isEditing());

    // "Programm beenden" cannot store it: asked, and "No" keeps the program and the edit.
    Msg::Test::clear();
    Msg::Test::queue(int(QMessageBox::No));
    QVERIFY(!s.form->FormCloseQuery());
    QVERIFY2(askedToDrop(QStringLiteral("Mitarbeiter")), qPrintable(Msg::Test::shown().join(u'|')));
    QVERIFY(ma->tablePersonal()->isEditing());
    QCOMPARE(ort->text(), QStringLiteral("erste X Z"));

    // The server is back: closing the network settings stores the edit, without a login,
    // and the window stays on its employee.
    QVERIFY(VelmoTest::controlServer(QStringLiteral("start")));
    Msg::Test::clear();
    networkSettingsClosed(s);
    QCOMPARE(int(s.form->startState()), int(TForm1::StartState::Started));
    QCOMPARE(stored(QStringLiteral("SELECT Ort FROM Personal WHERE Personalnummer = 7")), QStringLiteral("erste X Z"));
    QCOMPARE(ma->tablePersonal()->value(QStringLiteral("Personalnummer")).toInt(), 7);
    QCOMPARE(ort->text(), QStringLiteral("erste X Z"));
    QVERIFY(Msg::Test::shown().isEmpty());

    // Restarted while the record is idle with an edit: the end of the program stores it.
    typeAtEnd(ort, QStringLiteral("2"));
    QTest::keyClick(ort, Qt::Key_Tab);
    QCOMPARE(ma->tablePersonal()->value(QStringLiteral("Ort")).toString(), QStringLiteral("erste X Z2"));
    QVERIFY(VelmoTest::controlServer(QStringLiteral("restart")));
    QVERIFY(s.form->FormCloseQuery());
    QVERIFY(Msg::Test::shown().isEmpty());
    const QString storedOrt = Db::scalar(s.shared->openAnother(QStringLiteral("pruefen")),
                                         QStringLiteral("SELECT Ort FROM Personal WHERE Personalnummer = 7"))
                            .toString();
    Db::closeConnection(QStringLiteral("pruefen"));
    QCOMPARE(storedOrt, QStringLiteral("erste X Z2"));
}

void TestServerausfall::absenceFormKeepsEdit() {
    Start s(QStringLiteral("postgresql"));
    startWithEmployees(s);
    {
        const Absence::Mitarbeiter berger{7, QStringLiteral("Berger"), QStringLiteral("Anna"), 0};
        Absence::Fehlzeit r = Absence::newFehlzeit(berger, Clock::now(), QStringLiteral("anna"));
        r.datumvon = QDateTime(Clock::today().addDays(7), QTime(0, 0));
        r.datumbis = QDateTime(Clock::today().addDays(9), QTime(0, 0));
        Absence::applyTypeChoice(r, {QStringLiteral("Urlaub"), true, 255, 0});
        r.bemerkung = QStringLiteral("erste X");
        Absence::saveFehlzeit(DM2->ADOConnection1(), r, Clock::now(), QStringLiteral("anna"));
    }
    s.act("ActFehlzeitenBearbeiten")->trigger();
    auto *w = qobject_cast<TPersonalZeiten *>(s.form->keptWindow(QStringLiteral("ActFehlzeitenBearbeiten")));
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->locate(7));
    auto *bemerkung = w->findChild<QLineEdit *>(QStringLiteral("edtBemerkung"));
    typeAtEnd(bemerkung, QStringLiteral(" Z"));
    ServerBack back;
    QVERIFY(VelmoTest::controlServer(QStringLiteral("stop")));

    Msg::Test::clear();
    QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("btnFehlzeitUebernehmen")), Qt::LeftButton);
    QCOMPARE(Msg::Test::shown(), QStringList{Db::connectionLostMessage(false)});
    QCOMPARE(bemerkung->text(), QStringLiteral("erste X Z"));

    // Back after a restart: the network settings store the edit, the form stays on Berger.
    QVERIFY(VelmoTest::controlServer(QStringLiteral("start")));
    QVERIFY(VelmoTest::controlServer(QStringLiteral("restart")));
    Msg::Test::clear();
    networkSettingsClosed(s);
    QCOMPARE(int(s.form->startState()), int(TForm1::StartState::Started));
    QCOMPARE(stored(QStringLiteral("SELECT Bemerkung FROM Fehlzeiten WHERE Personalnummer = 7")),
             QStringLiteral("erste X Z"));
    QCOMPARE(w->currentPersonalnummer(), 7);
    QCOMPARE(bemerkung->text(), QStringLiteral("erste X Z"));
    QVERIFY(Msg::Test::shown().isEmpty());

    // Stopped again with a new edit: the end asks; "Yes" drops it, as the user decided.
    typeAtEnd(bemerkung, QStringLiteral("9"));
    QVERIFY(VelmoTest::controlServer(QStringLiteral("stop")));
    Msg::Test::clear();
    Msg::Test::queue(int(QMessageBox::Yes));
    QVERIFY(s.form->FormCloseQuery());
    QVERIFY2(askedToDrop(QStringLiteral("Fehlzeiten und Überstunden")), qPrintable(Msg::Test::shown().join(u'|')));
}

void TestServerausfall::readWhileServerAway() {
    Start s(QStringLiteral("postgresql"));
    startWithEmployees(s);
    ServerBack back;
    QVERIFY(VelmoTest::controlServer(QStringLiteral("stop")));
    // The staff list opened with the server away: one message, not empty, not repeated by
    // showing or activating the window again.
    Msg::Test::clear();
    s.act("ActPersonalliste")->trigger();
    QCoreApplication::processEvents();
    auto *liste = VelmoTest::topLevel<TPersonalliste>();
    QVERIFY(liste);
    QVERIFY(QTest::qWaitForWindowExposed(liste));
    liste->activateWindow();
    s.form->activateWindow();
    liste->activateWindow();
    QTest::qWait(50);
    QVERIFY2(Msg::Test::shown() == QStringList{Db::connectionLostMessage(false)}, qPrintable(Msg::Test::shown().join(u'|')));

    // Back after the server restarts: the next action reads, without a new login.
    QVERIFY(VelmoTest::controlServer(QStringLiteral("start")));
    Msg::Test::clear();
    QVERIFY(liste->reload());
    QCOMPARE(liste->findChild<Dataset *>()->rowCount(), 2);
    QVERIFY(Msg::Test::shown().isEmpty());
    QVERIFY(DM2->connected());
}

void TestServerausfall::searchListReadOnce() {
    Start s(QStringLiteral("postgresql"));
    startWithEmployees(s);
    TMitarbeiter *ma = TMitarbeiter::showEmployee(7);
    QVERIFY(QTest::qWaitForWindowActive(ma));
    auto *search = ma->findChild<QComboBox *>(QStringLiteral("wwDBLookupCombo1"));
    QVERIFY(search);
    // The user leaves the search and comes back to it by keyboard.
    const auto tabBackIn = [search] {
        search->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(search->window()));
        search->setFocus();
        QTest::keyClick(search, Qt::Key_Backtab);
        QVERIFY(!search->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(search->hasFocus());
    };
    ServerBack back;

    // Restarted while the record is idle: the search reads on a new session, without a word.
    QVERIFY(VelmoTest::controlServer(QStringLiteral("restart")));
    Db::run(s.shared->openAnother(QStringLiteral("zweiter")),
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname) VALUES (9, 'Cramer', 'Udo')"));
    Db::closeConnection(QStringLiteral("zweiter"));
    Msg::Test::clear();
    tabBackIn();
    QVERIFY2(Msg::Test::shown().isEmpty(), qPrintable(Msg::Test::shown().join(u'|')));
    QCOMPARE(search->count(), 3);

    // Stopped: told once, not again when the window is activated again or the message
    // box hands the focus back.
    QVERIFY(VelmoTest::controlServer(QStringLiteral("stop")));
    Msg::Test::clear();
    tabBackIn();
    QWidget other;
    other.show();
    for (int i = 0; i < 3; ++i) {
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        ma->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(ma));
    }
    QCOMPARE(Msg::Test::shown().size(), 1);
    QVERIFY2(Msg::Test::shown().first().endsWith(Db::connectionLostMessage(false)),
             qPrintable(Msg::Test::shown().first()));
    QCOMPARE(search->count(), 3);

    // Back: the next visit reads again.
    QVERIFY(VelmoTest::controlServer(QStringLiteral("start")));
    Msg::Test::clear();
    tabBackIn();
    QVERIFY(Msg::Test::shown().isEmpty());
    QCOMPARE(search->count(), 3);
}

void TestServerausfall::frozenServerBounded() {
    VelmoTest::ShortServerTimeouts shortTimeouts;
    Start s(QStringLiteral("postgresql"));
    startWithEmployees(s);
    s.act("ActPersonalliste")->trigger();
    QCoreApplication::processEvents();
    auto *liste = VelmoTest::topLevel<TPersonalliste>();
    QVERIFY(liste);
    QVERIFY(QTest::qWaitForWindowExposed(liste));
    {
        // The server hangs (nothing answers, the connection stays): the read ends within
        // its bound with the one message, and the window answers again.
        VelmoTest::Thaw thaw;
        QVERIFY(VelmoTest::controlServer(QStringLiteral("freeze")));
        Msg::Test::clear();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!liste->reload());
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(Msg::Test::shown(), QStringList{Db::connectionLostMessage(false)});
    }
    // Going on, the next action reads without a login and without a word.
    Msg::Test::clear();
    QVERIFY(liste->reload());
    QCOMPARE(liste->findChild<Dataset *>()->rowCount(), 2);
    QVERIFY(Msg::Test::shown().isEmpty());
    QVERIFY(DM2->connected());
}

void TestServerausfall::startWithServerDown() {
    Start s(QStringLiteral("postgresql"));
    ServerBack back;
    QVERIFY(VelmoTest::controlServer(QStringLiteral("stop")));
    QVERIFY(s.run());
    QCOMPARE(int(s.form->startState()), int(TForm1::StartState::NotConnected));
    const QStringList shown = Msg::Test::shown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QStringLiteral("Der Datenbankserver 127.0.0.1 (Port %1) ist nicht erreichbar")
                                          .arg(qEnvironmentVariable("VELMO_TEST_PG_PORT"))),
             qPrintable(shown.first()));
    QVERIFY(shown.first().contains(QStringLiteral("Netzwerkeinstellungen")));
    // Started again with the server up: connected.
    QVERIFY(VelmoTest::controlServer(QStringLiteral("start")));
    Msg::Test::clear();
    s.form->Timer1Timer();
    QCOMPARE(int(s.form->startState()), int(TForm1::StartState::Started));
}

QTEST_MAIN(TestServerausfall)
#include "test_serverausfall.moc"
