#pragma once
#include <QSqlDatabase>

namespace TGF {
// Brings the holiday entries (kind 5) of TermineNeu in line with the counted holidays of
// FeiertagNamen, by key (TerminGUID): new ones inserted, changed ones updated, gone ones
// deleted, unchanged ones left alone. Throws Db::Error and keeps the old entries when it fails.
void FeiertageInKalender(const QSqlDatabase &db);
} // namespace TGF
