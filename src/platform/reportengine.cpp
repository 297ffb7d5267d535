/*
 * Lays out a report template against datasets as prepared pages. Preparer walks the data bands row
 * by row, evaluates the bracketed expressions in each item's text, and stacks bands downward. It
 * starts a new page when a band would cross the page footer, and repeats marked headers at the top
 * of following pages. Aggregates read the rows of the running band or group, or else values
 * recorded as printed, per page and for the whole report. The page count goes in as a placeholder
 * and is replaced once all pages exist. The free functions format values and measure text at the
 * PDF's resolution.
 */
#include "platform/reportengine.h"

#include "base/values.h"

#include "base/clock.h"
#include "data/db.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>
#include <cmath>

namespace Report {

namespace {

// Stands for the page count until every page is known.
const QString kTotalPages = QStringLiteral("\uE000TP\uE001");

// Texts are measured at the resolution the PDF is written with.
constexpr double kRefDpi = kMeasureDpi;
// Reference pixels per millimetre, that is dpi divided by 25.4 mm per inch. Every measured height
// is divided by this to get back to millimetres.
constexpr double kRefPxPerMm = kRefDpi / 25.4;

// A 1×1 image whose dots per metre (dpi / 0.0254) make font metrics and document layout measure at
// the reference resolution, independent of the screen. It is built once and shared.
QPaintDevice *refDevice() {
    static QImage img = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(qRound(kRefDpi / 0.0254));
        i.setDotsPerMeterY(qRound(kRefDpi / 0.0254));
        return i;
    }();
    return &img;
}

// A format with '#' or '0' counts as numeric even if it contains date letters. Otherwise any of d
// M y H h m s makes it a date format. So "dd.MM.yyyy" gives true, while "#,##0.00" and "0 Stk"
// give false.
bool isDateFormat(const QString &fmt) {
    if (fmt.contains(u'#') || fmt.contains(u'0'))
        return false;
    for (QChar c : fmt)
        if (QStringLiteral("dMyHhms").contains(c))
            return true;
    return false;
}

// Only the first ';' section is used. The first run of #0,. characters is the number pattern, and
// the text around it is kept as prefix and suffix. Trace of -1234.5 with "#,##0.00 €": body
// "#,##0.00", two decimals, grouping on, s "1234.50", ip "1.234", result "-1.234,50 €".
QString formatNumber(double v, const QString &format) {
    QString fmt = format.section(u';', 0, 0);
    int start = 0;
    while (start < fmt.size() && !QStringLiteral("#0,.").contains(fmt.at(start)))
        ++start;
    int end = start;
    while (end < fmt.size() && QStringLiteral("#0,.").contains(fmt.at(end)))
        ++end;
    const QString prefix = fmt.left(start);
    const QString body = fmt.mid(start, end - start);
    const QString suffix = fmt.mid(end);
    const int dot = body.indexOf(u'.');
    const QString intPart = dot < 0 ? body : body.left(dot);
    const QString fracPart = dot < 0 ? QString() : body.mid(dot + 1);
    const int minDec = int(fracPart.count(u'0'));
    const int maxDec = minDec + int(fracPart.count(u'#'));
    const int minInt = int(intPart.count(u'0'));
    const bool grouping = intPart.contains(u',');

    QString s = QString::number(std::abs(v), 'f', maxDec);
    QString ip = s.section(u'.', 0, 0);
    QString fp = s.section(u'.', 1, 1);
    while (fp.size() > minDec && fp.endsWith(u'0'))
        fp.chop(1);
    // With no '0' before the point the leading zero goes, so 0.5 with "#.##" gives ",5".
    if (ip == u"0" && minInt == 0 && !fp.isEmpty())
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(u'0');
    // Dots are inserted from the right every three digits: "1234567" becomes "1.234.567".
    if (grouping)
        for (int i = int(ip.size()) - 3; i > 0; i -= 3)
            ip.insert(i, u'.');
    QString out = fp.isEmpty() ? ip : ip + u',' + fp;
    if (out.isEmpty())
        out = QStringLiteral("0");
    // The minus sign is only printed when some nonzero digit is shown, so -0.001 with "0.00"
    // prints "0,00" and not "-0,00".
    bool zero = true;
    for (QChar c : out)
        if (c.isDigit() && c != u'0')
            zero = false;
    if (v < 0 && !zero)
        out.prepend(u'-');
    return prefix + out + suffix;
}

// Integral values below 1e15 print without decimals (3.0 gives "3"). Others get up to ten decimals
// with trailing zeros cut and a decimal comma (2.5 gives "2,5").
QString plainNumber(double v) {
    if (std::isfinite(v) && std::abs(v) < 1e15 && v == std::trunc(v))
        return QString::number(qint64(v));
    QString s = QString::number(v, 'f', 10);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s.replace(u'.', u',');
}

// Without a format, midnight means a plain date, and the day 1899-12-30 means a time of day only.
// That is the day on which times are carried by value() and formatValue. Given formats use German
// month and day names.
QString formatDateTime(const QDateTime &dt, const QString &fmt) {
    if (!dt.isValid())
        return {};
    if (!fmt.isEmpty())
        return QLocale(QLocale::German).toString(dt, fmt);
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (dt.date() == QDate(1899, 12, 30))
        return dt.time().toString(QStringLiteral("HH:mm"));
    return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Only the shape "dddd-dd-dd" is checked (with a few digits tested), optionally followed by a
// space or 'T'. Db::toDateTime then decides whether it is a real date.
bool looksLikeIsoDate(const QString &s) {
    return s.size() >= 10 && s.at(4) == u'-' && s.at(7) == u'-' && s.at(0).isDigit() && s.at(5).isDigit() &&
           s.at(8).isDigit() && (s.size() == 10 || s.at(10) == u' ' || s.at(10) == u'T');
}


// One piece of an item text: plain text or a bracketed expression.
struct Expr {
    // Invalid expressions evaluate to an empty value, so they print nothing.
    enum Kind { Literal, Field, Aggregate, Variable, Page, TotalPages, Line, Date, Time, Invalid };
    Kind kind = Invalid;
    QString text;     // literal, variable name or the original expression
    QString dataset;  // as written
    QString field;    // empty for COUNT(dataset)
    QString func;     // SUM, COUNT, AVG, MIN, MAX
    QString format;
    // The dataset and field index are resolved once at compile time. fieldIndex stays -1 for an
    // unknown field and for COUNT(dataset).
    DataSet *ds = nullptr;
    int fieldIndex = -1;
};

struct Segment {
    bool isExpr = false;
    QString literal;
    Expr expr;
};

// Splits "a:b" at the first colon outside quotes and parentheses.
int formatColon(const QString &e) {
    // One flag serves both quote characters, and parentheses only count outside quotes. For
    // "SUM(ds.x):#,##0" this returns the colon after the ')'.
    bool quote = false;
    int depth = 0;
    for (int i = 0; i < e.size(); ++i) {
        const QChar c = e.at(i);
        if (c == u'"' || c == u'\'')
            quote = !quote;
        else if (!quote && c == u'(')
            ++depth;
        else if (!quote && c == u')')
            --depth;
        else if (!quote && depth == 0 && c == u':')
            return i;
    }
    return -1;
}

// Only double quotes are removed, and only when they enclose the whole trimmed text.
QString unquote(QString s) {
    s = s.trimmed();
    if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"'))
        s = s.mid(1, s.size() - 2);
    return s;
}

// "ds."Feld"" or "ds.Feld" or "ds"; false when there is no dataset part.
bool splitFieldRef(const QString &ref, QString *ds, QString *field) {
    // For example, `Kunden."Name"` gives ds Kunden and field Name, and `Kunden` gives ds Kunden
    // with an empty field and true. A dataset part containing a quote yields false.
    const QString r = ref.trimmed();
    const int dot = r.indexOf(u'.');
    if (dot <= 0) {
        *ds = r;
        field->clear();
        return !r.isEmpty() && !r.contains(u'"');
    }
    *ds = r.left(dot).trimmed();
    *field = unquote(r.mid(dot + 1));
    return !ds->isEmpty() && !ds->contains(u'"');
}

class Preparer {
public:
    Preparer(const Template &t, const QList<DataSetPtr> &datasets, const VariableResolver &vars)
        : m_vars(vars) {
        // The template is copied into the prepared report, so the Item and Band pointers kept in
        // prepared items, reprints and m_compiled point into this copy and stay valid as long as
        // the result does.
        m_out.tmpl = std::make_shared<const Template>(t);
        m_t = m_out.tmpl.get();
        for (const DataSetPtr &d : datasets)
            if (d && !d->name().isEmpty())
                m_ds.insert(d->name().toLower(), d);
        // Aggregates must be known before the first row is placed so that record() logs their
        // values from the start.
        collectAggregates();
    }

    PreparedReport run() {
        const PageSetup &p = m_t->page;
        // The bottom limit uses the footer's design height. Content above this line never reaches
        // the footer's designed area.
        m_bottomLimit = p.pageHeight() - p.bottom - (m_t->pageFooter ? m_t->pageFooter->height : 0);
        startPage();
        for (const DataBand &d : m_t->data) {
            DataSet *ds = dataset(d.dataset);
            if (!ds)
                continue;
            // Top-level bands get an empty context, so rowsOf never filters them as details.
            runData(d, Ctx(), rowsOf(d, *ds, Ctx()));
        }
        if (m_t->summary) {
            // The summary keeps the last row's context for plain fields. Report scope makes its
            // aggregates read every value recorded over the report.
            Ctx c = m_lastCtx;
            c.aggRows = nullptr;
            c.scope = Scope::Report;
            placeBand(*m_t->summary, BandKind::Summary, c, QString(), -1);
        }
        finishPage();
        // Only now is the page count known. The cheap check for the private-use character avoids a
        // replace on most items.
        const QString total = QString::number(m_out.pages.size());
        for (PreparedPage &pg : m_out.pages)
            for (PreparedBand &b : pg.bands)
                for (PreparedItem &it : b.items)
                    if (it.text.contains(u'\uE000'))
                        it.text.replace(kTotalPages, total);
        return std::move(m_out);
    }

private:
    enum class Scope { Band, Page, Report };
    // rows maps each dataset to the row being printed; datasets not in it read their currentRow().
    // aggDs/aggRows restrict aggregates over that dataset to the running band's or group's rows,
    // and scope picks per-page or whole-report records otherwise. line is the 1-based row number
    // within the running data band.
    struct Ctx {
        QHash<DataSet *, int> rows;
        DataSet *aggDs = nullptr;
        const QList<int> *aggRows = nullptr;
        Scope scope = Scope::Band;
        int line = 0;
    };
    // A header that is repeated below the page furniture of each new page while its band or group
    // is still running, evaluated with the context it was first placed with.
    struct Reprint {
        const Band *band;
        BandKind kind;
        Ctx ctx;
        QString dataset;
    };

    const Template *m_t = nullptr;
    PreparedReport m_out;
    QHash<QString, DataSetPtr> m_ds;
    VariableResolver m_vars;
    QSet<QString> m_warned;
    // Keyed by the address of the text inside the copied template, so each item text is parsed
    // once for the whole report.
    QHash<const QString *, QList<Segment>> m_compiled;
    // These caches are bounded: the image cache is emptied once it holds more than 64 entries, the
    // barcode cache beyond 1000.
    QHash<QByteArray, QImage> m_imageCache;
    QHash<QString, QImage> m_fileCache;
    QHash<QString, std::shared_ptr<const Barcode>> m_barcodes;

    // Current vertical position on the page in the template's units.
    double m_y = 0;
    double m_bottomLimit = 0;
    // This is false after page furniture alone, so a band too tall for an empty page is placed
    // there anyway instead of breaking pages forever.
    bool m_pageHasContent = false;
    int m_page = 0;
    Ctx m_lastCtx;
    QList<Reprint> m_reprints;

    // Values of aggregated fields as printed, per page and for the whole report.
    QSet<QString> m_aggFields; // "ds.field" in lower case; "ds." counts rows
    // Page values are cleared in startPage(), while report values accumulate over the whole run.
    QHash<QString, QVariantList> m_pageVals, m_reportVals;

    // Each distinct message is reported once, however many rows trigger it.
    void warn(const QString &msg) {
        if (!m_warned.contains(msg)) {
            m_warned.insert(msg);
            m_out.warnings << msg;
        }
    }

    DataSet *dataset(const QString &name) {
        auto it = m_ds.constFind(name.toLower());
        if (it == m_ds.constEnd()) {
            warn(QStringLiteral("Unbekannter Datensatz: %1").arg(name));
            return nullptr;
        }
        return it->get();
    }

    // Finds every aggregate call in every band's items. COUNT(Kunden) stores the key "kunden.",
    // which record() turns into one count per printed row. The pattern stops at the first ')', so
    // the argument cannot itself contain parentheses.
    void collectAggregates() {
        static const QRegularExpression re(QStringLiteral("\\b(SUM|COUNT|AVG|MIN|MAX)\\s*\\(([^)]*)\\)"),
                                           QRegularExpression::CaseInsensitiveOption);
        auto scanBand = [&](const Band &b) {
            for (const Item &it : b.items) {
                auto m = re.globalMatch(it.text);
                while (m.hasNext()) {
                    const auto match = m.next();
                    QString ds, field;
                    if (splitFieldRef(match.captured(2), &ds, &field))
                        m_aggFields.insert(ds.toLower() + u'.' + field.toLower());
                }
            }
        };
        // A std::function is needed because the lambda calls itself for nested detail bands.
        std::function<void(const DataBand &)> scanData = [&](const DataBand &d) {
            scanBand(d.band);
            if (d.header)
                scanBand(*d.header);
            if (d.footer)
                scanBand(*d.footer);
            for (const Group &g : d.groups) {
                if (g.header)
                    scanBand(*g.header);
                if (g.footer)
                    scanBand(*g.footer);
            }
            for (const DataBand &det : d.details)
                scanData(det);
        };
        for (const auto *b : {&m_t->reportTitle, &m_t->pageHeader, &m_t->summary, &m_t->pageFooter})
            if (*b)
                scanBand(**b);
        for (const DataBand &d : m_t->data)
            scanData(d);
    }

    // ---- expressions ----

    Expr compileExpr(const QString &src) {
        // Order of checks: the format after the first free colon, then a 'quoted' literal, an
        // aggregate call, a dotted field reference, and finally keywords or a variable name. For
        // example, `SUM(Pos."Betrag"):#,##0.00` gives func SUM, dataset Pos, field Betrag and
        // format "#,##0.00".
        Expr e;
        e.text = src;
        QString body = src;
        const int colon = formatColon(body);
        if (colon >= 0) {
            e.format = body.mid(colon + 1);
            body = body.left(colon);
        }
        body = body.trimmed();
        static const QRegularExpression agg(QStringLiteral("^(SUM|COUNT|AVG|MIN|MAX)\\s*\\((.*)\\)$"),
                                            QRegularExpression::CaseInsensitiveOption);
        if (body.size() >= 2 && body.startsWith(u'\'') && body.endsWith(u'\'')) {
            e.kind = Expr::Literal;
            e.text = body.mid(1, body.size() - 2);
            return e;
        }
        if (const auto m = agg.match(body); m.hasMatch()) {
            e.func = m.captured(1).toUpper();
            // Only COUNT may omit the field, counting the rows of the dataset.
            if (!splitFieldRef(m.captured(2), &e.dataset, &e.field) || (e.field.isEmpty() && e.func != u"COUNT")) {
                warn(QStringLiteral("Ungültiger Ausdruck: [%1]").arg(src));
                return e;
            }
            e.kind = Expr::Aggregate;
        } else if (body.contains(u'.')) {
            if (!splitFieldRef(body, &e.dataset, &e.field) || e.field.isEmpty()) {
                warn(QStringLiteral("Ungültiger Ausdruck: [%1]").arg(src));
                return e;
            }
            e.kind = Expr::Field;
        } else {
            const QString n = body.toLower();
            if (n == u"page" || n == u"page#" || n == u"seite")
                e.kind = Expr::Page;
            else if (n == u"totalpages" || n == u"totalpages#" || n == u"seiten")
                e.kind = Expr::TotalPages;
            else if (n == u"line" || n == u"line#")
                e.kind = Expr::Line;
            else if (n == u"date" || n == u"datum")
                e.kind = Expr::Date;
            else if (n == u"time" || n == u"zeit")
                e.kind = Expr::Time;
            else if (!body.isEmpty()) {
                e.kind = Expr::Variable;
                e.text = body;
            } else {
                warn(QStringLiteral("Ungültiger Ausdruck: [%1]").arg(src));
            }
            // Keywords and variables need no dataset, so the lookup below is skipped for them.
            return e;
        }
        // An unknown dataset or field only warns. The expression keeps its kind and later
        // evaluates to an empty value.
        e.ds = dataset(e.dataset);
        if (e.ds && !e.field.isEmpty()) {
            e.fieldIndex = e.ds->fieldIndex(e.field);
            if (e.fieldIndex < 0)
                warn(QStringLiteral("Unbekanntes Feld: %1.\"%2\"").arg(e.dataset, e.field));
        }
        return e;
    }

    // "[[" is a literal '['. An expression runs to the first ']' outside double quotes, and an
    // unclosed '[' keeps the rest as literal text and warns. For example, "Nr. [ds.Nr] [[x]" gives
    // the literal "Nr. ", the expression ds.Nr, and the literal " [x]".
    const QList<Segment> &compile(const QString &text) {
        auto it = m_compiled.constFind(&text);
        if (it != m_compiled.constEnd())
            return *it;
        QList<Segment> segs;
        QString lit;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c != u'[') {
                lit += c;
                continue;
            }
            if (i + 1 < text.size() && text.at(i + 1) == u'[') {
                lit += u'[';
                ++i;
                continue;
            }
            bool quote = false;
            int j = i + 1;
            for (; j < text.size(); ++j) {
                if (text.at(j) == u'"')
                    quote = !quote;
                else if (!quote && text.at(j) == u']')
                    break;
            }
            if (j >= text.size()) {
                warn(QStringLiteral("Ungültiger Ausdruck: %1").arg(text.mid(i)));
                lit += text.mid(i);
                break;
            }
            if (!lit.isEmpty())
                segs.append({false, lit, {}});
            lit.clear();
            Segment s;
            s.isExpr = true;
            s.expr = compileExpr(text.mid(i + 1, j - i - 1));
            segs.append(s);
            i = j;
        }
        if (!lit.isEmpty())
            segs.append({false, lit, {}});
        return *m_compiled.insert(&text, segs);
    }

