#pragma once
// The sub-pages of "Personalauswertungen" in the working-time recording window: the grids
// of the payroll evaluation, their report and spreadsheet buttons, the filter buttons and
// "Daten abrufen" of the remaining vacation.
#include "timerecording/lohnauswertung.h"

#include <QMultiHash>
#include <QObject>
#include <QSqlDatabase>
#include <functional>

class DBGrid;
class DateInput;
class QTabWidget;
class QWidget;
class ReportBar;
class ReportDataModel;

class Personalauswertungen : public QObject {
    Q_OBJECT
public:
    // `auswahl` gives the window's period and employee choice at each run.
    Personalauswertungen(QWidget *window, QTabWidget *subPages, const QSqlDatabase &db,
                         std::function<TimeRecording::Auswahl()> auswahl);

    // Another connection (a reconnect): the evaluation starts afresh on it.
    void setDatabase(const QSqlDatabase &db);
    TimeRecording::Lohnauswertung *auswertung() { return &m_eval; }

    // Runs the evaluation of a sub-page with the window's period and employee choice.
    void AdvPageControl2Change(int subPage);
    // "Daten abrufen" of the sub-page "Resturlaub".
    void Button1Click();

    DBGrid *grid(const QString &name) const;
    ReportBar *reportBar(int subPage) const { return m_bars.value(subPage); }
    DateInput *resturlaubBis() const { return m_urlaubBis; }

private:
    void buildPage(int index);
    // A read-only grid over an evaluation dataset; `columns` separated by commas, no
    // `section`: the grid's default layout section.
    DBGrid *makeGrid(QWidget *parent, const char *name, const char *dataset, const char *columns,
                     const char *section);
    void followRow(DBGrid *grid, bool nachFehlart);
    void selectFirst(DBGrid *grid);

    QWidget *m_window;
    std::function<TimeRecording::Auswahl()> m_auswahl;
    QTabWidget *m_subPages;
    TimeRecording::Lohnauswertung m_eval;
    QMultiHash<QString, ReportDataModel *> m_models;
    QHash<QString, DBGrid *> m_grids;
    QHash<int, ReportBar *> m_bars;
    DateInput *m_urlaubBis = nullptr;
    bool m_running = false;
};
