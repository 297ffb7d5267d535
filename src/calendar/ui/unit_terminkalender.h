#pragma once
// The appointment calendar: day planner with month calendar and settings, month view,
// and the appointment list with its report and export. Made once; closing hides it.
#include "calendar/kalender.h"

#include <QWidget>
#include <functional>

class DBGrid;
class Dataset;
class QCheckBox;
class QComboBox;
class DateInput;
class QLabel;
class QLineEdit;
class QTimer;
class QProgressBar;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TDayPlanner;
class TMonthCalendar;
class TMonthView;

class TTerminkalender : public QWidget {
    Q_OBJECT
public:
    explicit TTerminkalender(QWidget *parent = nullptr);
    ~TTerminkalender() override;
    // The one window of the run (made on first use).
    static TTerminkalender *instance();
    static TTerminkalender *existing();

    // Shows a day in the day planner (and the month calendar); the first page on request.
    void showDay(const QDate &day, bool firstPage);
    // Applies the settings in memory to the day planner.
    void kalendersettings();
    // Reloads the list page for its period.
    void kalkterminliste();
    // Reads the entries again (rebuilding the birthday entries first).
    void aktualisieren();
    // Writes KALENDER.INI (close request and program end).
    void saveSettings();

    const Calendar::Settings &settings() const { return m_settings; }
    const QList<Termine::Termin> &rows() const { return m_rows; }
    // Opens an appointment (by key) in the editor and stores it on OK.
    bool editTermin(const QString &uid);
    // A new appointment over a period, opened in the editor; stored only on OK.
    bool newTermin(const QDateTime &start, const QDateTime &end, bool reminder, const QString &text = QString());
    bool deleteTermin(const QString &uid, bool ask);
    // Two-way synchronisation with the calendar server ("Synchronisation").
    void btnsynchroniClick();
    // Sends one appointment to the calendar server.
    bool transferTermin(const QString &uid);
    bool syncRunning() const { return m_syncing; }
    // Draws the day planner's days or the month view onto a printer (also a PDF file).
    void printTo(QPrinter &printer, bool month);
    QString printTitle(bool month) const;

    QTabWidget *PageControl1 = nullptr;
    TDayPlanner *DBPlanner1 = nullptr;
    TMonthCalendar *MonthCalendar1 = nullptr;
    TMonthView *DBPlannerMonthView1 = nullptr;
    QCheckBox *wwCheckBox1 = nullptr;
    QRadioButton *RadioGroup1Zeit = nullptr;
    QRadioButton *RadioGroup1Text = nullptr;
    QComboBox *wwDBComboBox1 = nullptr;
    QComboBox *unitgroup = nullptr;
    QSpinBox *wwDBSpinEdit1 = nullptr;
    QSpinBox *wwDBSpinEdit2 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QPushButton *btnsynchroni = nullptr;
    DateInput *pickSYNCTermine = nullptr;
    QLabel *VrBlinkLed1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *Label91 = nullptr;
    QLabel *Label44 = nullptr;
    QLineEdit *edtCalDavAdresse = nullptr;
    QLineEdit *edtCalDavBenutzer = nullptr;
    QLineEdit *edtCalDavPasswort = nullptr;
    QPushButton *btnCalDavSpeichern = nullptr;
    DateInput *pickDatumvon = nullptr;
    DateInput *pickDatumbis = nullptr;
    DBGrid *wwDBGrid1 = nullptr;
    Dataset *querytermine = nullptr;

signals:
    // The settings took effect (the reminders follow the caption type).
    void settingsApplied(int captionType);
    // A synchronisation starts (true) or ends (false): the reminders pause meanwhile.
    void synchronising(bool running);

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QWidget *buildDayPage(QWidget *parent);
    QWidget *buildMonthPage(QWidget *parent);
    QWidget *buildListPage(QWidget *parent);
    // Makes the month view (1) or the list (2) the first time it is needed.
    void ensurePage(int index);
    void pageChosen(int index);
    void loadRows();
    // Reads when the held rows do not cover the shown period (and `also`, when given).
    void ensureLoaded(std::pair<QDate, QDate> also = {});
    // The days the pages show now: the day planner's, the month calendar's month with the
    // weeks around it, and the month view's six weeks when it is shown.
    std::pair<QDate, QDate> neededPeriod() const;
    void refreshViews();
    void refreshMonthView();
    void settingsChanged();
    bool changeTimes(const PlannerItem &item, const QDateTime &start, const QDateTime &end);
    bool store(Termine::Termin &t, bool isNew);
    // Runs a write; a refusal or error is shown and the rows are read again. True when written.
    bool write(const std::function<void()> &save);
    // "Kalender drucken": the day planner (portrait) or the month view (landscape) drawn as
    // a page with the period as its title.
    void printCalendar(bool month);
    void deleteSelected(const QVariantList &keys);
    QSqlDatabase db() const;
    Termine::Termin *rowOf(const QString &uid);
    QWidget *buildSyncBox(QWidget *parent);
    void loadAccount();
    bool saveAccount();
    void setIndicator(const QString &color);

    Calendar::Settings m_settings;
    QList<Termine::Termin> m_rows;
    QDate m_day;
    QDate m_loadedFrom; // the rows held cover [m_loadedFrom, m_loadedTo)
    QDate m_loadedTo;
    QDate m_readFrom; // m_loadedFrom, or later when the 90-day box limits the read
    bool m_active = false;
    bool m_syncing = false;
    QTimer *m_blink = nullptr;
    bool m_blinkOn = false;
};
