#pragma once
// "Einstellungen/Optionen": the company-wide settings of sysdat (company data, letterhead,
// user management, central reports, birthdays in the calendar), this workstation's
// settings (proxy, print dialogs, backup at exit), the report-template check and the
// free SQL page for users who hold its right.
#include "base/ui/fieldbinder.h"
#include "data/connectionuser.h"
#include "common/programstart.h"

#include <QStandardItemModel>
#include <QPair>
#include <QPointer>
#include <QSqlDatabase>
#include <QWidget>
#include <functional>
#include <memory>

class DBGrid;
class Dataset;
class FieldSource;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSqlQueryModel;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

class TOptionen : public QWidget {
    Q_OBJECT
public:
    // What the options need of the main window.
    struct Hooks {
        ProgramStart::IniSettings *ini = nullptr; // proxy server/user, backup folder of this run
        QString *proxyPassword = nullptr;
        QPointer<QAction> directSql;          // its right opens the DirectSQL page
        QPointer<QAction> userPages;          // its right (the options' own) opens the user pages
        QPointer<QAction> personalverwaltung; // "Mitarbeiter"
        std::function<QList<QPair<QString, QString>>()> governedActions;
    };
    TOptionen(const QSqlDatabase &db, const Hooks &hooks, QWidget *parent = nullptr);
    ~TOptionen() override;

    Dataset *tablesysdat() const { return m_sysdat; }
    // Stores the pending row of sysdat and this workstation's settings (the close request).
    bool saveSettings();

    // Buttons.
    void benutzerverwaltungAktivieren();
    void benutzerverwaltungDeaktivieren();
    void voreinstellungen();
    void benutzerrechte();
    void mitarbeiter();
    void zentraleBerichteOeffnen();
    void loadPicture(const QString &column);
    void clearPicture(const QString &column);
    void editRichText(const QString &column);
    void btnberichtsvorlagencheckClick();
    void directSqlOpen();
    void directSqlExec();
    void setCompanyType(int choice); // 1 registered company, 2 trade/other

    QTabWidget *PageControl1 = nullptr;
    QRadioButton *rbFirma = nullptr;
    QRadioButton *rbGewerbe = nullptr;
    QComboBox *wwDBLookupCombo1 = nullptr;
    QLineEdit *edtproxyserver = nullptr;
    QLineEdit *edtproxyuser = nullptr;
    QLineEdit *edtproxypassword = nullptr;
    QPushButton *btnAktivieren = nullptr;
    QPushButton *btnDeaktivieren = nullptr;
    QLabel *lblBenutzerHinweis = nullptr;
    QPushButton *btnVoreinstellungen = nullptr;
    QPushButton *btnBenutzerrechte = nullptr;
    QLabel *lblBenutzerRecht = nullptr;
    QCheckBox *wwCheckBox13 = nullptr;
    QCheckBox *wwCheckBox11 = nullptr;
    QCheckBox *wwCheckBox15 = nullptr;
    QCheckBox *checkdbsicherung = nullptr;
    QLineEdit *datensicherungspfad = nullptr;
    QCheckBox *wwCheckBox14 = nullptr;
    QTreeWidget *Berichtsliste = nullptr;
    QPushButton *btnberichtsvorlagencheck = nullptr;
    QLineEdit *edtBasisadresse = nullptr; // [Web] Basisadresse
    QLineEdit *wwDBEdit100 = nullptr;
    QPushButton *btnOpen = nullptr;
    QPushButton *btnExec = nullptr;
    QLabel *lblDirectSqlRecht = nullptr;
    QLabel *lblDirectSqlZeilen = nullptr; // says when OPEN shows only the first rows
    DBGrid *wwDBGrid1 = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QWidget *buildFirmendaten();
    QWidget *buildAllgemeines();
    QWidget *buildGeschaeftsbogen();
    QWidget *buildBerichtsvorlagen();
    QWidget *buildDirectSql();
    QWidget *field(const FieldBinder::Field &f, QWidget *parent);
    QLineEdit *textField(const QString &column, const QString &hint, QWidget *parent);
    void openData();
    void releaseData();
    void fillFromRow();
    bool postRow();
    void updateUserButtons();
    // Whether the user pages may act now; tells the user when not.
    bool userPagesAllowed();
    void updateDirectSql();
    void fillCountries();
    void showPicture(const QString &column);
    // Writes a picture column of the one row (NULL clears it) on its own statement.
    void storePicture(const QString &column, const QVariant &bmp);
    void setUserManagement(bool on);
    // Stores a changed server address; an invalid one is refused with a message.
    bool storeBaseUrl();

    ConnectionRef m_db;
    Hooks m_hooks;
    Dataset *m_sysdat = nullptr;
    std::unique_ptr<FieldSource> m_source;
    FieldBinder *m_fields = nullptr;
    QStandardItemModel *m_query = nullptr; // what OPEN read
    QHash<QString, QLabel *> m_pictures;
    QLabel *lblNachname = nullptr;
    QLabel *lblFirma = nullptr;
    QLabel *lblVorname = nullptr;
    QLineEdit *edtVorname = nullptr;
    bool m_setUp = false;
};
