#pragma once
#include "common/programstart.h"
#include "common/security.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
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
    // Enables, disables, shows and hides the actions from the start state and the
    // logged-in user's rights; rights come last, so nothing else lifts them.
    void applyActionStates();

    // Connect and upkeep (the connect module does the work).
    bool datenbankverbinden(QString *error, bool *opened = nullptr);
    void datenbanktrennen();
    void farbensetzen();
    void kalkalletermine();
    // Dashboard refresh (status text, today's appointments, messages).
    void kalkwiedervorlagen();
    // Login dialog with up to three attempts; true when a user logged in.
    bool runLogin();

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

signals:
    // The program is to end (second copy, settings file, cancelled login).
    void endRequested(int exitCode);
    // The deferred start has completed.
    void started();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void setSplash(const QString &text, const QString &percent = QString());
    void closeSplash();
    void setInternetState(bool online);
    void applyRefreshInterval();
    void restoreToolPanel();
    void saveToolPanel();
    void refreshCaption();
    void endProgram(int exitCode);

    void ActPersonalverwaltungExecute();
    void ActBeendenExecute();
    void actabmeldenExecute();
    void actbenutzerpasswortaendernExecute();
    void ActNetzwerkeinstellungenExecute();
    void actaktualisierenExecute();

    StartState m_state = StartState::Created;
    bool m_firstShowDone = false;
    bool m_closePending = false;
    bool m_userManagement = false;
    bool m_online = false;
    QDate m_buildDate;
    QHash<QString, Security::Effect> m_rights; // keys in lower case
    QPointer<Tsplash> m_splash;
    QHash<QString, QMenu *> m_menus;
};

extern TForm1 *Form1;
