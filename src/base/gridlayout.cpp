/*
 * Keeps grid column layouts in an INI file: each column is one ";;"-joined entry under
 * Column1..ColumnN with Count giving N, written and read back in that order.
 */
#include "base/gridlayout.h"

#include "base/inifile.h"

namespace {
const QString kDelimiter = QStringLiteral(";;");
const QString kCount = QStringLiteral("Count");
QString columnKey(int i) { return QStringLiteral("Column%1").arg(i); }
} // namespace

namespace GridLayout {

QString section(const QString &configured, const QString &windowName, const QString &gridName) {
    if (!configured.trimmed().isEmpty())
        return configured.trimmed();
    return windowName + gridName;
}

QString encode(const GridColumn &c) {
    return QStringList{c.field, QString::number(c.width), c.title, c.readOnly ? QStringLiteral("-1") : QStringLiteral("0")}
        .join(kDelimiter);
}

bool decode(const QString &entry, GridColumn *c) {
    const QStringList parts = entry.split(kDelimiter);
    // An entry without a field name is rejected and leaves *c untouched; parts beyond the fourth
    // are ignored.
    if (parts.isEmpty() || parts.first().trimmed().isEmpty())
        return false;
    GridColumn r;
    r.field = parts.at(0).trimmed();
    if (parts.size() > 1)
        r.width = qMax(0, parts.at(1).trimmed().toInt());
    if (parts.size() > 2)
        r.title = parts.at(2);
    if (parts.size() > 3) {
        const QString ro = parts.at(3).trimmed();
        // Accepts -1 as encode writes it, and also T or true in any case; anything else is false.
        r.readOnly = ro == QLatin1String("-1") || ro.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0 ||
                     ro.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    *c = r;
    return true;
}

bool save(const QString &iniFile, const QString &section, const GridColumns &columns) {
    if (iniFile.isEmpty() || section.isEmpty())
        return false;
    // Count comes first and keys are one-based: three columns give Count=3 and Column1..Column3.
    QList<QPair<QString, QString>> values{{kCount, QString::number(columns.size())}};
    for (int i = 0; i < columns.size(); ++i)
        values.append({columnKey(i + 1), encode(columns.at(i))});
    IniFile ini(iniFile);
    return ini.replaceSection(section, values);
}

bool load(const QString &iniFile, const QString &section, GridColumns *columns) {
    if (iniFile.isEmpty() || section.isEmpty())
        return false;
    IniFile ini(iniFile);
    if (!ini.sectionExists(section))
        return false;
    GridColumns cols;
    // Entries that fail to decode are skipped, so fewer than Count columns may result; a section
    // with Count 0 still returns true with an empty list.
    const int n = ini.readInteger(section, kCount, 0);
    for (int i = 1; i <= n; ++i) {
        GridColumn c;
        if (decode(ini.readString(section, columnKey(i)), &c))
            cols << c;
    }
    *columns = cols;
    return true;
}

} // namespace GridLayout
