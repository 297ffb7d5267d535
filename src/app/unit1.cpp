/*
 * Runs the main window. It builds the actions, menus, tool panel, dashboard and status bar from
 * static tables, and opens the windows that modules register for actions. The start has two steps:
 * FormShow after the first showing, then Timer1Timer, which connects, logs in and applies rights;
 * the network dialog and the database jobs call Timer1Timer again to reconnect. m_state carries
 * the order through FirstShowing, Waiting and Starting to Started or NotConnected, then Ended or
 * ShutDown. applyActionStates recomputes every governed action from three properties and the
 * login's rules. Closing goes through FormCloseQuery, which stores pending edits, saves settings
 * and may offer the quick backup.
 */
#include "app/unit1.h"
#include "calendar/reminderservice.h"
#include "calendar/ui/unit_terminkalender.h"

#include "app/splash.h"
#include "base/clock.h"
#include "base/colors.h"
#include "common/dashboard.h"
#include "common/desktoptools.h"
#include "base/gf.h"
#include "base/session.h"
#include "base/inifile.h"
#include "base/paths.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "base/ui/openfile.h"
#include "common/ui/securitydialogs.h"
#include "common/ui/unit_ergebnisschnellsuche.h"
#include "common/updatecheck.h"
#include "common/vorlagencheck.h"
#include "data/connect.h"
#include "data/db.h"
#include "data/dm2.h"
#include "data/ui/unit_netzwerkeinstellungen.h"
#include "platform/ui/monthcalendar.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <utility>

TForm1 *Form1 = nullptr;
// Empty until a module sets it. FormCloseQuery offers the quick backup only while it holds a
// function.
std::function<bool(QString *)> TForm1::quickBackupHandler;
// Opens the employee search with the typed text. It gives nullopt when nothing is chosen or when
// the chosen Personalnummer does not convert to an int.
std::function<std::optional<int>(QWidget *, const QString &)> TForm1::schnellsucheMitarbeiter =
    [](QWidget *, const QString &value) -> std::optional<int> {
    const std::optional<QSqlRecord> chosen = TGF::SchnellsucheMulti(
        QStringLiteral("1"), QStringLiteral("SucheMitarbeiter"), QStringLiteral("Nachname"), QStringLiteral("Vorname"),
        QStringLiteral("Personalnummer"), QStringLiteral("Schreibzeichen"), value, true);
    if (!chosen)
        return std::nullopt;
    bool ok = false;
    const int nr = chosen->value(QStringLiteral("Personalnummer")).toInt(&ok);
    return ok ? std::optional<int>(nr) : std::nullopt;
};
// Starts the program detached and without arguments, and returns whether it started.
std::function<bool(const QString &)> TForm1::startProgram = [](const QString &program) {
    return QProcess::startDetached(program, {});
};

namespace {
// Set by createAction on each action it makes. Its presence marks an action as governed by rights;
// its value says whether the action needs the connected database.
const char *kNeedsDb = "velmoNeedsDatabase";
// Visibility before rights are applied; an action without this property counts as visible.
const char *kBaseVisible = "velmoBaseVisible";
// False while the window of the action is not registered.
const char *kAvailable = "velmoAvailable";

QString toolPanelFile() {
    return session().programmpfad() + QStringLiteral("Toolpanel.INI");
}
} // namespace

// Creation: folders and files below the data root, then the window itself.
TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent), m_rights([] { return DM2 ? DM2->ADOConnection1() : QSqlDatabase(); }) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("VelmoPersonal"));
    resize(1100, 750);
    // Paths are set here only if none were set before the window is built.
    if (session().programmpfad().isEmpty())
        Paths::initProgramPaths();
    session().setBenutzer({});
    m_buildDate = ProgramStart::programFileDate();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    // The deferred start runs once the first showing's events (the window's first paint)
    // are handled: a fixed wait would only add to the start.
    Timer1->setInterval(0);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    VrTimer1 = new QTimer(this);
    VrTimer1->setObjectName(QStringLiteral("VrTimer1"));
    // 600000 ms is ten minutes. The timer is not started here; applyRefreshInterval sets the
    // chosen interval and starts it.
    VrTimer1->setInterval(600000);
    connect(VrTimer1, &QTimer::timeout, this, &TForm1::VrTimer1Timer);
    // Which of the program's windows was active last, for ticks while it is in the background.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) {
        // A null focus window (the program lost focus) keeps the last value, so the flag tells
        // which window was active last.
        if (w)
            m_mainWasLastActive = w == windowHandle();
    });

    // The core asks for the logged-in user's rights when it stores or shows what they
    // guard: a right is held while no permission of the login restricts its action, and
    // nothing is held once the user has logged out.
    m_answersRights = true;
    // A logged-out session holds no right. An account found gone is refused and ends its session
    // later through noteRemovedAccount. Otherwise a right is held only when the effect is None, so
    // both Disable and Hide refuse.
    Security::setRightsAnswer([this](const QString &actionName) {
        if (m_loggedOut)
            return false;
        const Security::Effect e = m_rights.effect(actionName);
        if (m_rights.accountGone()) {
            noteRemovedAccount();
            return false;
        }
        return e == Security::Effect::None;
    });
    // The actions must exist before registerModuleWindows looks them up by name. applyActionStates
    // then runs over the finished set.
    buildWindow();
    registerModuleWindows();
    applyActionStates();
    TGF::translation(this);
}

TForm1::~TForm1() {
    // Clears the rights answer only if this window installed it.
    if (m_answersRights)
        Security::setRightsAnswer(nullptr);
    closeSplash();
    // The global is cleared only while it still points at this window.
    if (Form1 == this)
        Form1 = nullptr;
}

