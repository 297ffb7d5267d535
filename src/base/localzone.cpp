#include "base/localzone.h"

#include <QFile>
#include <QtGlobal>
#include <ctime>

void LocalZone::settle() {
    if (!qEnvironmentVariableIsEmpty("TZ") || !QFile::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}
