#pragma once
// The employee record "Mitarbeiter": one row of Personal with its contact log and
// document archive. Created once, then shown again; closing only hides it.
#include "personnel/employee.h"

#include <QHash>
#include <QSqlDatabase>
#include <QWidget>
#include <functional>

class DBGrid;
class Dataset;
class ListCombo;
class QAction;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QFormLayout;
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
    static void setSharedDatabase(const QSqlDatabase &db);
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
    QWidget *fieldWidget(const QString &column) const { return m_fields.value(column.toLower()).widget; }
    QAction *action(const QString &objectName) const;
    // Sets berichtsname and the dataset slots of a report of this window.
    void bindReport(const QString &report);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    enum class Kind {
        Text,
        Secret,
        Number,
        Money,
        Date,
        Bool,
        Combo,
        List,
        ReadOnly,
        Block,
        Rich,
        Color,
        Hash
    };
    struct Field {
        QString column;
        Kind kind = Kind::Text;
        QWidget *widget = nullptr;
        int decimals = 0;
    };

    void buildHeader(QVBoxLayout *lay);
    QWidget *buildStammdaten();
    QWidget *buildVerwaltung();
    QWidget *buildSondereinstellungen();
    QWidget *buildGespraeche();
    QWidget *buildDokumentarchiv();
    QWidget *addField(QFormLayout *form, const QString &caption, const QString &column, Kind kind,
                      int decimals = 0);
    QPushButton *newListButton(const QString &objectName, const QString &list);
    QAction *addAction(QToolBar *bar, const QString &name, const QString &text, const QString &hint,
                       const std::function<void()> &run);

    void openData();
    void showRow();
    void showField(const Field &f);
    void fieldEdited(const QString &column);
    bool setValue(const QString &column, const QVariant &value);
    bool beginEdit();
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
    void changeNumber(const QString &typed);
    void postcodeLookup(const QString &field);
    void chooseColor();
    void loadSignature();
    void clearSignature();
    void showSignature();
    void editRich(const QString &column, const QString &title);
    void copyMailData();
    void setLoginPassword();
    void workPlanChosen();
    void countryChosen();
    void openListWindow(const QString &list);
    void openArchive();
    void addArchiveFile();
    void dropIntoArchive(const QList<QUrl> &urls);
    void setupArchive();
    void runReport(const QString &report, int operation);
    void editContactNote();

    QSqlDatabase m_db;
    Dataset *m_personal = nullptr;
    Dataset *m_contacts = nullptr;
    QSqlQueryModel *m_absences = nullptr;
    QSqlQueryModel *m_rest = nullptr;

    QHash<QString, Field> m_fields; // lower-case column -> field
    QTabWidget *m_pages = nullptr;
    ListCombo *m_search = nullptr;
    QSqlQueryModel *m_searchModel = nullptr;
    QLabel *m_headNachname = nullptr;
    QLabel *m_headVorname = nullptr;
    QLabel *m_headNummer = nullptr;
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

    bool m_loading = false;
    bool m_shownOnce = false;
    QHash<QString, QString> m_textOnEnter; // lower-case column -> text when the edit got the focus
};
