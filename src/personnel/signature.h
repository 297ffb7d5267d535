#pragma once
// The signature picture of an employee (Personal.UnterschriftMA) is kept as BMP bytes,
// whatever picture file the user chose; the format is read from the content.
#include <QByteArray>
#include <QString>

namespace Employee {
// BMP bytes of a picture given as file content; empty with a message when it is no picture.
QByteArray pictureToBmp(const QByteArray &content, QString *message);
QByteArray signatureFromFile(const QString &fileName, QString *message);
} // namespace Employee
