#pragma once
// Remaining vacation of all employees per year (window "Resturlaub") and the absence
// statistics over all absences and per month (window "Statistik").
#include "data/connectionuser.h"
#include "absence/absence_dataset.h"

#include <QDate>
#include <QDialog>
#include <QSqlDatabase>

class DBGrid;
class QCheckBox;
class QComboBox;
class QTabWidget;
class ReportBar;

class TResturlaub : public QDialog {
    Q_OBJECT
public:
    explicit TResturlaub(const QSqlDatabase &db, QWidget *parent = nullptr);
    Dataset *resturlaub() const { return m_ds; }
    DBGrid *grid() const { return m_grid; }

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    // Reads the list with the filters of the two check boxes.
    void refresh();
    ConnectionRef m_db;
    Dataset *m_ds = nullptr; // tableResturlaub
    DBGrid *m_grid = nullptr;
    QCheckBox *m_nurAktive = nullptr;
    QCheckBox *m_ausblenden = nullptr;
    ReportBar *m_toolbar = nullptr;
};

class TStatistik : public QDialog {
    Q_OBJECT
public:
    explicit TStatistik(const QSqlDatabase &db, QWidget *parent = nullptr);
    Dataset *alle() const { return m_alle; }
    Dataset *monat() const { return m_monat; }
    QTabWidget *pages() const { return m_pages; }
    QComboBox *monatsliste() const { return m_monate; }
    QDate gewaehlterMonat() const { return m_gewaehlt; }

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    QWidget *buildAllePage();
    QWidget *buildMonatPage();
    void openAlle();
    void pageChanged(int index);
    void chooseMonth(int index);
    // A pending grid edit is stored; false (with the message shown) when it is refused.
    bool postPending();
    ConnectionRef m_db;
    Dataset *m_alle = nullptr;  // tableFZAlle
    Dataset *m_monat = nullptr; // queryFZMonat
    QTabWidget *m_pages = nullptr;
    DBGrid *m_gridAlle = nullptr;
    DBGrid *m_gridMonat = nullptr;
    QComboBox *m_monate = nullptr;
    QList<QDate> m_monatsListe; // queryMJ
    QDate m_gewaehlt;
    bool m_opened = false;
    ReportBar *m_alleBar = nullptr;
    ReportBar *m_monatBar = nullptr;
};