    int rowFor(DataSet *ds, const Ctx &ctx) const {
        auto it = ctx.rows.constFind(ds);
        // A dataset not being run by an enclosing band falls back to its current row (the window's
        // selection).
        return it != ctx.rows.constEnd() ? *it : ds->currentRow();
    }

    // Values come from one of three sources: the running band's or group's rows when the
    // expression names that dataset, otherwise the page's or the report's recorded values by
    // scope, and for report scope with nothing recorded, every row of the dataset.
    QVariant aggregate(const Expr &e, const Ctx &ctx) {
        QVariantList vals;
        if (!e.ds)
            return {};
        // For example, a group footer's SUM over its own dataset adds only that group's rows.
        if (e.ds == ctx.aggDs && ctx.aggRows) {
            for (int r : *ctx.aggRows)
                vals << (e.field.isEmpty() ? QVariant(1) : e.ds->value(r, e.fieldIndex));
        } else {
            const QString key = e.dataset.toLower() + u'.' + e.field.toLower();
            const auto &src = ctx.scope == Scope::Page ? m_pageVals : m_reportVals;
            if (src.contains(key)) {
                vals = src.value(key);
            } else if (ctx.scope == Scope::Page) {
                // nothing of the dataset on this page
            } else {
                const int n = e.ds->rowCount();
                for (int r = 0; r < n; ++r)
                    vals << (e.field.isEmpty() ? QVariant(1) : e.ds->value(r, e.fieldIndex));
            }
        }
        // COUNT counts values that are neither null nor invalid. Row-count entries are always 1,
        // so they count every row.
        if (e.func == u"COUNT") {
            int n = 0;
            for (const QVariant &v : vals)
                if (!v.isNull() && v.isValid())
                    ++n;
            return n;
        }
        double sum = 0;
        int n = 0;
        std::optional<QVariant> best;
        for (const QVariant &v : vals) {
            if (v.isNull() || !v.isValid())
                continue;
            bool ok = false;
            const double d = v.toDouble(&ok);
            // Values are compared numerically when both convert to numbers, and as text otherwise.
            // The winning value keeps its original type, so a date stays a date for formatting.
            if (e.func == u"MIN" || e.func == u"MAX") {
                if (!best) {
                    best = v;
                } else {
                    bool okb = false;
                    const double b = best->toDouble(&okb);
                    const bool less = (ok && okb) ? d < b : v.toString() < best->toString();
                    const bool greater = (ok && okb) ? d > b : v.toString() > best->toString();
                    if ((e.func == u"MIN" && less) || (e.func == u"MAX" && greater))
                        best = v;
                }
                continue;
            }
            // Values that are not numeric are skipped, so they count neither in SUM nor in AVG's
            // divisor.
            if (ok) {
                sum += d;
                ++n;
            }
        }
        if (e.func == u"MIN" || e.func == u"MAX")
            return best.value_or(QVariant());
        if (e.func == u"AVG")
            return n ? QVariant(sum / n) : QVariant();
        // SUM over no numbers is 0, while AVG returns null and prints as empty.
        return sum;
    }

