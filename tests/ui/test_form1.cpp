/*
 * Drives the main window TForm1 through its start, login, database connection, refresh timer,
 * network-settings dialog, management dialogs and shutdown. The Start fixture builds the form and
 * the data module and runs the start. Answers to the dialogs are queued beforehand through
 * queueLogin and Msg::Test::queue, and every message box shown is read back through
 * Msg::Test::shown. Engine-dependent cases get one data row per engine. Most checks look at the
 * start state, which actions are enabled or visible, and what was stored in the settings. The
 * shutdown checks also confirm that the local settings are closed and their lock is freed.
 */
#include "app/unit1.h"
#include "base/gf.h"
#include "base/session.h"
#include "base/inifile.h"
#include "common/security.h"
#include "base/ui/msgbox.h"
#include "common/ui/securitydialogs.h"
#include "data/connect.h"
#include "data/db.h"
#include "data/dm2.h"
#include "data/localsettings.h"
#include "data/ui/unit_netzwerkeinstellungen.h"
#include "form1fixture.h"
#include "logintables.h"
#include "testdb.h"
#include "strictwarnings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QApplication>
#include <QtTest>
#include <memory>

using State = TForm1::StartState;

// QtTest runs these private slots in the order they are declared. Each name_data slot supplies the
// rows for the slot called name.
class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any other slot, so both switches hold for every row of every test.
    void initTestCase() { VelmoTest::guardWarnings(); Security::Test::setMinimalCost(true); }
    void loginAtStart_data();
    void loginAtStart();
    void startWithoutSetup();
    void connectFails();
    void settingsFileUnreadable();
    void refreshInterval_data();
    void refreshInterval();
    // Gives one row per engine. networkSettings reads that row's "engine" column and runs its
    // server part only for postgresql.
    void networkSettings_data() { VelmoTest::addEngineRows(); }
    void networkSettings();
    void managementDialogs();
    void shutdownReleasesConnection_data() { VelmoTest::addEngineRows(); }
    void shutdownReleasesConnection();
};

void TestForm1::loginAtStart_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("answers"); // user, password pairs; a missing pair cancels
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("timeRecording");
    QTest::addColumn<int>("failures");
    QTest::addColumn<QStringList>("waitMessages"); // failed logins make the name wait
    // Each engine gets the same six cases, each tagged "engine: case". The row helper starts a row
    // and fills its first column, engine.
    for (const QString &e : VelmoTest::engines()) {
        auto row = [&](const char *tag) {
            return std::ref(QTest::newRow(qPrintable(e + QStringLiteral(": ") + QLatin1String(tag))) << e);
        };
        // "ANNA" is accepted for the stored "anna": the name is matched without regard to case,
        // and the session keeps the stored spelling. Anna is in no group, so time recording stays
        // off.
        row("user without the right")
            << QStringList{"ANNA", "pw-a"} << int(State::Started) << "anna" << false << 0 << QStringList();
        // Bob's password is stored in plain text and is still accepted. His group Zeit holds the
        // Zeiterfassung right, so actzeiterfassung is enabled.
        row("right through the group")
            << QStringList{"bob", "pw-b"} << int(State::Started) << "Bob" << true << 0 << QStringList();
        // A wrong password followed by the right one gives exactly one failure message and still
        // starts.
        row("second attempt") << QStringList{"bob", "x", "bob", "pw-b"} << int(State::Started) << "Bob"
                              << true << 1 << QStringList();
        // An empty list queues no login, so the login dialog is cancelled and the program shuts
        // down.
        row("cancelled") << QStringList{} << int(State::ShutDown) << "" << false << 0 << QStringList();
        row("three failures") << QStringList{"anna", "1", "anna", "2", "anna", "3"} << int(State::ShutDown)
                              << "" << false << 3 << QStringList();
        // Only this row turns login waits on. After the failed "bob", the retry as "BOB" is
        // refused because the same name must wait. The failure count stays 0 because count()
        // matches whole strings only, and the wait message carries a second line.
        row("waiting after a failure")
            << QStringList{"bob", "x", "BOB", "pw-b"} << int(State::ShutDown) << "" << false << 0
            << QStringList{
                   "Anmeldung fehlgeschlagen !\nDer nächste Versuch ist in 1 Sekunde möglich.",
                   "Nach fehlgeschlagenen Anmeldungen ist eine Anmeldung mit diesem Benutzernamen erst in "
                   "1 Sekunde wieder möglich."};
    }
}

