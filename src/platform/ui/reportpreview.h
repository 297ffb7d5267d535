#pragma once
// Preview window, printing onto QPrinter, and the PDF export dialog of the report engine.
#include "platform/reportpainter.h"

#include <QDialog>
#include <functional>

class QPrinter;
class QPrintPreviewWidget;
class QLabel;

namespace Report {

// Paints the report onto a printer (full paper, the report's page size) with the given
// number of copies. False when the printer cannot be opened.
bool printReport(const PreparedReport &r, QPrinter *printer, QString *error);

// Preview with page navigation, zoom, print, PDF export and page set-up.
class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreviewDialog(const PreparedReport &r, QWidget *parent = nullptr);
    ~PreviewDialog() override;
    // Print button: asks for the printer, then prints; called with the copy count after a print.
    std::function<void(int copies)> afterPrint;
    // PDF button.
    std::function<void()> exportPdf;
    QPrintPreviewWidget *previewWidget() const { return m_preview; }
    int pageCount() const;

private:
    void print();
    void pageSetup();
    void updatePageLabel();
    PreparedReport m_report;
    QPrinter *m_printer;
    QPrintPreviewWidget *m_preview;
    QLabel *m_pageLabel;
};

// The preview widget alone, for embedding (designer).
QPrintPreviewWidget *createPreviewWidget(const std::function<const PreparedReport &()> &report, QPrinter *printer,
                                         QWidget *parent);

// File and options of a PDF export; false when cancelled.
bool pdfExportDialog(QWidget *parent, QString *fileName, PdfOptions *options);

} // namespace Report
