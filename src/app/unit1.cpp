#include "app/unit1.h"

#include "absence/ui/unit_personalzeiten.h"

#include "app/splash.h"
#include "common/clock.h"
#include "common/gf.h"
#include "common/globals.h"
#include "common/inifile.h"
#include "common/paths.h"
#include "common/ui/gf_ui.h"
#include "common/ui/msgbox.h"
#include "personnel/ui/unit_mitarbeiter.h"
#include "common/ui/securitydialogs.h"
#include "common/updatecheck.h"
#include "data/connect.h"
#include "data/db.h"
#include "data/dm2.h"
#include "data/ui/unit_netzwerkeinstellungen.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

TForm1 *Form1 = nullptr;
std::function<bool(QString *)> TForm1::quickBackupHandler;

namespace {
const char *kNeedsDb = "velmoNeedsDatabase";
const char *kBaseVisible = "velmoBaseVisible";

void letPendingRun() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString toolPanelFile() {
    return programmpfad + QStringLiteral("Toolpanel.INI");
}
} // namespace

// Creation: folders and files below the data root, then the window itself.
TForm1::TForm1(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("VelmoPersonal"));
    resize(1100, 750);
    if (programmpfad.isEmpty())
        Paths::initProgramPaths();
    anmeldename = QStringLiteral(" --");
    m_buildDate = ProgramStart::programFileDate();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    VrTimer1 = new QTimer(this);
    VrTimer1->setObjectName(QStringLiteral("VrTimer1"));
    VrTimer1->setInterval(600000);
    connect(VrTimer1, &QTimer::timeout, this, [this] {
        setInternetState(m_online);
        if (QApplication::activeWindow() == this)
            kalkwiedervorlagen();
    });

    buildWindow();
    applyActionStates();
    TGF::translation(this);
}

