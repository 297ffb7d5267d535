#pragma once
// Paints prepared report pages with QPainter onto any paged device (QPdfWriter here,
// QPrinter and the preview in the windows) and writes PDF files.
#include "platform/reportengine.h"

class QPainter;
class QPagedPaintDevice;

namespace Report {

struct PdfOptions {
    bool embeddedFonts = false;
    bool printOptimized = true;
    bool background = false;
    bool compressed = true;
};

// The document title of every PDF the program writes.
QString pdfTitle();

// Paints one page; the painter's origin is the top left corner of the paper.
void paintPage(QPainter &p, const PreparedReport &r, int page);
// Sets the device's page size from the report (paper corner as origin, no margins).
void setupDevice(QPagedPaintDevice *dev, const PreparedReport &r);
// Paints pages from..to (0-based, to = -1: the last) onto a device that is already set
// up, starting a new device page between them. False and *error when painting fails.
bool paintPages(QPagedPaintDevice *dev, const PreparedReport &r, QString *error, int from = 0, int to = -1);
// Writes the report as a PDF through a temporary file; the old file stays on failure.
bool writePdf(const PreparedReport &r, const QString &fileName, const PdfOptions &options, QString *error);

} // namespace Report
