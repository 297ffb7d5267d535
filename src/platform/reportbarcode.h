#pragma once
// Code 128 barcodes for reports, encoded by libzint into bars and readable text.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>

namespace Report {

struct Barcode {
    QSizeF size;          // in the symbol's own units
    QList<QRectF> bars;   // in those units
    struct Text {
        QPointF pos;      // centre of the base line
        double height = 0;
        QString text;
    };
    QList<Text> texts;
};

// Encodes data as Code 128; nullptr and *error when it cannot be encoded.
std::shared_ptr<const Barcode> code128(const QString &data, bool showText, QString *error);

} // namespace Report