TForm1::~TForm1() {
    closeSplash();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::buildWindow() {
    auto *mgr = new QObject(this);
    mgr->setObjectName(QStringLiteral("ActionManager1"));

    QMenu *programm = menu(QStringLiteral("Programm"));
    programm->addAction(
        createAction(QStringLiteral("ActBeenden"), QStringLiteral("Programm beenden"), false));
    programm->addAction(createAction(QStringLiteral("actabmelden"), QStringLiteral("Abmelden"), true));
    programm->addAction(createAction(QStringLiteral("actbenutzerpasswortaendern"),
                                     QStringLiteral("Benutzerpasswort ändern"), true));
    QMenu *personal = menu(QStringLiteral("Personal"));
    personal->addAction(
        createAction(QStringLiteral("ActPersonalverwaltung"), QStringLiteral("Personalverwaltung"), true));
    QMenu *admin = menu(QStringLiteral("Administration"));
    admin->addAction(createAction(QStringLiteral("ActNetzwerkeinstellungen"),
                                  QStringLiteral("Netzwerkeinstellungen"), false));
    QMenu *tools = menu(QStringLiteral("Tools"));
    tools->addAction(
        createAction(QStringLiteral("actinternemitteilungen"), QStringLiteral("Interne Mitteilungen"), true));
    createAction(QStringLiteral("actzeiterfassung"), QStringLiteral("Zeiterfassung"), true);
    createAction(QStringLiteral("actaktualisieren"), QStringLiteral("Aktualisieren"), true);
    createAction(QStringLiteral("ActFehlzeitenBearbeiten"), QStringLiteral("Fehlzeiten bearbeiten"), true);
    action(QStringLiteral("actinternemitteilungen"))->setProperty(kBaseVisible, false);

    connect(action(QStringLiteral("ActBeenden")), &QAction::triggered, this, &TForm1::ActBeendenExecute);
    connect(action(QStringLiteral("actabmelden")), &QAction::triggered, this, &TForm1::actabmeldenExecute);
    connect(action(QStringLiteral("actbenutzerpasswortaendern")), &QAction::triggered, this,
            &TForm1::actbenutzerpasswortaendernExecute);
    connect(action(QStringLiteral("ActNetzwerkeinstellungen")), &QAction::triggered, this,
            &TForm1::ActNetzwerkeinstellungenExecute);
    connect(action(QStringLiteral("actaktualisieren")), &QAction::triggered, this,
            &TForm1::actaktualisierenExecute);
    connect(action(QStringLiteral("ActPersonalverwaltung")), &QAction::triggered, this,
            &TForm1::ActPersonalverwaltungExecute);
    connect(action(QStringLiteral("ActFehlzeitenBearbeiten")), &QAction::triggered, this,
            [] { TPersonalZeiten::showWindow(DM2->ADOConnection1()); });

    // Tool-panel bar at the left; its sections come with the module actions.
    auto *dock = new QDockWidget(QStringLiteral("Quick-Menue I"), this);
    dock->setObjectName(QStringLiteral("AdvToolPanel1"));
    dock->setFeatures(QDockWidget::DockWidgetMovable);
    auto *panel = new QWidget(dock);
    panel->setObjectName(QStringLiteral("AdvToolPanelTab1"));
    new QVBoxLayout(panel);
    dock->setWidget(panel);
    addDockWidget(Qt::LeftDockWidgetArea, dock);

    // Client area: the dashboard ("Hinweise").
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("AdvPanel5"));
    auto *clientLay = new QVBoxLayout(client);
    auto *top = new QFrame(client);
    top->setObjectName(QStringLiteral("lblaktuell1"));
    top->setProperty("velmoPanel", true);
    auto *topLay = new QHBoxLayout(top);
    topLay->addWidget(new QLabel(QStringLiteral("Aktuell:"), top));
    auto *lblAnzahl = new QLabel(QStringLiteral("0"), top);
    lblAnzahl->setObjectName(QStringLiteral("AnzahlMitteilungen"));
    auto *lblMsg = new QLabel(QStringLiteral("Interne Mitteilungen"), top);
    lblMsg->setObjectName(QStringLiteral("lblinterneMitteilungen"));
    lblAnzahl->setVisible(false);
    lblMsg->setVisible(false);
    topLay->addWidget(lblAnzahl);
    topLay->addWidget(lblMsg);
    topLay->addStretch();
    edtAktualisierungsintervall = new QComboBox(top);
    edtAktualisierungsintervall->setObjectName(QStringLiteral("edtAktualisierungsintervall"));
    edtAktualisierungsintervall->setEditable(true);
    edtAktualisierungsintervall->addItems({QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("10"),
                                           QStringLiteral("15"), QStringLiteral("20"), QStringLiteral("25"),
                                           QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("60"),
                                           QStringLiteral("90")});
    connect(edtAktualisierungsintervall, qOverload<int>(&QComboBox::activated), this,
            [this] { applyRefreshInterval(); });
    topLay->addWidget(edtAktualisierungsintervall);
    topLay->addWidget(new QLabel(QStringLiteral("Minuten"), top));
    Label1 = new QLabel(top);
    Label1->setObjectName(QStringLiteral("Label1"));
    topLay->addWidget(Label1);
    clientLay->addWidget(top);
    clientLay->addStretch();
    auto *bottom = new QFrame(client);
    bottom->setObjectName(QStringLiteral("AdvPanel4"));
    auto *bottomLay = new QHBoxLayout(bottom);
    ProgressBar1 = new QProgressBar(bottom);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setVisible(false);
    bottomLay->addWidget(ProgressBar1, 1);
    clientLay->addWidget(bottom);
    setCentralWidget(client);

    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("AdvOfficeStatusBar1"));
    statusInternet = new QLabel(QStringLiteral("Internet"), bar);
    statusInternet->setObjectName(QStringLiteral("statusInternet"));
    statusText = new QLabel(bar);
    statusText->setObjectName(QStringLiteral("statusText"));
    bar->addWidget(statusInternet);
    bar->addWidget(statusText, 1);
    setInternetState(false);
}

QMenu *TForm1::menu(const QString &title) {
    if (QMenu *m = m_menus.value(title))
        return m;
    QMenu *m = menuBar()->addMenu(title);
    m_menus.insert(title, m);
    return m;
}

QAction *TForm1::createAction(const QString &objectName, const QString &caption, bool needsDatabase) {
    QObject *mgr = findChild<QObject *>(QStringLiteral("ActionManager1"), Qt::FindDirectChildrenOnly);
    auto *a = new QAction(caption, mgr ? mgr : this);
    a->setObjectName(objectName);
    a->setProperty(kNeedsDb, needsDatabase);
    addAction(a); // shortcuts work without a menu entry
    return a;
}

QAction *TForm1::action(const QString &objectName) const {
    return findChild<QAction *>(objectName);
}