namespace {
// One action of the main window: object name, caption, key, whether it needs the shared
// database, whether it opens a window of a module that registers it, and its style.
struct ActionDef {
    const char *name;
    const char *caption;
    const char *key;
    bool needsDatabase;
    bool needsWindow;
    // Used when a registration passes Declared, and by openStyle for actions that are not
    // registered yet.
    TForm1::OpenStyle style;
};
using S = TForm1::OpenStyle;
// Every action with needsWindow starts unavailable, and so disabled, until registerWindow or
// registerHandler registers it.
const ActionDef kActions[] = {
    {"ActBeenden", "Programm beenden", "", false, false, S::Modal},
    {"actabmelden", "Abmelden", "", true, false, S::Modal},
    {"actbenutzerpasswortaendern", "Benutzerpasswort ändern", "", true, false, S::Modal},
    {"ActEinstellungen", "Programm-Optionen", "", true, true, S::Kept},
    {"ActNetzwerkeinstellungen", "Netzwerkeinstellungen", "", false, false, S::Modal},
    {"ActDatenbankreparatur", "Datenbankreparatur", "", true, true, S::Modal},
    {"ActDatensicherung", "Datensicherung", "", true, true, S::Modal},
    {"actdatenexport", "Datenexport", "", true, true, S::Modal},
    {"ActAbteilungen", "Abteilungen", "", true, true, S::Modal},
    {"ActArbeitsgruppen", "Arbeitsgruppen", "", true, true, S::Modal},
    {"ActArbeitsplan", "Arbeitsplan", "", true, true, S::Modal},
    {"ActBetriebsstaetten", "Betriebsstaetten", "", true, true, S::Modal},
    {"ActFamilienstand", "Familienstand", "", true, true, S::Modal},
    {"ActFehlarten", "Fehlarten", "", true, true, S::Modal},
    {"ActFeiertage", "Feiertage", "", true, true, S::Modal},
    {"actgeschlecht", "Geschlecht", "", true, true, S::Modal},
    {"ActLaender", "Länder", "", true, true, S::Modal},
    {"ActPostleitzahlen", "Postleitzahlen", "", true, true, S::Modal},
    {"actserienbriefvorlagen", "Serienbriefvorlagen", "", true, true, S::Kept},
    {"ActStatus", "Status", "", true, true, S::Modal},
    {"ActPersonalverwaltung", "Personalverwaltung", "", true, true, S::Kept},
    {"ActPersonalliste", "Personalliste", "", true, true, S::Kept},
    {"ActFehlzeitenBearbeiten", "Fehlzeiten bearbeiten", "", true, true, S::Kept},
    {"ActMultiFehlzeiten", "Multi-Fehlzeiten", "", true, true, S::Modal},
    {"ActEinbuchungUrlaub", "Einbuchung Urlaub", "", true, true, S::Modal},
    {"actgeburtstagsliste", "Geburtstagsliste", "", true, true, S::Modal},
    {"actStatistik", "Statistik", "", true, true, S::Modal},
    {"actResturlaub", "Resturlaub", "", true, true, S::Modal},
    {"ActListeUeberstunden", "Liste Ueberstunden", "", true, true, S::Kept},
    {"ActUrlaubsplan", "Urlaubsplan", "", true, true, S::Kept},
    {"ActPlaner", "Planer", "", true, true, S::New},
    {"actKalender", "Kalender", "", true, true, S::Kept},
    {"actFormularcenter", "Formularcenter", "F12", true, true, S::Kept},
    {"actinternemitteilungen", "Interne Mitteilungen", "", true, true, S::Kept},
    {"ActTaschenrechner", "Taschenrechner", "", false, false, S::Modal},
    {"actzeiterfassung", "Zeiterfassung", "", true, true, S::Kept},
    {"actaktualisieren", "Aktualisieren", "", true, false, S::Modal},
    {"actErsteSchritte", "Erste Schritte...", "", false, true, S::Modal},
    {"ActHilfe", "Anleitung (Hilfedatei)", "F1", false, false, S::Modal},
};

// Menus and their entries in order; "-" is a separator.
struct MenuDef {
    const char *title;
    std::initializer_list<const char *> entries;
};
// One QAction can sit in two menus, as the birthday list does here. "zurHomepage" is not made by
// createAction; buildActions makes it before the menus are filled.
const MenuDef kMenus[] = {
    {"Programm", {"ActBeenden", "actabmelden", "actbenutzerpasswortaendern"}},
    {"Administration",
     {"ActEinstellungen", "ActNetzwerkeinstellungen", "ActDatenbankreparatur", "ActDatensicherung",
      "actdatenexport"}},
    {"Grundeinstellungen",
     {"ActAbteilungen", "ActArbeitsgruppen", "ActArbeitsplan", "ActBetriebsstaetten", "ActFamilienstand",
      "ActFehlarten", "ActFeiertage", "actgeschlecht", "ActLaender", "ActPostleitzahlen",
      "actserienbriefvorlagen", "ActStatus"}},
    {"Personal",
     {"ActPersonalverwaltung", "ActPersonalliste", "ActFehlzeitenBearbeiten", "ActMultiFehlzeiten",
      "ActEinbuchungUrlaub", "actgeburtstagsliste"}},
    {"Auswertungen",
     {"actStatistik", "actResturlaub", "ActListeUeberstunden", "ActUrlaubsplan", "ActPlaner"}},
    {"Termine", {"actKalender", "actgeburtstagsliste"}},
    {"Tools", {"actFormularcenter", "actinternemitteilungen", "ActTaschenrechner"}},
    {"Hilfe", {"ActHilfe", "-", "zurHomepage"}},
};

// Sections of the tool-panel bar; "*search" is the employee search field.
struct SectionDef {
    const char *name;
    const char *caption;
    std::initializer_list<const char *> entries;
};
// A section's name also names its head button (name + "Kopf") and is the key of its open state in
// the tool-panel INI file.
const SectionDef kSections[] = {
    {"AdvPanel1",
     "Schnellnavigation",
     {"ActPersonalverwaltung", "ActPersonalliste", "ActFehlzeitenBearbeiten", "*search",
      "actgeburtstagsliste", "actzeiterfassung", "ActMultiFehlzeiten"}},
    {"AdvPanel3", "Kalenderübersicht", {"ActPlaner", "ActUrlaubsplan"}},
    {"AdvPanel7", "Auswertungen", {"actStatistik", "actResturlaub", "ActListeUeberstunden"}},
    {"AdvPanel2", "Sonderfunktionen", {"ActEinbuchungUrlaub"}},
};

const char *kNotWithoutUserManagement =
    "Dieser Menüpunkt funktioniert nur bei aktivierter Benutzerverwaltung.";

// Replaces the label's whole style sheet with this one colour rule.
void setTextColor(QLabel *label, const QColor &c) {
    label->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
}

QToolButton *actionButton(QAction *a, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// Restores the wait cursor's predecessor when it leaves the scope.
struct WaitCursor {
    // The cursor is restored also when an exception leaves the scope, as kalkwiedervorlagen's
    // callers expect.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

void TForm1::buildWindow() {
    // The actions are built first, because the dashboard and the tool panel look them up by name
    // for their buttons.
    buildActions();
    buildDashboard();
    buildStatusBar();
    auto *dock = new QDockWidget(QStringLiteral("Quick-Menue I"), this);
    dock->setObjectName(QStringLiteral("AdvToolPanel1"));
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable);
    dock->setWidget(buildToolPanel());
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    AdvToolPanel1 = dock;
}

void TForm1::buildActions() {
    // Parent of the actions that createAction makes; createAction finds it by this name.
    auto *mgr = new QObject(this);
    mgr->setObjectName(QStringLiteral("ActionManager1"));
    for (const ActionDef &d : kActions) {
        QAction *a = createAction(QLatin1String(d.name), QString::fromUtf8(d.caption), d.needsDatabase);
        // An empty key string means no shortcut.
        if (*d.key)
            a->setShortcut(QKeySequence(QLatin1String(d.key)));
        if (d.needsWindow)
            a->setProperty(kAvailable, false);
        m_declaredStyles.insert(a->objectName(), d.style);
    }
    // The messages entry stays hidden until Timer1Timer knows whether user management is on. The
    // calculator entry is shown only when a calculator program is found.
    action(QStringLiteral("actinternemitteilungen"))->setProperty(kBaseVisible, false);
    action(QStringLiteral("ActTaschenrechner"))
        ->setProperty(kBaseVisible, !DesktopTools::calculatorProgram().isEmpty());

    // The homepage entry is a plain menu entry, outside the rights.
    auto *home = new QAction(QStringLiteral("zur Velmo Homepage"), this);
    home->setObjectName(QStringLiteral("zurHomepage"));
    connect(home, &QAction::triggered, this, &TForm1::zurHomepageExecute);

    for (const MenuDef &m : kMenus) {
        QMenu *mm = menu(QLatin1String(m.title));
        for (const char *e : m.entries) {
            // "-" becomes a separator; each other entry is looked up by object name, including
            // "zurHomepage".
            if (QLatin1String(e) == QLatin1String("-"))
                mm->addSeparator();
            else
                mm->addAction(findChild<QAction *>(QLatin1String(e)));
        }
    }

    // Connects an action found by name to a slot of this window.
    auto on = [this](const char *name, void (TForm1::*slot)()) {
        connect(action(QLatin1String(name)), &QAction::triggered, this, slot);
    };
    on("ActBeenden", &TForm1::ActBeendenExecute);
    on("actabmelden", &TForm1::actabmeldenExecute);
    on("actbenutzerpasswortaendern", &TForm1::actbenutzerpasswortaendernExecute);
    on("ActNetzwerkeinstellungen", &TForm1::ActNetzwerkeinstellungenExecute);
    on("actaktualisieren", &TForm1::actaktualisierenExecute);
    on("ActHilfe", &TForm1::ActHilfeExecute);
    on("ActTaschenrechner", &TForm1::ActTaschenrechnerExecute);
}

QWidget *TForm1::buildToolPanel() {
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("AdvToolPanelTab1"));
    auto *lay = new QVBoxLayout(panel);
    lay->setContentsMargins(4, 4, 4, 4);
    for (const SectionDef &s : kSections) {
        auto *section = new QFrame(panel);
        section->setObjectName(QLatin1String(s.name));
        section->setProperty("velmoPanel", true);
        auto *sl = new QVBoxLayout(section);
        sl->setContentsMargins(2, 2, 2, 2);
        sl->setSpacing(2);
        auto *head = new QToolButton(section);
        head->setObjectName(QLatin1String(s.name) + QStringLiteral("Kopf"));
        head->setText(QString::fromUtf8(s.caption));
        head->setCheckable(true);
        head->setChecked(true);
        head->setArrowType(Qt::DownArrow);
        head->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        head->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        sl->addWidget(head);
        auto *body = new QWidget(section);
        body->setObjectName(QLatin1String(s.name) + QStringLiteral("Inhalt"));
        auto *bl = new QVBoxLayout(body);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(2);
        for (const char *e : s.entries) {
            // The "*search" marker places the quick search field; Enter starts the search.
            if (QLatin1String(e) == QLatin1String("*search")) {
                bl->addWidget(new QLabel(QStringLiteral("Suche MA Name/SZ/PersNo"), body));
                wwDBEdit3 = new QLineEdit(body);
                wwDBEdit3->setObjectName(QStringLiteral("wwDBEdit3"));
                wwDBEdit3->setToolTip(QStringLiteral("Suche mit <RETURN/ENTER> starten"));
                connect(wwDBEdit3, &QLineEdit::returnPressed, this, &TForm1::wwDBEdit3KeyPress);
                bl->addWidget(wwDBEdit3);
            } else {
                bl->addWidget(actionButton(action(QLatin1String(e)), body));
            }
        }
        sl->addWidget(body);
        // The checkable head opens and closes the section's body and turns its arrow.
        // restoreToolPanel and saveToolPanel use its checked state.
        connect(head, &QToolButton::toggled, body, [head, body](bool open) {
            body->setVisible(open);
            head->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        });
        lay->addWidget(section);
    }
    lay->addStretch();
    return panel;
}

void TForm1::buildDashboard() {
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("AdvPanel5"));
    auto *clientLay = new QVBoxLayout(client);

