#pragma once
// Result window of the quick search ("Quick-Search"): searches at once with the caller's
// value, shows at most 100 hits, lets the user refine the search and hands the chosen
// row back to the caller.
#include "data/connectionuser.h"
#include "common/schnellsuche.h"

#include <QDialog>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <optional>
#include <QTimer>

class DBGrid;
class QAbstractItemDelegate;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class RecordTableModel;

class TErgebnisSchnellsuche : public QDialog {
    Q_OBJECT
public:
    explicit TErgebnisSchnellsuche(const QSqlDatabase &db, QWidget *parent = nullptr);

    // Extra fields of a multi-field search: they apply to the first search only.
    QString schnellsuchfeld2, schnellsuchfeld3, schnellsuchfeld4;

    // True when the window was closed with a row chosen ("velmosearch" open).
    bool chosen() const { return m_chosen; }
    // The chosen row; empty when nothing was chosen. Fields are found without case.
    QSqlRecord record() const { return m_record; }
    QVariant value(const QString &field) const { return m_record.value(field); }

    // Runs the search with the window's table, field, value and match option.
    void suchen();
    // Closes the window with the current row chosen.
    void choose();

    QLabel *label999;             // the table or view searched
    QComboBox *combosearchfield;  // the field searched
    QLineEdit *wwDBEdit1;         // the search value
    QCheckBox *wwCheckBox1;       // "Uebereinstimmung nur am Anfang"
    QCheckBox *checkAutoClose;    // hidden: choose a single hit at once
    QPushButton *btnstart;
    QLabel *lablSuchergebnis;
    QPushButton *btnabbrechen;
    QToolBar *toolbar;
    QAction *actClose, *actFirst, *actPrior, *actNext, *actLast;
    DBGrid *wwDBGrid1;
    RecordTableModel *velmosearch;
    QTimer timer1;

    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void setResultLine(const QString &text, int winColor);
    void refillFields();
    void moveTo(int row);
    ConnectionRef m_db;
    QAbstractItemDelegate *m_swatch = nullptr; // colour swatches of a column "Farbe"
    QSqlRecord m_record;
    bool m_chosen = false;
};

namespace TGF {
// connection "1" is the shared database connection. Each returns the chosen row; none
// when the search was cancelled or nothing was chosen.
std::optional<QSqlRecord> Schnellsuche(const QString &connection, const QString &tablename, const QString &feldname, const QString &value,
                 bool autosearch);
std::optional<QSqlRecord> SchnellsucheMulti(const QString &connection, const QString &tablename, const QString &feldname,
                      const QString &feldname2, const QString &feldname3, const QString &feldname4,
                      const QString &value, bool autosearch);
// The same on a given connection.
std::optional<QSqlRecord> SchnellsucheMulti(const QSqlDatabase &db, const QString &tablename, const QStringList &feldnamen,
                      const QString &value, bool autosearch);
} // namespace TGF