void TForm1::applyActionStates() {
    const bool started = m_state == StartState::Started;
    for (QAction *a : findChildren<QAction *>()) {
        if (a->objectName().isEmpty() || !a->property(kNeedsDb).isValid())
            continue;
        bool enabled = started || !a->property(kNeedsDb).toBool();
        bool visible = !a->property(kBaseVisible).isValid() || a->property(kBaseVisible).toBool();
        switch (m_rights.value(a->objectName().toLower(), Security::Effect::None)) {
        case Security::Effect::Hide:
            visible = false;
            enabled = false;
            break;
        case Security::Effect::Disable:
            enabled = false;
            break;
        case Security::Effect::None:
            break;
        }
        a->setEnabled(enabled);
        a->setVisible(visible);
    }
    // The two message labels follow their action.
    if (QAction *msg = action(QStringLiteral("actinternemitteilungen")))
        for (const char *name : {"AnzahlMitteilungen", "lblinterneMitteilungen"})
            if (auto *l = findChild<QLabel *>(QLatin1String(name)))
                l->setVisible(msg->isVisible());
}

void TForm1::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        QMetaObject::invokeMethod(
            this, [this] { FormShow(); }, Qt::QueuedConnection);
    }
}

void TForm1::setSplash(const QString &text, const QString &percent) {
    if (!m_splash)
        return;
    m_splash->splashlabel->setText(text);
    if (!percent.isEmpty())
        m_splash->Label4->setText(percent);
    m_splash->repaint();
    letPendingRun();
}

void TForm1::closeSplash() {
    if (m_splash)
        m_splash->close();
    m_splash = nullptr;
}

void TForm1::setInternetState(bool online) {
    m_online = online;
    statusInternet->setText(online ? QStringLiteral("Internet: online")
                                   : QStringLiteral("Internet: offline"));
}

void TForm1::endProgram(int exitCode) {
    m_state = StartState::Ended;
    closeSplash();
    emit endRequested(exitCode);
}

bool TForm1::FormShow() {
    m_firstShowDone = true;
    m_state = StartState::FirstShowing;
    if (!QGuiApplication::platformName().startsWith(QLatin1String("offscreen"))) {
        m_splash = new Tsplash;
        m_splash->show();
    }
    setSplash(QStringLiteral("loading personal settings ok"), QStringLiteral("10 %"));

    // The local settings file is the single-instance lock of the data root.
    LocalSettings::Session &local = DM2->local();
    const LocalSettings::OpenResult res = local.open(programmpfad);
    if (res != LocalSettings::OpenResult::Ok) {
        closeSplash();
        Msg::error(this, LocalSettings::openFailureMessage(res, local.path(), local.errorText()));
        endProgram(1);
        return false;
    }
    LocalSettings::Row row;
    try {
        row = LocalSettings::load(local.db());
    } catch (const Db::Error &) {
        // the defaults stand; the connect reports what is wrong
    }
    LocalSettings::toGlobals(row);
    QDir::setCurrent(programmpfad);

    iniSettings = ProgramStart::readIniSettings();
    try {
        proxyPassword = ProgramStart::moveProxyPassword(local.db());
    } catch (const Db::Error &) {
        proxyPassword.clear();
    }
    edtAktualisierungsintervall->setCurrentText(iniSettings.aktualisierungsintervall);
    updategefunden = 0;

    setSplash(QStringLiteral("collecting update information"));
    const QString base = UpdateCheck::baseUrl();
    if (!base.isEmpty()) {
        const UpdateCheck::Result upd = UpdateCheck::check(
            base, UpdateCheck::proxyFromSettings(proxyPassword), QCoreApplication::applicationVersion());
        setInternetState(upd.kind == UpdateCheck::Result::UpToDate ||
                         upd.kind == UpdateCheck::Result::NewVersion);
        if (upd.kind == UpdateCheck::Result::NewVersion) {
            updategefunden = 1;
            setSplash(QStringLiteral("Update found"));
            Msg::information(this, QStringLiteral("Neue Version gefunden: ") + upd.version);
        } else if (upd.kind == UpdateCheck::Result::Failed) {
            TGF::writelogentry(QStringLiteral("Updateprüfung nicht möglich: ") + upd.error);
        }
        if (m_online) {
            setSplash(QStringLiteral("checking Documents"), QStringLiteral("40 %"));
            // The report-template check of the options window runs here.
        }
    } else {
        setInternetState(false);
    }

    restoreToolPanel();
    closeSplash();
    m_state = StartState::Waiting;
    Timer1->start();
    return true;
}

