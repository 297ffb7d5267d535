/*
 * Builds the report toolbar. Each report button first takes over the edit in progress and then
 * calls run with its report kind; the export button calls exportGrid. run picks the report name
 * (the combo's choice while it is shown, else the fixed name) and asks the before-run check. It
 * then binds the datasets through TGF::berichtsdatenBelegen, lets the run setup complete the
 * binding, and passes the run to the set host or to a temporary host for the window.
 * setReportNames and setExport change what the bar offers after construction.
 */
#include "common/ui/reportbar.h"

#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "common/ui/berichte_ui.h"
#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"
#include "base/ui/msgbox.h"

#include <QComboBox>
#include <QLabel>
#include <memory>

ReportBar::ReportBar(QWidget *parent, const QString &reportName, bool withCopy)
    : QToolBar(parent), m_name(reportName) {
    setObjectName(QStringLiteral("ReportBar"));
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // slot is captured by value into the connection lambda, so each button keeps its own
    // operation.
    auto add = [this](const char *name, const QString &text, const QString &hint, auto slot) {
        QAction *a = addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        // The report shows what is typed: the edit in progress is taken over first.
        connect(a, &QAction::triggered, this, [this, slot] {
            if (TGF::takeOverEdit(this))
                slot();
        });
        return a;
    };
    actDesign = add("btnDesign", QStringLiteral("Layout"), QStringLiteral("Drucklayout öffnen und bearbeiten"),
                    [this] { run(TGF::Berichtsart::Bearbeitung); });
    actPreview = add("btnVorschau", QStringLiteral("Vorschau"), QStringLiteral("Drucklayout in Vorschau öffnen"),
                     [this] { run(TGF::Berichtsart::Vorschau); });
    actPrint = add("btnDruck", QStringLiteral("Drucken"), QStringLiteral("Layout drucken"),
                   [this] { run(TGF::Berichtsart::Druck); });
    actPdf = add("btnPdf", QStringLiteral("PDF"), QStringLiteral("Layout per PDF anzeigen"),
                 [this] { run(TGF::Berichtsart::Export); });
    actCopy = add("btnKopie", QStringLiteral("Kopie"), QStringLiteral("Layout Drucken mit Kopie"),
                  [this] { run(TGF::Berichtsart::DruckKopie); });
    // Strg+P prints while the focus is in the bar's page.
    TGF::setRecordKeys(actPrint, TGF::RecordKey::Print, parent ? parent : this);
    actCopy->setVisible(withCopy);
    actExport = add("btnExport", QStringLiteral("Excel"), QStringLiteral("Daten lt. Liste in Excel exportieren"),
                    [this] { exportGrid(); });
    // Hidden until setExport provides a grid.
    actExport->setVisible(false);
}

void ReportBar::setReportNames(const QStringList &names, const QString &label) {
    // The combo (and the label) are created only on the first call and inserted before the design
    // button. Later calls only replace the names.
    if (!m_combo) {
        // A label is made only when the first call brings non-empty text.
        if (!label.isEmpty()) {
            auto *l = new QLabel(label, this);
            m_labelAction = insertWidget(actDesign, l);
        }
        m_combo = new QComboBox(this);
        m_combo->setObjectName(QStringLiteral("comboBerichtsauswahl"));
        m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        m_comboAction = insertWidget(actDesign, m_combo);
    }
    m_combo->clear();
    // The combo is empty at this point, so adding the names makes the first one current.
    m_combo->addItems(names);
    m_comboAction->setVisible(true);
    if (m_labelAction)
        m_labelAction->setVisible(true);
}

QString ReportBar::reportName() const {
    // The combo is used only while its action is visible. Otherwise the fixed name from the
    // constructor applies, which may be empty.
    if (m_combo && m_comboAction->isVisible())
        return m_combo->currentText();
    return m_name;
}

void ReportBar::setExport(DBGrid *grid, const QString &fileName) {
    m_grid = grid;
    m_exportName = fileName;
    actExport->setVisible(grid != nullptr);
}

void ReportBar::exportGrid() {
    if (m_grid)
        TGF::wwgridexcelexport(m_grid, m_exportName);
}

void ReportBar::run(TGF::Berichtsart art) {
    const QString name = reportName();
    // An empty name, e.g. no fixed report and an empty combo, stops here with a hint, before any
    // check or binding.
    if (name.isEmpty()) {
        Msg::information(this, QStringLiteral("Bitte wählen Sie zuerst einen Bericht aus."));
        return;
    }
    if (m_beforeRun && !m_beforeRun())
        return;
    TGF::Berichtslauf lauf =
        TGF::berichtsdatenBelegen(name, m_datasets ? m_datasets() : QList<Report::DataSetPtr>(), m_db);
    if (m_runSetup)
        m_runSetup(lauf);
    // A set host is used as it is. Otherwise a host for the top-level window lives only for this
    // call.
    if (m_host) {
        TGF::berichtAusfuehren(*m_host, lauf, art);
    } else {
        TGF::UiBerichtsHost host(window());
        TGF::berichtAusfuehren(host, lauf, art);
    }
}
