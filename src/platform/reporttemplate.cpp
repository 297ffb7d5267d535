// Report template files (".vrt"), one per report name, UTF-8 XML:
//
//   <report name="Personalliste">
//     <page size="A4" orientation="portrait|landscape" left="10" top="10" right="10" bottom="10"/>
//                                       (or width="…" height="…" in mm instead of size)
//     <reportTitle height="20"> items </reportTitle>          first page, at the top
//     <pageHeader height="8" firstPage="true"> items </pageHeader>   every page
//     <data dataset="tablepersonalliste" height="6"           one row per dataset row
//           range="all|current" newPage="false"               current: the window's row only;
//                                                             newPage: each row on a new page
//           columns="3" columnWidth="63.5" columnGap="2.5" rowGap="0">  labels
//       <header height="6" reprint="true"> items </header>    before the first row
//       <group field="Betriebsstaette" reprint="true">        nested groups, outermost first
//         <header height="8"> items </header>
//         <footer height="6"> items </footer>
//       </group>
//       items of the row
//       <detail dataset="tableFehlzeiten" masterField="Personalnummer" detailField="Personalnummer"
//               height="5"> same content as data </detail>    after each row of the master
//       <footer height="6"> items </footer>                   after the last row
//     </data>
//     <summary height="10"> items </summary>                  after all data
//     <pageFooter height="10"> items </pageFooter>            bottom of every page
//   </report>
//
// Items (x, y, w, h in mm relative to their band):
//   <text x y w h font="Arial" size="10" bold italic underline color="#000000" fill="#rrggbb"
//         align="left|center|right|justify" valign="top|middle|bottom" grow="true" wrap="true"
//         frame="ltrb|all" lineWidth="0.2" format="dd.MM.yyyy|#,##0.00">Seite [Page] von [TotalPages]</text>
//   <richtext x y w h grow="true">[tablesysdat."kopflinksoben"]</richtext>   Qt HTML
//   <picture x y w h field="[tablesysdat.&quot;grafik&quot;]" file="…" keepAspect="true"/>
//   <barcode x y w h type="code128" showText="true">[tablePersonal."Personalnummer"]</barcode>
//   <line x1 y1 x2 y2 lineWidth color/>    <rect x y w h lineWidth color fill/>
//
// Expressions in square brackets: [dataset."Feld"] (a field of the dataset's current row;
// the quotes may be left out for a plain name), [berichtsvariable01] and other report
// variables, [Page], [TotalPages], [Line] (row number in its band), [Date], [Time],
// [SUM(dataset."Feld")], [COUNT(dataset)], [AVG(…)], [MIN(…)], [MAX(…)] over the rows of
// the group, data band, page (page footer) or report (summary), and a display format
// after a colon: [tablePersonal."Eintrittsdatum":dd.MM.yyyy], [SUM(q."Stunden"):#,##0.00].
// "[[" prints a bracket. Templates hold no SQL: every dataset is handed in by the caller.
#include "platform/reporttemplate.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace Report {
namespace {

// Wraps the XML reader and appends each problem, with the current line, to the caller's list.
// Every attribute helper falls back to its default on a missing or bad value, so parsing continues
// and reports all problems of a file in one pass.
struct Reader {
    QXmlStreamReader xml;
    QList<TemplateError> *errors;

    int line() const { return int(xml.lineNumber()); }
    void error(const QString &msg) { errors->append({line(), msg}); }

    // A missing or empty attribute gives def. A comma is accepted as decimal separator, so "2,5"
    // reads as 2.5. Text that is no number records an error and gives def.
    double num(const QString &attr, double def) {
        const QStringView v = xml.attributes().value(attr);
        if (v.isEmpty())
            return def;
        bool ok = false;
        double d = v.toString().replace(u',', u'.').toDouble(&ok);
        if (!ok) {
            error(QStringLiteral("Attribut %1: \"%2\" ist keine Zahl").arg(attr, v.toString()));
            return def;
        }
        return d;
    }
    // Tells a missing attribute (def) from one present but empty (an empty string).
    QString str(const QString &attr, const QString &def = QString()) {
        return xml.attributes().hasAttribute(attr) ? xml.attributes().value(attr).toString() : def;
    }
    // Case-insensitive: "JA", "1" and "True" are true; "nein", "0" and "false" are false. Anything
    // else records an error and gives def.
    bool flag(const QString &attr, bool def) {
        if (!xml.attributes().hasAttribute(attr))
            return def;
        const QString v = xml.attributes().value(attr).toString().toLower();
        if (v == u"true" || v == u"1" || v == u"ja")
            return true;
        if (v == u"false" || v == u"0" || v == u"nein")
            return false;
        error(QStringLiteral("Attribut %1: \"%2\" ist kein Wahrheitswert").arg(attr, v));
        return def;
    }
    // An unparsable color records an error and keeps def, so fill stays invalid, meaning no fill.
    QColor color(const QString &attr, const QColor &def) {
        if (!xml.attributes().hasAttribute(attr))
            return def;
        QColor c = QColor::fromString(xml.attributes().value(attr).toString());
        if (!c.isValid())
            error(QStringLiteral("Attribut %1: unbekannte Farbe").arg(attr));
        return c.isValid() ? c : def;
    }

