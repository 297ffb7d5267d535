#pragma once
// Db::toDateTime for the rows of one read: each distinct stored text is converted once (a
// local QDateTime asks the C library for the time zone, which shows at thousands of rows).
#include <QDateTime>
#include <QHash>
#include <QVariant>

namespace Db {

class DateTimeReader {
public:
    QDateTime operator()(const QVariant &v);

private:
    QHash<QString, QDateTime> m_seen;
};

} // namespace Db
