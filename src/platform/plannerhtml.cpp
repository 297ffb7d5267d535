/*
 * Renders planner layouts as standalone HTML tables and writes text as UTF-8 files. grid writes
 * one table row per lane of each layout row: the segments of that row and lane in the order given,
 * with empty cells, shaded or not, before, between and after them, and a row heading spanning the
 * row's lanes. timelineHtml has one column per day with weekends shaded; multiMonthHtml has
 * columns for days 1 to 31, with days a month lacks greyed out. page wraps the table in a document
 * with title and header.
 */
#include "platform/plannerhtml.h"

#include <QSaveFile>
#include <functional>

namespace Planner {

namespace {
QString esc(const QString &s) {
    return s.toHtmlEscaped();
}

// With a size set, the escaped text is wrapped in a font element whose size value is escaped too.
QString cellText(const QString &text, const HtmlOptions &o) {
    if (o.cellFontSize.isEmpty())
        return esc(text);
    return QStringLiteral("<font size=\"%1\">").arg(esc(o.cellFontSize)) + esc(text) + QStringLiteral("</font>");
}

// Rows of lanes over `columns` columns; `shade` gives the background of an empty cell
// (invalid: none), `rowHead` the heading of a row group.
QString grid(const QStringList &columnHeads, int rows, const std::function<QString(int)> &rowHead,
             const QList<Segment> &segments, const QList<Item> &items,
             const std::function<QColor(int, int)> &shade, const HtmlOptions &o) {
    QString h;
    h += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"");
    if (o.tableWidth > 0)
        h += QStringLiteral(" width=\"%1%\"").arg(o.tableWidth);
    h += QStringLiteral(">\n<tr><th></th>");
    for (const QString &c : columnHeads)
        h += QStringLiteral("<th>") + cellText(c, o) + QStringLiteral("</th>");
    h += QStringLiteral("</tr>\n");
    const int columns = int(columnHeads.size());
    for (int row = 0; row < rows; ++row) {
        // A lane count of 0 writes nothing for that row, not even its heading.
        const int lanes = laneCount(segments, row);
        for (int lane = 0; lane < lanes; ++lane) {
            h += QStringLiteral("<tr>");
            // The heading cell is written only in the first lane and covers the others through
            // rowspan.
            if (lane == 0) {
                h += lanes > 1 ? QStringLiteral("<th rowspan=\"%1\" align=\"left\">").arg(lanes)
                               : QStringLiteral("<th align=\"left\">");
                h += cellText(rowHead(row), o) + QStringLiteral("</th>");
            }
            int col = 0;
            // Cells go left to right: empty cells up to firstDay, then the segment, then col
            // resumes after lastDay, so the segments of one lane must come in ascending day order
            // without overlap.
            for (const Segment &s : segments) {
                if (s.row != row || s.lane != lane)
                    continue;
                for (; col < s.firstDay; ++col) {
                    const QColor bg = shade(row, col);
                    h += bg.isValid() ? QStringLiteral("<td bgcolor=\"%1\"></td>").arg(bg.name())
                                      : QStringLiteral("<td></td>");
                }
                const Item &it = items.at(s.item);
                const QColor body = it.bodyColor.isValid() ? it.bodyColor : it.color;
                // Text colour follows the body's HSL lightness: below 110 of 255 gives white text,
                // otherwise black.
                const QColor fg = body.lightness() < 110 ? QColor(Qt::white) : QColor(Qt::black);
                h += QStringLiteral("<td");
                // colspan only for multi-day segments: firstDay 3 and lastDay 5 give colspan 3.
                if (s.lastDay > s.firstDay)
                    h += QStringLiteral(" colspan=\"%1\"").arg(s.lastDay - s.firstDay + 1);
                // The item's own colour stays visible as a 4px top border even when a separate
                // body colour fills the cell.
                h += QStringLiteral(" bgcolor=\"%1\" style=\"color:%2;border-top:4px solid %3\"")
                         .arg(body.name(), fg.name(), it.color.name());
                if (!it.hint.isEmpty())
                    h += QStringLiteral(" title=\"") + esc(it.hint) + u'"';
                h += u'>' + cellText(it.caption, o) + QStringLiteral("</td>");
                col = s.lastDay + 1;
            }
            for (; col < columns; ++col) {
                const QColor bg = shade(row, col);
                h += bg.isValid() ? QStringLiteral("<td bgcolor=\"%1\"></td>").arg(bg.name())
                                  : QStringLiteral("<td></td>");
            }
            h += QStringLiteral("</tr>\n");
        }
    }
    h += QStringLiteral("</table>\n");
    return h;
}

QString page(const QString &table, const HtmlOptions &o) {
    // The title is escaped, but o.header is inserted as HTML as it is.
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") + esc(o.title) +
           QStringLiteral("</title>\n</head>\n<body>\n") + o.header + QStringLiteral("\n") + table +
           QStringLiteral("</body>\n</html>\n");
}

const QColor kWeekend(0xE6, 0xE6, 0xE6);
const QColor kOutside(0xB4, 0xB4, 0xB4);
} // namespace

QString dayHeading(const QDate &day) {
    // Indexed by dayOfWeek, 1 for Monday to 7 for Sunday; an invalid date gives an empty heading.
    static const char *const names[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    if (!day.isValid())
        return {};
    return QLatin1String(names[day.dayOfWeek() - 1]) + u' ' + day.toString(QStringLiteral("dd.MM.yyyy"));
}

QString timelineHtml(const TimelineLayout &layout, const QStringList &rowNames, const QList<Item> &items,
                     const HtmlOptions &options) {
    QStringList heads;
    for (int c = 0; c < layout.days(); ++c)
        heads << dayHeading(layout.dateAt(c));
    const QList<Segment> segs = layout.segments(items);
    return page(grid(
                    heads, layout.rows(), [&rowNames](int r) { return rowNames.value(r); }, segs, items,
                    [&layout](int, int col) { return layout.dateAt(col).dayOfWeek() >= 6 ? kWeekend : QColor(); },
                    options),
                options);
}

QString multiMonthHtml(const MultiMonthLayout &layout, const QList<Item> &items, const HtmlOptions &options) {
    QStringList heads;
    // Always 31 columns; a column whose dateAt is invalid for a row is shaded kOutside.
    for (int d = 1; d <= 31; ++d)
        heads << QString::number(d);
    const QList<Segment> segs = layout.segments(items);
    return page(grid(
                    heads, layout.rows(),
                    [&layout](int r) {
                        const QDate m = layout.monthStart(r);
                        return monthName(m.month()) + u' ' + QString::number(m.year());
                    },
                    segs, items,
                    [&layout](int row, int col) {
                        const QDate d = layout.dateAt(row, col);
                        if (!d.isValid())
                            return kOutside;
                        return d.dayOfWeek() >= 6 ? kWeekend : QColor();
                    },
                    options),
                options);
}

// QSaveFile writes to a temporary file and replaces fileName only on a successful commit, so a
// failure leaves any existing file as it was; `error` may be null.
bool writeUtf8File(const QString &fileName, const QString &text, QString *error) {
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.write(text.toUtf8());
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace Planner
