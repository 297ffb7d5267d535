/*
 * Shows, prints and exports a prepared report. preparePrinter switches the printer to full-page
 * mode and applies the report's page setup through setupDevice; printReport and PreviewDialog both
 * use it. createPreviewWidget builds a QPrintPreviewWidget whose paint handler fetches the report
 * through a supplied function each time, so the caller keeps the report and may replace it between
 * repaints. PreviewDialog holds its own copy of the report and a high-resolution printer for the
 * preview, and links a toolbar to navigation, zoom, printing and page setup. PDF export and
 * post-print work are left to its two callback members. pdfExportDialog only collects a file name
 * and options.
 */
#include "platform/ui/reportpreview.h"

#include "base/ui/gf_ui.h"

#include "base/ui/msgbox.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace Report {

namespace {
void preparePrinter(QPrinter *printer, const PreparedReport &r) {
    // In full-page mode coordinates start at the paper corner rather than at the printable area.
    printer->setFullPage(true);
    setupDevice(printer, r);
}
} // namespace

bool printReport(const PreparedReport &r, QPrinter *printer, QString *error) {
    preparePrinter(printer, r);
    // The result and the error text both come from paintPages.
    return paintPages(printer, r, error);
}

QPrintPreviewWidget *createPreviewWidget(const std::function<const PreparedReport &()> &report, QPrinter *printer,
                                         QWidget *parent) {
    auto *w = new QPrintPreviewWidget(printer, parent);
    // The handler captures a copy of the function object, so the caller may pass a temporary. The
    // connection lives as long as the widget.
    QObject::connect(w, &QPrintPreviewWidget::paintRequested, w, [report](QPrinter *p) {
        const PreparedReport &r = report();
        // An empty report paints nothing at all, not even a blank page.
        if (r.pages.isEmpty())
            return;
        QPainter painter(p);
        for (int i = 0; i < r.pages.size(); ++i) {
            // Page breaks come only between pages: three report pages make two newPage calls.
            if (i > 0)
                p->newPage();
            paintPage(painter, r, i);
        }
    });
    return w;
}

PreviewDialog::PreviewDialog(const PreparedReport &r, QWidget *parent)
    : QDialog(parent), m_report(r), m_printer(new QPrinter(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("Vorschau"));
    setWindowTitle(QStringLiteral("Vorschau"));
    // The printer is set up before the widget is created, so the first preview already uses the
    // report's page size.
    preparePrinter(m_printer, m_report);
    m_preview = createPreviewWidget([this]() -> const PreparedReport & { return m_report; }, m_printer, this);
    m_preview->setZoomFactor(1.0);

    auto *bar = new QToolBar(this);
    // Each toolbar button is an action bound to the given functor, with a tooltip.
    auto add = [&](const QString &text, const QString &tip, auto slot) {
        QAction *a = bar->addAction(text, this, slot);
        a->setToolTip(tip);
        return a;
    };
    add(QStringLiteral("Drucken"), QStringLiteral("Bericht drucken"), [this] { print(); });
    add(QStringLiteral("PDF"), QStringLiteral("als PDF-Datei speichern"), [this] {
        // The PDF button does nothing while exportPdf is unset.
        if (exportPdf)
            exportPdf();
    });
    add(QStringLiteral("Seite einrichten"), QStringLiteral("Seite einrichten"), [this] { pageSetup(); });
    bar->addSeparator();
    // Preview pages are 1-based. The previous and next buttons clamp to 1 and to pageCount, so
    // they stop at the ends.
    add(QStringLiteral("|<"), QStringLiteral("erste Seite"), [this] { m_preview->setCurrentPage(1); });
    add(QStringLiteral("<"), QStringLiteral("vorige Seite"),
        [this] { m_preview->setCurrentPage(qMax(1, m_preview->currentPage() - 1)); });
    m_pageLabel = new QLabel(this);
    bar->addWidget(m_pageLabel);
    add(QStringLiteral(">"), QStringLiteral("nächste Seite"),
        [this] { m_preview->setCurrentPage(qMin(m_preview->pageCount(), m_preview->currentPage() + 1)); });
    add(QStringLiteral(">|"), QStringLiteral("letzte Seite"), [this] { m_preview->setCurrentPage(m_preview->pageCount()); });
    bar->addSeparator();
    add(QStringLiteral("+"), QStringLiteral("vergrößern"), [this] { m_preview->zoomIn(); });
    add(QStringLiteral("-"), QStringLiteral("verkleinern"), [this] { m_preview->zoomOut(); });
    add(QStringLiteral("100 %"), QStringLiteral("Originalgröße"), [this] { m_preview->setZoomFactor(1.0); });
    add(QStringLiteral("Seitenbreite"), QStringLiteral("an Seitenbreite anpassen"), [this] { m_preview->fitToWidth(); });
    add(QStringLiteral("Ganze Seite"), QStringLiteral("ganze Seite anzeigen"), [this] { m_preview->fitInView(); });
    bar->addSeparator();
    add(QStringLiteral("Schließen"), QStringLiteral("Vorschau schließen"), [this] { accept(); });
    // The "page x of y" label is recomputed whenever the preview reports a change.
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, [this] { updatePageLabel(); });

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(bar);
    lay->addWidget(m_preview, 1);
    resize(900, 800);
    TGF::fitToScreen(this);
    // A landscape page is wider than the view at 100 %: it opens fitted to the width.
    if (m_printer->pageLayout().orientation() == QPageLayout::Landscape)
        m_preview->fitToWidth();
}