    // The value of one expression; *raw = true when it must not be formatted again.
    QVariant value(const Expr &e, const Ctx &ctx) {
        switch (e.kind) {
        case Expr::Literal:
            return e.text;
        case Expr::Field: {
            if (!e.ds || e.fieldIndex < 0)
                return {};
            // The row comes from the context or the dataset's current row. Out-of-range rows, such
            // as those of an empty dataset, give an empty value.
            const int row = rowFor(e.ds, ctx);
            if (row < 0 || row >= e.ds->rowCount())
                return {};
            return e.ds->value(row, e.fieldIndex);
        }
        case Expr::Aggregate:
            return aggregate(e, ctx);
        case Expr::Page:
            return m_page;
        case Expr::TotalPages:
            // The placeholder stands in for the total and is replaced in run() once every page
            // exists.
            return kTotalPages;
        case Expr::Line:
            return ctx.line;
        case Expr::Date:
            return Clock::today();
        case Expr::Time:
            // The time is carried on the 1899-12-30 day so that formatting without a format shows
            // only the time.
            return QDateTime(QDate(1899, 12, 30), Clock::now().time());
        case Expr::Variable:
            // An unresolved variable warns once and prints as empty.
            if (m_vars) {
                if (auto v = m_vars(e.text))
                    return *v;
            }
            warn(QStringLiteral("Unbekannte Variable: %1").arg(e.text));
            return {};
        case Expr::Invalid:
            break;
        }
        return {};
    }

