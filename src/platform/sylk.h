#pragma once
// SYLK text as spreadsheet programs read it (the grids' "Excel" export, kept in files
// named ".xls"): UTF-8, as the spreadsheet programs of this platform read it, CRLF, "ID;PWXL;N;E" first, one C record per cell, "E" last.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Sylk {
// Cells by type: a number is written bare with a decimal point, anything else as its
// text in double quotes (";" doubled, line breaks as a blank, never a formula);
// a truth value is 1 or 0 in the format "BOOLEAN"; a NULL cell gets no record. The titles fill row 1.
QByteArray build(const QStringList &titles, const QList<QVariantList> &rows);
// Written to a temporary name and renamed into place; on failure the old file stays
// and *error holds the reason.
bool write(const QString &fileName, const QStringList &titles, const QList<QVariantList> &rows,
           QString *error = nullptr);
} // namespace Sylk
