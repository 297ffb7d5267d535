#pragma once
#include "common/programstart.h"
#include "common/security.h"

#include <QDate>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QDockWidget;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTimer;
class TMonthCalendar;
class Tsplash;

// The main window: start-up road, deferred start, shutdown, and the frame every module
// is opened from.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    enum class StartState {
        Created,      // paths set, nothing open
        FirstShowing, // start-up road running
        Waiting,      // Timer1 armed
        Starting,     // deferred start running
        Started,      // connected (and logged in)
        NotConnected, // the connect failed; settings can be corrected
        Ended,        // the start-up road stopped; the program ends
        ShutDown
    };

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The start-up road (first showing). False when it stopped (the program ends).
    bool FormShow();
    // The deferred start; other modules call it again to reconnect after they
    // disconnected the shared database.
    void Timer1Timer();
    // The shutdown; never refuses, but waits while the deferred start runs.
    bool FormCloseQuery();

    StartState startState() const { return m_state; }
    bool userManagement() const { return m_userManagement; }

    // Actions are found by object name; rights address them by it.
    QAction *action(const QString &objectName) const;
    // Creates an action of the main window; one that needs the database stays disabled
    // until the deferred start has completed.
    QAction *createAction(const QString &objectName, const QString &caption, bool needsDatabase);
    QMenu *menu(const QString &title);
    // Object name and caption of every action the rights can govern (for the rights dialog).
    QList<QPair<QString, QString>> governedActions() const;
    // Enables, disables, shows and hides the actions from the start state and the
    // logged-in user's rights; rights come last, so nothing else lifts them.
    void applyActionStates();

    // Connect and upkeep (the connect module does the work).
    bool datenbankverbinden(QString *error, bool *opened = nullptr);
    // Asks every user of the shared connection to save what is pending (the field being
    // typed in first). A refusal is shown and gives false; nothing was closed then.
    bool savePendingEdits();
    // savePendingEdits(); when the server went away it is reached once more, and what
    // still cannot be stored is dropped only when the user agrees ("Änderungen verwerfen?"
    // naming the windows). False keeps everything as it is.
    bool storePendingEdits();
    bool dropPendingEdits();
    // The one way to close the shared connection: savePendingEdits(), then every user is
    // released and the connection closed. False (still connected) when a save was refused.
    bool datenbanktrennen();
    void farbensetzen();
    void kalkalletermine();
    // Dashboard refresh (status text, today's appointments, unread messages, time).
    // Database errors reach the caller (Db::Error).
    void kalkwiedervorlagen();
    // Tick of the refresh timer: internet state, then the dashboard when it is due; a
    // failure goes to the daily log.
    void VrTimer1Timer();
    // Marks the days with entries of the month shown in MonthCalendar1.
    void refreshCalendarEvents();
    // Login dialog with up to three attempts; true when a user logged in. The name of a
    // successful login is kept as the next preset only when rememberUser is set (the
    // deferred start).
    bool runLogin(bool rememberUser);
    // Ends the session of the logged-in user before another one logs in: pending edits
    // are stored or asked about as at program exit, then every other window of the
    // program closes and is destroyed, so the next user starts from the main window.
    // False when a window kept its edit (the user stays logged in).
    bool endSession();

    // --- windows of the actions ---------------------------------------------------------
    // How an action opens its window: Modal (created, shown modally, freed), Kept (created
    // once, then shown again, raised and restored from minimised; closing hides it), New (a
    // new window each time). Declared takes the style the action is declared with.
    enum class OpenStyle { Declared, Modal, Kept, New };
    // Creates the window of an action; the parent is the main window.
    using WindowFactory = std::function<QWidget *(QWidget *parent)>;
    // Makes `personalnummer` the current employee of an opened window; false when not found.
    using Locator = std::function<bool(QWidget *window, int personalnummer)>;
    // Gives an action its window: the action becomes available (start state and rights
    // still apply) and opens the window in its style. Registering again replaces it.
    void registerWindow(const QString &actionName, WindowFactory factory,
                        OpenStyle style = OpenStyle::Declared, Locator locate = {});
    // The same for an action that does something other than open a window of its own.
    void registerHandler(const QString &actionName, std::function<void()> handler);
    bool isRegistered(const QString &actionName) const;
    OpenStyle openStyle(const QString &actionName) const;
    // Opens the action's window as its trigger does; returns the kept or new window
    // (nullptr for a modal one, an unregistered action or a handler).
    QWidget *openWindow(const QString &actionName);
    // The window of a kept action; nullptr before it was first opened.
    QWidget *keptWindow(const QString &actionName) const;

    // Enter in the employee search field: the quick search, then the employee record.
    void wwDBEdit3KeyPress();
    // Runs the employee quick search ("SucheMitarbeiter") for a value and returns the
    // personnel number of the chosen row, none when nothing was chosen.
    static std::function<std::optional<int>(QWidget *parent, const QString &value)> schnellsucheMitarbeiter;
    // Starting a program (tests replace it).
    static std::function<bool(const QString &program)> startProgram;

    // Saves and restores the tool-panel bar (Toolpanel.INI); Image1 shows it again.
    void restoreToolPanel();
    void saveToolPanel();
    void Image1Click();
    void lbltermineheuteClick();
    void lblinterneMitteilungenClick();
    void MonthCalendar1DaySelect(const QDate &date);

    // The settings of Aktualisierung.INI read by the first showing (the options window
    // shows and edits them).
    ProgramStart::IniSettings iniSettings;
    QString proxyPassword;

    // The quick backup at shutdown; set by the backup module. Returns false with a
    // reason when it failed.
    static std::function<bool(QString *error)> quickBackupHandler;

    QTimer *Timer1 = nullptr;
    QTimer *VrTimer1 = nullptr;
    QComboBox *edtAktualisierungsintervall = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *statusInternet = nullptr; // status panel 4
    QLabel *statusText = nullptr;     // status panel 5
    QLabel *Label1 = nullptr;         // time of the last refresh
    QLabel *statusDate = nullptr;     // status panel 0
    QLabel *statusTime = nullptr;     // status panel 1
    QLabel *statusInternetImage = nullptr;
    QLabel *lblanzahltermine = nullptr;
    QLabel *lbltermineheute = nullptr;
    QLabel *AnzahlMitteilungen = nullptr;
    QLabel *lblinterneMitteilungen = nullptr;
    QLabel *labeltest = nullptr;
    QLabel *Image1 = nullptr;
    QLineEdit *wwDBEdit3 = nullptr;
    QDockWidget *AdvToolPanel1 = nullptr;
    QFrame *AdvPanel10 = nullptr;
    TMonthCalendar *MonthCalendar1 = nullptr;