    auto *top = new QGroupBox(QStringLiteral("Hinweise"), client);
    top->setObjectName(QStringLiteral("lblaktuell1"));
    auto *topLay = new QVBoxLayout(top);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Aktuell:"), top));
    auto link = [this, top](const char *name, const QString &text) {
        auto *l = new QLabel(text, top);
        l->setObjectName(QLatin1String(name));
        l->setCursor(Qt::PointingHandCursor);
        // Clicks on these labels are handled in eventFilter.
        l->installEventFilter(this);
        return l;
    };
    lblanzahltermine = new QLabel(QStringLiteral("0"), top);
    lblanzahltermine->setObjectName(QStringLiteral("lblanzahltermine"));
    lbltermineheute = link("lbltermineheute", QStringLiteral("Termine Heute"));
    AnzahlMitteilungen = new QLabel(QStringLiteral("0"), top);
    AnzahlMitteilungen->setObjectName(QStringLiteral("AnzahlMitteilungen"));
    lblinterneMitteilungen = link("lblinterneMitteilungen", QStringLiteral("Interne Mitteilungen"));
    // Hidden until the rights and the user-management setting are applied.
    AnzahlMitteilungen->setVisible(false);
    lblinterneMitteilungen->setVisible(false);
    for (QLabel *l : {lblanzahltermine, lbltermineheute})
        setTextColor(l, winColorToQColor(Dashboard::kGrey));
    for (QLabel *l : {AnzahlMitteilungen, lblinterneMitteilungen})
        setTextColor(l, winColorToQColor(Dashboard::kNavy));
    row->addWidget(lblanzahltermine);
    row->addWidget(lbltermineheute);
    row->addSpacing(16);
    row->addWidget(AnzahlMitteilungen);
    row->addWidget(lblinterneMitteilungen);
    row->addStretch();
    row->addWidget(actionButton(action(QStringLiteral("actaktualisieren")), top));
    edtAktualisierungsintervall = new QComboBox(top);
    edtAktualisierungsintervall->setObjectName(QStringLiteral("edtAktualisierungsintervall"));
    edtAktualisierungsintervall->setEditable(true);
    // Typed text is not added to the list. applyRefreshInterval reads the text when an entry is
    // chosen or Enter is pressed.
    edtAktualisierungsintervall->setInsertPolicy(QComboBox::NoInsert);
    edtAktualisierungsintervall->addItems({QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("10"),
                                           QStringLiteral("15"), QStringLiteral("20"), QStringLiteral("25"),
                                           QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("60"),
                                           QStringLiteral("90")});
    // Whole minutes up to one day.
    edtAktualisierungsintervall->setValidator(new QIntValidator(0, 1440, edtAktualisierungsintervall));
    connect(edtAktualisierungsintervall, qOverload<int>(&QComboBox::activated), this,
            [this] { applyRefreshInterval(); });
    connect(edtAktualisierungsintervall->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { applyRefreshInterval(); });
    row->addWidget(edtAktualisierungsintervall);
    row->addWidget(new QLabel(QStringLiteral("Minuten"), top));
    Label1 = new QLabel(top);
    Label1->setObjectName(QStringLiteral("Label1"));
    row->addWidget(Label1);
    Image1 = new QLabel(top);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_TitleBarNormalButton).pixmap(16, 16));
    Image1->setToolTip(QStringLiteral("Quick-Menue wieder anzeigen"));
    Image1->setCursor(Qt::PointingHandCursor);
    // A left click reopens the quick menu, through eventFilter and Image1Click.
    Image1->installEventFilter(this);
    row->addWidget(Image1);
    topLay->addLayout(row);
    labeltest = new QLabel(top);
    labeltest->setObjectName(QStringLiteral("labeltest"));
    labeltest->setTextFormat(Qt::PlainText);
    labeltest->setWordWrap(true);
    // The list starts at the label's top: room there for the dots of a first "Ü".
    labeltest->setContentsMargins(0, TGF::accentRoom(labeltest->fontMetrics()), 0, 0);
    topLay->addWidget(labeltest);
    clientLay->addWidget(top);

    // The calendar panel places its calendar itself (see eventFilter).
    auto *calBox = new QGroupBox(QStringLiteral("Kalender"), client);
    auto *calLay = new QVBoxLayout(calBox);
    calLay->setContentsMargins(0, 0, 0, 0);
    AdvPanel10 = new QFrame(calBox);
    AdvPanel10->setObjectName(QStringLiteral("AdvPanel10"));
    AdvPanel10->setMinimumHeight(260);
    // A resize of this panel places the calendar, through eventFilter.
    AdvPanel10->installEventFilter(this);
    MonthCalendar1 = new TMonthCalendar(AdvPanel10);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    connect(MonthCalendar1, &QCalendarWidget::clicked, this, &TForm1::MonthCalendar1DaySelect);
    // A page change reads the event days again. Errors are only logged, so leafing through the
    // months never stops on a message.
    connect(MonthCalendar1, &QCalendarWidget::currentPageChanged, this, [this] {
        try {
            refreshCalendarEvents();
        } catch (const Db::Error &e) {
            TGF::writelogentry(QStringLiteral("Fehler beim Lesen der Kalendertermine: ") + e.message());
        }
    });
    calLay->addWidget(AdvPanel10);
    clientLay->addWidget(calBox, 1);

    auto *bottom = new QFrame(client);
    bottom->setObjectName(QStringLiteral("AdvPanel4"));
    auto *bottomLay = new QHBoxLayout(bottom);
    ProgressBar1 = new QProgressBar(bottom);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setVisible(false);
    bottomLay->addWidget(ProgressBar1, 1);
    bottomLay->addStretch();
    for (const char *name : {"ActBeenden", "actErsteSchritte"}) {
        QToolButton *b = actionButton(action(QLatin1String(name)), bottom);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        bottomLay->addWidget(b);
    }
    clientLay->addWidget(bottom);
    setCentralWidget(client);
}

