#pragma once
// Internal messages of the logged-in user (window "MSGBoard"): received messages, sent
// messages with their recipients, and a page to write a new one to several users.
// Made once and kept for the whole run; closing hides it.
#include "data/connectionuser.h"
#include "calendar/mitteilungen.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QWidget>

class DBGrid;
class GridSelectionMenu;
class MasterDetailGrid;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class ReportBar;

class TMSGBoard : public QWidget {
    Q_OBJECT
public:
    explicit TMSGBoard(const QSqlDatabase &db, QWidget *parent = nullptr);

    enum Page { PageErhalten = 0, PageGesendet = 1, PageErstellen = 2 };

    // Reads the received and sent messages and the users afresh (each showing does).
    void reload();
    void loadErhalten();
    // Starts a new message on the page "Erstellen" (the toolbar's new-message button).
    void btnneuClick();
    void btnSendenClick();
    void btnAlsGelesenMarkierenClick();

    Dataset *querymitteilungen = nullptr; // received
    Dataset *queryliste = nullptr;        // sent
    Dataset *queryMSGPersonal = nullptr;  // the users to choose recipients from
    QTabWidget *AdvPageControl1 = nullptr;
    DBGrid *wwDBGrid3 = nullptr;          // received
    MasterDetailGrid *wwDBGrid1 = nullptr; // sent, with the recipients
    DBGrid *wwDBGrid2 = nullptr;          // users
    GridSelectionMenu *auswahl = nullptr;
    ReportBar *berichte = nullptr;
    QToolButton *btnneu = nullptr;
    QToolButton *btnBeenden = nullptr;
    QPushButton *btnAlsGelesenMarkieren = nullptr;
    QPushButton *btnSenden = nullptr;
    QLineEdit *edtBetreff = nullptr;
    QPlainTextEdit *edtNotiz = nullptr;
    QLabel *lblVon = nullptr;   // sender of the new message
    QLabel *lblDatum = nullptr; // its date

signals:
    // A message was marked as read: the main window refreshes its unread count.
    void messagesRead();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    QWidget *buildErhalten();
    QWidget *buildGesendet();
    QWidget *buildErstellen();
    void startNew();
    void pageChanged(int index);
    void showError(const Db::Error &e);
    int user() const;

    ConnectionRef m_db;
    Calendar::Messages::Mitteilung m_neu; // the message being written
    bool m_loading = false;
};
