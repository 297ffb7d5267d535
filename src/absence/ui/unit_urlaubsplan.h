#pragma once
// The vacation plan (window "Urlaubsplan"): the vacations ("Urlaub") of all employees over
// one to twelve months, each a bar with the employee, the period, the booked days, the
// status and the remark; printing and an HTML page. Made once and shown again.
#include "data/connectionuser.h"
#include "absence/planer.h"

#include <QSqlDatabase>
#include <QWidget>
#include <functional>

class IniFile;
class MultiMonthPlanner;
class QPrinter;
class QSpinBox;

class TUrlaubsplan : public QWidget {
    Q_OBJECT
public:
    // `ini`: the settings file (section "Urlaubsplan"); the window does not own it.
    TUrlaubsplan(const QSqlDatabase &db, IniFile *ini, QWidget *parent = nullptr);

    // The opener of the written page (the main window's, a test's); none: the desktop's.

    void aktualisieren();
    bool htmlDatei();
    void printOn(QPrinter &printer);

    MultiMonthPlanner *planner() const { return m_planner; }
    QSpinBox *jahr() const { return m_jahr; }
    QSpinBox *startMonat() const { return m_start; }
    QSpinBox *anzahlMonate() const { return m_anzahl; }
    const QList<Absence::Fehlzeit> &zeilen() const { return m_rows; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool moveBar(const Planner::Item &item, const QDate &start, const QDate &end);
    void drucken();
    ConnectionRef m_db;
    IniFile *m_ini;
    QSpinBox *m_jahr = nullptr;
    QSpinBox *m_start = nullptr;
    QSpinBox *m_anzahl = nullptr;
    MultiMonthPlanner *m_planner = nullptr;
    QList<Absence::Fehlzeit> m_rows;
    bool m_filling = false;
};