    // Returns false for an element that is no item, without consuming it, so the caller can read
    // it as a band child. On true the reader stands past the item's end element.
    bool readItem(Item *it) {
        const QStringView n = xml.name();
        if (n == u"text")
            it->kind = ItemKind::Text;
        else if (n == u"richtext")
            it->kind = ItemKind::RichText;
        else if (n == u"picture")
            it->kind = ItemKind::Picture;
        else if (n == u"barcode")
            it->kind = ItemKind::Barcode;
        else if (n == u"line")
            it->kind = ItemKind::Line;
        else if (n == u"rect")
            it->kind = ItemKind::Rect;
        else
            return false;
        it->line = line();
        // Keeps the two end points as corners: x1=50, x2=10 gives a width of -40. writeItem reads
        // them back through left() and right() to write the same x1/x2.
        if (it->kind == ItemKind::Line) {
            it->rect = QRectF(QPointF(num(QStringLiteral("x1"), 0), num(QStringLiteral("y1"), 0)),
                              QPointF(num(QStringLiteral("x2"), 0), num(QStringLiteral("y2"), 0)));
        } else {
            it->rect = QRectF(num(QStringLiteral("x"), 0), num(QStringLiteral("y"), 0), num(QStringLiteral("w"), 0),
                              num(QStringLiteral("h"), 0));
        }
        // Font, size and line width fall back to a default Item's values. The flags and colors
        // fall back to fixed values here.
        it->fontFamily = str(QStringLiteral("font"), it->fontFamily);
        it->fontSize = num(QStringLiteral("size"), it->fontSize);
        it->bold = flag(QStringLiteral("bold"), false);
        it->italic = flag(QStringLiteral("italic"), false);
        it->underline = flag(QStringLiteral("underline"), false);
        it->color = color(QStringLiteral("color"), Qt::black);
        it->fill = color(QStringLiteral("fill"), QColor());
        it->canGrow = flag(QStringLiteral("grow"), false);
        it->wordWrap = flag(QStringLiteral("wrap"), true);
        it->frame = str(QStringLiteral("frame"));
        // "all" becomes "ltrb", so the painter only tests for single side letters.
        if (it->frame == u"all")
            it->frame = QStringLiteral("ltrb");
        it->lineWidth = num(QStringLiteral("lineWidth"), it->lineWidth);
        it->format = str(QStringLiteral("format"));
        it->keepAspect = flag(QStringLiteral("keepAspect"), true);
        it->showText = flag(QStringLiteral("showText"), true);
        it->file = str(QStringLiteral("file"));
        // align="right" valign="bottom" gives AlignRight|AlignBottom. An unknown value records an
        // error and keeps left or top.
        int h = Qt::AlignLeft, v = Qt::AlignTop;
        const QString a = str(QStringLiteral("align"), QStringLiteral("left"));
        if (a == u"center")
            h = Qt::AlignHCenter;
        else if (a == u"right")
            h = Qt::AlignRight;
        else if (a == u"justify")
            h = Qt::AlignJustify;
        else if (a != u"left")
            error(QStringLiteral("Attribut align: \"%1\" unbekannt").arg(a));
        const QString va = str(QStringLiteral("valign"), QStringLiteral("top"));
        if (va == u"middle")
            v = Qt::AlignVCenter;
        else if (va == u"bottom")
            v = Qt::AlignBottom;
        else if (va != u"top")
            error(QStringLiteral("Attribut valign: \"%1\" unbekannt").arg(va));
        it->align = h | v;
        // Only code128 is accepted. Any other type records an error, and that makes parseTemplate
        // fail.
        if (it->kind == ItemKind::Barcode) {
            const QString type = str(QStringLiteral("type"), QStringLiteral("code128")).toLower();
            if (type != u"code128")
                error(QStringLiteral("Strichcode \"%1\" wird nicht unterstützt (nur code128)").arg(type));
        }
        // A picture's expression comes from its field attribute and is kept in text. Its body is
        // read below only to move past the end element.
        if (it->kind == ItemKind::Picture)
            it->text = str(QStringLiteral("field"));
        // Consumes up to the end element and drops child elements, so rich text HTML survives only
        // as escaped character data, as writeItem's writeCharacters saves it.
        const QString body = xml.readElementText(QXmlStreamReader::SkipChildElements);
        if (it->kind != ItemKind::Picture)
            it->text = body;
        return true;
    }

