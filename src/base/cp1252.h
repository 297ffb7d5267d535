#pragma once
// Windows-1252, the code page of the system's text lists and older settings files.
#include <QByteArray>
#include <QString>

namespace Cp1252 {
QString decode(const QByteArray &bytes);
// Characters outside the code page become '?'.
QByteArray encode(const QString &text);
// UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString decodeUtf8OrCp1252(const QByteArray &bytes);
} // namespace Cp1252
