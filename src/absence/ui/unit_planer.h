#pragma once
// The month planner of absences (window "Planer"): the absences of an employee circle over
// a period, one row per member and one column per day, bars moved and resized with the
// mouse; the circles and their members; a list page with report and export; printing and
// an HTML page. Every call of its action makes a new window.
#include "data/connectionuser.h"
#include "absence/planer.h"

#include <QSqlDatabase>
#include <QWidget>
#include <functional>
#include <optional>

class DBGrid;
class ListMover;
class QComboBox;
class DateInput;
class QLabel;
class QPrinter;
class QPushButton;
class QSplitter;
class QStandardItemModel;
class QTabWidget;
class QToolButton;
class ReportBar;
class TimelinePlanner;

class TPlaner : public QWidget {
    Q_OBJECT
public:
    explicit TPlaner(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent = nullptr);
    ~TPlaner() override;

    // How the HTML page is opened (default: the desktop's browser).
    // The opener of the written page (the main window's, a test's); none: the desktop's.

    // Reads the circle and the period anew ("aktualisieren").
    void aktualisieren();
    // The same, only when the circle or the period differs from what is shown.
    void aktualisierenWennGeaendert();
    void wocheSchritt(int richtung);
    void neuerKreis();
    void kreisLoeschen();
    void mitgliederSpeichern();
    // Writes "header.txt" and "planungsuebersicht.html" into the data root and opens it.
    bool htmlDatei();
    // Paints the whole plan onto the printer's page (landscape, fitted).
    void printOn(QPrinter &printer);

    QString kreis() const;
    Absence::Zeitraum zeitraum() const;
    TimelinePlanner *planner() const { return m_planner; }
    ListMover *mover() const { return m_mover; }
    QComboBox *kreisAuswahl() const { return m_kreise; }
    DateInput *von() const { return m_von; }
    DateInput *bis() const { return m_bis; }
    DBGrid *liste() const { return m_grid; }
    QTabWidget *seiten() const { return m_tabs; }
    const QList<Absence::Fehlzeit> &fehlzeiten() const { return m_rows; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    QWidget *buildTop();
    QWidget *buildMiddle();
    QWidget *buildBottom();
    void loadKreise(const QString &choose);
    void loadAbsences();
    // Reads the absences again once the current mouse or grid event is over.
    void reloadLater();
    void fillList();
    bool moveBar(const Planner::Item &item, int row, const QDate &start, const QDate &end);
    void listEdited(int row, int column);
    void savePanels() const;
    void restorePanels();
    void drucken();
    bool fail(const QString &what, const QString &message);

    ConnectionRef m_db;
    ConnectionRef m_local;
    DateInput *m_von = nullptr;
    DateInput *m_bis = nullptr;
    QComboBox *m_kreise = nullptr;
    QLabel *m_kreisName = nullptr;
    QLabel *m_kreisName2 = nullptr;
    ListMover *m_mover = nullptr;
    QSplitter *m_splitter = nullptr;
    QTabWidget *m_tabs = nullptr;
    TimelinePlanner *m_planner = nullptr;
    DBGrid *m_grid = nullptr;
    QStandardItemModel *m_model = nullptr;
    ReportBar *m_reportBar = nullptr;
    QList<Absence::Mitglied> m_members;
    QList<Absence::Fehlzeit> m_rows;
    bool m_filling = false;
    bool m_shown = false;
    bool m_closing = false;
    bool m_listStale = true; // the list page does not show the absences read last
    std::optional<std::pair<QString, Absence::Zeitraum>> m_geladen; // circle and period shown
};