    // Each expression is formatted with its own format, else with the item's format. For example,
    // "[Strasse], [Ort]" with both empty gives "", but "PLZ: [Plz]" keeps "PLZ: " because the
    // literal has letters.
    QString evalText(const QString &text, const Ctx &ctx, const QString &itemFormat) {
        const QList<Segment> &segs = compile(text);
        QString out;
        // Separators between fields that are all empty ("[Strasse], [Ort]") print nothing.
        bool anyExpr = false, anyValue = false, wordsInLiteral = false;
        for (const Segment &s : segs) {
            if (!s.isExpr) {
                out += s.literal;
                for (QChar c : s.literal)
                    wordsInLiteral = wordsInLiteral || c.isLetterOrNumber();
                continue;
            }
            anyExpr = true;
            const QVariant v = value(s.expr, ctx);
            const qsizetype before = out.size();
            // The placeholder is appended as is so that no item format can alter it before run()
            // replaces it.
            if (s.expr.kind == Expr::TotalPages)
                out += kTotalPages;
            else if (s.expr.kind == Expr::Time && s.expr.format.isEmpty() && itemFormat.isEmpty())
                out += v.toDateTime().time().toString(QStringLiteral("HH:mm"));
            else
                out += formatValue(v, s.expr.format.isEmpty() ? itemFormat : s.expr.format);
            // An expression counts as having a value when it added at least one character.
            anyValue = anyValue || out.size() > before;
        }
        if (anyExpr && !anyValue && !wordsInLiteral)
            return {};
        return out;
    }

