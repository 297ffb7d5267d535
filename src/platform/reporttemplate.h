#pragma once
// Report templates: the page, the bands and their items, read from and written to
// the ".vrt" XML files (the format is described at the top of reporttemplate.cpp).
// All positions and sizes are millimetres.
#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

namespace Report {

enum class ItemKind { Text, RichText, Picture, Barcode, Line, Rect };

struct Item {
    ItemKind kind = ItemKind::Text;
    QRectF rect;          // relative to the band; a line runs from topLeft to bottomRight
    QString text;         // text with [expressions]; rich text: Qt HTML or an expression giving it;
                          // picture: an expression giving the picture's bytes; barcode: its data
    QString file;         // picture from a file (expressions allowed)
    QString format;       // display format of the values: "dd.MM.yyyy", "#,##0.00"
    QString fontFamily = QStringLiteral("Arial");
    double fontSize = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;
    QColor fill;          // background, invalid = none
    int align = 0x0001 | 0x0020; // Qt::AlignLeft | Qt::AlignTop
    bool canGrow = false;
    bool wordWrap = true;
    QString frame;        // sides of the frame: any of "l", "t", "r", "b"; "all" = "ltrb"
    double lineWidth = 0.2;
    bool keepAspect = true;
    bool showText = true; // barcode: the readable text below the bars
    int line = 0;         // line in the template file (for messages)
};

struct Band {
    double height = 0;
    QList<Item> items;
    bool reprint = false;      // data and group headers: again on every new page
    bool printOnFirstPage = true; // page header
    int line = 0;
};

struct Group {
    QString field;             // field of the data band's dataset
    std::optional<Band> header;
    std::optional<Band> footer;
};

struct DataBand {
    QString dataset;
    Band band;
    std::optional<Band> header;
    std::optional<Band> footer;
    QList<Group> groups;       // outermost first
    QList<DataBand> details;   // printed after each row
    bool currentRowOnly = false;
    bool newPagePerRow = false;
    QString masterField;       // detail rows: detailField equals the master's masterField
    QString detailField;
    int columns = 1;           // labels: rows fill the columns from left to right
    double columnWidth = 0;
    double columnGap = 0;
    double rowGap = 0;
};

struct PageSetup {
    double width = 210;
    double height = 297;
    bool landscape = false;    // swaps width and height
    double left = 10, top = 10, right = 10, bottom = 10;
    double pageWidth() const { return landscape ? height : width; }
    double pageHeight() const { return landscape ? width : height; }
};

struct Template {
    QString name;
    PageSetup page;
    std::optional<Band> reportTitle;
    std::optional<Band> pageHeader;
    QList<DataBand> data;
    std::optional<Band> summary;
    std::optional<Band> pageFooter;
};

struct TemplateError {
    int line = 0;
    QString message;
};

// Parses a template. Errors carry their line; a template with errors is not used.
std::optional<Template> parseTemplate(const QByteArray &xml, QList<TemplateError> *errors);
std::optional<Template> loadTemplate(const QString &fileName, QList<TemplateError> *errors);
QByteArray writeTemplate(const Template &t);
// A new, empty template: A4 portrait with 10 mm margins.
Template newTemplate(const QString &name);
QString errorText(const QList<TemplateError> &errors);

} // namespace Report
