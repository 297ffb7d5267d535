#pragma once
// Prints a planner as drawn pages: the plan scaled to the page width (never below a
// readable size, unless a month would not fit otherwise; wider plans go on in bands of
// columns), rows split over pages at the places the planner allows, a title with the
// period and the headings repeated on every page, a footer with the page number. The
// planner paints itself with the widget's font in pixels, so text and cells scale
// together and stay text in the output.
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
    // Columns where a band of columns may begin (a month's first day); empty: any.
    QList<int> bandStarts;
    // This many columns always share a page (a month), even below the readable size.
    int keepColumns = 0;
    // The plan shrinks to the page height too (not below the readable size).
    bool fitPage = false;
    // The period shown by columns [first, last], after the title on every page.
    std::function<QString(int first, int last)> period;
    // A plan shorter than the page may grow: gets the room for the rows, returns the new
    // breaks (the paint function then paints the grown plan).
    std::function<QList<int>(int room)> fill;
    // Paints the plan: columns from `firstColumn`, content y from `dy` (below the
    // headings), into `area` (logical pixels; the headings at the top, the fixed column at
    // the left).
    std::function<void(QPainter &p, int firstColumn, int dy, const QSize &area)> paint;
};

// Bands of columns [first, last] of at most `perBand` columns, begun at the allowed starts
// where they fit; without starts the columns are shared evenly.
QList<std::pair<int, int>> columnBands(int columns, int perBand, const QList<int> &starts);

// Prints all pages onto the painter's device (already begun); returns the page count.
// Every page is headed by `title` and the period it shows and ends in `footer` with
// "Seite n von m".
int printPaged(QPainter &p, QPagedPaintDevice &device, const PrintSource &src, const QString &title,
               const QString &footer, double screenDpi = 96.0);

} // namespace Planner