void TForm1::buildStatusBar() {
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("AdvOfficeStatusBar1"));
    statusDate = new QLabel(bar);
    statusDate->setObjectName(QStringLiteral("statusDate"));
    statusTime = new QLabel(bar);
    statusTime->setObjectName(QStringLiteral("statusTime"));
    statusInternetImage = new QLabel(bar);
    statusInternetImage->setObjectName(QStringLiteral("statusInternetImage"));
    statusInternet = new QLabel(QStringLiteral("Internet"), bar);
    statusInternet->setObjectName(QStringLiteral("statusInternet"));
    statusText = new QLabel(bar);
    statusText->setObjectName(QStringLiteral("statusText"));
    bar->addWidget(statusDate);
    bar->addWidget(statusTime);
    bar->addWidget(statusInternetImage);
    bar->addWidget(statusInternet);
    bar->addWidget(statusText, 1);
    m_statusClock = new QTimer(this);
    m_statusClock->setObjectName(QStringLiteral("StatusClock"));
    m_statusClock->setInterval(1000);
    connect(m_statusClock, &QTimer::timeout, this, &TForm1::updateStatusClock);
    m_statusClock->start();
    // Filled at once, so the labels are not blank during the first second.
    updateStatusClock();
    // Shown as offline until FormShow's update check says otherwise.
    setInternetState(false);
}

void TForm1::updateStatusClock() {
    const QDateTime now = Clock::now();
    statusDate->setText(Dashboard::dateText(now.date()));
    statusTime->setText(Dashboard::timeText(now.time()));
}

// Each menu title is made once and kept in m_menus, so later calls add to the same menu.
QMenu *TForm1::menu(const QString &title) {
    if (QMenu *m = m_menus.value(title))
        return m;
    QMenu *m = menuBar()->addMenu(title);
    m_menus.insert(title, m);
    return m;
}

QAction *TForm1::createAction(const QString &objectName, const QString &caption, bool needsDatabase) {
    // The lookup is by name among direct children. Actions made before the manager exists get the
    // window as their parent.
    QObject *mgr = findChild<QObject *>(QStringLiteral("ActionManager1"), Qt::FindDirectChildrenOnly);
    auto *a = new QAction(caption, mgr ? mgr : this);
    a->setObjectName(objectName);
    a->setProperty(kNeedsDb, needsDatabase);
    addAction(a); // shortcuts work without a menu entry
    return a;
}

// Returns only actions that carry the needs-database property, as pairs of object name and
// caption. This leaves out "zurHomepage".
QList<QPair<QString, QString>> TForm1::governedActions() const {
    QList<QPair<QString, QString>> out;
    for (const QAction *a : findChildren<QAction *>())
        if (!a->objectName().isEmpty() && a->property(kNeedsDb).isValid())
            out.append({a->objectName(), a->text()});
    return out;
}

// The search is recursive, so it also finds actions below ActionManager1.
QAction *TForm1::action(const QString &objectName) const {
    return findChild<QAction *>(objectName);
}

void TForm1::applyActionStates() {
    if (m_rights.accountGone())
        noteRemovedAccount();
    // Data actions count as started only in the Started state, with a logged-in user whose account
    // still exists.
    const bool started = m_state == StartState::Started && !m_loggedOut && !m_rights.accountGone();
    const QHash<QString, Security::Effect> rules = m_rights.rules();
    for (QAction *a : findChildren<QAction *>()) {
        if (a->objectName().isEmpty() || !a->property(kNeedsDb).isValid())
            continue;
        // For example, ActPlaner stays disabled even when started until it is registered.
        // ActHilfe, which needs no database, is enabled already during the start. The rules are
        // keyed by lower-case action names.
        bool enabled = (started || !a->property(kNeedsDb).toBool()) &&
                       (!a->property(kAvailable).isValid() || a->property(kAvailable).toBool());
        bool visible = !a->property(kBaseVisible).isValid() || a->property(kBaseVisible).toBool();
        switch (rules.value(a->objectName().toLower(), Security::Effect::None)) {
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
        for (QLabel *l : {AnzahlMitteilungen, lblinterneMitteilungen})
            if (l)
                l->setVisible(msg->isVisible());
    // The homepage entry is enabled only while a base URL is configured.
    if (QAction *home = findChild<QAction *>(QStringLiteral("zurHomepage")))
        home->setEnabled(!UpdateCheck::baseUrl().isEmpty());
    updateMenuVisibility();
}

// A menu is hidden when none of its entries is visible; separators do not count.
void TForm1::updateMenuVisibility() {
    for (QMenu *m : std::as_const(m_menus)) {
        const QList<QAction *> entries = m->actions();
        const bool any = std::any_of(entries.cbegin(), entries.cend(),
                                     [](const QAction *a) { return !a->isSeparator() && a->isVisible(); });
        m->menuAction()->setVisible(any);
    }
}

void TForm1::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        // Queued, so FormShow runs after this show event has been handled. FormShow also sets the
        // flag itself when it is called directly.
        QMetaObject::invokeMethod(
            this, [this] { FormShow(); }, Qt::QueuedConnection);
    }
}

// Does nothing while no splash is shown. An empty percent leaves the old percentage standing.
void TForm1::setSplash(const QString &text, const QString &percent) {
    if (!m_splash)
        return;
    m_splash->splashlabel->setText(text);
    if (!percent.isEmpty())
        m_splash->Label4->setText(percent);
    m_splash->repaint();
    TGF::repaintWithoutInput();
}

void TForm1::closeSplash() {
    if (m_splash)
        m_splash->close();
    m_splash = nullptr;
}

