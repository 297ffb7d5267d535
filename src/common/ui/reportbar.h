#pragma once
// The report buttons the list windows share: design, preview, print, PDF, optionally
// "Drucken mit Kopie", and the spreadsheet export of the window's grid. A button binds
// the report (slot 1 tablesysdat, slots 2 … 10 the window's datasets in the given order,
// the rest cleared) and runs the operation. The report's name is fixed or chosen in a
// combo box placed before the buttons. The bar is a toolbar: the window adds its own
// buttons before or after (insertAction(bar->firstReportAction(), ...) / addAction).
//
//   auto *bar = new ReportBar(this, QStringLiteral("Geburtstagsliste"));
//   bar->setDatabase(db);
//   bar->setDatasets([this] { return QList<Report::DataSetPtr>{Report::fromModel(grid->model(),
//                                                               QStringLiteral("tableGeburtstage"))}; });
//   bar->setExport(grid, QStringLiteral("Geburtstagsliste.xls"));
//   // or a choice: bar->setReportNames({"Liste A", "Liste B"}, QStringLiteral("Drucklayout:"));
#include "data/connectionuser.h"
#include "common/berichte.h"

#include <QSqlDatabase>
#include <QToolBar>
#include <functional>

class DBGrid;
class QComboBox;

class ReportBar : public QToolBar {
    Q_OBJECT
public:
    // `reportName`: the fixed report; empty when a combo box offers the names.
    explicit ReportBar(QWidget *parent, const QString &reportName = QString(), bool withCopy = false);

    // Shows a combo box (with a label when given) offering the names; the first is chosen.
    void setReportNames(const QStringList &names, const QString &label = QString());
    QString reportName() const;
    QComboBox *reportCombo() const { return m_combo; }

    // The window's datasets for slots 2 … 10, asked for at each click (in the grid's order:
    // Report::fromModel(grid->model(), name) reads the rows as the grid shows them).
    void setDatasets(std::function<QList<Report::DataSetPtr>()> datasets) { m_datasets = std::move(datasets); }
    // Where sysdat is read when the data module has no tablesysdat.
    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    // Called before each operation (e.g. to post an edited row); false stops it.
    void setBeforeRun(std::function<bool()> check) { m_beforeRun = std::move(check); }
    // Completes the bound run before the operation (report variables, slot 12).
    void setRunSetup(std::function<void(TGF::Berichtslauf &)> setup) { m_runSetup = std::move(setup); }
    // Shows the export button for the grid, proposing the file name.
    void setExport(DBGrid *grid, const QString &fileName);
    // The operations ask printers and dialogs of this host (tests record); default the
    // window's own.
    void setHost(TGF::BerichtsHost *host) { m_host = host; }

    // Binds the chosen report and runs the operation (what each button does).
    void run(TGF::Berichtsart art);
    void exportGrid();

    QAction *actDesign;  // "Layout"   "Drucklayout öffnen und bearbeiten"
    QAction *actPreview; // "Vorschau" "Drucklayout in Vorschau öffnen"
    QAction *actPrint;   // "Drucken"  "Layout drucken"
    QAction *actPdf;     // "PDF"      "Layout per PDF anzeigen"
    QAction *actCopy;    // "Kopie"    "Layout Drucken mit Kopie" (hidden unless withCopy)
    QAction *actExport;  // "Excel"    "Daten lt. Liste in Excel exportieren" (hidden until setExport)
    QAction *firstReportAction() const { return actDesign; }

private:
    QString m_name;
    QComboBox *m_combo = nullptr;
    QAction *m_comboAction = nullptr;
    QAction *m_labelAction = nullptr;
    std::function<QList<Report::DataSetPtr>()> m_datasets;
    std::function<bool()> m_beforeRun;
    std::function<void(TGF::Berichtslauf &)> m_runSetup;
    ConnectionRef m_db;
    DBGrid *m_grid = nullptr;
    QString m_exportName;
    TGF::BerichtsHost *m_host = nullptr;
};
