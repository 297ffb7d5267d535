/*
 * Converts any picture Qt can read into BMP bytes. toBmp decodes the bytes in memory and
 * re-encodes them, and bmpFromFile reads a file, passes its content to toBmp and replaces the
 * message with one that names the file.
 */
#include "common/picture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace Picture {

QByteArray toBmp(const QByteArray &content, QString *message) {
    QBuffer in;
    in.setData(content);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    // The format comes from the bytes, since an in-memory buffer has no file name to go by.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        *message = QStringLiteral("Die Datei ist kein lesbares Bild.");
        return {};
    }
    QByteArray bmp;
    QBuffer out(&bmp);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "BMP")) {
        *message = QStringLiteral("Das Bild konnte nicht umgewandelt werden.");
        return {};
    }
    return bmp;
}

QByteArray bmpFromFile(const QString &fileName, QString *message) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *message =
            QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(QFileInfo(fileName).fileName());
        return {};
    }
    QByteArray bmp = toBmp(f.readAll(), message);
    // Either failure inside toBmp, unreadable or not convertible, ends in this same message naming
    // the file.
    if (bmp.isEmpty())
        *message = QStringLiteral("Die Datei %1 ist kein lesbares Bild.").arg(QFileInfo(fileName).fileName());
    return bmp;
}

} // namespace Picture
