#pragma once
#include <QSqlDatabase>

namespace TGF {
// Replaces the holiday entries (kind 5) of TermineNeu by the counted holidays of
// FeiertagNamen. Throws Db::Error and keeps the old entries when it fails.
void FeiertageInKalender(const QSqlDatabase &db);
} // namespace TGF
