#pragma once
// "Daten-Export": any table of the shared database in a grid, exported to a spreadsheet
// file named after the table. Read-only until the panel above the grid is double-clicked;
// tables without a key and views stay read-only.
#include "data/connectionuser.h"
#include "personnel/datenexport.h"

#include <QDialog>
#include <QSqlDatabase>

class DBGrid;
class Dataset;
class QAction;
class QComboBox;
class QFrame;
class QLabel;

class TDatenExport : public QDialog {
    Q_OBJECT
public:
    explicit TDatenExport(const QSqlDatabase &db, QWidget *parent = nullptr);
    ~TDatenExport() override;

    // Loads the table named by the list's text; a name the database does not list is
    // refused with a message. False when nothing was loaded.
    bool loadTable();
    // The double-click on the panel: from now on cells of a table with a key can be changed.
    void makeEditable();
    bool exportTable();

    QComboBox *Berichtsauswahl = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *lblhinweis = nullptr;
    DBGrid *wwDBGrid1 = nullptr;
    Dataset *ADOQuery4 = nullptr;
    QAction *actSchliessen = nullptr;
    QAction *actExportieren = nullptr;
    QAction *actSpalten = nullptr; // the column chooser

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    bool closeQuery();
    void applyEditable();
    void releaseData();
    ConnectionRef m_db;
    Employee::DataExport::TableInfo m_info;
    bool m_editable = false;
    bool m_setUp = false;
    bool m_closed = false;
};