    // A single expression ("[ds."Feld"]") as a raw value; other text as text.
    QVariant evalRaw(const QString &text, const Ctx &ctx) {
        // A text that is exactly one expression yields the unformatted value, so picture bytes and
        // images survive. Anything else is formatted text.
        const QList<Segment> &segs = compile(text);
        if (segs.size() == 1 && segs.first().isExpr)
            return value(segs.first().expr, ctx);
        return evalText(text, ctx, QString());
    }

    // Images come first from the item text: bytes are decoded, and images are taken as they are.
    // Otherwise the file expression is evaluated to a path. A path is cached even when it does not
    // exist or fails to load, so it is not tried again.
    QImage picture(const Item &it, const Ctx &ctx) {
        if (!it.text.isEmpty()) {
            const QVariant v = evalRaw(it.text, ctx);
            if (v.metaType().id() == QMetaType::QByteArray) {
                const QByteArray bytes = v.toByteArray();
                if (bytes.isEmpty())
                    return {};
                auto c = m_imageCache.constFind(bytes);
                if (c != m_imageCache.constEnd())
                    return *c;
                QImage img = QImage::fromData(bytes);
                if (m_imageCache.size() > 64)
                    m_imageCache.clear();
                m_imageCache.insert(bytes, img);
                return img;
            }
            if (v.metaType().id() == QMetaType::QImage)
                return v.value<QImage>();
        }
        if (!it.file.isEmpty()) {
            const QString path = evalText(it.file, ctx, QString());
            auto c = m_fileCache.constFind(path);
            if (c != m_fileCache.constEnd())
                return *c;
            QImage img;
            if (QFile::exists(path))
                img.load(path);
            m_fileCache.insert(path, img);
            return img;
        }
        return {};
    }

    // Fills the items of a band; returns the band's height (grown where its items grow).
    double evaluate(const Band &b, const Ctx &ctx, QList<PreparedItem> *items) {
        double h = b.height;
        items->reserve(b.items.size());
        for (const Item &it : b.items) {
            PreparedItem p;
            p.item = &it;
            p.rect = it.rect;
            switch (it.kind) {
            case ItemKind::Text:
                p.text = evalText(it.text, ctx, it.format);
                // Growing items only ever get taller than their design height, never shorter.
                if (it.canGrow)
                    p.rect.setHeight(qMax(it.rect.height(), textHeight(it, p.text, it.rect.width())));
                break;
            case ItemKind::RichText:
                p.text = evalText(it.text, ctx, it.format);
                if (it.canGrow)
                    p.rect.setHeight(qMax(it.rect.height(), richTextHeight(it, p.text, it.rect.width())));
                break;
            case ItemKind::Picture:
                p.image = picture(it, ctx);
                break;
            case ItemKind::Barcode: {
                p.text = evalText(it.text, ctx, it.format);
                // The key includes the text-shown flag. Failed encodings are cached as nullptr
                // too, and an empty text gives no barcode and no warning.
                const QString key = p.text + (it.showText ? u'1' : u'0');
                auto c = m_barcodes.constFind(key);
                if (c != m_barcodes.constEnd()) {
                    p.barcode = *c;
                } else {
                    QString err;
                    p.barcode = code128(p.text, it.showText, &err);
                    if (!p.barcode && !p.text.isEmpty())
                        warn(QStringLiteral("Strichcode \"%1\" kann nicht erzeugt werden: %2").arg(p.text, err));
                    if (m_barcodes.size() > 1000)
                        m_barcodes.clear();
                    m_barcodes.insert(key, p.barcode);
                }
                break;
            }
            case ItemKind::Line:
            case ItemKind::Rect:
                break;
            }
            if (it.kind != ItemKind::Line)
                h = qMax(h, p.rect.bottom());
            items->append(p);
        }
        return h;
    }

    // ---- pages ----

    PreparedBand &put(const Band &b, BandKind kind, const Ctx &ctx, const QString &ds, int row, double x, double y,
                      int column, double *height) {
        // Places a band at a fixed position without any page-break check, for page furniture and
        // reprints. The returned reference points into the last page and lasts only until that
        // page gets another band.
        PreparedBand pb;
        pb.kind = kind;
        pb.dataset = ds;
        pb.row = row;
        pb.column = column;
        const double h = evaluate(b, ctx, &pb.items);
        const PageSetup &p = m_t->page;
        const double w = p.pageWidth() - p.left - p.right;
        pb.rect = QRectF(x, y, w, h);
        for (PreparedItem &it : pb.items)
            it.rect.translate(x, y);
        *height = h;
        m_out.pages.last().bands.append(std::move(pb));
        return m_out.pages.last().bands.last();
    }