void TForm1::setInternetState(bool online) {
    m_online = online;
    const QStyle::StandardPixmap img = online ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton;
    statusInternetImage->setPixmap(style()->standardIcon(img).pixmap(16, 16));
    const QString hint =
        online ? QStringLiteral("Internet: verbunden") : QStringLiteral("Internet: nicht verbunden");
    statusInternetImage->setToolTip(hint);
    statusInternet->setToolTip(hint);
}

void TForm1::endProgram(int exitCode) {
    m_state = StartState::Ended;
    closeSplash();
    emit endRequested(exitCode);
}

bool TForm1::FormShow() {
    m_firstShowDone = true;
    m_state = StartState::FirstShowing;
    // The offscreen platform gets no splash window.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("offscreen"))) {
        m_splash = new Tsplash;
        m_splash->show();
    }
    setSplash(QStringLiteral("loading personal settings ok"), QStringLiteral("10 %"));

    // The local settings file is the single-instance lock of the data root.
    LocalSettings::Session &local = DM2->local();
    const LocalSettings::OpenResult res = local.open(session().programmpfad());
    // The program cannot run without its local settings. endProgram sets Ended, so the close that
    // follows skips the disconnect and the backup.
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
    LocalSettings::toSession(row);
    // Relative paths from here on resolve against the program folder.
    QDir::setCurrent(session().programmpfad());

    iniSettings = ProgramStart::readIniSettings();
    try {
        proxyPassword = ProgramStart::moveProxyPassword(local.db());
    } catch (const Db::Error &) {
        proxyPassword.clear();
    }
    edtAktualisierungsintervall->setCurrentText(iniSettings.aktualisierungsintervall);
    m_updategefunden = false;

    setSplash(QStringLiteral("collecting update information"));
    const QString base = UpdateCheck::baseUrl();
    if (!base.isEmpty()) {
        const UpdateCheck::Result upd = UpdateCheck::check(
            base, UpdateCheck::proxyFromSettings(proxyPassword), QCoreApplication::applicationVersion());
        // The state is online only when the check got an answer; a failed check counts as offline
        // and is logged.
        setInternetState(upd.kind == UpdateCheck::Result::UpToDate ||
                         upd.kind == UpdateCheck::Result::NewVersion);
        if (upd.kind == UpdateCheck::Result::NewVersion) {
            m_updategefunden = true;
            setSplash(QStringLiteral("Update found"));
            Msg::information(this, QStringLiteral("Neue Version gefunden: ") + upd.version);
        } else if (upd.kind == UpdateCheck::Result::Failed) {
            TGF::writelogentry(QStringLiteral("Updateprüfung nicht möglich: ") + upd.error);
        }
        if (m_online) {
            setSplash(QStringLiteral("checking Documents"), QStringLiteral("40 %"));
            // The report-template check runs on while the start goes on.
            VorlagenCheck::Checker::instance()->start(base, UpdateCheck::proxyFromSettings(proxyPassword));
        }
    } else {
        setInternetState(false);
    }

    restoreToolPanel();
    closeSplash();
    // Timer1 has an interval of 0, so Timer1Timer runs at the next turn of the event loop.
    m_state = StartState::Waiting;
    Timer1->start();
    return true;
}

void TForm1::Timer1Timer() {
    // Nothing happens while a start is running or after the end. Every other state runs the start
    // again, which is how the database jobs and the network dialog reconnect.
    if (m_state == StartState::Starting || m_state == StartState::Ended || m_state == StartState::ShutDown)
        return;
    Timer1->stop();
    m_state = StartState::Starting;
    // The old login's rules go first. With the state at Starting, every action that needs the
    // database is disabled.
    m_rights.clear();
    applyActionStates(); // data actions stay off until the start has completed

    session().setWindowsbenutzer(TGF::getuserfromwindows().toLower());

    // The final state is set and the actions recomputed. A close requested while Starting is
    // carried out here.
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
    if (!datenbankverbinden(&error)) {
        // One message: the reason says what to check (a server not reachable, a refused
        // login, a damaged or missing file).
        Msg::error(this, error.isEmpty() ? QStringLiteral("Die Datenbank konnte nicht verbunden werden. Bitte "
                                                          "prüfen Sie die Einstellungen unter Administration → "
                                                          "Netzwerkeinstellungen.")
                                         : error);
        stop(StartState::NotConnected);
        return;
    }
    // The colours of the absences were copied as the connect's last step.
    TGF::repaintWithoutInput();
    if (!m_superuserWarned) {
        const QString superuser = superuserWarning(DM2->ADOConnection1());
        // The flag is set only when there was a warning, so the warning is shown at most once per
        // run.
        m_superuserWarned = !superuser.isEmpty();
        if (m_superuserWarned)
            Msg::warning(this, superuser);
    }

    m_userManagement = Security::userManagementOn(DM2->ADOConnection1());
    m_loggedOut = false;
    // A cancelled or failed login leaves the state at NotConnected, then closes the window and
    // ends the run.
    if (m_userManagement && !runLogin(true)) {
        stop(StartState::NotConnected);
        close(); // the shutdown, and the end of the run
        return;
    }
    if (m_userManagement) {
        // A reconnect's login by another user: the windows of the previous session go.
        const QString previous = std::exchange(m_sessionUser, session().anmeldename());
        // The name is compared without regard to case. An empty previous name (the first login of
        // the run) never ends a session.
        if (!previous.isEmpty() && previous.compare(session().anmeldename(), Qt::CaseInsensitive) != 0 && !endSession()) {
            // A window kept an edit of the previous user: the program ends through its
            // shutdown rather than leave it to the new one.
            stop(StartState::NotConnected);
            close();
            return;
        }
    }
    // The messages entry exists only with user management; applyActionStates in stop applies it.
    action(QStringLiteral("actinternemitteilungen"))->setProperty(kBaseVisible, m_userManagement);

    // The month calendar starts on today (the calendar window follows calendarDayChosen).
    MonthCalendar1->setSelectedDate(Clock::today());
    MonthCalendar1->setCurrentPage(Clock::today().year(), Clock::today().month());

    refreshCaption();
    TGF::translation(this);
    TGF::repaintWithoutInput();
    try {
        kalkwiedervorlagen();
    } catch (...) {
        TGF::writelogentry(QStringLiteral("Fehler bei Berechnung Wiedervorlagen"));
    }
    applyRefreshInterval();
    setInternetState(m_online);

    // Rights (set by the login) are applied last: no step above may lift one.
    stop(StartState::Started);
    // The keyboard starts in the quick search (not in a box an arrow key would change).
    if (wwDBEdit3)
        wwDBEdit3->setFocus(Qt::OtherFocusReason);
    // Modules hook their own start to this signal.
    emit started();
}

// The timer stays stopped when the text does not parse, which is logged, and also when the value
// is 0. For example, "15" gives 15 * 60000 = 900000 ms.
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
                                             QCoreApplication::applicationVersion(), m_buildDate, session().anmeldename(),
                                             session().windowsbenutzer()));
}