void TForm1::Timer1Timer() {
    if (m_state == StartState::Starting || m_state == StartState::Ended || m_state == StartState::ShutDown)
        return;
    Timer1->stop();
    m_state = StartState::Starting;
    m_rights.clear();
    applyActionStates(); // data actions stay off until the start has completed

    windowsbenutzer = TGF::getuserfromwindows().toLower();
    anmeldename = windowsbenutzer;
    anmeldepersonalnummer.clear();
    anmeldeschreibzeichen.clear();

    auto stop = [this](StartState s) {
        m_state = s;
        ProgressBar1->setVisible(false);
        applyActionStates();
        if (m_closePending) {
            m_closePending = false;
            close();
        }
    };

    QString error;
    bool opened = false;
    if (!datenbankverbinden(&error, &opened)) {
        if (!opened)
            Msg::warning(this, QString::fromUtf8(kConnectFailedMessage));
        if (!error.isEmpty())
            Msg::error(this, error);
        stop(StartState::NotConnected);
        return;
    }
    try {
        farbensetzen();
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
        datenbanktrennen();
        stop(StartState::NotConnected);
        return;
    }
    letPendingRun();

    m_userManagement = Security::userManagementOn(DM2->ADOConnection1());
    if (m_userManagement && !runLogin()) {
        stop(StartState::NotConnected);
        close();
        return;
    }
    action(QStringLiteral("actinternemitteilungen"))->setProperty(kBaseVisible, m_userManagement);

    // The calendar window is set to today here.

    refreshCaption();
    TGF::translation(this);
    letPendingRun();
    try {
        kalkwiedervorlagen();
    } catch (...) {
        TGF::writelogentry(QStringLiteral("Fehler bei Berechnung Wiedervorlagen"));
    }
    applyRefreshInterval();
    setInternetState(m_online);

    // Rights (set by the login) are applied last: no step above may lift one.
    stop(StartState::Started);
    emit started();
}

void TForm1::applyRefreshInterval() {
    VrTimer1->stop();
    const std::optional<int> minutes =
        ProgramStart::parseRefreshInterval(edtAktualisierungsintervall->currentText());
    if (!minutes) {
        TGF::writelogentry(QStringLiteral("Fehler beim Setzen des Aktualisierungsintervalls"));
        return;
    }
    if (*minutes > 0) {
        VrTimer1->setInterval(*minutes * 60000);
        VrTimer1->start();
    }
}

void TForm1::refreshCaption() {
    setWindowTitle(ProgramStart::captionText(QCoreApplication::applicationName(),
                                             QCoreApplication::applicationVersion(), m_buildDate, anmeldename,
                                             windowsbenutzer));
}

bool TForm1::runLogin() {
    const QSqlDatabase db = DM2->ADOConnection1();
    const QString preset = einstellungenini
                               ? einstellungenini->readString(QStringLiteral("start"), QStringLiteral("LU"))
                               : QString();
    for (int attempt = 0; attempt < 3; ++attempt) {
        TLoginDlg dlg(this);
        dlg.setUserName(preset);
        if (!dlg.execute())
            return false;
        Security::LoginResult r;
        try {
            r = Security::login(db, dlg.userName(), dlg.password());
        } catch (const Db::Error &e) {
            Msg::error(this, e.message());
            return false;
        }
        if (r.kind == Security::LoginResult::Ok) {
            Security::applyLoginGlobals(r);
            if (einstellungenini)
                einstellungenini->writeString(QStringLiteral("start"), QStringLiteral("LU"), r.loginName);
            try {
                m_rights.clear();
                for (auto [k, v] : Security::actionRules(db, objectName(), r.loginName).asKeyValueRange())
                    m_rights.insert(k.toLower(), v);
            } catch (const Db::Error &) {
            }
            return true;
        }
        Msg::warning(this, Security::failureMessage(r, dlg.userName()));
    }
    return false;
}

bool TForm1::datenbankverbinden(QString *error, bool *opened) {
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    const bool ok = ::datenbankverbinden(
        *DM2,
        [this](int p) {
            ProgressBar1->setValue(p);
            letPendingRun();
        },
        error, opened);
    ProgressBar1->setVisible(false);
    return ok;
}

void TForm1::datenbanktrennen() {
    ::datenbanktrennen(*DM2);
}

void TForm1::farbensetzen() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ::farbensetzen(DM2->ADOConnection1());
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void TForm1::kalkalletermine() {
    ::kalkalletermine(DM2->ADOConnection1());
}

