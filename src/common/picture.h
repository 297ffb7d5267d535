#pragma once
// Pictures kept in the database (the signature of an employee, the letterhead's logo and
// signature) are stored as BMP bytes, whatever picture file the user chose; the format is
// read from the content.
#include <QByteArray>
#include <QString>

namespace Picture {
// BMP bytes of a picture given as file content; empty with a message when it is no picture.
QByteArray toBmp(const QByteArray &content, QString *message);
// The same for a file.
QByteArray bmpFromFile(const QString &fileName, QString *message);
} // namespace Picture