void TestForm1::loginAtStart() {
    QFETCH(QString, engine);
    QFETCH(QStringList, answers);
    QFETCH(int, state);
    QFETCH(QString, user);
    QFETCH(bool, timeRecording);
    QFETCH(int, failures);
    QFETCH(QStringList, waitMessages);
    Start s(engine, true);
    // Waits are enabled only for rows that expect wait messages. Otherwise a failed attempt would
    // block the next attempt in the same row.
    Security::Test::setLoginWaits(!waitMessages.isEmpty());
    const QSqlDatabase db = s.shared->db();
    VelmoTest::addUser(db, 1, QStringLiteral("anna"), Security::hashPassword(QStringLiteral("pw-a")), true);
    // Anna's password is stored hashed and Bob's is stored in plain text, so both stored forms go
    // through the same login.
    VelmoTest::addUser(db, 2, QStringLiteral("Bob"), QStringLiteral("pw-b"), true); // still plain
    // The checks after the start show what effect value 0 does: a user without the right still
    // sees actzeiterfassung, but it is disabled.
    Security::savePermission(
        db,
        {QStringLiteral("Zeiterfassung"), {QStringLiteral("actzeiterfassung")}, 0, QStringLiteral("Form1")});
    QCOMPARE(Security::addGroup(db, QStringLiteral("Zeit")), QString());
    Security::setGroupPermissions(db, QStringLiteral("Zeit"), {QStringLiteral("Zeiterfassung")});
    // The group is assigned through the lowercase name "bob", although the user is stored as
    // "Bob".
    Security::setGroupOf(db, QStringLiteral("bob"), QStringLiteral("Zeit"));
    // Answers are consumed in pairs, and an odd last entry is ignored. For example, four answers
    // give i = 0 and i = 2, so two logins are queued; an empty list queues none.
    for (int i = 0; i + 1 < answers.size(); i += 2)
        queueLogin(answers.at(i), answers.at(i + 1));

    // run() succeeds even for rows that end in ShutDown, so the outcome is checked through
    // startState.
    QVERIFY(s.run());
    QCOMPARE(int(s.form->startState()), state);
    // Only exact matches are counted. The wait message begins with the same words but is not
    // counted.
    QCOMPARE(Msg::Test::shown().count(QStringLiteral("Anmeldung fehlgeschlagen !")), failures);
    if (!waitMessages.isEmpty()) {
        // the test server's login is its superuser: the start warns of it before the login
        QStringList told = waitMessages;
        // When the shared test database returns a superuser warning, that box appears before the
        // wait messages and is expected first.
        if (const QString superuser = superuserWarning(db); !superuser.isEmpty())
            told.prepend(superuser);
        QCOMPARE(Msg::Test::shown(), told);
    }
    // Rows that did not start end here, after confirming that the shutdown closed the local
    // settings.
    if (state != int(State::Started)) {
        QVERIFY(!s.dm->local().isOpen()); // the shutdown ran and freed the lock
        return;
    }
    QCOMPARE(session().anmeldename(), user);
    // The login name is also saved as the last user under start/LU in the settings ini.
    QCOMPARE(session().einstellungenini().file()->readString(QStringLiteral("start"), QStringLiteral("LU")), user);
    QVERIFY(s.form->windowTitle().endsWith(QStringLiteral(" User: ") + user + QStringLiteral(" (") +
                                           session().windowsbenutzer() + u')'));
    QCOMPARE(s.act("actzeiterfassung")->isEnabled(), timeRecording);
    QVERIFY(s.act("actzeiterfassung")->isVisible());
    QVERIFY(s.act("actinternemitteilungen")->isVisible()); // user management on
    QVERIFY(s.act("ActNetzwerkeinstellungen")->isEnabled());

    // Every login applies the rights of the new user.
    const bool wasAnna = user == QLatin1String("anna");
    // Logs in as the other user. Triggering actabmelden consumes this queued answer, and the
    // time-recording right must flip with the user.
    queueLogin(wasAnna ? QStringLiteral("bob") : QStringLiteral("anna"),
                               wasAnna ? QStringLiteral("pw-b") : QStringLiteral("pw-a"));
    s.act("actabmelden")->trigger();
    QCOMPARE(session().anmeldename(), wasAnna ? QStringLiteral("Bob") : QStringLiteral("anna"));
    QCOMPARE(s.act("actzeiterfassung")->isEnabled(), !timeRecording);
}