void TForm1::kalkwiedervorlagen() {
    if (sqlservermodus)
        statusText->setText(QStringLiteral("Prg: ") + programmpfad +
                            QStringLiteral(" --- PostgreSQL-Datenbank: ") + sqlserver + u'/' + sqldatenbank);
    else
        statusText->setText(QStringLiteral("Prg: ") + programmpfad +
                            QStringLiteral(" --- SQLite-Datenbank: ") +
                            effectiveDatabasePath(LocalSettings::load(DM2->localconnect())));
    if (const QString note = connectStatusNote(); !note.isEmpty())
        statusText->setText(statusText->text() + QStringLiteral(" --- ") + note);
    Label1->setText(QLocale().toString(Clock::now(), QStringLiteral("dd.MM.yyyy HH:mm:ss")));
}

void TForm1::restoreToolPanel() {
    IniFile ini(toolPanelFile());
    const QByteArray state = QByteArray::fromBase64(
        ini.readString(QStringLiteral("Toolpanel"), QStringLiteral("State")).toLatin1());
    if (!state.isEmpty())
        restoreState(state);
}

void TForm1::saveToolPanel() {
    IniFile ini(toolPanelFile());
    ini.writeString(QStringLiteral("Toolpanel"), QStringLiteral("State"),
                    QString::fromLatin1(saveState().toBase64()));
}

void TForm1::closeEvent(QCloseEvent *event) {
    if (m_state == StartState::Starting) {
        // The deferred start finishes first, then closes the window.
        m_closePending = true;
        event->ignore();
        return;
    }
    FormCloseQuery();
    event->accept();
}

bool TForm1::FormCloseQuery() {
    if (m_state == StartState::ShutDown)
        return true;
    if (m_state == StartState::Ended) {
        // Stopped on the start-up road: nothing was opened, nothing is offered.
        m_state = StartState::ShutDown;
        return true;
    }
    m_state = StartState::ShutDown;
    TGF::saveGeometry(this);
    saveToolPanel();
    VrTimer1->stop();
    // The calendar's alarms are switched off here.
    datenbanktrennen();
    if (edtAktualisierungsintervall->currentText().trimmed().isEmpty())
        edtAktualisierungsintervall->setCurrentText(QStringLiteral("0"));
    if (einstellungenini)
        einstellungenini->writeString(QStringLiteral("Aktualisierung"),
                                      QStringLiteral("Aktualisierungsintervall"),
                                      edtAktualisierungsintervall->currentText());

    if (DM2->local().isOpen() && quickBackupHandler) {
        LocalSettings::Row row;
        try {
            row = LocalSettings::load(DM2->localconnect());
        } catch (const Db::Error &) {
        }
        if (ProgramStart::offerQuickBackup(sqlservermodus, effectiveDatabasePath(row), programmpfad,
                                           updategefunden, Datensicherung) &&
            Msg::question(this,
                          QStringLiteral("Wollen Sie jetzt eine schnelle Datenbanksicherung durchführen ? "
                                         "(wird lokal auf Ihrem PC gespeichert und ersetzt keinesfalls eine "
                                         "notwendige externe Datensicherung)"))) {
            QString error;
            if (!quickBackupHandler(&error))
                Msg::warning(this,
                             QStringLiteral("Die schnelle Datenbanksicherung ist fehlgeschlagen: ") + error);
        }
    }
    DM2->closeLocal(); // frees the single-instance lock of the data root
    return true;
}

void TForm1::ActPersonalverwaltungExecute() { TMitarbeiter::showEmployee(); }

void TForm1::ActBeendenExecute() {
    close();
}

void TForm1::actabmeldenExecute() {
    if (m_userManagement) {
        anmeldename = windowsbenutzer;
        anmeldepersonalnummer.clear();
        anmeldeschreibzeichen.clear();
        m_rights.clear();
        if (!runLogin()) {
            close();
            return;
        }
        applyActionStates();
    } else {
        Msg::information(
            this, QStringLiteral("Dieser Menüpunkt funktioniert nur bei aktivierter Benutzerverwaltung."));
    }
    actaktualisierenExecute();
}

void TForm1::actbenutzerpasswortaendernExecute() {
    if (!m_userManagement) {
        Msg::information(
            this, QStringLiteral("Dieser Menüpunkt funktioniert nur bei aktivierter Benutzerverwaltung."));
        return;
    }
    TChangePasswordDlg dlg(DM2->ADOConnection1(), anmeldename, this);
    dlg.exec();
}

void TForm1::ActNetzwerkeinstellungenExecute() {
    datenbanktrennen();
    {
        TNetzwerkeinstellungen dlg(this);
        dlg.exec();
    }
    Timer1Timer();
}

void TForm1::actaktualisierenExecute() {
    refreshCaption();
    try {
        kalkwiedervorlagen();
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
    }
}
