#pragma once
// The master-data lists (departments, marital statuses, absence types, sites, work
// groups, statuses, work plans, genders): what each list window shows, and the rules of
// the absence types that every writer of Fehlarten goes through.
#include "data/dataset.h"

#include <QList>
#include <QString>

namespace Employee::MasterData {

struct Column {
    QString field;
    int width = 10;     // display width in characters
    int decimals = -1;  // shown with that many decimals
    QString title = {}; // empty: the field name
};

struct Liste {
    QString className;   // TAbteilungen
    QString objectName;  // Abteilungen (also the geometry and grid-layout section)
    QString caption;     // "Abteilungen"
    QString table;       // catalogue name of the table
    QString datasetName; // tableAbteilungen
    QList<Column> columns;
    bool layoutBeforeOpen = false;
};

// The eight list windows, in menu order.
const QList<Liste> &listen();
// The list of that object name; nullptr when there is none.
const Liste *liste(const QString &objectName);

// Name of the absence type that books the yearly entitlement.
inline QString einbuchungUrlaubstage() {
    return QStringLiteral("Einbuchung Urlaubstage");
}
// New absence type: not counted against vacation, red, shape 255.
void fehlartenNewRow(DatasetRow &row);
// The entitlement type keeps its name; its other columns take their edits.
void fehlartenBeforePost(DatasetRow &row);
// The entitlement type cannot be deleted while it is the only row of that name
// (throws DatasetRefused).
void fehlartenBeforeDelete(const QSqlDatabase &db, const DatasetRow &row);
// Puts the three rules on a dataset over Fehlarten.
void installFehlartenRules(Dataset *ds);

} // namespace Employee::MasterData