    // Reads the children of a band element that are items; others go to `other`.
    template <typename Other> void readBandContent(Band *b, Other other) {
        b->line = line();
        b->height = num(QStringLiteral("height"), 0);
        b->reprint = flag(QStringLiteral("reprint"), false);
        // Bands print on the first page unless firstPage is false.
        b->printOnFirstPage = flag(QStringLiteral("firstPage"), true);
        while (xml.readNextStartElement()) {
            Item it;
            if (readItem(&it))
                b->items.append(it);
            else if (!other())
                unknown();
        }
    }
    void readBand(Band *b) {
        // A plain band accepts only items.
        readBandContent(b, [] { return false; });
    }
    // Skipping lets the next readNextStartElement go on after this element instead of inside it.
    void unknown() {
        error(QStringLiteral("Unbekanntes Element <%1>").arg(xml.name().toString()));
        xml.skipCurrentElement();
    }

    // Reads the data band's attributes, then its items, headers, groups and details mixed in any
    // order. Recurses for detail elements, so details can nest to any depth.
    void readData(DataBand *d) {
        d->dataset = str(QStringLiteral("dataset"));
        if (d->dataset.isEmpty())
            error(QStringLiteral("Datenband ohne dataset"));
        const QString range = str(QStringLiteral("range"), QStringLiteral("all"));
        d->currentRowOnly = range == u"current";
        if (range != u"all" && range != u"current")
            error(QStringLiteral("Attribut range: \"%1\" unbekannt").arg(range));
        d->newPagePerRow = flag(QStringLiteral("newPage"), false);
        d->masterField = str(QStringLiteral("masterField"));
        d->detailField = str(QStringLiteral("detailField"));
        // columns="0" or "-2" gives 1, and "2.7" truncates to 2.
        d->columns = qMax(1, int(num(QStringLiteral("columns"), 1)));
        d->columnWidth = num(QStringLiteral("columnWidth"), 0);
        d->columnGap = num(QStringLiteral("columnGap"), 0);
        d->rowGap = num(QStringLiteral("rowGap"), 0);
        readBandContent(&d->band, [&] {
            const QStringView n = xml.name();
            if (n == u"header" || n == u"footer") {
                Band b;
                // A second header or footer replaces the first.
                readBand(&b);
                (n == u"header" ? d->header : d->footer) = b;
            } else if (n == u"group") {
                Group g;
                g.field = str(QStringLiteral("field"));
                if (g.field.isEmpty())
                    error(QStringLiteral("Gruppe ohne field"));
                // The group's reprint applies only to its header, combined with the header's own
                // reprint: either one set makes the header reprint.
                const bool reprint = flag(QStringLiteral("reprint"), false);
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"header" || xml.name() == u"footer") {
                        const bool header = xml.name() == u"header";
                        Band b;
                        readBand(&b);
                        b.reprint = b.reprint || (header && reprint);
                        (header ? g.header : g.footer) = b;
                    } else {
                        unknown();
                    }
                }
                d->groups.append(g);
            } else if (n == u"detail") {
                DataBand detail;
                readData(&detail);
                d->details.append(detail);
            } else {
                return false;
            }
            return true;
        });
    }

    // A known size name sets width and height, and explicit width or height then override it:
    // size="A4" width="200" gives 200×297. An unknown name records an error and keeps the previous
    // size. Orientation is only stored as a flag; the sizes are not swapped here.
    void readPage(PageSetup *p) {
        const QString size = str(QStringLiteral("size")).toUpper();
        static const QHash<QString, QSizeF> sizes = {{QStringLiteral("A4"), {210, 297}},
                                                     {QStringLiteral("A5"), {148, 210}},
                                                     {QStringLiteral("A3"), {297, 420}},
                                                     {QStringLiteral("LETTER"), {215.9, 279.4}}};
        if (!size.isEmpty()) {
            if (sizes.contains(size)) {
                p->width = sizes.value(size).width();
                p->height = sizes.value(size).height();
            } else {
                error(QStringLiteral("Papierformat \"%1\" unbekannt").arg(size));
            }
        }
        p->width = num(QStringLiteral("width"), p->width);
        p->height = num(QStringLiteral("height"), p->height);
        const QString o = str(QStringLiteral("orientation"), QStringLiteral("portrait"));
        p->landscape = o == u"landscape";
        if (o != u"portrait" && o != u"landscape")
            error(QStringLiteral("Attribut orientation: \"%1\" unbekannt").arg(o));
        p->left = num(QStringLiteral("left"), p->left);
        p->top = num(QStringLiteral("top"), p->top);
        p->right = num(QStringLiteral("right"), p->right);
        p->bottom = num(QStringLiteral("bottom"), p->bottom);
        // Checked after the overrides, so width="0" fails even with a size name.
        if (p->width <= 0 || p->height <= 0)
            error(QStringLiteral("Seitengröße muss größer als 0 sein"));
        // The page element has no children; anything inside is skipped unread.
        xml.skipCurrentElement();
    }
};

} // namespace

