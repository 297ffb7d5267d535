#pragma once
// The employee record "Mitarbeiter": one row of Personal with its contact log and
// document archive. Created once, then shown again; closing only hides it.
#include "common/berichte.h"
#include "data/connectionuser.h"
#include "personnel/employee.h"

#include <QSqlDatabase>
#include <QWidget>
#include <functional>
#include <memory>

class DBGrid;
class Dataset;
class DatasetSource;
class FieldBinder;
class ListCombo;
class QAction;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;
class QTabWidget;
class QTableView;
class QToolBar;
class QListView;
class QUrl;
class QVBoxLayout;

class TMitarbeiter : public QWidget {
    Q_OBJECT
public:
    explicit TMitarbeiter(const QSqlDatabase &db, QWidget *parent = nullptr);
    ~TMitarbeiter() override;

    // The one instance on the shared connection, created on first use.
    static TMitarbeiter *instance();
    // Shows the window (restored, in front); a number > 0 is located afterwards.
    static TMitarbeiter *showEmployee(int personalnummer = 0);

    // Locates an employee by number; false when there is none.
    bool locatePersonalnummer(int personalnummer);
    // Appends a new employee row and puts the focus into the number.
    void appendEmployee();
    // The archive folder of the current employee as edtarchiv shows it.
    QString archiveFolder() const;
    // Builds the address block of the current row (also used before a document run).
    void adressebilden();
    // Saves a pending edit; false with the error shown when the store failed.
    bool savePending();

    Dataset *tablePersonal() const { return m_personal; }
    Dataset *tablePEGespr() const { return m_contacts; }
    QSqlQueryModel *tableFehlzeiten() const { return m_absences; }
    QSqlQueryModel *tableResturlaubMA() const { return m_rest; }
    QTabWidget *pages() const { return m_pages; }
    QWidget *fieldWidget(const QString &column) const;
    QAction *action(const QString &objectName) const;
    // The run of a report of this window: its name and dataset slots.
    TGF::Berichtslauf bindReport(const QString &report);

protected:
    void showEvent(QShowEvent *e) override;
    // Opens the employees (when closed) and shows the first; on showing and after a reconnect.
    void load();
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void buildHeader(QVBoxLayout *lay);
    QWidget *buildStammdaten();
    QWidget *buildVerwaltung();
    QWidget *buildSondereinstellungen();
    QWidget *buildGespraeche();
    QWidget *buildDokumentarchiv();
    QPushButton *newListButton(const QString &objectName, const QString &list);
    QAction *addAction(QToolBar *bar, const QString &name, const QString &text, const QString &hint,
                       const std::function<void()> &run);

    void openData();
    void showRow();
    // A field was left: the look-ups, the address block and the checks that follow it.
    void fieldLeft(const QString &column, bool changed);
    bool setValue(const QString &column, const QVariant &value);
    bool beginEdit();
    // Esc: drops the edit in progress; false when there was none.
    bool cancelEdit();
    void showError(const QString &message);
    void afterScroll();
    void refreshDetails();
    void refreshSearchList();
    void fillList(const QString &column);
    void updateButtons();
    int currentNumber() const;

    // The account fields are read-only for a user without the account right.
    void updateAccountFields();
    // A login name entered for a row without a password asks for one.
    void askLoginPassword();
    void computeNumber();
    // A stored employee's number changed: asks, then moves everything that refers to it.
    void changeNumber(const QVariant &typed);
    void postcodeLookup(const QString &field);
    void loadSignature();
    void clearSignature();
    void showSignature();
    void editRich(const QString &column, const QString &title);
    void copyMailData();
    bool setLoginPassword(const QString &typed);
    void workPlanChosen();
    void countryChosen();
    void openListWindow(const QString &list);
    void openArchive();
    void addArchiveFile();
    void dropIntoArchive(const QList<QUrl> &urls);
    void setupArchive();
    void runReport(const QString &report, int operation);
    void editContactNote();

    ConnectionRef m_db;
    Dataset *m_personal = nullptr;
    Dataset *m_contacts = nullptr;
    QueryModel *m_absences = nullptr;
    QueryModel *m_rest = nullptr;

    std::unique_ptr<DatasetSource> m_source;
    FieldBinder *m_fields = nullptr;
    QTabWidget *m_pages = nullptr;
    ListCombo *m_search = nullptr;
    QueryModel *m_searchModel = nullptr;
    FieldBinder *m_head = nullptr; // the header's displays of the row
    QPushButton *m_btnNumber = nullptr;
    QLabel *m_signature = nullptr;
    DBGrid *m_contactGrid = nullptr;
    QToolBar *m_contactBar = nullptr;

    QLineEdit *m_edtarchiv = nullptr;
    QLabel *m_archiveNote = nullptr;
    QWidget *m_archivePanel = nullptr;
    QListView *m_archiveView = nullptr;
    QFileSystemModel *m_archiveModel = nullptr;
    QCheckBox *m_checkdokuVN = nullptr;
    QLabel *m_accountHint = nullptr;
    QString m_dokumentpfad;
    QString m_addStartFolder;
    bool m_archiveRootReported = false;
    bool m_noPostcodesTold = false;
};
