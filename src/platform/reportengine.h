#pragma once
// Prepares the pages of a report from a template, the datasets and the report
// variables, without painting: each page holds its bands and their items with the
// values filled in, in millimetres on the page.
#include "platform/reportbarcode.h"
#include "platform/reportdata.h"
#include "platform/reporttemplate.h"

#include <QFont>
#include <QImage>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

class QTextDocument;

namespace Report {

enum class BandKind { ReportTitle, PageHeader, DataHeader, Data, DataFooter, GroupHeader, GroupFooter, Summary, PageFooter };

struct PreparedItem {
    const Item *item = nullptr; // style and kind, owned by PreparedReport::tmpl
    QRectF rect;                // mm on the page
    QString text;               // text, HTML of rich text, barcode data
    QImage image;               // picture
    std::shared_ptr<const Barcode> barcode;
};

struct PreparedBand {
    BandKind kind = BandKind::Data;
    QString dataset; // data and group bands
    int row = -1;    // the dataset row of a data band
    int column = 0;  // label column
    QRectF rect;     // mm on the page
    QList<PreparedItem> items;
};

struct PreparedPage {
    QList<PreparedBand> bands;
};

struct PreparedReport {
    std::shared_ptr<const Template> tmpl;
    QList<PreparedPage> pages;
    QStringList warnings; // unknown datasets, fields and variables, once each
    QSizeF pageSize() const { return tmpl ? QSizeF(tmpl->page.pageWidth(), tmpl->page.pageHeight()) : QSizeF(); }
    bool landscape() const { return tmpl && tmpl->page.landscape; }
    // Every text of a page, in band order (for tests and searching).
    QStringList texts(int page) const;
};

// Answers a report variable by name; std::nullopt when it does not know it.
using VariableResolver = std::function<std::optional<QVariant>(const QString &name)>;

PreparedReport prepare(const Template &t, const QList<DataSetPtr> &datasets,
                       const VariableResolver &variables = {});

// Formats a value as a report prints it (dates dd.MM.yyyy, numbers German, a display
// format when given: "dd.MM.yyyy", "HH:mm", "#,##0.00", "0.0").
QString formatValue(const QVariant &v, const QString &format = QString());

// Height in mm that a text or rich text needs in the given width.
double textHeight(const Item &style, const QString &text, double widthMm);
double richTextHeight(const Item &style, const QString &html, double widthMm);
QFont itemFont(const Item &style);
// Texts are measured and rich text is laid out at this resolution; painting scales.
constexpr double kMeasureDpi = 1200.0;
void layoutRichText(QTextDocument *doc, const Item &style, const QString &html, double widthMm);

} // namespace Report
