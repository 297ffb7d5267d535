/*
 * Holds the fixed descriptions of the master-data list windows and the hooks that guard the
 * absence-type table Fehlarten. listen builds its entries once in a function-local static, so the
 * pointers that liste returns stay valid for the program's run. installFehlartenRules attaches the
 * three Fehlarten functions to a dataset as its new-row, before-post and before-delete hooks.
 */
#include "personnel/stammdaten.h"

namespace Employee::MasterData {

const QList<Liste> &listen() {
    // The lambda runs once, on the first call; C++ guarantees that the static is initialised only
    // once, even with concurrent callers.
    static const QList<Liste> all = [] {
        QList<Liste> l;
        // The fields are, in order: class name, object name, caption, table, dataset name and
        // columns; layoutBeforeOpen stays false for every list except Status.
        l.append({QStringLiteral("TAbteilungen"),
                  QStringLiteral("Abteilungen"),
                  QStringLiteral("Abteilungen"),
                  QStringLiteral("Abteilungen"),
                  QStringLiteral("tableAbteilungen"),
                  {{QStringLiteral("Abteilung"), 30}}});
        l.append({QStringLiteral("TFamilienstand"),
                  QStringLiteral("Familienstand"),
                  QStringLiteral("Familienstand"),
                  QStringLiteral("familienstand"),
                  QStringLiteral("tablefamilienstand"),
                  {{QStringLiteral("Familienstand"), 25}}});
        l.append({QStringLiteral("TFehlarten"),
                  QStringLiteral("Fehlarten"),
                  QStringLiteral("Fehlarten"),
                  QStringLiteral("Fehlarten"),
                  QStringLiteral("tableFehlarten"),
                  {{QStringLiteral("Fehlart"), 35},
                   {QStringLiteral("Urlaubsberechnung"), 6},
                   {QStringLiteral("Farbe"), 20}}});
        l.append({QStringLiteral("TBetriebsstaetten"),
                  QStringLiteral("Betriebsstaetten"),
                  QStringLiteral("Betriebsstaetten"),
                  QStringLiteral("Betriebsstaetten"),
                  QStringLiteral("tableBetriebsstaette"),
                  {{QStringLiteral("Betriebsstaette"), 50}}});
        l.append({QStringLiteral("TArbeitsgruppen"),
                  QStringLiteral("Arbeitsgruppen"),
                  QStringLiteral("Arbeitsgruppen"),
                  QStringLiteral("Arbeitsgruppen"),
                  QStringLiteral("tableArbeitsgruppen"),
                  {{QStringLiteral("Arbeitsgruppe"), 30}}});
        Liste status{QStringLiteral("TStatus"),     QStringLiteral("Status"),
                     QStringLiteral("Status"),      QStringLiteral("PEStatus"),
                     QStringLiteral("tableStatus"), {{QStringLiteral("Status"), 25}}};
        status.layoutBeforeOpen = true;
        l.append(status);
        Liste plan{QStringLiteral("TArbeitsplan"),     QStringLiteral("Arbeitsplan"),
                   QStringLiteral("Arbeitsplan"),      QStringLiteral("Arbeitsplan"),
                   QStringLiteral("tableArbeitsplan"), {{QStringLiteral("Bezeichnung"), 30}}};
        // Bezeichnung plus the seven weekday columns, Monday to Sunday, give the work plan eight
        // columns, each day 10 wide.
        for (const char *day : {"MO", "DI", "MI", "DO", "FR", "SA", "SO"}) {
            const QString d = QString::fromLatin1(day);
            // The Thursday column shows its hours without a format.
            plan.columns.append({d, 10, d == QLatin1String("DO") ? -1 : 2});
        }
        l.append(plan);
        l.append({QStringLiteral("TGeschlecht"),
                  QStringLiteral("Geschlecht"),
                  QStringLiteral("Geschlecht"),
                  QStringLiteral("Geschlecht"),
                  QStringLiteral("tableGeschlecht"),
                  {{QStringLiteral("Geschlecht"), 20}}});
        return l;
    }();
    return all;
}

// The search is linear and case-sensitive; the returned pointer points into the static list.
const Liste *liste(const QString &objectName) {
    for (const Liste &l : listen())
        if (l.objectName == objectName)
            return &l;
    return nullptr;
}

void fehlartenNewRow(DatasetRow &row) {
    row.setValue(QStringLiteral("Urlaubsberechnung"), false);
    row.setValue(QStringLiteral("Farbe"), 255);
    row.setValue(QStringLiteral("Shape"), 255);
}

// The stored (old) name is compared, not the edited one: renaming the entitlement row to "Urlaub"
// is quietly undone while its other columns are saved.
void fehlartenBeforePost(DatasetRow &row) {
    if (row.oldValue(QStringLiteral("Fehlart")).toString() == einbuchungUrlaubstage())
        row.setValue(QStringLiteral("Fehlart"), einbuchungUrlaubstage());
}

// Only a row whose current name is exactly the entitlement name is checked. With two such rows the
// count is 2 and the deletion goes ahead; with one it is refused.
void fehlartenBeforeDelete(const QSqlDatabase &db, const DatasetRow &row) {
    if (row.value(QStringLiteral("Fehlart")).toString() != einbuchungUrlaubstage())
        return;
    const int same = Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Fehlarten WHERE Fehlart = ?"),
                                {einbuchungUrlaubstage()})
                         .toInt();
    if (same <= 1)
        throw DatasetRefused(
            QStringLiteral("Die Fehlart \"Einbuchung Urlaubstage\" wird für die Einbuchung der "
                           "Urlaubstage benötigt und kann nicht gelöscht werden."));
}

void installFehlartenRules(Dataset *ds) {
    ds->addNewRowHook(fehlartenNewRow);
    ds->addBeforePostHook(fehlartenBeforePost);
    // The connection is copied into the lambda, so the delete hook keeps it after this function
    // returns.
    const QSqlDatabase db = ds->database();
    ds->addBeforeDeleteHook([db](const DatasetRow &row) { fehlartenBeforeDelete(db, row); });
}

} // namespace Employee::MasterData