// A bare start creates grunddat.db and Database/velmo.db under the program path. It then runs
// without user management, under the lowercased system user name.
void TestForm1::startWithoutSetup() {
    Start s;
    QVERIFY(s.run());
    QCOMPARE(int(s.form->startState()), int(State::Started));
    QVERIFY(QFileInfo::exists(session().programmpfad() + QStringLiteral("grunddat.db")));
    QVERIFY(QFileInfo::exists(session().programmpfad() + QStringLiteral("Database/velmo.db")));
    QVERIFY(s.dm->connected());
    QCOMPARE(session().windowsbenutzer(), TGF::getuserfromwindows().toLower());
    QCOMPARE(session().anmeldename(), session().windowsbenutzer());
    // Internal messages stay hidden without user management. In loginAtStart, where user
    // management is on, the same action is visible.
    QVERIFY(!s.act("actinternemitteilungen")->isVisible()); // needs user management
    QVERIFY(s.act("actzeiterfassung")->isEnabled());
    QVERIFY(Msg::Test::shown().isEmpty());
    QVERIFY(s.form->statusText->text().contains(QStringLiteral("Database/velmo.db")));

    // Shutdown: a failing quick backup is reported and the shutdown still completes.
    session().einstellungenini().setDatensicherung(true);
    TForm1::quickBackupHandler = [](QString *error) {
        *error = QStringLiteral("Platte voll");
        return false;
    };
    QVERIFY(s.form->FormCloseQuery());
    TForm1::quickBackupHandler = nullptr;
    // Exactly two boxes appear, the backup question and the failure report, and the close still
    // returns true.
    QCOMPARE(Msg::Test::shown().size(), 2);
    QVERIFY(Msg::Test::shown().at(0).startsWith(
        QStringLiteral("Wollen Sie jetzt eine schnelle Datenbanksicherung")));
    QCOMPARE(Msg::Test::shown().at(1),
             QStringLiteral("Die schnelle Datenbanksicherung ist fehlgeschlagen: Platte voll"));
    QVERIFY(!s.dm->connected());
    QVERIFY(!s.dm->local().isOpen());
    // A second session can open the same program path only if the shutdown released the lock.
    LocalSettings::Session again; // the lock is free
    QCOMPARE(int(again.open(session().programmpfad(), QStringLiteral("t_again"))), int(LocalSettings::OpenResult::Ok));
}

void TestForm1::connectFails() {
    Start s;
    // Changes the stored local settings row before the start, so the database path points into a
    // folder that does not exist.
    Start::setRow(
        [](LocalSettings::Row &r) { r.datenbankpfad = session().programmpfad() + QStringLiteral("fehlt/velmo.db"); });
    QVERIFY(s.run());
    QCOMPARE(int(s.form->startState()), int(State::NotConnected));
    // a missing file is named; the network hint is only for a server that was not reached
    QCOMPARE(Msg::Test::shown().value(0),
             QStringLiteral("Datenbankdatei nicht gefunden: ") + session().programmpfad() + QStringLiteral("fehlt/velmo.db"));
    // Without a connection, only network settings and exit stay usable. Time recording and logout
    // are disabled.
    QVERIFY(!s.act("actzeiterfassung")->isEnabled());
    QVERIFY(!s.act("actabmelden")->isEnabled());
    QVERIFY(s.act("ActNetzwerkeinstellungen")->isEnabled());
    QVERIFY(s.act("ActBeenden")->isEnabled());
    QVERIFY(!QFileInfo::exists(session().programmpfad() + QStringLiteral("fehlt/velmo.db"))); // no empty database made
}

void TestForm1::settingsFileUnreadable() {
    Start s;
    // A directory at the path of grunddat.db makes the settings file impossible to open. The form
    // and data module are then built by hand rather than through run(), so that FormShow can be
    // called directly.
    QVERIFY(QDir().mkpath(session().programmpfad() + QStringLiteral("grunddat.db")));
    s.form = std::make_unique<TForm1>();
    s.dm = std::make_unique<TDM2>();
    DM2 = s.dm.get();
    QSignalSpy end(s.form.get(), &TForm1::endRequested);
    // FormShow fails, requests the end exactly once, reports one message and never starts Timer1.
    QVERIFY(!s.form->FormShow());
    QCOMPARE(end.count(), 1);
    QCOMPARE(int(s.form->startState()), int(State::Ended));
    QCOMPARE(Msg::Test::shown().size(), 1);
    QVERIFY(Msg::Test::shown().at(0).startsWith(
        QStringLiteral("Lokale Einstellungsdatei kann nicht geöffnet werden: ")));
    QVERIFY(!s.form->Timer1->isActive());
}

