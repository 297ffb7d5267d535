#pragma once
// The planners' HTML export: the shown view as a table, days as columns, each bar as one
// cell spanning its days. Every text is escaped; pages are UTF-8 with their charset.
#include "platform/plannerlayout.h"

#include <QString>
#include <QStringList>

namespace Planner {

struct HtmlOptions {
    QString title;       // the page title
    QString header;      // HTML put before the table as it is (the caller escapes its texts)
    int tableWidth = 0;  // percent of the page; 0 = natural width
    QString cellFontSize; // e.g. "-2": cell texts in <font size=...>; empty = none
};

// Day headings of a timeline column: "Mo 04.03.2024".
QString dayHeading(const QDate &day);

// A timeline: one row group per resource (headed by its name), one column per day.
QString timelineHtml(const TimelineLayout &layout, const QStringList &rowNames, const QList<Item> &items,
                     const HtmlOptions &options);
// A multi-month plan: one row group per month, the columns 1 ... 31.
QString multiMonthHtml(const MultiMonthLayout &layout, const QList<Item> &items, const HtmlOptions &options);

// Writes text as UTF-8 through a temporary file; false and *error when it fails (the old
// file stays then).
bool writeUtf8File(const QString &fileName, const QString &text, QString *error);

} // namespace Planner