// The error list is cleared first, and a local list is used when the caller passes none, because
// recorded errors decide the result. Any error at all, including a bad attribute value, yields
// std::nullopt rather than a partial template.
std::optional<Template> parseTemplate(const QByteArray &data, QList<TemplateError> *errors) {
    QList<TemplateError> local;
    Reader r{QXmlStreamReader(data), errors ? errors : &local};
    r.errors->clear();
    Template t;
    // Templates come from a folder all workstations share: a DTD could declare entities
    // that expand a small file to gigabytes, and a template never needs one.
    bool root = false;
    // Reads the prologue (declaration, comments, whitespace) up to the first start element. A DTD
    // token stops parsing at once, before any entity could be used.
    while (!root && !r.xml.atEnd()) {
        const QXmlStreamReader::TokenType token = r.xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            r.error(QStringLiteral(
                "Die Vorlage enthält eine DTD oder Entity-Deklaration; das ist nicht erlaubt"));
            return std::nullopt;
        }
        root = token == QXmlStreamReader::StartElement;
    }
    // When the reader already failed, such as on empty input, only its own message is added below,
    // not the missing-root one.
    if (!root || r.xml.name() != u"report") {
        if (!r.xml.hasError())
            r.error(QStringLiteral("Wurzelelement <report> fehlt"));
    } else {
        t.name = r.str(QStringLiteral("name"));
        while (r.xml.readNextStartElement()) {
            const QStringView n = r.xml.name();
            // A second element of the same band kind replaces the first.
            auto band = [&](std::optional<Band> &slot) {
                Band b;
                r.readBand(&b);
                slot = b;
            };
            if (n == u"page")
                r.readPage(&t.page);
            else if (n == u"reportTitle")
                band(t.reportTitle);
            else if (n == u"pageHeader")
                band(t.pageHeader);
            else if (n == u"summary")
                band(t.summary);
            else if (n == u"pageFooter")
                band(t.pageFooter);
            else if (n == u"data") {
                DataBand d;
                r.readData(&d);
                // Data bands stay in file order.
                t.data.append(d);
            } else
                r.unknown();
        }
        // Text after </report> would be dropped by the next save: the reader reports it.
        while (!r.xml.atEnd() && !r.xml.hasError())
            r.xml.readNext();
    }
    // The parser's message gets the current line like the other errors.
    if (r.xml.hasError())
        r.error(r.xml.errorString());
    if (!r.errors->isEmpty())
        return std::nullopt;
    return t;
}

std::optional<Template> loadTemplate(const QString &fileName, QList<TemplateError> *errors) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (errors)
            *errors = {{0, QStringLiteral("Datei %1 kann nicht gelesen werden").arg(fileName)}};
        return std::nullopt;
    }
    return parseTemplate(f.readAll(), errors);
}

