#pragma once
// The connection settings of this workstation (the row of localsysdat).
#include "data/localsettings.h"

#include <QDialog>
#include <QSqlDatabase>
#include <memory>

class FieldBinder;
class FieldSource;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TNetzwerkeinstellungen : public QDialog {
    Q_OBJECT
public:
    // Works on the local settings connection of the data module unless one is given.
    explicit TNetzwerkeinstellungen(QWidget *parent = nullptr, const QSqlDatabase &local = QSqlDatabase());
    ~TNetzwerkeinstellungen() override;

    void btneinstellenClick();
    void bt3einstellenClick();
    void btnVerbindungtestenClick();
    // Stores the row (Übernehmen); false when it could not be written.
    bool post();

    QLineEdit *wwDBEdit1 = nullptr;     // Datenbankpfad
    QLineEdit *wwDBEdit2 = nullptr;     // DateiAblagePfad (file mode)
    QCheckBox *checkSQLDB = nullptr;    // Internetverbindung
    QLineEdit *wwDBEdit5 = nullptr;     // IPAdresse
    QLineEdit *wwDBEdit3 = nullptr;     // Benutzername
    QLineEdit *wwDBEdit9 = nullptr;     // FTPPasswort
    QLineEdit *wwDBEdit10 = nullptr;    // SQLDatenbankname
    QComboBox *wwDBComboBox1 = nullptr; // FTPBenutzer
    QLineEdit *wwDBEdit4 = nullptr;     // DateiAblagePfad (server mode)
    QPushButton *btnVerbindungtesten = nullptr;
    QAction *actUebernehmen = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void showRow();
    void takeEdits();
    void setEditing(bool on);
    void closeQuery();

    QSqlDatabase m_db;
    LocalSettings::Row m_row;
    std::unique_ptr<FieldSource> m_source;
    FieldBinder *m_fields = nullptr;
    bool m_editing = false;
    bool m_loading = false;
    bool m_closed = false;
};
