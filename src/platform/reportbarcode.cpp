/*
 * Turns a text into a Code 128 symbol with libzint and copies its vector output into a Barcode:
 * bars as rectangles and the readable text as positioned strings. The result is shared read-only,
 * and callers may cache and reuse it.
 */
#include "platform/reportbarcode.h"

#include <zint.h>

namespace Report {

std::shared_ptr<const Barcode> code128(const QString &data, bool showText, QString *error) {
    if (data.isEmpty()) {
        if (error)
            *error = QStringLiteral("keine Daten");
        return nullptr;
    }
    // When zint cannot allocate a symbol, this returns nullptr and leaves *error untouched.
    zint_symbol *sym = ZBarcode_Create();
    if (!sym)
        return nullptr;
    sym->symbology = BARCODE_CODE128;
    sym->input_mode = UNICODE_MODE;
    sym->show_hrt = showText ? 1 : 0;
    const QByteArray utf8 = data.toUtf8();
    // The text goes in as UTF-8 bytes with rotation 0. A return code below ZINT_ERROR is only a
    // warning and still yields a barcode.
    const int rc = ZBarcode_Encode_and_Buffer_Vector(sym, reinterpret_cast<const unsigned char *>(utf8.constData()),
                                                     int(utf8.size()), 0);
    std::shared_ptr<Barcode> out;
    if (rc >= ZINT_ERROR || !sym->vector) {
        if (error)
            *error = QString::fromLatin1(sym->errtxt);
    } else {
        out = std::make_shared<Barcode>();
        out->size = QSizeF(sym->vector->width, sym->vector->height);
        for (zint_vector_rect *r = sym->vector->rectangles; r; r = r->next)
            out->bars.append(QRectF(r->x, r->y, r->width, r->height));
        for (zint_vector_string *s = sym->vector->strings; s; s = s->next)
            out->texts.append({QPointF(s->x, s->y), s->fsize,
                               QString::fromUtf8(reinterpret_cast<const char *>(s->text), s->length > 0 ? s->length : -1)});
    }
    // The symbol is freed on both paths, because the Barcode holds its own copies of the
    // rectangles and texts.
    ZBarcode_Delete(sym);
    return out;
}

} // namespace Report