namespace {
// Up to 10 significant digits without trailing zeros, with a dot as decimal separator: 63.5 gives
// "63.5" and 210 gives "210". num reads both back.
QString n2s(double v) { return QString::number(v, 'g', 10); }

// Writes only what differs from the defaults readItem applies, so a read and a write give the same
// item. wrap defaults to true when read, so only false is written.
void writeItem(QXmlStreamWriter &w, const Item &it) {
    // Indexed by the ItemKind value, so this order must follow the enum's.
    static const char *names[] = {"text", "richtext", "picture", "barcode", "line", "rect"};
    w.writeStartElement(QLatin1String(names[int(it.kind)]));
    if (it.kind == ItemKind::Line) {
        w.writeAttribute(QStringLiteral("x1"), n2s(it.rect.left()));
        w.writeAttribute(QStringLiteral("y1"), n2s(it.rect.top()));
        w.writeAttribute(QStringLiteral("x2"), n2s(it.rect.right()));
        w.writeAttribute(QStringLiteral("y2"), n2s(it.rect.bottom()));
    } else {
        w.writeAttribute(QStringLiteral("x"), n2s(it.rect.x()));
        w.writeAttribute(QStringLiteral("y"), n2s(it.rect.y()));
        w.writeAttribute(QStringLiteral("w"), n2s(it.rect.width()));
        w.writeAttribute(QStringLiteral("h"), n2s(it.rect.height()));
    }
    const Item def;
    // Font, text flags, alignment and format are saved only for text and rich text.
    if (it.kind == ItemKind::Text || it.kind == ItemKind::RichText) {
        if (it.fontFamily != def.fontFamily)
            w.writeAttribute(QStringLiteral("font"), it.fontFamily);
        if (it.fontSize != def.fontSize)
            w.writeAttribute(QStringLiteral("size"), n2s(it.fontSize));
        if (it.bold)
            w.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
        if (it.italic)
            w.writeAttribute(QStringLiteral("italic"), QStringLiteral("true"));
        if (it.underline)
            w.writeAttribute(QStringLiteral("underline"), QStringLiteral("true"));
        if (it.canGrow)
            w.writeAttribute(QStringLiteral("grow"), QStringLiteral("true"));
        if (!it.wordWrap)
            w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("false"));
        // Left and top are saved by leaving the attribute out, since readItem defaults to them.
        if (it.align & Qt::AlignHCenter)
            w.writeAttribute(QStringLiteral("align"), QStringLiteral("center"));
        else if (it.align & Qt::AlignRight)
            w.writeAttribute(QStringLiteral("align"), QStringLiteral("right"));
        else if (it.align & Qt::AlignJustify)
            w.writeAttribute(QStringLiteral("align"), QStringLiteral("justify"));
        if (it.align & Qt::AlignVCenter)
            w.writeAttribute(QStringLiteral("valign"), QStringLiteral("middle"));
        else if (it.align & Qt::AlignBottom)
            w.writeAttribute(QStringLiteral("valign"), QStringLiteral("bottom"));
        if (!it.format.isEmpty())
            w.writeAttribute(QStringLiteral("format"), it.format);
    }
    if (it.color != def.color)
        w.writeAttribute(QStringLiteral("color"), it.color.name());
    if (it.fill.isValid())
        w.writeAttribute(QStringLiteral("fill"), it.fill.name());
    if (!it.frame.isEmpty())
        w.writeAttribute(QStringLiteral("frame"), it.frame);
    if (it.lineWidth != def.lineWidth)
        w.writeAttribute(QStringLiteral("lineWidth"), n2s(it.lineWidth));
    if (it.kind == ItemKind::Picture) {
        if (!it.text.isEmpty())
            w.writeAttribute(QStringLiteral("field"), it.text);
        if (!it.file.isEmpty())
            w.writeAttribute(QStringLiteral("file"), it.file);
        if (!it.keepAspect)
            w.writeAttribute(QStringLiteral("keepAspect"), QStringLiteral("false"));
    }
    if (it.kind == ItemKind::Barcode) {
        w.writeAttribute(QStringLiteral("type"), QStringLiteral("code128"));
        if (!it.showText)
            w.writeAttribute(QStringLiteral("showText"), QStringLiteral("false"));
    }
    // Pictures keep their expression in field, and lines and rectangles have no body, so only
    // these kinds write text.
    if (it.kind == ItemKind::Text || it.kind == ItemKind::RichText || it.kind == ItemKind::Barcode)
        w.writeCharacters(it.text);
    w.writeEndElement();
}

// Writes into an element already opened by the caller. Height is always written; reprint only when
// true, matching readBandContent's default.
void writeBandBody(QXmlStreamWriter &w, const Band &b) {
    w.writeAttribute(QStringLiteral("height"), n2s(b.height));
    if (b.reprint)
        w.writeAttribute(QStringLiteral("reprint"), QStringLiteral("true"));
}