// The stored value is in minutes and the interval in milliseconds. "15" gives 15 × 60000 = 900000,
// and an unset value defaults to 10 minutes, 600000 ms, with "10" written back at close. "0" and
// "" switch the timer off and write back "0". "abc" and "5000" are rejected with a log line, and
// their text is kept.
void TestForm1::refreshInterval_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("interval"); // 0: timer off
    QTest::addColumn<bool>("logged");
    QTest::addColumn<QString>("written");
    QTest::newRow("default") << QString() << 600000 << false << "10";
    QTest::newRow("fifteen") << "15" << 900000 << false << "15";
    QTest::newRow("off") << "0" << 0 << false << "0";
    QTest::newRow("empty") << "" << 0 << false << "0";
    QTest::newRow("no number") << "abc" << 0 << true << "abc";
    QTest::newRow("too long") << "5000" << 0 << true << "5000";
}

void TestForm1::refreshInterval() {
    QFETCH(QString, stored);
    QFETCH(int, interval);
    QFETCH(bool, logged);
    QFETCH(QString, written);
    Start s;
    // A null QString leaves the key unset, while the "empty" row writes an empty string, so the
    // two rows differ.
    if (!stored.isNull())
        session().einstellungenini().file()->writeString(QStringLiteral("Aktualisierung"),
                                      QStringLiteral("Aktualisierungsintervall"), stored);
    QVERIFY(s.run());
    QCOMPARE(s.form->VrTimer1->isActive(), interval > 0);
    if (interval > 0)
        QCOMPARE(s.form->VrTimer1->interval(), interval);
    // The error line, if any, is in the log file named for today's date under the log path.
    QFile log(session().logpfad() + TGF::logFileName(QDate::currentDate()));
    const bool hasLine = log.open(QIODevice::ReadOnly) &&
                         log.readAll().contains("Fehler beim Setzen des Aktualisierungsintervalls");
    QCOMPARE(hasLine, logged);
    // Closing writes the interval back and stops VrTimer1, whatever value was read.
    s.form->FormCloseQuery();
    QCOMPARE(session().einstellungenini().file()->readString(QStringLiteral("Aktualisierung"),
                                          QStringLiteral("Aktualisierungsintervall")),
             written);
    QVERIFY(!s.form->VrTimer1->isActive());
}