    // Places a band at the current position, on a new page when it does not fit.
    void placeBand(const Band &b, BandKind kind, const Ctx &ctx, const QString &ds, int row) {
        PreparedBand pb;
        pb.kind = kind;
        pb.dataset = ds;
        pb.row = row;
        double h = evaluate(b, ctx, &pb.items);
        // A page break happens only when the page already holds content. The 1e-6 absorbs rounding
        // when a band ends exactly on the limit.
        if (m_y + h > m_bottomLimit + 1e-6 && m_pageHasContent) {
            newPage();
            // page numbers may have changed
            pb.items.clear();
            h = evaluate(b, ctx, &pb.items);
        }
        const PageSetup &p = m_t->page;
        pb.rect = QRectF(p.left, m_y, p.pageWidth() - p.left - p.right, h);
        for (PreparedItem &it : pb.items)
            it.rect.translate(p.left, m_y);
        m_out.pages.last().bands.append(std::move(pb));
        m_y += h;
        m_pageHasContent = true;
    }

    // Order on a page: the report title (first page only), the page header (from page 2 on, or on
    // page 1 if printOnFirstPage), then the active reprints in the order they were added, so data
    // headers come before group headers. m_y ends below them, and the page still counts as empty.
    void startPage() {
        m_out.pages.append(PreparedPage());
        ++m_page;
        m_pageVals.clear();
        m_pageHasContent = false;
        const PageSetup &p = m_t->page;
        m_y = p.top;
        double h = 0;
        if (m_page == 1 && m_t->reportTitle) {
            // Title and header read the context of the last printed row. On page 1 that is empty,
            // so fields read their datasets' current rows.
            put(*m_t->reportTitle, BandKind::ReportTitle, m_lastCtx, QString(), -1, p.left, m_y, 0, &h);
            m_y += h;
        }
        if (m_t->pageHeader && (m_page > 1 || m_t->pageHeader->printOnFirstPage)) {
            put(*m_t->pageHeader, BandKind::PageHeader, m_lastCtx, QString(), -1, p.left, m_y, 0, &h);
            m_y += h;
        }
        for (const Reprint &r : std::as_const(m_reprints)) {
            put(*r.band, r.kind, r.ctx, r.dataset, -1, p.left, m_y, 0, &h);
            m_y += h;
        }
    }

    // The footer is first placed at y = 0 to measure it, then moved so its bottom meets the bottom
    // margin. For example, with a page height of 297, a bottom of 10 and a height of 15 it starts
    // at 272. Its aggregates cover the values printed on this page.
    void finishPage() {
        if (!m_t->pageFooter)
            return;
        Ctx c = m_lastCtx;
        c.aggRows = nullptr;
        c.scope = Scope::Page;
        const PageSetup &p = m_t->page;
        double h = 0;
        PreparedBand &pb =
            put(*m_t->pageFooter, BandKind::PageFooter, c, QString(), -1, p.left, 0, 0, &h);
        const double y = p.pageHeight() - p.bottom - qMax(h, m_t->pageFooter->height);
        pb.rect.moveTop(y);
        for (PreparedItem &it : pb.items)
            it.rect.translate(0, y);
    }

    void newPage() {
        finishPage();
        startPage();
    }

    // For each aggregate key of this dataset, the printed row's value is appended to the page and
    // report lists. "ds." keys append 1 per row.
    void record(DataSet *ds, const QString &dsName, int row) {
        const QString prefix = dsName.toLower() + u'.';
        for (const QString &key : std::as_const(m_aggFields)) {
            if (!key.startsWith(prefix))
                continue;
            const QString field = key.mid(prefix.size());
            const QVariant v = field.isEmpty() ? QVariant(1) : ds->value(row, ds->fieldIndex(field));
            m_pageVals[key].append(v);
            m_reportVals[key].append(v);
        }
    }

    // Rows come from one of three sources. With currentRowOnly it is just the dataset's current
    // row, if in range. For a detail, the rows whose detail field equals the master row's key.
    // Otherwise every row in dataset order.
    QList<int> rowsOf(const DataBand &d, DataSet &ds, const Ctx &parent) {
        QList<int> rows;
        const int n = ds.rowCount();
        if (d.currentRowOnly) {
            if (ds.currentRow() >= 0 && ds.currentRow() < n)
                rows << ds.currentRow();
            return rows;
        }
        if (!d.masterField.isEmpty() && !d.detailField.isEmpty() && !parent.rows.isEmpty()) {
            // the innermost master is the data band that runs this detail
            DataSet *master = m_masterStack.isEmpty() ? nullptr : m_masterStack.last();
            const int mi = master ? master->fieldIndex(d.masterField) : -1;
            const int di = ds.fieldIndex(d.detailField);
            if (mi < 0)
                warn(QStringLiteral("Unbekanntes Feld: %1.\"%2\"").arg(master ? master->name() : QString(), d.masterField));
            if (di < 0)
                warn(QStringLiteral("Unbekanntes Feld: %1.\"%2\"").arg(ds.name(), d.detailField));
            if (mi < 0 || di < 0)
                return rows;
            const QVariant key = master->value(rowFor(master, parent), mi);
            // A null master key matches no detail rows, instead of matching detail rows whose
            // field is also empty.
            if (key.isNull())
                return rows;
            const QString keyText = key.toString();
            for (int r = 0; r < n; ++r) {
                const QVariant v = ds.value(r, di);
                // Values also match by text, so an integer 42 on one side matches the text "42" on
                // the other.
                if (!v.isNull() && (v == key || v.toString() == keyText))
                    rows << r;
            }
            return rows;
        }
        rows.reserve(n);
        for (int r = 0; r < n; ++r)
            rows << r;
        return rows;
    }

    QList<DataSet *> m_masterStack;