void writeBand(QXmlStreamWriter &w, const QString &name, const Band &b) {
    w.writeStartElement(name);
    writeBandBody(w, b);
    // Written only when false, as readBandContent defaults firstPage to true.
    if (!b.printOnFirstPage)
        w.writeAttribute(QStringLiteral("firstPage"), QStringLiteral("false"));
    for (const Item &it : b.items)
        writeItem(w, it);
    w.writeEndElement();
}

// Children are written as header, groups, items, details, footer. The reader accepts any order.
// Column settings are written only for more than one column, and rowGap only when positive.
void writeData(QXmlStreamWriter &w, const QString &name, const DataBand &d) {
    w.writeStartElement(name);
    w.writeAttribute(QStringLiteral("dataset"), d.dataset);
    writeBandBody(w, d.band);
    if (d.currentRowOnly)
        w.writeAttribute(QStringLiteral("range"), QStringLiteral("current"));
    if (d.newPagePerRow)
        w.writeAttribute(QStringLiteral("newPage"), QStringLiteral("true"));
    if (!d.masterField.isEmpty())
        w.writeAttribute(QStringLiteral("masterField"), d.masterField);
    if (!d.detailField.isEmpty())
        w.writeAttribute(QStringLiteral("detailField"), d.detailField);
    if (d.columns > 1) {
        w.writeAttribute(QStringLiteral("columns"), QString::number(d.columns));
        w.writeAttribute(QStringLiteral("columnWidth"), n2s(d.columnWidth));
        w.writeAttribute(QStringLiteral("columnGap"), n2s(d.columnGap));
    }
    if (d.rowGap > 0)
        w.writeAttribute(QStringLiteral("rowGap"), n2s(d.rowGap));
    if (d.header)
        writeBand(w, QStringLiteral("header"), *d.header);
    for (const Group &g : d.groups) {
        w.writeStartElement(QStringLiteral("group"));
        w.writeAttribute(QStringLiteral("field"), g.field);
        // A group's reprint is stored on its header band and read back through that band's reprint
        // attribute.
        if (g.header)
            writeBand(w, QStringLiteral("header"), *g.header);
        if (g.footer)
            writeBand(w, QStringLiteral("footer"), *g.footer);
        w.writeEndElement();
    }
    for (const Item &it : d.band.items)
        writeItem(w, it);
    for (const DataBand &detail : d.details)
        writeData(w, QStringLiteral("detail"), detail);
    if (d.footer)
        writeBand(w, QStringLiteral("footer"), *d.footer);
    w.writeEndElement();
}
} // namespace

// The page is always written with explicit width and height, never a size name, so the millimetres
// survive a reload unchanged. Top-level bands follow a fixed order whatever the order of the file
// read.
QByteArray writeTemplate(const Template &t) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("name"), t.name);
    w.writeStartElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("width"), n2s(t.page.width));
    w.writeAttribute(QStringLiteral("height"), n2s(t.page.height));
    w.writeAttribute(QStringLiteral("orientation"),
                     t.page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("left"), n2s(t.page.left));
    w.writeAttribute(QStringLiteral("top"), n2s(t.page.top));
    w.writeAttribute(QStringLiteral("right"), n2s(t.page.right));
    w.writeAttribute(QStringLiteral("bottom"), n2s(t.page.bottom));
    w.writeEndElement();
    if (t.reportTitle)
        writeBand(w, QStringLiteral("reportTitle"), *t.reportTitle);
    if (t.pageHeader)
        writeBand(w, QStringLiteral("pageHeader"), *t.pageHeader);
    for (const DataBand &d : t.data)
        writeData(w, QStringLiteral("data"), d);
    if (t.summary)
        writeBand(w, QStringLiteral("summary"), *t.summary);
    if (t.pageFooter)
        writeBand(w, QStringLiteral("pageFooter"), *t.pageFooter);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Every field but the name keeps Template's defaults.
Template newTemplate(const QString &name) {
    Template t;
    t.name = name;
    return t;
}

// Errors {3, "x"} and {0, "y"} give "Zeile 3: x" and "y" on two lines.
QString errorText(const QList<TemplateError> &errors) {
    QStringList lines;
    for (const TemplateError &e : errors)
        lines << (e.line > 0 ? QStringLiteral("Zeile %1: %2").arg(e.line).arg(e.message) : e.message);
    return lines.join(u'\n');
}

} // namespace Report
