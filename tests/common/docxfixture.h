#pragma once
// Small Word and Excel packages written by the tests themselves.
#include <QByteArray>
#include <QString>

namespace VelmoTest {
// A .docx (or, with `dotx`, a Word template) whose body is the given paragraphs (w:p elements).
bool writeDocx(const QString &file, const QString &bodyXml, bool dotx = false);
// A .xlsx (or, with `xltx`, an Excel template) with one sheet.
bool writeXlsx(const QString &file, bool xltx = false);
// The part of a package; empty when missing.
QByteArray packagePart(const QString &file, const QString &part);
// Every .xml/.rels part of a package parses as XML.
bool wellFormedPackage(const QString &file, QString *problem);
} // namespace VelmoTest