bool TForm1::runLogin(bool rememberUser) {
    const QSqlDatabase db = DM2->ADOConnection1();
    const QString preset = session().einstellungenini().letzterBenutzer();
    // Up to three attempts are allowed. Cancelling the dialog, a database error or rights that
    // cannot be read refuse the login at once; only rejected credentials lead to another try with
    // a warning.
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
            Security::applyLogin(r);
            // Only the start step remembers the name; logOutAndIn passes false.
            if (rememberUser)
                session().einstellungenini().setLetzterBenutzer(r.loginName);
            try {
                m_rights.start(r.personalnummer.toInt());
            } catch (const Db::Error &e) {
                // Without its rules the login would grant every action.
                Msg::error(this, QStringLiteral("Die Rechte des Benutzers konnten nicht gelesen werden: ") +
                                     e.message());
                return false;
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
    // The bar follows the connect's progress. A database that is missing although this workstation
    // used it before is recreated only if the user says yes (default No). Each SQL statement
    // appears in the status line.
    const bool ok = ::datenbankverbinden(
        *DM2,
        [this](int p) { ProgressBar1->setValue(p); },
        error, opened,
        [this](const QString &path) {
            return Msg::question(
                this,
                QStringLiteral("Die Datenbank %1 fehlt oder ist leer, obwohl dieser Arbeitsplatz sie schon "
                               "benutzt hat. Wurde sie verschoben oder ist ihr Laufwerk nicht verbunden, "
                               "beenden Sie das Programm und stellen Sie sie wieder bereit.\n\n"
                               "Soll eine neue, leere Datenbank angelegt werden?")
                    .arg(path),
                QString(), QMessageBox::No);
        },
        [this](const QString &sql) { statusText->setText(sql); }, true);
    ProgressBar1->setVisible(false);
    return ok;
}

bool TForm1::savePendingEdits() {
    // The editor with the focus hands its text to its row, as when the user leaves it.
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
    QString message;
    bool shown = false;
    // True when every pending edit was stored, or when there was nothing to store.
    if (DM2->savePending(&message, &shown))
        return true;
    // A server gone away is asked about by the caller, with what would be dropped.
    if (DM2->lost())
        return false;
    // The window of the refused row has said why already.
    if (shown)
        return false;
    Msg::warning(this, QStringLiteral("Eine Änderung konnte nicht gespeichert werden; die Verbindung zur "
                                      "Datenbank bleibt bestehen.\n\n") +
                           message);
    return false;
}

// Suppose the server has gone and the reconnect fails. Then saving is skipped, and the result is
// the user's answer in dropPendingEdits. A save refused while the server is still there returns
// false.
bool TForm1::storePendingEdits() {
    // A server that went away is tried once more: what the windows hold is stored then.
    if (DM2->lost())
        DM2->reconnect();
    if (DM2->connected() && !savePendingEdits() && !DM2->lost())
        return false;
    return !DM2->lost() || dropPendingEdits();
}

bool TForm1::datenbanktrennen() {
    if (!storePendingEdits())
        return false;
    ::datenbanktrennen(*DM2);
    return true;
}

bool TForm1::dropPendingEdits() {
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
    const QStringList owners = DM2->pendingOwners();
    if (owners.isEmpty())
        return true;
    QStringList named;
    // An owner with an empty name is shown as the program itself.
    for (const QString &o : owners)
        named << (o.isEmpty() ? QStringLiteral("„VelmoPersonal“") : QStringLiteral("„%1“").arg(o));
    return Msg::question(this,
                         QStringLiteral("Der Datenbankserver ist nicht erreichbar; die Änderungen in %1 können "
                                        "nicht gespeichert werden.\n\nÄnderungen verwerfen?")
                             .arg(named.join(QStringLiteral(", "))),
                         QString(), QMessageBox::No);
}

void TForm1::farbensetzen() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ::farbensetzen(DM2->ADOConnection1());
    } catch (...) {
        // The cursor is restored before the error is passed on, and again on the normal path.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void TForm1::kalkalletermine() {
    ::kalkalletermine(DM2->ADOConnection1());
}

// A Db::Error is passed on to the caller; each caller catches it.
void TForm1::kalkwiedervorlagen() {
    WaitCursor wait;
    QString databaseFile;
    // The database file path is shown only in file mode.
    if (!session().sqlservermodus())
        databaseFile = effectiveDatabasePath(LocalSettings::load(DM2->localconnect()));
    const Session::Verbindung &v = session().verbindung();
    QString status =
        Dashboard::statusText(session().programmpfad(), v.sqlservermodus, databaseFile, v.sqlserver, v.sqldatenbank);
    if (const QString note = connectStatusNote(); !note.isEmpty())
        status += QStringLiteral(" --- ") + note;
    statusText->setText(status);

    const QSqlDatabase db = DM2->ADOConnection1();
    const Dashboard::AppointmentView termine =
        Dashboard::appointmentView(Dashboard::todaysAppointments(db, Clock::today()));
    lblanzahltermine->setText(termine.count);
    lbltermineheute->setToolTip(termine.hint);
    labeltest->setText(termine.list);
    setTextColor(lblanzahltermine, termine.color);
    setTextColor(lbltermineheute, termine.color);

    const Dashboard::MessageView msg =
        Dashboard::messageView(Dashboard::unreadMessages(db, m_userManagement, session().anmeldepersonalnummer()));
    AnzahlMitteilungen->setText(msg.count);
    setTextColor(AnzahlMitteilungen, msg.color);
    setTextColor(lblinterneMitteilungen, msg.color);

    Label1->setText(Dashboard::dateTimeText(Clock::now()));
    refreshCalendarEvents();
}

void TForm1::refreshCalendarEvents() {
    // Without a connection, no days are marked.
    if (!DM2 || !DM2->connected()) {
        MonthCalendar1->setEvents({});
        return;
    }
    // The shown page holds up to a week of the neighbouring months on either side.
    const QDate first(MonthCalendar1->yearShown(), MonthCalendar1->monthShown(), 1);
    // The range runs from seven days before the first of the shown month to 13 days after the
    // first of the next month.
    MonthCalendar1->setEvents(
        Dashboard::eventDays(DM2->ADOConnection1(), first.addDays(-7), first.addMonths(1).addDays(13)));
}

void TForm1::VrTimer1Timer() {
    // The internet state is redrawn on every tick, also before the start has completed.
    setInternetState(m_online);
    if (m_state != StartState::Started)
        return;
    const QWidget *active = QApplication::activeWindow();
    const auto kind = active == this ? Dashboard::ActiveWindow::Main
                      : active       ? Dashboard::ActiveWindow::Other
                                     : Dashboard::ActiveWindow::None;
    // Whether a refresh is due depends on which window is active now, and on whether the main
    // window was the last one active.
    if (!Dashboard::timedRefreshDue(kind, m_mainWasLastActive))
        return;
    try {
        kalkwiedervorlagen();
    } catch (const Db::Error &e) {
        TGF::writelogentry(QStringLiteral("Fehler bei Berechnung Wiedervorlagen: ") + e.message());
    } catch (const std::exception &e) {
        TGF::writelogentry(QStringLiteral("Fehler bei Berechnung Wiedervorlagen: ") +
                           QString::fromUtf8(e.what()));
    }
}

void TForm1::restoreToolPanel() {
    IniFile ini(toolPanelFile());
    const QString sec = QStringLiteral("Toolpanel");
    // The dock layout is stored Base64-encoded. An empty value keeps the built layout, and each
    // section is open unless it was stored as closed.
    const QByteArray state = QByteArray::fromBase64(ini.readString(sec, QStringLiteral("State")).toLatin1());
    if (!state.isEmpty())
        restoreState(state);
    for (const SectionDef &s : kSections)
        if (auto *head = findChild<QToolButton *>(QLatin1String(s.name) + QStringLiteral("Kopf")))
            head->setChecked(ini.readBool(sec, QLatin1String(s.name), true));
}