    void runData(const DataBand &d, const Ctx &parent, const QList<int> &rows) {
        DataSet *ds = dataset(d.dataset);
        if (!ds || rows.isEmpty())
            return;
        // Reprints added while this band runs are dropped at its end by cutting the list back to
        // this size.
        const int reprintBase = int(m_reprints.size());
        Ctx bandCtx = parent;
        bandCtx.aggDs = ds;
        bandCtx.aggRows = &rows;
        bandCtx.scope = Scope::Band;
        // The data header reads fields of the first row, and its aggregates cover all rows of the
        // band.
        bandCtx.rows.insert(ds, rows.first());
        if (d.header) {
            placeBand(*d.header, BandKind::DataHeader, bandCtx, d.dataset, -1);
            if (d.header->reprint)
                m_reprints.append({&*d.header, BandKind::DataHeader, bandCtx, d.dataset});
        }

        const int ng = int(d.groups.size());
        QList<int> groupField(ng);
        for (int g = 0; g < ng; ++g) {
            groupField[g] = ds->fieldIndex(d.groups[g].field);
            if (groupField[g] < 0)
                warn(QStringLiteral("Unbekanntes Feld: %1.\"%2\"").arg(d.dataset, d.groups[g].field));
        }
        // A group with an unknown field reads an invalid value for every row, so it never changes
        // after the first row.
        auto key = [&](int g, int row) { return ds->value(row, groupField[g]); };
        QList<QList<int>> groupRows(ng);
        QList<int> groupReprint(ng, -1);
        // Closes groups from the innermost outward down to `from`. Each footer reads the group's
        // last row and aggregates over that group's rows. Truncating m_reprints at the group
        // header's position also drops anything added after it.
        auto closeGroups = [&](int from, int lastRow) {
            for (int g = ng - 1; g >= from; --g) {
                if (d.groups[g].footer) {
                    Ctx c = parent;
                    c.rows.insert(ds, lastRow);
                    c.aggDs = ds;
                    c.aggRows = &groupRows[g];
                    placeBand(*d.groups[g].footer, BandKind::GroupFooter, c, d.dataset, lastRow);
                }
                if (groupReprint[g] >= 0) {
                    m_reprints.resize(groupReprint[g]);
                    groupReprint[g] = -1;
                }
            }
        };

        const PageSetup &p = m_t->page;
        const int columns = d.columns;
        const double printable = p.pageWidth() - p.left - p.right;
        // When no column width is given, the columns share the printable width after the gaps. For
        // example, a width of 190, 3 columns and a gap of 5 give (190 − 10) / 3 = 60.
        const double colW =
            columns > 1 ? (d.columnWidth > 0 ? d.columnWidth : (printable - d.columnGap * (columns - 1)) / columns) : 0;
        int col = 0;
        double rowTop = 0, rowH = 0;

        m_masterStack.append(ds);
        for (int i = 0; i < rows.size(); ++i) {
            const int r = rows.at(i);
            int change = -1;
            // change is the outermost group whose key differs from the previous row. Every group
            // inside it restarts as well.
            for (int g = 0; g < ng && change < 0; ++g)
                if (i == 0 || key(g, r) != key(g, rows.at(i - 1)))
                    change = g;
            if (change >= 0) {
                if (i > 0)
                    closeGroups(change, rows.at(i - 1));
                for (int g = change; g < ng; ++g) {
                    groupRows[g].clear();
                    // Rows are collected forward while this group's key and all outer keys match.
                    // Groups are therefore contiguous runs, and unsorted rows form several groups
                    // with the same key.
                    for (int j = i; j < rows.size(); ++j) {
                        bool same = true;
                        for (int k = 0; k <= g && same; ++k)
                            same = key(k, rows.at(j)) == key(k, r);
                        if (!same)
                            break;
                        groupRows[g] << rows.at(j);
                    }
                    if (d.groups[g].header) {
                        Ctx c = parent;
                        c.rows.insert(ds, r);
                        c.aggDs = ds;
                        c.aggRows = &groupRows[g];
                        // A group header first closes a partly filled row of columns, so it starts
                        // at the left below that row.
                        if (col > 0) {
                            col = 0;
                            m_y = rowTop + rowH + d.rowGap;
                        }
                        placeBand(*d.groups[g].header, BandKind::GroupHeader, c, d.dataset, r);
                        if (d.groups[g].header->reprint) {
                            groupReprint[g] = int(m_reprints.size());
                            m_reprints.append({&*d.groups[g].header, BandKind::GroupHeader, c, d.dataset});
                        }
                    }
                }
            }
            // With newPagePerRow, each row after the first starts a page unless the page is still
            // empty.
            if (d.newPagePerRow && i > 0 && m_pageHasContent) {
                newPage();
                col = 0;
            }
            // The hook runs before this row's band and details are evaluated, so dependent
            // datasets already hold this row's detail data.
            ds->afterScroll(r);
            Ctx rowCtx = parent;
            rowCtx.rows.insert(ds, r);
            rowCtx.line = i + 1;
            // The last row's context is remembered for page headers, footers and the summary.
            m_lastCtx = rowCtx;
            if (columns > 1) {
                PreparedBand pb;
                pb.kind = BandKind::Data;
                pb.dataset = d.dataset;
                pb.row = r;
                pb.column = col;
                double h = evaluate(d.band, rowCtx, &pb.items);
                // The page break is only checked at the first column. All columns of a row share
                // rowTop, and m_y follows the tallest band so far.
                if (col == 0) {
                    if (m_y + h > m_bottomLimit + 1e-6 && m_pageHasContent) {
                        newPage();
                        pb.items.clear();
                        h = evaluate(d.band, rowCtx, &pb.items);
                    }
                    rowTop = m_y;
                    rowH = 0;
                }
                const double x = p.left + col * (colW + d.columnGap);
                pb.rect = QRectF(x, rowTop, colW, h);
                for (PreparedItem &it : pb.items)
                    it.rect.translate(x, rowTop);
                m_out.pages.last().bands.append(std::move(pb));
                m_pageHasContent = true;
                rowH = qMax(rowH, h);
                m_y = rowTop + rowH;
                // After the last column, the next row starts below the tallest band plus rowGap.
                if (++col == columns) {
                    col = 0;
                    m_y += d.rowGap;
                }
            } else {
                placeBand(d.band, BandKind::Data, rowCtx, d.dataset, r);
            }
            m_out.pages.last().bands.last().row = r;
            // Values are recorded after placing, so they count for the page the row actually
            // landed on.
            record(ds, d.dataset, r);
            // Details run once per master row with that row in the context, so nested fields and
            // master-field filters see it.
            for (const DataBand &det : d.details) {
                DataSet *dds = dataset(det.dataset);
                if (dds)
                    runData(det, rowCtx, rowsOf(det, *dds, rowCtx));
            }
        }
        m_masterStack.removeLast();
        // A partly filled last row of columns still moves m_y below itself.
        if (col > 0)
            m_y = rowTop + rowH + d.rowGap;
        closeGroups(0, rows.last());
        m_reprints.resize(reprintBase);
        if (d.footer) {
            // The footer reads the last row's fields and aggregates over all rows of the band.
            Ctx c = bandCtx;
            c.rows.insert(ds, rows.last());
            placeBand(*d.footer, BandKind::DataFooter, c, d.dataset, -1);
        }
        // Afterwards the dependent datasets are rebuilt for the window's own current row.
        if (ds->hasAfterScroll())
            ds->afterScroll(ds->currentRow());
    }
};

} // namespace

