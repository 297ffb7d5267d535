#include "platform/ui/plannerprint.h"

#include <QFontInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>

namespace Planner {

int printPaged(QPainter &p, QPagedPaintDevice &device, const PrintSource &src, const QString &footer,
               double screenDpi) {
    const QRect page = p.viewport();
    // Logical pixels are screen pixels: 96 of them an inch on paper at scale 1.
    const double dotsPerPixel = device.logicalDpiX() / screenDpi;
    QFont font = src.font;
    font.setPixelSize(std::max(1, QFontInfo(src.font).pixelSize()));
    // Text below about 6.5 pt does not read well: such a plan goes on in bands of days.
    const double minScale = std::min(1.0, 6.5 / std::max(1.0, QFontInfo(src.font).pointSizeF()));
    const double fullWidth = src.fixedWidth + double(src.columns) * src.columnWidth;
    double scale = page.width() / dotsPerPixel / std::max(1.0, fullWidth);
    int perBand = std::max(1, src.columns);
    if (scale < minScale) {
        scale = minScale;
        const double room = page.width() / dotsPerPixel / scale - src.fixedWidth;
        perBand = std::max(1, int(room / src.columnWidth));
    }
    const double unit = dotsPerPixel * scale; // device dots per logical pixel
    const int footerHeight = QFontMetrics(font).height() * 2;
    const int pageHeight = int(page.height() / unit) - footerHeight;
    const int rowsHeight = std::max(1, pageHeight - src.headerHeight);

    // Page breaks: as many rows as fit, at least one break step per page.
    QList<std::pair<int, int>> spans; // content y from, to
    const int top = src.headerHeight;
    const int end = src.breaks.isEmpty() ? top : src.breaks.last();
    int from = top;
    while (from < end) {
        int to = from;
        for (int b : src.breaks)
            if (b > from && b - from <= rowsHeight)
                to = b;
        if (to == from) // a single step taller than the page: cut it
            to = std::min(end, from + rowsHeight);
        spans.append({from, to});
        from = to;
    }
    if (spans.isEmpty())
        spans.append({top, top});
    const int bands = (std::max(1, src.columns) + perBand - 1) / perBand;
    const int pages = int(spans.size()) * bands;
    int n = 0;
    for (int b = 0; b < bands; ++b) {
        const int firstColumn = b * perBand;
        const int cols = std::min(perBand, src.columns - firstColumn);
        for (const auto &[y0, y1] : spans) {
            if (n > 0)
                device.newPage();
            ++n;
            p.save();
            p.translate(page.topLeft());
            p.scale(unit, unit);
            p.setFont(font);
            const QSize area(src.fixedWidth + std::max(0, cols) * src.columnWidth + 1,
                             src.headerHeight + (y1 - y0) + 1);
            p.setClipRect(QRect(QPoint(0, 0), area));
            src.paint(p, firstColumn, y0 - top, area);
            p.setClipping(false);
            const QString text = pages > 1 ? QStringLiteral("%1 – Seite %2 von %3").arg(footer).arg(n).arg(pages)
                                           : footer;
            p.setPen(Qt::black);
            p.drawText(QRect(0, pageHeight, int(page.width() / unit), footerHeight), Qt::AlignCenter, text);
            p.restore();
        }
    }
    return pages;
}

} // namespace Planner
