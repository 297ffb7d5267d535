/*
 * Writes minimal Word and Excel packages for tests and reads them back through Ooxml. writeDocx
 * and writeXlsx build the content-types part, the package relationships and the main parts as
 * strings and hand them to Ooxml::writePackage. packagePart returns one stored part, and
 * wellFormedPackage parses every XML and relationships part. The shared kRels template takes the
 * path of the main part, so each writer points the package at its own root document.
 */
#include "docxfixture.h"

#include "platform/ooxml.h"

#include <QXmlStreamReader>

namespace VelmoTest {
namespace {
// %1 is the target of rId1, the package's officeDocument relationship. writeDocx fills in
// word/document.xml and writeXlsx fills in xl/workbook.xml.
const char *const kRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"%1\"/></Relationships>";
} // namespace

// bodyXml goes into w:body unescaped, so the caller passes ready WordprocessingML. The result is
// writePackage's flag, and its error text is dropped.
bool writeDocx(const QString &file, const QString &bodyXml, bool dotx) {
    // Only this word differs between the two content types: template gives a .dotx main part,
    // document gives a .docx one.
    const QString type = dotx ? QStringLiteral("template") : QStringLiteral("document");
    const QString types =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/word/document.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.%1.main+xml\"/>"
                       "</Types>")
            .arg(type);
    // An empty w:sectPr closes the body after the caller's content.
    const QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                       "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                       "<w:body>%1<w:sectPr/></w:body></w:document>")
                            .arg(bodyXml);
    QString error;
    return Ooxml::writePackage(file,
                               {{QStringLiteral("[Content_Types].xml"), types.toUtf8()},
                                {QStringLiteral("_rels/.rels"), QString::fromLatin1(kRels).arg("word/document.xml").toUtf8()},
                                {QStringLiteral("word/document.xml"), doc.toUtf8()}},
                               &error);
}

// The workbook has a single sheet, Tabelle1, whose cell A1 holds the inline string Stunden.
bool writeXlsx(const QString &file, bool xltx) {
    const QString type = xltx ? QStringLiteral("template") : QStringLiteral("sheet");
    const QString types =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.%1.main+xml\"/>"
                       "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                       "</Types>")
            .arg(type);
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Tabelle1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // The workbook's own relationships map rId1 to the single worksheet, and the r:id in
    // workbook.xml must name that same id.
    const QByteArray wbRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Stunden</t></is></c></row>"
                             "</sheetData></worksheet>";
    QString error;
    return Ooxml::writePackage(file,
                               {{QStringLiteral("[Content_Types].xml"), types.toUtf8()},
                                {QStringLiteral("_rels/.rels"), QString::fromLatin1(kRels).arg("xl/workbook.xml").toUtf8()},
                                {QStringLiteral("xl/workbook.xml"), workbook},
                                {QStringLiteral("xl/_rels/workbook.xml.rels"), wbRels},
                                {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}},
                               &error);
}

// Returns an empty array both when the package cannot be read and when no part has exactly that
// name. Names are compared as stored, for example word/document.xml.
QByteArray packagePart(const QString &file, const QString &part) {
    QList<QPair<QString, QByteArray>> parts;
    QString error;
    if (!Ooxml::readPackage(file, &parts, &error))
        return {};
    for (const auto &p : parts)
        if (p.first == part)
            return p.second;
    return {};
}

bool wellFormedPackage(const QString &file, QString *problem) {
    QList<QPair<QString, QByteArray>> parts;
    if (!Ooxml::readPackage(file, &parts, problem))
        return false;
    // Only parts ending in .xml or .rels are parsed; any other part is skipped.
    for (const auto &p : parts) {
        if (!p.first.endsWith(QLatin1String(".xml")) && !p.first.endsWith(QLatin1String(".rels")))
            continue;
        QXmlStreamReader xml(p.second);
        // Reading runs to the end so that an error anywhere in the part is found, not just in its
        // first tokens.
        while (!xml.atEnd())
            xml.readNext();
        // problem is written here without a null check, so callers must pass a valid pointer. It
        // names the first failing part together with the parser's message.
        if (xml.hasError()) {
            *problem = p.first + QStringLiteral(": ") + xml.errorString();
            return false;
        }
    }
    return true;
}

} // namespace VelmoTest