void TForm1::saveToolPanel() {
    IniFile ini(toolPanelFile());
    const QString sec = QStringLiteral("Toolpanel");
    // Each section's open state is written under its name, as restoreToolPanel reads it.
    ini.writeString(sec, QStringLiteral("State"), QString::fromLatin1(saveState().toBase64()));
    for (const SectionDef &s : kSections)
        if (auto *head = findChild<QToolButton *>(QLatin1String(s.name) + QStringLiteral("Kopf")))
            ini.writeBool(sec, QLatin1String(s.name), head->isChecked());
}

void TForm1::Image1Click() {
    // The dock is docked again before it is shown.
    AdvToolPanel1->setFloating(false);
    AdvToolPanel1->show();
    restoreToolPanel();
    AdvToolPanel1->show(); // a state saved while it was closed does not hide it again
}

void TForm1::lbltermineheuteClick() {
    // The day is announced first. The calendar action is triggered only while it is enabled.
    emit calendarDayChosen(Clock::today(), true);
    if (QAction *a = action(QStringLiteral("actKalender")); a && a->isEnabled())
        a->trigger();
}

void TForm1::MonthCalendar1DaySelect(const QDate &date) {
    emit calendarDayChosen(date, false);
    if (QAction *a = action(QStringLiteral("actKalender")); a && a->isEnabled())
        a->trigger();
}