signals:
    // The program is to end (second copy, settings file, cancelled login).
    void endRequested(int exitCode);
    // The deferred start has completed.
    void started();
    // The calendar window is to show this day (on its first page when asked); sent before
    // actKalender runs.
    void calendarDayChosen(const QDate &day, bool firstPage);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void buildActions();
    QWidget *buildToolPanel();
    void buildDashboard();
    void buildStatusBar();
    // The registrations of the module windows.
    void registerModuleWindows();
    void updateStatusClock();
    void setSplash(const QString &text, const QString &percent = QString());
    void closeSplash();
    void setInternetState(bool online);
    void applyRefreshInterval();
    void refreshCaption();
    void endProgram(int exitCode);
    // Every window of the program but this one (menus, tool tips and the floating tool
    // panel belong to the main window), shown or kept hidden.
    QList<QPointer<QWidget>> sessionWindows() const;
    // Closes the shown windows (each stores or asks about its edit), then has the owner of
    // the connection store what hidden ones hold. False when something kept its edit.
    bool closeSessionWindows();
    // Menus whose entries are all hidden are hidden themselves.
    void updateMenuVisibility();

    void ActBeendenExecute();
    void actabmeldenExecute();
    // Abmelden and the next login; with a message first when the user's account was
    // disabled or removed meanwhile.
    void logOutAndIn(const QString &why = QString());
    // The user's account is gone: his session ends once whatever noticed it is done.
    void noteRemovedAccount();
    void endRemovedSession();
    void actbenutzerpasswortaendernExecute();
    void ActNetzwerkeinstellungenExecute();
    void actaktualisierenExecute();
    void ActHilfeExecute();
    void zurHomepageExecute();
    void ActTaschenrechnerExecute();

    StartState m_state = StartState::Created;
    bool m_firstShowDone = false;
    bool m_closePending = false;
    bool m_userManagement = false;
    bool m_superuserWarned = false; // the warning of a superuser login comes once a run
    // Between Abmelden and the next login nobody is logged in: the data actions are off.
    bool m_loggedOut = false;
    // Who logged in last (empty before the first login): a reconnect's login by another
    // user ends that session's windows.
    QString m_sessionUser;
    bool m_answersRights = false;
    bool m_online = false;
    QDate m_buildDate;
    bool m_updategefunden = false; // a newer version was found at start: no quick backup
    // The logged-in user's rights, read again at the moment of use.
    Security::SessionRights m_rights;
    bool m_endingRemovedSession = false;
    QPointer<Tsplash> m_splash;
    QHash<QString, QMenu *> m_menus;
    bool m_mainWasLastActive = true;
    QTimer *m_statusClock = nullptr;

    struct WindowEntry {
        WindowFactory factory;
        std::function<void()> handler;
        OpenStyle style = OpenStyle::Kept;
        Locator locate;
        QPointer<QWidget> kept;
    };
    QHash<QString, WindowEntry> m_windows;
    QHash<QString, OpenStyle> m_declaredStyles;
};

extern TForm1 *Form1;
