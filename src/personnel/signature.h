#pragma once
// The signature picture of an employee (Personal.UnterschriftMA) is kept as BMP bytes.
#include "common/picture.h"

namespace Employee {
inline QByteArray pictureToBmp(const QByteArray &content, QString *message) { return Picture::toBmp(content, message); }
inline QByteArray signatureFromFile(const QString &fileName, QString *message) {
    return Picture::bmpFromFile(fileName, message);
}
} // namespace Employee