void TestForm1::networkSettings() {
    QFETCH(QString, engine);
    Start s;
    QVERIFY(s.run());
    QCOMPARE(int(s.form->startState()), int(State::Started));

    // File mode: the test does nothing; a chosen folder is stored with one separator.
    {
        TNetzwerkeinstellungen dlg(s.form.get());
        Msg::Test::clear();
        // In file mode, testing the connection shows nothing. The queued answer then serves as the
        // folder choice, and the trailing "//" is reduced to a single "/".
        dlg.btnVerbindungtestenClick();
        QVERIFY(Msg::Test::shown().isEmpty());
        Msg::Test::queue(QStringLiteral("/srv/ablage//"));
        dlg.bt3einstellenClick();
        QCOMPARE(LocalSettings::load(s.dm->localconnect()).dateiAblagePfad, QStringLiteral("/srv/ablage/"));
        // The default file in use is shown; Enter in a field moves on and opens no folder dialog.
        QCOMPARE(dlg.wwDBEdit1->text() + dlg.wwDBEdit1->placeholderText(),
                 QDir::toNativeSeparators(s.dm->ADOConnection1().databaseName()));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.wwDBEdit1->setFocus();
        QSignalSpy pressed(dlg.findChild<QPushButton *>(QStringLiteral("btneinstellen")), &QPushButton::clicked);
        QTest::keyClick(dlg.wwDBEdit1, Qt::Key_Return);
        QCOMPARE(pressed.size(), 0);
        QVERIFY(dlg.focusWidget() != dlg.wwDBEdit1);
        // The row counts as changed from the first keystroke; both storage-path fields show
        // the column, which is stored without the blanks around it when the dialog closes.
        QVERIFY(!dlg.actUebernehmen->isEnabled());
        dlg.wwDBEdit2->setFocus();
        dlg.wwDBEdit2->selectAll();
        QTest::keyClicks(dlg.wwDBEdit2, QStringLiteral(" /srv/neu/ "));
        QVERIFY(dlg.actUebernehmen->isEnabled());
        QCOMPARE(dlg.wwDBEdit4->text(), QStringLiteral(" /srv/neu/ "));
        // Even when the dialog is rejected, the edited path is stored, trimmed to "/srv/neu/".
        dlg.reject();
        QCOMPARE(LocalSettings::load(s.dm->localconnect()).dateiAblagePfad, QStringLiteral("/srv/neu/"));
    }
    if (engine != QLatin1String("postgresql"))
        return;

    // Switch the workstation to the PostgreSQL server and back.
    VelmoTest::TestDatabase server(engine);
    const Db::PgParams p = VelmoTest::pgParams(server.database());
    // Typed as a user does: each field is left with Tab.
    auto typeInto = [](QLineEdit *e, const QString &text) {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Tab);
    };
    // A mouse click toggles the checkbox, so it is clicked only when its state differs from the
    // state wanted.
    auto configure = [&](TNetzwerkeinstellungen &dlg, bool on, const QString &database) {
        dlg.show();
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        if (dlg.checkSQLDB->isChecked() != on)
            QTest::mouseClick(dlg.checkSQLDB, Qt::LeftButton);
        QCOMPARE(dlg.checkSQLDB->isChecked(), on);
        typeInto(dlg.wwDBEdit5, p.host + u':' + QString::number(p.port));
        typeInto(dlg.wwDBEdit3, p.user);
        typeInto(dlg.wwDBEdit9, p.password);
        typeInto(dlg.wwDBEdit10, database);
    };
    // The form is disconnected before the settings are changed, and Timer1Timer reconnects from
    // the stored settings.
    s.form->datenbanktrennen();
    {
        TNetzwerkeinstellungen dlg(s.form.get());
        // A database named "gibtesnicht" on the real server makes the test fail with the generic
        // message. The second attempt, with the real database, succeeds.
        configure(dlg, true, QStringLiteral("gibtesnicht"));
        Msg::Test::clear();
        dlg.btnVerbindungtestenClick();
        QCOMPARE(Msg::Test::shown(),
                 QStringList{QStringLiteral("Verbindungsaufbau fehlgeschlagen, bitte die Daten überprüfen")});
        configure(dlg, true, server.database());
        dlg.btnVerbindungtestenClick();
        QCOMPARE(Msg::Test::shown().last(), QStringLiteral("Verbindungsaufbau erfolgreich"));
        // The temporary connection made for the test must be removed once the test is done.
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("NetzwerkeinstellungenTest")));
        dlg.accept();
    }
    // Enabling the server checkbox stores 1 as datenbankart, and unchecking it stores 0.
    QCOMPARE(LocalSettings::load(s.dm->localconnect()).datenbankart, 1);
    s.form->Timer1Timer();
    QCOMPARE(int(s.form->startState()), int(State::Started));
    QVERIFY(Db::isPostgres(s.dm->ADOConnection1()));
    QVERIFY(session().sqlservermodus());

    s.form->datenbanktrennen();
    {
        TNetzwerkeinstellungen dlg(s.form.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(dlg.checkSQLDB, Qt::LeftButton);
        QVERIFY(!dlg.checkSQLDB->isChecked());
        dlg.accept();
    }
    QCOMPARE(LocalSettings::load(s.dm->localconnect()).datenbankart, 0);
    s.form->Timer1Timer();
    QVERIFY(!Db::isPostgres(s.dm->ADOConnection1()));
    QVERIFY(!session().sqlservermodus());
}

