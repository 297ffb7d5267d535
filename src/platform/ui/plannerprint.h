#pragma once
// Prints a planner as drawn pages: the plan scaled to the page width (never below a
// readable size; wider plans go on in bands of columns), rows split over pages at the
// places the planner allows, the headings repeated on every page, a footer with the page
// number. The planner paints itself with the widget's font in pixels, so text and cells
// scale together and stay text in the output.
#include <QFont>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>

class QPainter;
class QPagedPaintDevice;

namespace Planner {

struct PrintSource {
    int fixedWidth = 0;   // the name or month column, repeated on every page
    int columns = 0;      // day columns right of it
    int columnWidth = 1;
    int headerHeight = 0; // headings, repeated on every page
    // Content y where a page may end (ascending; the last one is the plan's end).
    QList<int> breaks;
    QFont font; // the planner's font
    // Paints the plan: columns from `firstColumn`, content y from `dy` (below the
    // headings), into `area` (logical pixels; the headings at the top, the fixed column at
    // the left).
    std::function<void(QPainter &p, int firstColumn, int dy, const QSize &area)> paint;
};

// Prints all pages onto the painter's device (already begun); returns the page count.
int printPaged(QPainter &p, QPagedPaintDevice &device, const PrintSource &src, const QString &footer,
               double screenDpi = 96.0);

} // namespace Planner
