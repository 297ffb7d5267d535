#pragma once
#include <QString>
#include <QUuid>

// Braced upper-case GUID text of 38 characters.
inline QString newGuid() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }
