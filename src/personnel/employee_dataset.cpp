#include "personnel/employee_dataset.h"

#include "base/clock.h"
#include "personnel/employee_db.h"

namespace Employee {

Row toRow(const DatasetRow &r) {
    Row row;
    for (int i = 0; i < r.fields().size(); ++i)
        row.insert(r.fields().at(i), r.values().value(i));
    return row;
}

void fromRow(DatasetRow &r, const Row &row) {
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        if (r.contains(it.key()))
            r.setValue(it.key(), it.value());
}

void installRules(Dataset &personal, std::function<QString()> user) {
    personal.setLogColumn(QStringLiteral("Protokoll"));
    personal.addNewRowHook([user](DatasetRow &r) { fromRow(r, newRowDefaults(Clock::now(), user())); });
    personal.addBeforePostHook([user](DatasetRow &r) {
        Row row = toRow(r);
        const QString problem = checkBeforePost(row);
        if (!problem.isEmpty())
            throw DatasetRefused(problem);
        const QString nr = QStringLiteral("Personalnummer");
        if (!r.isNew() && r.oldValue(nr).toInt() != r.value(nr).toInt())
            throw DatasetRefused(
                QStringLiteral("Die Personalnummer kann nach dem ersten Speichern nicht mehr "
                               "geändert werden."));
        beforePost(row, Clock::now(), user());
        fromRow(r, Row{{QStringLiteral("Betriebszugehörigkeit"),
                        field(row, QStringLiteral("Betriebszugehörigkeit"))},
                       {QStringLiteral("Protokoll"), field(row, QStringLiteral("Protokoll"))}});
    });
    // The account rules (rights, hashed passwords, a user's rights on delete) come with the
    // table: Security registers them for every dataset over Personal. The hook asks the
    // dataset for its connection when it runs: a reconnect gives it another one.
    personal.addBeforeDeleteHook([ds = &personal](const DatasetRow &r) {
        deleteListRows(ds->database(), r.value(QStringLiteral("Personalnummer")).toInt());
    });
}

void installContactRules(Dataset &contacts, std::function<int()> currentEmployee) {
    contacts.addNewRowHook(
        [currentEmployee](DatasetRow &r) { fromRow(r, newContactRow(currentEmployee())); });
    contacts.addBeforePostHook([](DatasetRow &r) {
        Row row = toRow(r);
        updateContactDuration(row);
        fromRow(r, Row{{QStringLiteral("GDauerStunden"), field(row, QStringLiteral("GDauerStunden"))}});
    });
}

bool removeInTransaction(Dataset &ds) {
    try {
        Db::Transaction tx(ds.database());
        if (!ds.remove())
            return false;
        tx.commit();
        return true;
    } catch (const Db::Error &e) {
        // The commit failed: the rows are back; read them again.
        QString reread;
        try {
            ds.refresh();
        } catch (const Db::Error &again) {
            reread = QStringLiteral("\n\nDie Daten konnten nicht neu gelesen werden: ") + again.message();
        }
        emit ds.errorOccurred(e.message() + reread);
        return false;
    }
}

} // namespace Employee