PreviewDialog::~PreviewDialog() {
    delete m_preview;
    delete m_printer;
}

// Counted from the stored report, not read from the preview widget.
int PreviewDialog::pageCount() const { return int(m_report.pages.size()); }

void PreviewDialog::updatePageLabel() {
    m_pageLabel->setText(QStringLiteral(" Seite %1 von %2 ").arg(m_preview->currentPage()).arg(m_preview->pageCount()));
}

void PreviewDialog::print() {
    // Printing uses its own printer, which printReport sets up from the report; m_printer serves
    // only the preview.
    QPrinter printer(QPrinter::HighResolution);
    // The dialog proposes the job name as the file name: the report's.
    printer.setDocName(m_report.tmpl ? m_report.tmpl->name : windowTitle());
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QString error;
    // afterPrint runs only after a successful print, with the copy count chosen in the print
    // dialog.
    if (!printReport(m_report, &printer, &error))
        return;
    if (afterPrint)
        afterPrint(printer.copyCount());
}

void PreviewDialog::pageSetup() {
    QPageSetupDialog dlg(m_printer, this);
    // The preview is repainted only when the new page setup is accepted.
    if (dlg.exec() == QDialog::Accepted)
        m_preview->updatePreview();
}

// fileName and options are both the defaults shown and the results. They are written back only on
// acceptance with a non-blank file name.
bool pdfExportDialog(QWidget *parent, QString *fileName, PdfOptions *options) {
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("PDFExport"));
    dlg.setWindowTitle(QStringLiteral("PDF-Export"));
    auto *file = new QLineEdit(*fileName, &dlg);
    file->setObjectName(QStringLiteral("edtDatei"));
    // A whole path fits: the field is as wide as some 60 characters.
    file->setMinimumWidth(file->fontMetrics().averageCharWidth() * 60);
    auto *browse = new QToolButton(&dlg);
    browse->setText(QStringLiteral("..."));
    // The lambda captures the locals by reference. They stay valid because the button can only be
    // clicked while exec runs inside this function. A cancelled file chooser returns an empty name
    // and leaves the field as it was.
    QObject::connect(browse, &QToolButton::clicked, &dlg, [&] {
        const QString f = Msg::getSaveFileName(&dlg, QStringLiteral("PDF-Datei"), file->text(),
                                               QStringLiteral("PDF-Datei (*.pdf)"));
        if (!f.isEmpty())
            file->setText(f);
    });
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(file, 1);
    fileRow->addWidget(browse);
    auto *fonts = new QCheckBox(QStringLiteral("Schriften einbetten"), &dlg);
    auto *print = new QCheckBox(QStringLiteral("für den Druck optimiert"), &dlg);
    auto *back = new QCheckBox(QStringLiteral("Hintergrund exportieren"), &dlg);
    auto *comp = new QCheckBox(QStringLiteral("komprimiert"), &dlg);
    fonts->setChecked(options->embeddedFonts);
    print->setChecked(options->printOptimized);
    back->setChecked(options->background);
    comp->setChecked(options->compressed);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("abbrechen"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto *form = new QFormLayout(&dlg);
    form->addRow(QStringLiteral("Datei:"), fileRow);
    form->addRow(fonts);
    form->addRow(print);
    form->addRow(back);
    form->addRow(comp);
    form->addRow(buttons);
    // A name of only spaces counts as a cancel: false is returned and the outputs are left
    // untouched.
    if (dlg.exec() != QDialog::Accepted || file->text().trimmed().isEmpty())
        return false;
    *fileName = file->text().trimmed();
    options->embeddedFonts = fonts->isChecked();
    options->printOptimized = print->isChecked();
    options->background = back->isChecked();
    options->compressed = comp->isChecked();
    return true;
}

} // namespace Report
