#pragma once
// Column layouts of grids kept in the grid layout file (VELMOGRD.INI): one section per
// grid, one entry per chosen column with ";;" between its parts.
#include <QList>
#include <QString>

struct GridColumn {
    QString field;
    int width = 0; // pixels; 0 = the grid's default
    QString title; // empty = the field name
    bool readOnly = false;
    bool operator==(const GridColumn &o) const = default;
};
using GridColumns = QList<GridColumn>;

namespace GridLayout {
// The grid's configured section name, else the window's name followed directly by
// the grid's name ("Abteilungen" + "wwDBGrid1" -> "AbteilungenwwDBGrid1").
QString section(const QString &configured, const QString &windowName, const QString &gridName);

// "field;;width;;title;;readonly" with readonly as 0 or -1.
QString encode(const GridColumn &c);
bool decode(const QString &entry, GridColumn *c);

// Replaces the section with the columns (also when there are none).
bool save(const QString &iniFile, const QString &section, const GridColumns &columns);
// False when the file has no such section: the grid keeps the columns of its design.
bool load(const QString &iniFile, const QString &section, GridColumns *columns);
} // namespace GridLayout