void TestForm1::managementDialogs() {
    // Uses its own sqlite database without Start. Recording of message boxes is switched on here
    // and switched off again at the end, so later tests are unaffected.
    Msg::Test::enable();
    VelmoTest::TestDatabase t(QStringLiteral("sqlite"));
    const QSqlDatabase db = t.db();
    VelmoTest::createLoginTables(db);
    VelmoTest::addUser(db, 1, QStringLiteral("anna"), QString(), true);
    Security::savePermission(
        db,
        {QStringLiteral("Zeiterfassung"), {QStringLiteral("actzeiterfassung")}, 1, QStringLiteral("Form1")});
    QCOMPARE(Security::addGroup(db, QStringLiteral("Zeit")), QString());
    {
        TBenutzerverwaltung dlg(db);
        auto *grid = dlg.findChild<QTableWidget *>(QStringLiteral("gridBenutzer"));
        QVERIFY(grid);
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("anna"));
        // Setting her password checks the two entries as the login's dialog does: a
        // mismatch keeps the dialog open with its message, the second try is stored.
        dlg.show();
        // Clicking the name cell selects Anna's row before "Passwort setzen ..." is pressed.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 3)).center());
        QPushButton *set = nullptr;
        // The button is found by its caption; if several buttons match, the last one wins.
        for (QPushButton *b : dlg.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Passwort setzen ..."))
                set = b;
        QVERIFY(set);
        QStringList told;
        // Handles the dialog named PasswortSetzen when it opens. It first enters two different
        // passwords and records the messages shown, then corrects the second entry so the dialog
        // can close.
        VelmoTest::Answering answer(QStringLiteral("PasswortSetzen"), [&](QDialog *d) {
            auto *first = d->findChild<QLineEdit *>(QStringLiteral("edtNeuesPasswort"));
            auto *second = d->findChild<QLineEdit *>(QStringLiteral("edtPasswortBestaetigen"));
            VelmoTest::typeOver(first, QStringLiteral("anna-pw1"));
            VelmoTest::typeOver(second, QStringLiteral("anna-pw2"));
            QTest::keyClick(second, Qt::Key_Return);
            told = Msg::Test::shown();
            VelmoTest::typeOver(second, QStringLiteral("anna-pw1"));
            QTest::keyClick(second, Qt::Key_Return);
        });
        QTest::mouseClick(set, Qt::LeftButton);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(told, QStringList{Security::changeMessage(Security::ChangeResult::Mismatch)});
        QCOMPARE(Msg::Test::shown().last(), Security::changeMessage(Security::ChangeResult::Ok));
        const QString stored =
            Db::scalar(db, QStringLiteral("SELECT Password FROM Personal WHERE Personalnummer = 1")).toString();
        // The stored value must verify against the first password, which confirms that the second
        // attempt was saved.
        QVERIFY(Security::verifyPassword(stored, QStringLiteral("anna-pw1")));
        Msg::Test::clear();
    }
    {
        TRechteverwaltung dlg(db, QStringLiteral("Form1"),
                              {{QStringLiteral("actzeiterfassung"), QStringLiteral("Zeiterfassung")},
                               {QStringLiteral("ActBeenden"), QStringLiteral("Programm beenden")}});
        // The first combobox shows the effect stored for Zeiterfassung, which was saved above with
        // the value 1.
        auto *effect = dlg.findChild<QComboBox *>();
        QVERIFY(effect);
        QCOMPARE(effect->currentIndex(), 1); // hide
    }
    QVERIFY(Msg::Test::shown().isEmpty());
    Msg::Test::enable(false);
}

namespace {
// Collects every Qt log message while the handler is installed. qInstallMessageHandler accepts
// only a plain function, so the store is global.
QStringList g_messages;
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &msg) { g_messages << msg; }
} // namespace

void TestForm1::shutdownReleasesConnection() {
    QFETCH(QString, engine);
    Start s(engine);
    QVERIFY(s.run());
    // Work in every window that stays for the run, then end the program.
    for (const char *name : {"ActPersonalverwaltung", "ActPersonalliste", "ActFehlzeitenBearbeiten",
                             "ActListeUeberstunden", "ActUrlaubsplan", "actKalender", "actFormularcenter",
                             "actinternemitteilungen", "actzeiterfassung", "actserienbriefvorlagen",
                             "ActEinstellungen", "actdatenexport", "actgeburtstagsliste", "ActAbteilungen"}) {
        QAction *a = s.act(name);
        // Actions that do not exist or are disabled in this state are skipped.
        if (!a || !a->isEnabled())
            continue;
        // The zero timer fires inside the modal dialog's own event loop and closes it, so
        // trigger() returns. Windows that are not modal stay open until shutdown.
        QTimer::singleShot(0, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        a->trigger();
        QCoreApplication::processEvents();
    }
    g_messages.clear();
    // The collector is active only around the close and is restored before any check, so a failed
    // check cannot leave it installed.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    const bool closed = s.form->FormCloseQuery();
    qInstallMessageHandler(previous);
    QVERIFY(closed);
    // The shared connection must be gone after close. Qt's warning about a connection "still in
    // use" means some query was still open, and each such message fails the test with its text.
    QVERIFY(!QSqlDatabase::contains(QLatin1String(TDM2::kShared)));
    for (const QString &m : std::as_const(g_messages))
        QVERIFY2(!m.contains(QLatin1String("still in use")), qPrintable(m));
}

// QTEST_MAIN creates the application object the widgets need. The moc include supplies the
// Q_OBJECT code for the class defined in this file.
QTEST_MAIN(TestForm1)
#include "test_form1.moc"
