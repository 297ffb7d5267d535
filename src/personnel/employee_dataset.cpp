/*
 * Hangs the rules of employee.cpp on Dataset hooks. Each hook copies the DatasetRow into a Row
 * with toRow, runs the pure rules and writes back only the columns those rules set, using fromRow.
 * Before each store of an employee row the order is: number check, fixed number, password hashing,
 * account right, missing password, carrying rights on a rename, then months of service and the log
 * line. Any refusal throws DatasetRefused. removeInTransaction wraps a delete so the rows removed
 * by the delete hook and the row itself are committed together.
 */
#include "personnel/employee_dataset.h"

#include "base/clock.h"
#include "common/security.h"
#include "personnel/employee_db.h"

namespace Employee {

namespace {
const QString kLogin = QStringLiteral("LoginName");
const QString kPassword = QStringLiteral("Password");
const QString kEnabled = QStringLiteral("Enabled");

// Whether a store gives, changes or takes a login name, a password or the enabled flag.
// A new row's enabled default alone is no account.
bool changesAccount(const DatasetRow &r) {
    // For a new row only a non-blank login or a non-empty password counts. For a stored row, any
    // change of login or password text, or a flip of the enabled flag, counts.
    if (r.isNew())
        return (r.contains(kLogin) && !r.value(kLogin).toString().trimmed().isEmpty()) ||
               (r.contains(kPassword) && !r.value(kPassword).toString().isEmpty());
    for (const QString &c : {kLogin, kPassword})
        if (r.contains(c) && r.value(c).toString() != r.oldValue(c).toString())
            return true;
    return r.contains(kEnabled) && r.value(kEnabled).toBool() != r.oldValue(kEnabled).toBool();
}

// A login name given to a row that had none needs a password, else its user could never
// log in.
QString missingPassword(const DatasetRow &r) {
    // Rows lacking either column are not checked and pass.
    if (!r.contains(kLogin) || !r.contains(kPassword))
        return {};
    const QString name = r.value(kLogin).toString().trimmed();
    // Only a login given to a new row, or to a row whose old login was blank, needs a password
    // here; renaming an existing login does not.
    if (name.isEmpty() || (!r.isNew() && !r.oldValue(kLogin).toString().trimmed().isEmpty()))
        return {};
    if (!r.value(kPassword).toString().isEmpty())
        return {};
    return QStringLiteral("Für den Benutzer \"%1\" ist kein Passwort gesetzt. Bitte geben Sie unter "
                          "\"Passwort:\" ein Passwort ein.")
        .arg(name);
}
} // namespace

// Fields and values are paired by index; a missing value reads as an invalid QVariant.
Row toRow(const DatasetRow &r) {
    Row row;
    for (int i = 0; i < r.fields().size(); ++i)
        row.insert(r.fields().at(i), r.values().value(i));
    return row;
}

// Keys of the Row that the dataset row lacks are dropped.
void fromRow(DatasetRow &r, const Row &row) {
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        if (r.contains(it.key()))
            r.setValue(it.key(), it.value());
}

void installRules(Dataset &personal, std::function<QString()> user) {
    personal.setLogColumn(QStringLiteral("Protokoll"));
    // user() and the clock are read when the row is created, not when the rules are installed.
    personal.addNewRowHook([user](DatasetRow &r) { fromRow(r, newRowDefaults(Clock::now(), user())); });
    // The hooks ask the dataset for its connection when they run: a reconnect gives it
    // another one, and a copy kept here would hold the old one open.
    personal.addBeforePostHook([user, ds = &personal](DatasetRow &r) {
        // A snapshot for the pure checks; changes made to r below, such as the hashed password, do
        // not reach it.
        Row row = toRow(r);
        const QString problem = checkBeforePost(row);
        if (!problem.isEmpty())
            throw DatasetRefused(problem);
        const QString nr = QStringLiteral("Personalnummer");
        // Compared as integers; new rows have no old number to keep.
        if (!r.isNew() && r.oldValue(nr).toInt() != r.value(nr).toInt())
            throw DatasetRefused(
                QStringLiteral("Die Personalnummer kann nach dem ersten Speichern nicht mehr "
                               "geändert werden."));
        const QString pw = QStringLiteral("Password");
        if (r.contains(pw)) {
            const QString typed = r.value(pw).toString();
            // Hashes only fresh text: an empty field, a value already in hash form or an unchanged
            // value is left alone, so a stored hash is not hashed again.
            if (!typed.isEmpty() && !Security::isHash(typed) && typed != r.oldValue(pw).toString()) {
                if (const QString problem = Security::passwordProblem(typed); !problem.isEmpty())
                    throw DatasetRefused(problem);
                const QString hashed = Security::hashPassword(typed);
                if (hashed.isEmpty())
                    throw DatasetRefused(QStringLiteral("Das Passwort konnte nicht verschlüsselt werden."));
                r.setValue(pw, hashed);
            }
        }
        if (changesAccount(r) && !Security::holdsAccountRight())
            throw DatasetRefused(Security::accountRightMessage());
        if (const QString missing = missingPassword(r); !missing.isEmpty())
            throw DatasetRefused(missing);
        const QString login = QStringLiteral("LoginName");
        // A renamed login hands the user's rights from the old name to the new one, unless
        // carryRights finds the old name still in use.
        if (!r.isNew() && r.contains(login) && r.oldValue(login).toString() != r.value(login).toString())
            carryRights(ds->database(), r.value(nr).toInt(), r.oldValue(login).toString(),
                        r.value(login).toString());
        beforePost(row, Clock::now(), user());
        // Only the two columns beforePost sets are written back, so the snapshot cannot undo the
        // hashed password already set on r.
        fromRow(r, Row{{QStringLiteral("Betriebszugehörigkeit"),
                        field(row, QStringLiteral("Betriebszugehörigkeit"))},
                       {QStringLiteral("Protokoll"), field(row, QStringLiteral("Protokoll"))}});
    });
    personal.addBeforeDeleteHook([ds = &personal](const DatasetRow &r) {
        // Deleting a user's row takes the login and its rights along.
        if (!r.value(kLogin).toString().trimmed().isEmpty() && !Security::holdsAccountRight())
            throw DatasetRefused(Security::accountRightMessage());
        // The employee's rows in Listen go first; then the rights held under the login are passed
        // on with an empty new name.
        const int nr = r.value(QStringLiteral("Personalnummer")).toInt();
        deleteListRows(ds->database(), nr);
        carryRights(ds->database(), nr, r.value(QStringLiteral("LoginName")).toString(), QString());
    });
}

void installContactRules(Dataset &contacts, std::function<int()> currentEmployee) {
    contacts.addNewRowHook(
        [currentEmployee](DatasetRow &r) { fromRow(r, newContactRow(currentEmployee())); });
    // The duration is recomputed on each store from the current times, and only GDauerStunden is
    // written back.
    contacts.addBeforePostHook([](DatasetRow &r) {
        Row row = toRow(r);
        updateContactDuration(row);
        fromRow(r, Row{{QStringLiteral("GDauerStunden"), field(row, QStringLiteral("GDauerStunden"))}});
    });
}

bool removeInTransaction(Dataset &ds) {
    try {
        // The transaction runs on the dataset's own connection, the same one the before-delete
        // hook hands to its deletes.
        Db::Transaction tx(ds.database());
        // A refused delete returns false without a commit.
        if (!ds.remove())
            return false;
        tx.commit();
        return true;
    } catch (const Db::Error &e) {
        // The commit failed: the rows are back; read them again.
        QString reread;
        try {
            // Reloads the rows. A second failure is appended to the message instead of escaping,
            // so errorOccurred carries both.
            ds.refresh();
        } catch (const Db::Error &again) {
            reread = QStringLiteral("\n\nDie Daten konnten nicht neu gelesen werden: ") + again.message();
        }
        emit ds.errorOccurred(e.message() + reread);
        return false;
    }
}

} // namespace Employee
