#pragma once
// The overtime balances of all employees with their bookings (window "ListeUeberstunden").
// Made once and kept for the whole run; closing hides it.
#include "data/connectionuser.h"
#include "absence/absence_dataset.h"

#include <QSqlDatabase>
#include <QWidget>

class QLabel;
class ReportBar;
class MasterDetailGrid;

class TListeUeberstunden : public QWidget {
    Q_OBJECT
public:
    explicit TListeUeberstunden(const QSqlDatabase &db, QWidget *parent = nullptr);

    Dataset *liste() const { return m_liste; }
    MasterDetailGrid *grid() const { return m_grid; }
    // The footer's total, "#,##0.00".
    QString footerText() const;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void updateFooter();
    ConnectionRef m_db;
    Dataset *m_liste = nullptr; // queryliste
    MasterDetailGrid *m_grid = nullptr;
    QLabel *m_footer = nullptr;
    ReportBar *m_toolbar = nullptr;
};
