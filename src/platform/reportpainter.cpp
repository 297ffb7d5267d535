/*
 * Paints prepared report pages onto a paged device and writes them out as PDF. Prepared positions
 * are in millimetres, and a Scale built from the device's horizontal logical DPI maps them to
 * pixels. paintPage hands each item of each band to a helper chosen by its kind. setupDevice must
 * run before paintPages so the page has the report's size and no margins. writePdf chains both
 * through a QSaveFile.
 */
#include "platform/reportpainter.h"

#include <QAbstractTextDocumentLayout>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

namespace Report {

QString pdfTitle() { return QStringLiteral("PDF produced with Velmo-Software (https://www.velmo-software.de)"); }

namespace {

// Converts mm to device pixels with one factor for both axes: at 300 dpi pxPerMm is about 11.81,
// so a 20 mm wide rect becomes about 236 px.
struct Scale {
    double pxPerMm;
    QRectF r(const QRectF &mm) const {
        return QRectF(mm.x() * pxPerMm, mm.y() * pxPerMm, mm.width() * pxPerMm, mm.height() * pxPerMm);
    }
    double d(double mm) const { return mm * pxPerMm; }
};

// Negative line widths are clamped to 0, which QPen draws as a cosmetic one-pixel line.
QPen pen(const Item &it, const Scale &s) {
    QPen p(it.color);
    p.setWidthF(qMax(0.0, s.d(it.lineWidth)));
    return p;
}

// Fills before stroking so the lines stay visible. frame holds side letters l, t, r, b in any
// order, and each letter draws that side in black, whatever the item's color.
void drawFrame(QPainter &p, const PreparedItem &pi, const Scale &s) {
    const Item &it = *pi.item;
    const QRectF r = s.r(pi.rect);
    if (it.fill.isValid())
        p.fillRect(r, it.fill);
    if (it.frame.isEmpty())
        return;
    QPen framePen(Qt::black);
    framePen.setWidthF(s.d(it.lineWidth));
    p.setPen(framePen);
    if (it.frame.contains(u'l'))
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (it.frame.contains(u't'))
        p.drawLine(r.topLeft(), r.topRight());
    if (it.frame.contains(u'r'))
        p.drawLine(r.topRight(), r.bottomRight());
    if (it.frame.contains(u'b'))
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Without keepAspect the image is stretched to the box. With it, a 400×200 image in a 100×100 px
// box becomes 100×50 and moves down 25 px for valign middle; left and top alignment keep the box
// corner.
void drawPicture(QPainter &p, const PreparedItem &pi, const Scale &s) {
    if (pi.image.isNull())
        return;
    const QRectF box = s.r(pi.rect);
    QRectF target = box;
    if (pi.item->keepAspect) {
        QSizeF sz = pi.image.size();
        sz.scale(box.size(), Qt::KeepAspectRatio);
        target.setSize(sz);
        const int a = pi.item->align;
        if (a & Qt::AlignHCenter)
            target.moveLeft(box.left() + (box.width() - sz.width()) / 2);
        else if (a & Qt::AlignRight)
            target.moveRight(box.right());
        if (a & Qt::AlignVCenter)
            target.moveTop(box.top() + (box.height() - sz.height()) / 2);
        else if (a & Qt::AlignBottom)
            target.moveBottom(box.bottom());
    }
    p.drawImage(target, pi.image);
}

// Bars and texts use the barcode's own units, size wide and high. sx and sy stretch them to the
// box: size 100×30 in a 200×60 px box gives sx = sy = 2. An empty size returns before dividing.
void drawBarcode(QPainter &p, const PreparedItem &pi, const Scale &s) {
    if (!pi.barcode || pi.barcode->size.isEmpty())
        return;
    const QRectF box = s.r(pi.rect);
    const double sx = box.width() / pi.barcode->size.width();
    const double sy = box.height() / pi.barcode->size.height();
    p.save();
    p.translate(box.topLeft());
    for (const QRectF &bar : pi.barcode->bars)
        p.fillRect(QRectF(bar.x() * sx, bar.y() * sy, bar.width() * sx, bar.height() * sy), pi.item->color);
    for (const Barcode::Text &t : pi.barcode->texts) {
        QFont f(pi.item->fontFamily);
        f.setPixelSize(qMax(1, qRound(t.height * sy)));
        p.setFont(f);
        p.setPen(pi.item->color);
        const double w = p.fontMetrics().horizontalAdvance(t.text);
        // Centred on pos.x; pos.y is the baseline, as drawText with a point draws there.
        p.drawText(QPointF(t.pos.x() * sx - w / 2, t.pos.y() * sy), t.text);
    }
    p.restore();
}

} // namespace

void paintPage(QPainter &p, const PreparedReport &r, int page) {
    // Out-of-range indexes and a painter without a device paint nothing.
    if (page < 0 || page >= r.pages.size() || !p.device())
        return;
    const Scale s{p.device()->logicalDpiX() / 25.4};
    for (const PreparedBand &b : r.pages.at(page).bands) {
        for (const PreparedItem &pi : b.items) {
            const Item &it = *pi.item;
            switch (it.kind) {
            case ItemKind::Text:
                drawFrame(p, pi, s);
                if (!pi.text.isEmpty()) {
                    p.setFont(itemFont(it));
                    p.setPen(it.color);
                    p.drawText(s.r(pi.rect), it.align | (it.wordWrap ? Qt::TextWordWrap : 0), pi.text);
                }
                break;
            case ItemKind::RichText:
                drawFrame(p, pi, s);
                if (!pi.text.isEmpty()) {
                    QTextDocument doc;
                    // The layout uses kMeasureDpi, the resolution heights were measured at, so
                    // line breaks match the reserved space. k scales those units to device pixels:
                    // 300 dpi gives k = 0.25.
                    layoutRichText(&doc, it, pi.text, pi.rect.width());
                    const double k = s.pxPerMm / (kMeasureDpi / 25.4);
                    p.save();
                    p.translate(s.r(pi.rect).topLeft());
                    p.scale(k, k);
                    doc.drawContents(&p, QRectF(0, 0, pi.rect.width() * kMeasureDpi / 25.4,
                                                pi.rect.height() * kMeasureDpi / 25.4));
                    p.restore();
                }
                break;
            case ItemKind::Picture:
                drawPicture(p, pi, s);
                // The frame comes after the picture so its lines lie on top.
                drawFrame(p, pi, s);
                break;
            case ItemKind::Barcode:
                drawBarcode(p, pi, s);
                break;
            case ItemKind::Line:
                p.setPen(pen(it, s));
                // A line's end points are the rect's corners, so this draws from x1/y1 to x2/y2
                // even when it runs up or left.
                p.drawLine(s.r(pi.rect).topLeft(), s.r(pi.rect).bottomRight());
                break;
            case ItemKind::Rect:
                p.setPen(pen(it, s));
                p.setBrush(it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush));
                p.drawRect(s.r(pi.rect));
                p.setBrush(Qt::NoBrush);
                break;
            }
        }
    }
}

void setupDevice(QPagedPaintDevice *dev, const PreparedReport &r) {
    const QSizeF size = r.pageSize();
    // Width and height are already those of the turned page.
    const QPageSize ps(QSizeF(qMin(size.width(), size.height()), qMax(size.width(), size.height())),
                       QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    // QPageSize takes the short side first and the orientation comes from the report size: 297×210
    // mm gives a 210×297 page in Landscape, 297 mm wide again.
    dev->setPageLayout(QPageLayout(ps, size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

bool paintPages(QPagedPaintDevice *dev, const PreparedReport &r, QString *error, int from, int to) {
    // A negative or too large `to` means the last page. `from` is not clamped, as paintPage skips
    // bad indexes.
    if (to < 0 || to >= r.pages.size())
        to = int(r.pages.size()) - 1;
    QPainter p;
    if (!p.begin(dev)) {
        if (error)
            *error = QStringLiteral("Ausgabegerät kann nicht geöffnet werden");
        return false;
    }
    for (int i = from; i <= to; ++i) {
        // The device starts on its first page, so new pages come only between pages.
        if (i > from)
            dev->newPage();
        paintPage(p, r, i);
    }
    return p.end();
}

bool writePdf(const PreparedReport &r, const QString &fileName, const PdfOptions &options, QString *error) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    bool ok = false;
    {
        // Scoped so the writer is gone before the file is committed or cancelled.
        QPdfWriter writer(&file);
        writer.setTitle(pdfTitle());
        writer.setCreator(QStringLiteral("VelmoPersonal"));
        // printOptimized is the only option read here.
        writer.setResolution(options.printOptimized ? 1200 : 300);
        setupDevice(&writer, r);
        ok = paintPages(&writer, r, error);
    }
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace Report
