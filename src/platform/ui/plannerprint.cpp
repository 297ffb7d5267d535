/*
 * Turns a planner's PrintSource into printed pages. printPaged first picks a scale from the page
 * width and the readable minimum, and from the page height as well when fitPage is set. It then
 * splits the columns into bands through columnBands when they do not all fit, and splits the rows
 * into spans at the allowed breaks. Pages run band by band, each band through all spans, and each
 * page gets the title with its period, the headings and fixed column painted by src.paint, and the
 * footer.
 */
#include "platform/ui/plannerprint.h"

#include <QFontInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>

namespace Planner {

// Both counts are raised to at least 1, so zero or negative input still yields bands and never
// divides by zero.
QList<std::pair<int, int>> columnBands(int columns, int perBand, const QList<int> &starts) {
    QList<std::pair<int, int>> bands;
    columns = std::max(1, columns);
    perBand = std::max(1, perBand);
    if (starts.isEmpty()) {
        // Even bands: no page carries a lone last day.
        const int count = (columns + perBand - 1) / perBand;
        // E.g. 31 columns with 10 per band: count 4, each 8, giving 0–7, 8–15, 16–23 and 24–30
        // instead of three bands of 10 and a lone day.
        const int each = (columns + count - 1) / count;
        for (int c = 0; c < columns; c += each)
            bands.append({c, std::min(columns, c + each) - 1});
        return bands;
    }
    int from = 0;
    while (from < columns) {
        int to = std::min(columns, from + perBand);
        if (to < columns) {
            // cut stays at from unless a start lies in (from, to], and the last such start wins:
            // starts 31 and 59 with from 0 and perBand 70 give the band 0–58. The final band (to
            // == columns) is never cut, and without a start in range a band takes the full perBand
            // columns.
            int cut = from;
            for (int s : starts)
                if (s > from && s <= to)
                    cut = s;
            if (cut > from)
                to = cut;
        }
        bands.append({from, to - 1});
        from = to;
    }
    return bands;
}

int printPaged(QPainter &p, QPagedPaintDevice &device, const PrintSource &src, const QString &title,
               const QString &footer, double screenDpi) {
    const QRect page = p.viewport();
    // Logical pixels are screen pixels: 96 of them an inch on paper at scale 1.
    const double dotsPerPixel = device.logicalDpiX() / screenDpi;
    QFont font = src.font;
    // A size fixed in pixels makes the text scale with the painter just like the cells; it is at
    // least 1 pixel.
    font.setPixelSize(std::max(1, QFontInfo(src.font).pixelSize()));
    QFont titleFont = font;
    titleFont.setBold(true);
    titleFont.setPixelSize(std::max(1, font.pixelSize() * 4 / 3));
    const int footerHeight = QFontMetrics(font).height() * 2;
    const int titleHeight = QFontMetrics(titleFont).height() * 2;
    const int columns = std::max(1, src.columns);
    const int top = src.headerHeight;
    QList<int> breaks = src.breaks;
    const int planEnd = breaks.isEmpty() ? top : breaks.last();

    // Text below about 6.5 pt does not read well: such a plan goes on in bands of days;
    // a month is never split, though.
    const double pageWidth = page.width() / dotsPerPixel;
    const double pageHeight = page.height() / dotsPerPixel;
    // For a 9 pt font the minimum is 6.5 / 9 ≈ 0.72; fonts of 6.5 pt or less allow no shrinking at
    // all (1.0).
    double minScale = std::min(1.0, 6.5 / std::max(1.0, QFontInfo(src.font).pointSizeF()));
    // Keeping a month on one page may lower the minimum further, down to the scale at which
    // keepColumns columns plus the fixed column fill the page width.
    if (src.keepColumns > 0)
        minScale = std::min(minScale, pageWidth / std::max(1.0, src.fixedWidth + double(std::min(columns, src.keepColumns)) *
                                                                                     src.columnWidth));
    double scale = pageWidth / std::max(1.0, src.fixedWidth + double(columns) * src.columnWidth);
    if (src.fitPage) {
        const double fit = pageHeight / std::max(1, planEnd + titleHeight + footerHeight);
        // Shrinks the plan to fit the height, but no further than minScale unless the width alone
        // already needs less.
        scale = std::max(std::min(scale, fit), std::min(scale, minScale));
    }
    int perBand = columns;
    // Below the readable size the scale is clamped, and the columns are split into bands of as
    // many as fit the page width at that scale.
    if (scale < minScale) {
        scale = minScale;
        perBand = std::max(1, int((pageWidth / scale - src.fixedWidth) / src.columnWidth));
    }
    const double unit = dotsPerPixel * scale; // device dots per logical pixel
    // Page height in logical pixels, less title and footer; the footer is drawn at this y below
    // the title.
    const int planHeight = int(page.height() / unit) - footerHeight - titleHeight;
    const int rowsHeight = std::max(1, planHeight - src.headerHeight);
    // Only a plan with room to spare is offered the full height; the breaks returned by fill
    // replace the source's breaks.
    if (src.fill && planEnd - top < rowsHeight)
        breaks = src.fill(rowsHeight);
    const int end = breaks.isEmpty() ? top : breaks.last();

    // Page breaks: as many rows as fit, at least one break step per page.
    QList<std::pair<int, int>> spans; // content y from, to
    int from = top;
    while (from < end) {
        // Greedy: the farthest break within rowsHeight of from ends the page.
        int to = from;
        for (int b : std::as_const(breaks))
            if (b > from && b - from <= rowsHeight)
                to = b;
        if (to == from) // a single step taller than the page: cut it
            to = std::min(end, from + rowsHeight);
        spans.append({from, to});
        from = to;
    }
    // An empty plan still prints one page with its headings.
    if (spans.isEmpty())
        spans.append({top, top});
    const QList<std::pair<int, int>> bands =
        perBand >= columns ? QList<std::pair<int, int>>{{0, columns - 1}} : columnBands(columns, perBand, src.bandStarts);
    // The footer's page numbers follow the loop order below: band by band, each band through all
    // row spans.
    const int pages = int(spans.size() * bands.size());
    const int width = int(page.width() / unit);
    int n = 0;
    for (const auto &[firstColumn, lastColumn] : bands) {
        const QString heading =
            src.period ? title + QStringLiteral(" – ") + src.period(firstColumn, lastColumn) : title;
        for (const auto &[y0, y1] : spans) {
            // The device is already on its first page, so newPage is needed only between pages.
            if (n > 0)
                device.newPage();
            ++n;
            p.save();
            p.translate(page.topLeft());
            p.scale(unit, unit);
            p.setPen(Qt::black);
            p.setFont(titleFont);
            p.drawText(QRect(0, 0, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, heading);
            p.setFont(font);
            p.translate(0, titleHeight);
            // The area ends where the next column begins; the clip keeps the last grid line.
            const QSize area(src.fixedWidth + (lastColumn - firstColumn + 1) * src.columnWidth,
                             src.headerHeight + (y1 - y0) + 1);
            p.setClipRect(QRect(QPoint(0, 0), area + QSize(1, 0)));
            // dy is measured from the end of the headings, so the header height is subtracted from
            // the span's content y.
            src.paint(p, firstColumn, y0 - top, area);
            p.setClipping(false);
            const QString seite = QStringLiteral("Seite %1 von %2").arg(n).arg(pages);
            p.setPen(Qt::black);
            p.drawText(QRect(0, planHeight, width, footerHeight), Qt::AlignCenter,
                       footer.isEmpty() ? seite : footer + QStringLiteral(" – ") + seite);
            p.restore();
        }
    }
    return pages;
}

} // namespace Planner
