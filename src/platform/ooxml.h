#pragma once
// Word and Excel documents from templates, edited directly in their OOXML parts:
// the bookmarks of a .docx/.dotx are listed and filled, a .xlsx/.xltx becomes a new
// workbook. The template is only read; results are written to a temporary name and
// renamed into place.
#include <QHash>
#include <QString>
#include <QStringList>

namespace Ooxml {

// The visible bookmarks of the document's main text (names starting "_" are Word's
// hidden ones), in the order of Word's bookmark list: by name, without regard to case.
// False and *error when the file is no readable Word document.
bool bookmarks(const QString &templateFile, QStringList *names, QString *error);

// Writes a new document from a Word template: each bookmark named in `values` gets its
// text inserted at the end of its range, in the formatting of the text around it; line
// feeds become line breaks. A .dotx template gives a normal document.
bool fillWordTemplate(const QString &templateFile, const QHash<QString, QString> &values,
                      const QString &targetFile, QString *error);

// Writes a new workbook from an Excel template (a .xltx becomes a normal workbook).
bool newWorkbook(const QString &templateFile, const QString &targetFile, QString *error);

// The parts of a zip package (for checks): name -> content. False when unreadable.
bool readPackage(const QString &file, QList<QPair<QString, QByteArray>> *parts, QString *error);
// Writes parts as a zip package through a temporary file.
bool writePackage(const QString &file, const QList<QPair<QString, QByteArray>> &parts, QString *error);

} // namespace Ooxml