void TForm1::lblinterneMitteilungenClick() {
    if (QAction *a = action(QStringLiteral("actinternemitteilungen")); a && a->isEnabled())
        a->trigger();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    // A resize of the panel places the month calendar. A left-button release on one of the
    // clickable labels counts as a click on it. Every event still reaches the base class.
    if (watched == AdvPanel10 && event->type() == QEvent::Resize) {
        MonthCalendar1->setGeometry(Dashboard::calendarGeometry(AdvPanel10->size()));
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == lbltermineheute)
            lbltermineheuteClick();
        else if (watched == lblinterneMitteilungen)
            lblinterneMitteilungenClick();
        else if (watched == Image1)
            Image1Click();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::wwDBEdit3KeyPress() {
    // Does nothing without a search function.
    if (!schnellsucheMitarbeiter)
        return;
    const std::optional<int> chosen = schnellsucheMitarbeiter(this, wwDBEdit3->text());
    QAction *emp = action(QStringLiteral("ActPersonalverwaltung"));
    // The outcome decides whether the chosen number is stored and whether the employee window
    // opens; it opens only while its action is enabled. The stored number is then located in it.
    const Dashboard::QuickSearchOutcome o = Dashboard::quickSearchOutcome(chosen, emp && emp->isEnabled());
    if (o.setNumber)
        session().setSuchpersonalnummer(o.number);
    if (!o.openEmployee)
        return;
    QWidget *w = openWindow(QStringLiteral("ActPersonalverwaltung"));
    const WindowEntry entry = m_windows.value(QStringLiteral("ActPersonalverwaltung"));
    if (w && entry.locate)
        entry.locate(w, session().suchpersonalnummer());
}

// --- windows of the actions ---------------------------------------------------------------

void TForm1::registerWindow(const QString &actionName, WindowFactory factory, OpenStyle style,
                            Locator locate) {
    QAction *a = action(actionName);
    // An unknown action name only logs a warning; nothing is registered.
    if (!a) {
        qWarning("registerWindow: no action %s", qPrintable(actionName));
        return;
    }
    // The trigger is connected only on the first registration, so a second one does not open the
    // window twice.
    if (!m_windows.contains(actionName))
        connect(a, &QAction::triggered, this, [this, actionName] { openWindow(actionName); });
    WindowEntry &e = m_windows[actionName];
    e.factory = std::move(factory);
    // A later registration replaces an earlier handler. registerHandler sets its own handler after
    // this call.
    e.handler = nullptr;
    // Declared takes the style from the action table, or Kept when the table has none.
    e.style = style == OpenStyle::Declared ? m_declaredStyles.value(actionName, OpenStyle::Kept) : style;
    e.locate = std::move(locate);
    a->setProperty(kAvailable, true);
    applyActionStates();
}

void TForm1::registerHandler(const QString &actionName, std::function<void()> handler) {
    // Registers with no factory, which makes the action available, then sets the handler that
    // openWindow runs instead.
    registerWindow(actionName, nullptr);
    m_windows[actionName].handler = std::move(handler);
}

bool TForm1::isRegistered(const QString &actionName) const {
    return m_windows.contains(actionName);
}

TForm1::OpenStyle TForm1::openStyle(const QString &actionName) const {
    if (auto it = m_windows.constFind(actionName); it != m_windows.cend())
        return it->style;
    // A registered action reports its registered style, an unregistered one its style from the
    // table, and an unknown name reports Declared.
    return m_declaredStyles.value(actionName, OpenStyle::Declared);
}

QWidget *TForm1::keptWindow(const QString &actionName) const {
    // Null when the window was never made or has been deleted, for example by endSession.
    return m_windows.value(actionName).kept.data();
}

QWidget *TForm1::openWindow(const QString &actionName) {
    auto it = m_windows.find(actionName);
    if (it == m_windows.end())
        return nullptr;
    // The right is asked again at the moment of use: one taken away meanwhile refuses.
    if (!Security::holdsRight(actionName)) {
        applyActionStates();
        if (!m_rights.accountGone())
            Msg::information(this,
                             QStringLiteral("Diese Funktion ist für Ihren Benutzer nicht freigegeben."));
        return nullptr;
    }
    // A handler replaces any window, and nothing is returned.
    if (it->handler) {
        it->handler();
        return nullptr;
    }
    if (!it->factory)
        return nullptr;
    auto make = [this, factory = it->factory]() -> QWidget * {
        QWidget *w = factory(this);
        // A widget that is not a window is shown as a top-level window of its own.
        if (w && !w->isWindow())
            w->setWindowFlag(Qt::Window, true);
        return w;
    };
    switch (it->style) {
    case OpenStyle::Kept: {
        // A null result is not stored, so the next trigger tries the factory again.
        if (!it->kept)
            it->kept = make();
        QWidget *w = it->kept; // `it` may move while the window is shown
        if (!w)
            return nullptr;
        if (w->isMinimized())
            w->showNormal();
        else
            w->show();
        w->raise();
        w->activateWindow();
        return w;
    }
    case OpenStyle::New: {
        QWidget *w = make();
        if (!w)
            return nullptr;
        // A window made anew for each call deletes itself when it closes.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }
    case OpenStyle::Modal:
    case OpenStyle::Declared: {
        QPointer<QWidget> w = make();
        if (!w)
            return nullptr;
        // A dialog runs its own exec. Any other window runs in a local loop until it is destroyed,
        // and it is modal to the whole application.
        if (auto *dlg = qobject_cast<QDialog *>(w.data())) {
            dlg->exec();
        } else {
            QEventLoop loop;
            connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->setWindowModality(Qt::ApplicationModal);
            w->show();
            loop.exec();
        }
        // The QPointer is null when the window has already deleted itself, so this delete is then
        // a no-op.
        delete w.data();
        // A list may have changed holidays or appointments.
        refreshCalendarEvents();
        return nullptr;
    }
    }
    return nullptr;
}

void TForm1::closeEvent(QCloseEvent *event) {
    if (m_state == StartState::Starting) {
        // The deferred start finishes first, then closes the window.
        m_closePending = true;
        event->ignore();
        return;
    }
    // After endProgram the end has already been requested, so the signal is not emitted a second
    // time.
    const bool endAlreadyRequested = m_state == StartState::Ended;
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // The run ends with the main window, also while other windows are still shown.
    if (!endAlreadyRequested)
        emit endRequested(0);
}

bool TForm1::FormCloseQuery() {
    // Repeated close requests after the shutdown are accepted without doing any work again.
    if (m_state == StartState::ShutDown)
        return true;
    if (m_state == StartState::Ended) {
        // Stopped on the start-up road: nothing was opened, nothing is offered.
        m_state = StartState::ShutDown;
        return true;
    }
    // A pending edit that cannot be saved keeps the program open with it.
    if (!datenbanktrennen())
        return false;
    m_state = StartState::ShutDown;
    TGF::saveGeometry(this);
    saveToolPanel();
    VrTimer1->stop();
    // The calendar's alarms stop; its settings file is written also when the program ends.
    if (auto *alarme = findChild<Calendar::ReminderService *>())
        alarme->stop();
    if (TTerminkalender *k = TTerminkalender::existing())
        k->saveSettings();
    // An empty interval is stored as "0".
    if (edtAktualisierungsintervall->currentText().trimmed().isEmpty())
        edtAktualisierungsintervall->setCurrentText(QStringLiteral("0"));
    session().einstellungenini().setAktualisierungsintervall(edtAktualisierungsintervall->currentText());

    // The quick backup is offered only while the local settings are open and a module has set the
    // handler. The offer depends on the mode, the database path, the program folder, whether an
    // update was found (1 or 0) and the backup setting.
    if (DM2->local().isOpen() && quickBackupHandler) {
        LocalSettings::Row row;
        try {
            row = LocalSettings::load(DM2->localconnect());
        } catch (const Db::Error &e) {
            TGF::writelogentry(QStringLiteral("Lokale Einstellungen beim Beenden nicht gelesen: ") + e.message());
        }
        if (ProgramStart::offerQuickBackup(session().sqlservermodus(), effectiveDatabasePath(row), session().programmpfad(),
                                           m_updategefunden ? 1 : 0, session().einstellungenini().datensicherung()) &&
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

void TForm1::ActBeendenExecute() {
    close();
}

void TForm1::actabmeldenExecute() {
    // Without user management the user is told, and the dashboard is refreshed instead.
    if (!m_userManagement) {
        Msg::information(this, QString::fromUtf8(kNotWithoutUserManagement));
        actaktualisierenExecute();
        return;
    }
    logOutAndIn();
}

void TForm1::noteRemovedAccount() {
    // Whatever asked is refused; the session ends once the caller is done.
    if (m_endingRemovedSession || m_loggedOut)
        return;
    m_endingRemovedSession = true;
    // A zero-delay timer lets the caller that asked finish before the session ends.
    QTimer::singleShot(0, this, &TForm1::endRemovedSession);
}

void TForm1::endRemovedSession() {
    // Checked again, since a login may have happened after the note was taken.
    if (!m_loggedOut && m_rights.accountGone())
        logOutAndIn(
            QStringLiteral("Ihr Benutzerkonto wurde deaktiviert oder entfernt. Die Sitzung wird beendet; "
                           "bitte melden Sie sich neu an."));
    m_endingRemovedSession = false;
}

void TForm1::logOutAndIn(const QString &why) {
    if (!why.isEmpty())
        Msg::warning(this, why);
    // Without a reason, a window that keeps an edit cancels the logout. A removed account instead
    // ends the program.
    if (!endSession()) {
        if (why.isEmpty())
            return;
        // A window kept an edit: the program ends through its shutdown rather than leave
        // the session to a user who has none.
        m_loggedOut = true;
        applyActionStates();
        close();
        return;
    }
    session().abmelden();
    m_rights.clear();
    m_loggedOut = true;
    applyActionStates();
    refreshCaption();
    // A cancelled login closes the window and ends the run.
    if (!runLogin(false)) {
        close(); // the shutdown, and the end of the run
        return;
    }
    m_sessionUser = session().anmeldename();
    m_loggedOut = false;
    applyActionStates();
    actaktualisierenExecute();
}

QList<QPointer<QWidget>> TForm1::sessionWindows() const {
    QList<QPointer<QWidget>> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // One main window per run; another one (a test's) is no window of this session.
        const Qt::WindowType type = w->windowType();
        // Only plain windows and dialogs are collected; other top-level kinds such as popups are
        // left out.
        if (!qobject_cast<TForm1 *>(w) && (type == Qt::Window || type == Qt::Dialog))
            out << w;
    }
    return out;
}

bool TForm1::closeSessionWindows() {
    // Each shown window's close request stores or asks about what it holds; one that stays
    // open keeps its edit, and the session with it.
    for (const QPointer<QWidget> &w : sessionWindows()) {
        if (!w || !w->isVisible())
            continue;
        // Each window is closed in turn. The QPointer notices a window that deleted itself on
        // close. A window still visible afterwards is raised, and the session stays.
        w->close();
        if (w && w->isVisible()) {
            w->raise();
            w->activateWindow();
            return false;
        }
    }
    // What the hidden windows still hold is stored through the connection's owner, as
    // before the connection closes; the connection itself stays.
    return !DM2 || storePendingEdits();
}

bool TForm1::endSession() {
    if (!closeSessionWindows())
        return false;
    // The windows are deleted once all are closed, including hidden and kept ones. A kept window's
    // pointer becomes null, so its action makes a new one.
    for (const QPointer<QWidget> &w : sessionWindows())
        delete w.data();
    return true;
}

void TForm1::actbenutzerpasswortaendernExecute() {
    if (!m_userManagement) {
        Msg::information(this, QString::fromUtf8(kNotWithoutUserManagement));
        return;
    }
    // The dialog works on the logged-in user's personnel number.
    TChangePasswordDlg dlg(DM2->ADOConnection1(), session().anmeldepersonalnummer().toInt(), this);
    dlg.exec();
}

void TForm1::ActNetzwerkeinstellungenExecute() {
    // The database is disconnected before the settings can change. The dialog is destroyed at the
    // end of its block, and only then does the start reconnect.
    if (!datenbanktrennen())
        return;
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

void TForm1::ActHilfeExecute() {
    // An empty result means the file was not found, which is reported.
    const QString file = Paths::findSharedFile(QStringLiteral("hilfe/index.html"));
    if (file.isEmpty()) {
        Msg::warning(this, QStringLiteral("Die Hilfedatei \"hilfe/index.html\" wurde nicht gefunden."));
        return;
    }
    Msg::openFile(this, file, QStringLiteral("Die Hilfedatei konnte nicht geöffnet werden: ") + file);
}

void TForm1::zurHomepageExecute() {
    const QString base = UpdateCheck::baseUrl();
    if (base.isEmpty())
        return;
    Msg::openUrl(this, QUrl::fromUserInput(base), QStringLiteral("Die Homepage konnte nicht geöffnet werden: ") + base);
}

void TForm1::ActTaschenrechnerExecute() {
    const QString program = DesktopTools::calculatorProgram();
    // Not finding a calculator and failing to start it give the same warning.
    if (program.isEmpty() || !startProgram(program))
        Msg::warning(this, QStringLiteral("Der Taschenrechner konnte nicht gestartet werden."));
}