// Only Text items are included, in placement order. A page out of range gives an empty list.
QStringList PreparedReport::texts(int page) const {
    QStringList out;
    if (page < 0 || page >= pages.size())
        return out;
    for (const PreparedBand &b : pages.at(page).bands)
        for (const PreparedItem &it : b.items)
            if (it.item && it.item->kind == ItemKind::Text)
                out << it.text;
    return out;
}

PreparedReport prepare(const Template &t, const QList<DataSetPtr> &datasets, const VariableResolver &variables) {
    Preparer p(t, datasets, variables);
    return p.run();
}

// Order of cases: null, bytes and images print nothing. Bools print Ja or Nein, and dates and
// times go through formatDateTime. Numbers ignore date formats. Strings become dates when they
// look like ISO dates and there is no format, and are parsed as dates for a date format. Otherwise
// they are read as numbers with a comma decimal, so "12,5" with "0.00" gives "12,50". Anything
// unparsed prints unchanged.
QString formatValue(const QVariant &v, const QString &format) {
    if (!v.isValid() || v.isNull())
        return {};
    const int type = v.metaType().id();
    if (type == QMetaType::QByteArray || type == QMetaType::QImage)
        return {};
    if (type == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    if (type == QMetaType::QDate)
        return formatDateTime(QDateTime(v.toDate(), QTime(0, 0)), format);
    if (type == QMetaType::QDateTime)
        return formatDateTime(v.toDateTime(), format);
    if (type == QMetaType::QTime)
        return formatDateTime(QDateTime(QDate(1899, 12, 30), v.toTime()), format);
    if (Values::isNumber(v)) {
        if (!format.isEmpty() && !isDateFormat(format))
            return formatNumber(v.toDouble(), format);
        return plainNumber(v.toDouble());
    }
    const QString s = v.toString();
    if (format.isEmpty())
        return looksLikeIsoDate(s) ? formatDateTime(Db::toDateTime(s), QString()) : s;
    if (isDateFormat(format)) {
        const QDateTime dt = Db::toDateTime(s);
        return dt.isValid() ? formatDateTime(dt, format) : s;
    }
    bool ok = false;
    const double d = QString(s).replace(u',', u'.').toDouble(&ok);
    return ok ? formatNumber(d, format) : s;
}

QFont itemFont(const Item &style) {
    QFont f(style.fontFamily);
    // A missing or non-positive size falls back to 10 points.
    f.setPointSizeF(style.fontSize > 0 ? style.fontSize : 10);
    f.setBold(style.bold);
    f.setItalic(style.italic);
    f.setUnderline(style.underline);
    return f;
}

// The width is converted to reference pixels with a practically unlimited height, so wrapping
// alone decides the height. Vertical alignment is removed from the flags, and the result is
// converted back to millimetres. Empty text has no height.
double textHeight(const Item &style, const QString &text, double widthMm) {
    if (text.isEmpty())
        return 0;
    const QFontMetricsF fm(itemFont(style), refDevice());
    const int flags = (style.align & ~Qt::AlignVertical_Mask) | (style.wordWrap ? Qt::TextWordWrap : 0);
    const QRectF br = fm.boundingRect(QRectF(0, 0, widthMm * kRefPxPerMm, 1e7), flags, text);
    return br.height() / kRefPxPerMm;
}

// A zero margin makes the laid-out width equal the item's width. Text that does not look like rich
// text is set as plain text, so its markup characters show literally.
void layoutRichText(QTextDocument *doc, const Item &style, const QString &html, double widthMm) {
    doc->documentLayout()->setPaintDevice(refDevice());
    doc->setDefaultFont(itemFont(style));
    doc->setDocumentMargin(0);
    if (Qt::mightBeRichText(html))
        doc->setHtml(html);
    else
        doc->setPlainText(html);
    doc->setTextWidth(widthMm * kRefPxPerMm);
}

// The document is laid out at the reference resolution with the item's width. Its height is
// converted back from reference pixels, and an empty text gives 0.
double richTextHeight(const Item &style, const QString &html, double widthMm) {
    if (html.isEmpty())
        return 0;
    QTextDocument doc;
    layoutRichText(&doc, style, html, widthMm);
    return doc.size().height() / kRefPxPerMm;
}

} // namespace Report
