/*
 * Checks logins, hashes and changes passwords, guards the account and rights tables through
 * dataset hooks, and works out which actions a session may use. login() throttles failures per
 * typed name in process-wide memory, calls checkLogin() to scan Personal and verify the stored
 * hash, and applyLogin() hands a successful result to the session. Every writer of logins,
 * permissions, groups and memberships first asks the callback set by setRightsAnswer(). Names are
 * matched without case but written in their stored spelling. SessionRights caches actionRules()
 * for one employee and reads them again on the main thread once they are older than the shared max
 * age.
 */
#include "common/security.h"

#include "base/clock.h"
#include "base/passwordhash.h"
#include "base/session.h"
#include "data/dataset.h"
#include "data/db.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QThread>

namespace Security {

namespace {
// Case-insensitive equality used for every login, group, form and permission name comparison in
// this file; "Admin" equals "admin".
bool sameText(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Collects the first column as text in query order. NULL values are skipped, but empty strings are
// kept.
QStringList column(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {}) {
    QStringList out;
    QSqlQuery q = Db::run(db, sql, params);
    while (q.next())
        if (!q.value(0).isNull())
            out << q.value(0).toString();
    return out;
}

// Rows of a two-column user/group table whose first column matches `name` without case.
QStringList secondWhereFirst(const QSqlDatabase &db, const QString &sql, const QString &name) {
    QStringList out;
    // The whole table is read and filtered here rather than in SQL, so the match ignores case
    // whatever the database collation is. For example, name "meier" picks the rows of both "Meier"
    // and "MEIER"; rows with a NULL or empty second column are dropped.
    QSqlQuery q = Db::run(db, sql);
    while (q.next())
        if (sameText(q.value(0).toString(), name) && !q.value(1).isNull() && !q.value(1).toString().isEmpty())
            out << q.value(1).toString();
    return out;
}

// An empty new password stores NULL, which leaves the account without a password. Any other value
// is hashed first; hashPassword throws Db::Error when that fails, so nothing is written.
void storePassword(const QSqlDatabase &db, int personalnummer, const QString &newPassword) {
    Db::run(db, QStringLiteral("UPDATE Personal SET Password = ? WHERE Personalnummer = ?"),
            {newPassword.isEmpty() ? Db::nullText() : QVariant(hashPassword(newPassword)), personalnummer});
}

// The writers of accounts and rights refuse without the right, whichever window calls them.
void requireAccountRight() {
    // Throws Db::Error, unlike the dataset hooks below, which throw DatasetRefused.
    if (!holdsAccountRight())
        throw Db::Error(accountRightMessage());
}

// Returns the first entry equal to name without case, or an empty string if none matches; callers
// read empty as "not stored".
QString storedSpelling(const QStringList &names, const QString &name) {
    for (const QString &n : names)
        if (sameText(n, name))
            return n;
    return {};
}

// Permission names are matched without case but written in their stored spelling
// (the foreign key to Permissions compares exactly). Unknown names are skipped.
QStringList storedPermissions(const QSqlDatabase &db, const QStringList &perms) {
    // For example, with "Admin" stored, perms "admin", "ADMIN" and "foo" yield just "Admin": the
    // duplicate and the unknown name are dropped.
    const QStringList known = column(db, QStringLiteral("SELECT Permission FROM Permissions"));
    QStringList out;
    for (const QString &p : perms) {
        const QString s = storedSpelling(known, p);
        if (!s.isEmpty() && !out.contains(s))
            out << s;
    }
    return out;
}

// Stored spellings of the login names that match without case.
QStringList storedUserNames(const QSqlDatabase &db, const QString &table, const QString &name) {
    QStringList out;
    // The table name is pasted into the SQL text. Every distinct case variant is returned, so
    // callers can delete or rename each one.
    for (const QString &n : column(db, QStringLiteral("SELECT DISTINCT UserName FROM %1").arg(table)))
        if (sameText(n, name))
            out << n;
    return out;
}
} // namespace

namespace Test {
void setMinimalCost(bool on) {
    PasswordHash::Test::setMinimalCost(on);
}
} // namespace Test

QString passwordProblem(const QString &plain) {
    // Only text that is not valid UTF-16, such as an unpaired surrogate, is rejected. Length and
    // character classes are not checked, and an empty result means no problem.
    return plain.isValidUtf16() ? QString() : changeMessage(ChangeResult::Invalid);
}

QString hashPassword(const QString &plain) {
    QString error;
    // An empty hash means failure; PasswordHash's error text becomes the Db::Error message.
    const QString hash = PasswordHash::make(plain, &error);
    if (hash.isEmpty())
        throw Db::Error(error);
    return hash;
}

bool isHash(const QString &stored) {
    return PasswordHash::isHash(stored);
}

// PasswordHash sets needsRehash when the stored hash should be renewed; checkLogin uses this to
// rewrite it after a successful login.
bool verifyPassword(const QString &stored, const QString &typed, bool *needsRehash) {
    return PasswordHash::verify(stored, typed, needsRehash);
}

namespace {
// Failed logins per typed name (lower case) on this workstation: after each failure the
// name waits twice as long as before, from one second up to kMaxWait; a success, or a
// quiet quarter of an hour, starts again.
struct Failures {
    // Failures counted since the last success or the last quiet period.
    int count = 0;
    // Time of the latest failure, used to tell when kForgetAfter has passed.
    QDateTime last;
    // End of the current wait; login refuses the name until this moment.
    QDateTime until;
};
// Longest wait in seconds.
constexpr int kMaxWait = 60;
// Quiet seconds after which the count starts again.
constexpr int kForgetAfter = 15 * 60;
// Upper bound on the number of names tracked at once.
constexpr int kMaxNames = 1000;
// Process-wide and not locked. Keyed by the trimmed, lower-case typed name.
QHash<QString, Failures> g_failures;
// Test switch. When false, failures are not recorded and no wait is imposed.
bool g_waits = true;

int secondsLeft(const Failures &f, const QDateTime &now) {
    // Rounds partial seconds up, so 1500 ms left gives (1500 + 999) / 1000 = 2 seconds, and an
    // expired wait gives 0.
    return f.until > now ? int((now.msecsTo(f.until) + 999) / 1000) : 0;
}

// Records a failure and answers the wait it imposes.
int recordFailure(const QString &key, const QDateTime &now) {
    // Eviction happens only when a name not yet tracked would go past the bound. A name already in
    // the map just updates its entry.
    if (!g_failures.contains(key) && g_failures.size() >= kMaxNames) {
        // Bounded: names that wait no more go first, else the one with the fewest failures.
        for (auto it = g_failures.begin(); it != g_failures.end();)
            it = secondsLeft(it.value(), now) == 0 ? g_failures.erase(it) : std::next(it);
        if (g_failures.size() >= kMaxNames) {
            auto fewest = g_failures.begin();
            for (auto it = g_failures.begin(); it != g_failures.end(); ++it)
                if (it.value().count < fewest.value().count)
                    fewest = it;
            // Reached only when every tracked name is still waiting. The entry with the lowest
            // count goes; on a tie, the first one found in hash order goes.
            g_failures.erase(fewest);
        }
    }
    Failures &f = g_failures[key];
    // More than 15 minutes since the last failure counts as a fresh start.
    if (f.last.isValid() && f.last.secsTo(now) > kForgetAfter)
        f.count = 0;
    ++f.count;
    f.last = now;
    // The wait doubles per failure: counts 1 to 6 give 1, 2, 4, 8, 16 and 32 seconds, and count 7
    // gives min(60, 64) = 60. Counts above 7 are fixed at 60, so the shift never grows.
    const int wait = f.count > 7 ? kMaxWait : std::min(kMaxWait, 1 << (f.count - 1));
    f.until = now.addSecs(wait);
    return wait;
}

// Declared ahead so login can call it before its definition below.
LoginResult checkLogin(const QSqlDatabase &db, const QString &name, const QString &password);
} // namespace

namespace Test {
void resetLoginWaits() {
    // Forgets every recorded failure and wait.
    g_failures.clear();
}
void setLoginWaits(bool on) {
    g_waits = on;
}
} // namespace Test

// Trimming and lower-casing make "Meier " and "meier" share one throttle entry.
LoginResult login(const QSqlDatabase &db, const QString &name, const QString &password) {
    const QString key = name.trimmed().toLower();
    const QDateTime now = Clock::now();
    // A name that is still waiting is refused before any database access or password check.
    if (const auto it = g_failures.constFind(key); it != g_failures.cend()) {
        if (const int left = secondsLeft(it.value(), now); left > 0) {
            LoginResult r;
            r.kind = LoginResult::Waiting;
            r.waitSeconds = left;
            return r;
        }
    }
    LoginResult r = checkLogin(db, name, password);
    // Only Failed and NoPassword count as failures. Every other kind removes the name's record,
    // which resets its wait.
    if (r.kind == LoginResult::Failed || r.kind == LoginResult::NoPassword)
        r.waitSeconds = g_waits ? recordFailure(key, now) : 0;
    else
        g_failures.remove(key);
    return r;
}

namespace {
// Reads every Personal row that has a login and matches in C++, so case is ignored regardless of
// collation.
LoginResult checkLogin(const QSqlDatabase &db, const QString &name, const QString &password) {
    LoginResult r;
    const QString wanted = name.trimmed();
    QSqlQuery q =
        Db::run(db, QStringLiteral("SELECT Personalnummer, LoginName, Password, Enabled, Schreibzeichen "
                                   "FROM Personal WHERE LoginName IS NOT NULL"));
    QVariant nr;
    QString stored, login, schreibzeichen;
    bool enabled = false, found = false;
    while (q.next()) {
        const QString ln = q.value(1).toString();
        if (ln.isEmpty() || !sameText(ln, wanted))
            continue;
        // An exact spelling wins over one that differs in case only.
        if (found && ln != wanted)
            continue;
        found = true;
        nr = q.value(0);
        login = ln;
        stored = q.value(2).toString();
        enabled = q.value(3).toBool();
        schreibzeichen = q.value(4).toString();
    }
    // verifyNothing spends about the time of a real check, so unknown names answer as slowly as
    // known ones. r is returned unchanged, without a login name.
    if (wanted.isEmpty() || !found) {
        PasswordHash::verifyNothing(password);
        return r;
    }
    if (stored.isEmpty()) {
        // Nothing to verify against: refused, and the answer takes as long as a check.
        PasswordHash::verifyNothing(password);
        r.loginName = login;
        r.kind = LoginResult::NoPassword;
        return r;
    }
    bool rehash = false;
    // A wrong password returns before the enabled flag is looked at. Only someone who knows the
    // password learns that the account is disabled.
    if (!verifyPassword(stored, password, &rehash))
        return r;
    r.loginName = login;
    if (!enabled) {
        r.kind = LoginResult::Disabled;
        return r;
    }
    const QDateTime now = Clock::now();
    // The access stamp and an optional rehash run inside one transaction; commit is reached only
    // if both statements and the hashing succeed.
    Db::Transaction tx(db);
    Db::run(db,
            QStringLiteral("UPDATE Personal SET LastAccess = ?, LastAccTime = ?, "
                           "AccessCount = COALESCE(AccessCount, 0) + 1 WHERE Personalnummer = ?"),
            {Db::dateValue(now.date()), Db::timeValue(now.time()), nr});
    // The password that just verified is hashed again, so the stored hash is renewed with current
    // settings.
    if (rehash)
        Db::run(db, QStringLiteral("UPDATE Personal SET Password = ? WHERE Personalnummer = ?"),
                {hashPassword(password), nr});
    tx.commit();
    r.kind = LoginResult::Ok;
    // The number is handed on as text.
    r.personalnummer = nr.toString();
    r.schreibzeichen = schreibzeichen;
    return r;
}

} // namespace

void applyLogin(const LoginResult &r) {
    // Passes the stored login spelling, Schreibzeichen and number to the session's anmelden.
    session().anmelden(r.loginName, r.schreibzeichen, r.personalnummer);
}

QString failureMessage(const LoginResult &r, const QString &typedName) {
    // Only Disabled names the account, in its stored spelling. Waiting gets a wait message, and
    // every other kind gets the generic text.
    if (r.kind == LoginResult::Disabled)
        return r.loginName + QStringLiteral(" ist ein deaktivierter Benutzer.");
    Q_UNUSED(typedName);
    // Singular only for exactly one second.
    const auto seconds = [](int n) {
        return n == 1 ? QStringLiteral("1 Sekunde") : QStringLiteral("%1 Sekunden").arg(n);
    };
    if (r.kind == LoginResult::Waiting)
        return QStringLiteral(
                   "Nach fehlgeschlagenen Anmeldungen ist eine Anmeldung mit diesem Benutzernamen erst "
                   "in %1 wieder möglich.")
            .arg(seconds(r.waitSeconds));
    // A name without a password is answered as an unknown one: the answer tells nobody
    // which accounts exist.
    QString text = QStringLiteral("Anmeldung fehlgeschlagen !");
    // waitSeconds is above zero only when login recorded a failure. With waits off, no hint is
    // added.
    if (r.waitSeconds > 0)
        text += QStringLiteral("\nDer nächste Versuch ist in %1 möglich.").arg(seconds(r.waitSeconds));
    return text;
}

ChangeResult changePassword(const QSqlDatabase &db, int personalnummer, const QString &current,
                            const QString &newPassword, const QString &confirmation) {
    // The input checks run first, in the order empty, mismatch, invalid text, so none of them
    // touches the database.
    if (newPassword.isEmpty())
        return ChangeResult::Empty;
    if (newPassword != confirmation)
        return ChangeResult::Mismatch;
    if (!passwordProblem(newPassword).isEmpty())
        return ChangeResult::Invalid;
    QSqlQuery q = Db::run(
        db, QStringLiteral("SELECT LoginName, Password, Enabled FROM Personal WHERE Personalnummer = ?"),
        {personalnummer});
    // A user disabled since his login changes nothing any more.
    if (!q.next() || q.value(0).toString().trimmed().isEmpty() || !q.value(2).toBool())
        return ChangeResult::AccountGone;
    // Checked without asking for a rehash, since the hash is replaced anyway.
    if (!verifyPassword(q.value(1).toString(), current))
        return ChangeResult::WrongCurrent;
    // Hashes and writes; a hashing failure throws Db::Error instead of returning a result.
    storePassword(db, personalnummer, newPassword);
    return ChangeResult::Ok;
}

// User-facing text for each ChangeResult; passwordProblem also uses the Invalid text.
QString changeMessage(ChangeResult r) {
    switch (r) {
    case ChangeResult::Ok:
        return QStringLiteral("Das Passwort wurde geändert.");
    case ChangeResult::WrongCurrent:
        return QStringLiteral("Das derzeitige Passwort ist nicht richtig.");
    case ChangeResult::Mismatch:
        return QStringLiteral("Das neue Passwort und die Bestätigung stimmen nicht überein.");
    case ChangeResult::Empty:
        return QStringLiteral("Bitte ein neues Passwort eingeben.");
    case ChangeResult::AccountGone:
        return QStringLiteral("Ihr Benutzerkonto wurde seit der Anmeldung geändert. Bitte melden Sie sich "
                              "über \"Abmelden\" neu an.");
    case ChangeResult::Invalid:
        return QStringLiteral("Das Passwort enthält Zeichen, die kein gültiger Text sind. Bitte geben Sie es neu ein.");
    }
    // Only reached for a value outside the enum.
    return {};
}

// The administrative path: no current password is asked. An empty newPassword clears the password,
// and the account right is required.
void setPassword(const QSqlDatabase &db, int personalnummer, const QString &newPassword) {
    requireAccountRight();
    storePassword(db, personalnummer, newPassword);
}

bool hasPassword(const QSqlDatabase &db, int personalnummer) {
    // NULL and an empty string both count as no password.
    return !Db::scalar(db, QStringLiteral("SELECT Password FROM Personal WHERE Personalnummer = ?"), {personalnummer})
                .toString()
                .isEmpty();
}

bool hasLoginAccount(const QSqlDatabase &db) {
    // The SQL only excludes NULLs, so blank logins and empty passwords are filtered out here.
    QSqlQuery q = Db::run(db,
                          QStringLiteral("SELECT LoginName, Password FROM Personal WHERE Enabled = ? AND "
                                         "LoginName IS NOT NULL AND Password IS NOT NULL"),
                          {true});
    while (q.next())
        if (!q.value(0).toString().trimmed().isEmpty() && !q.value(1).toString().isEmpty())
            return true;
    return false;
}

QString noLoginAccountMessage() {
    return QStringLiteral(
        "Es gibt noch keinen aktivierten Benutzer mit Passwort, der sich anmelden könnte.\n\n"
        "Legen Sie zuerst unter Personalverwaltung auf der Seite \"Verwaltung\" einen "
        "Benutzernamen an, geben Sie unter \"Passwort:\" ein Passwort ein (oder vergeben Sie "
        "es unter Benutzerrechte mit \"Passwort setzen ...\") und setzen Sie \"Benutzer "
        "aktivieren\". Danach können Sie die Benutzerverwaltung hier aktivieren.");
}

bool userManagementOn(const QSqlDatabase &db) {
    try {
        // A failed read counts as user management off.
        return Db::scalar(db, QStringLiteral("SELECT Benutzerverwaltung FROM sysdat")).toBool();
    } catch (const Db::Error &) {
        return false;
    }
}

// --- the session ----------------------------------------------------------------------

namespace {
// Rights callback; while it is unset, every holdsRight call answers true.
std::function<bool(const QString &)> g_rights;

const QString kLogin = QStringLiteral("LoginName");
const QString kPassword = QStringLiteral("Password");
const QString kEnabled = QStringLiteral("Enabled");
const QString kNummer = QStringLiteral("Personalnummer");

// Whether a store gives, changes or takes a login name, a password or the enabled flag.
// A new row's enabled default alone is no account.
bool changesAccount(const DatasetRow &r) {
    // For a new row, only a non-blank login or a non-empty password counts. The Enabled default
    // alone needs no right.
    if (r.isNew())
        return (r.contains(kLogin) && !r.value(kLogin).toString().trimmed().isEmpty()) ||
               (r.contains(kPassword) && !r.value(kPassword).toString().isEmpty());
    // Login and password are compared as text with their old values, so a change only in type is
    // not counted.
    for (const QString &c : {kLogin, kPassword})
        if (r.contains(c) && r.value(c).toString() != r.oldValue(c).toString())
            return true;
    // Enabled is compared as a boolean, old against new.
    return r.contains(kEnabled) && r.value(kEnabled).toBool() != r.oldValue(kEnabled).toBool();
}

// A login name given to a row that had none needs a password, else its user could never
// log in. A row read without its password column is asked in the table.
QString missingPassword(const QSqlDatabase &db, const DatasetRow &r) {
    // A row that does not carry the login column is not checked here.
    if (!r.contains(kLogin))
        return {};
    const QString name = r.value(kLogin).toString().trimmed();
    // Checked only when the row gets a login it did not have: a new row, or an existing row whose
    // old login is blank.
    if (name.isEmpty() || (!r.isNew() && !r.oldValue(kLogin).toString().trimmed().isEmpty()))
        return {};
    // An existing row read without its password column asks hasPassword by its old number. A new
    // row without that column counts as having no password.
    const bool has = r.contains(kPassword)
                         ? !r.value(kPassword).toString().isEmpty()
                         : !r.isNew() && r.contains(kNummer) && hasPassword(db, r.oldValue(kNummer).toInt());
    if (has)
        return {};
    return QStringLiteral("Für den Benutzer \"%1\" ist kein Passwort gesetzt. Bitte geben Sie unter "
                          "\"Passwort:\" ein Passwort ein.")
        .arg(name);
}

// Another employee's login name of the same spelling without case.
QString takenLogin(const QSqlDatabase &db, const DatasetRow &r) {
    const QString name = r.value(kLogin).toString().trimmed();
    // A rename of the employee's own login that differs only in case is not checked against
    // others.
    if (name.isEmpty() || (!r.isNew() && sameText(name, r.oldValue(kLogin).toString().trimmed())))
        return {};
    // A new row may have no valid number; then every other row with this name counts as taken.
    const QVariant own = r.isNew() ? r.value(kNummer) : r.oldValue(kNummer);
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Personalnummer, LoginName FROM Personal "
                                             "WHERE LoginName IS NOT NULL"));
    while (q.next())
        if ((!own.isValid() || q.value(0).toInt() != own.toInt()) && sameText(q.value(1).toString(), name))
            return QStringLiteral("Der Benutzername ") + name + QStringLiteral(" ist bereits vergeben.");
    return {};
}
} // namespace

void setRightsAnswer(std::function<bool(const QString &)> check) {
    // Replaces the callback; an empty function makes every check answer true again.
    g_rights = std::move(check);
}

bool holdsRight(const QString &action) {
    // With no callback installed, every right is held.
    return !g_rights || g_rights(action);
}

// The account right is the action named here; the rights tables and the user management switch are
// guarded by it too.
bool holdsAccountRight() {
    return holdsRight(QStringLiteral("ActEinstellungen"));
}

bool holdsAbsenceRight() {
    return holdsRight(QStringLiteral("ActFehlzeitenBearbeiten"));
}

bool holdsCalendarRight() {
    return holdsRight(QStringLiteral("actKalender"));
}

bool holdsPayRight() {
    return holdsRight(QStringLiteral("ActPersonalverwaltung"));
}

QStringList payColumns() {
    return {QStringLiteral("kmSatz"), QStringLiteral("Stundensatz"), QStringLiteral("StundensatzIntern"),
            QStringLiteral("SteueridentifikationsNr")};
}

QString accountRightMessage() {
    return QStringLiteral("Benutzername, Passwort und Freigabe eines Benutzers darf nur ändern, wer das Recht "
                          "für die Programm-Optionen hat.");
}

QString rightsRightMessage() {
    return QStringLiteral(
        "Benutzerrechte, Gruppen und die Benutzerverwaltung darf nur ändern, wer das Recht für "
        "die Programm-Optionen hat.");
}

QString absenceRightMessage() {
    return QStringLiteral("Fehlzeiten verschieben darf nur, wer das Recht zum Bearbeiten der Fehlzeiten hat. "
                          "Die Planung ist für Sie nur lesbar.");
}

void installAccountRules(Dataset &personal) {
    // The hooks ask the dataset for its connection when they run: a reconnect gives it
    // another one.
    personal.addBeforePostHook([ds = &personal](DatasetRow &r) {
        // A typed plain password is hashed before anything else, so the checks below and the store
        // see only the hash. A value that is already a hash, or that equals the old value, is left
        // as it is.
        if (r.contains(kPassword)) {
            const QString typed = r.value(kPassword).toString();
            if (!typed.isEmpty() && !isHash(typed) && typed != r.oldValue(kPassword).toString()) {
                if (const QString problem = passwordProblem(typed); !problem.isEmpty())
                    throw DatasetRefused(problem);
                const QString hashed = hashPassword(typed);
                if (hashed.isEmpty())
                    throw DatasetRefused(QStringLiteral("Das Passwort konnte nicht verschlüsselt werden."));
                r.setValue(kPassword, hashed);
            }
        }
        // Stores that touch no login, password or enabled flag need no right.
        if (!changesAccount(r))
            return;
        if (!holdsAccountRight())
            throw DatasetRefused(accountRightMessage());
        const QSqlDatabase db = ds->database();
        // Password or enabled changes need only the right. The name checks run only when the row
        // carries the login column.
        if (!r.contains(kLogin))
            return;
        if (const QString taken = takenLogin(db, r); !taken.isEmpty())
            throw DatasetRefused(taken);
        if (const QString missing = missingPassword(db, r); !missing.isEmpty())
            throw DatasetRefused(missing);
        // The old and new logins are compared untrimmed. On a rename, the old login's rights rows
        // move to the trimmed new name.
        if (!r.isNew() && r.oldValue(kLogin).toString() != r.value(kLogin).toString())
            carryUserRows(db, r.oldValue(kNummer).toInt(), r.oldValue(kLogin).toString(),
                          r.value(kLogin).toString().trimmed());
    });
    personal.addBeforeDeleteHook([ds = &personal](const DatasetRow &r) {
        // Deleting a user's row takes the login and its rights along. The login is read by
        // the row's key: the select may have left it out.
        const QString login = (r.contains(kLogin) ? r.value(kLogin) : ds->storedValue(kLogin)).toString();
        // A row without a login can be deleted without the account right.
        if (login.trimmed().isEmpty())
            return;
        if (!holdsAccountRight())
            throw DatasetRefused(accountRightMessage());
        const QVariant nummer = r.contains(kNummer) ? r.value(kNummer) : ds->storedValue(kNummer);
        // An empty new login makes carryUserRows delete the old login's rights rows instead of
        // renaming them.
        carryUserRows(ds->database(), nummer.toInt(), login, QString());
    });
}

namespace {
// Whether a store writes anything: a new row always does.
bool changesAnything(const DatasetRow &r) {
    // A new row always counts as a change.
    if (r.isNew())
        return true;
    // Compares every field's QVariant with its old value; one difference is enough.
    for (const QString &f : r.fields())
        if (r.value(f) != r.oldValue(f))
            return true;
    return false;
}

// Checks the same right as requireAccountRight, but throws DatasetRefused with the rights message.
void requireRightsRight() {
    if (!holdsAccountRight())
        throw DatasetRefused(rightsRightMessage());
}
} // namespace

void installRightsRules(Dataset &table) {
    table.addBeforePostHook([](DatasetRow &r) {
        // A post that changes nothing passes without the right.
        if (changesAnything(r))
            requireRightsRight();
    });
    // Every delete from these tables needs the right.
    table.addBeforeDeleteHook([](const DatasetRow &) { requireRightsRight(); });
}

void installUserManagementRule(Dataset &sysdat) {
    sysdat.addBeforePostHook([](DatasetRow &r) {
        const QString k = QStringLiteral("Benutzerverwaltung");
        // Needs the right only when a new row turns the switch on, or an existing row flips it; a
        // new row with it off passes.
        if (r.contains(k) &&
            (r.isNew() ? r.value(k).toBool() : r.value(k).toBool() != r.oldValue(k).toBool()))
            requireRightsRight();
    });
    // The row holds the switch: without it user management is off.
    sysdat.addBeforeDeleteHook([](const DatasetRow &) { requireRightsRight(); });
}

void carryUserRows(const QSqlDatabase &db, int personalnummer, const QString &oldLogin,
                   const QString &newLogin) {
    // An employee who had no login has no rights rows to carry.
    if (oldLogin.isEmpty())
        return;
    // Another employee with the same login name keeps the rights.
    QSqlQuery q = Db::run(db,
                          QStringLiteral("SELECT LoginName FROM Personal WHERE Personalnummer <> ? AND "
                                         "LoginName IS NOT NULL"),
                          {personalnummer});
    while (q.next())
        if (sameText(q.value(0).toString(), oldLogin))
            return;
    // moveUserRows checks the account right itself and throws Db::Error without it.
    moveUserRows(db, oldLogin, newLogin);
}

namespace {
// Every dataset over Personal runs the account rules, whichever window made it.
const bool g_accountRulesRegistered = [] {
    // Runs once during static initialisation and registers an install function per table name with
    // Dataset.
    Dataset::registerTableRules(QStringLiteral("Personal"), installAccountRules);
    for (const char *t : {"UserAccess", "GroupMembers", "GroupAccess", "Groups", "Permissions"})
        Dataset::registerTableRules(QLatin1String(t), installRightsRules);
    Dataset::registerTableRules(QStringLiteral("sysdat"), installUserManagementRule);
    return true;
}();
} // namespace

// --- rights ---------------------------------------------------------------------------

QStringList splitItems(const QString &memo) {
    // Splits on any run of CR, LF, comma or semicolon. For example, "a, b;\r\nc" gives "a", "b",
    // "c", and pieces that are only whitespace are dropped.
    static const QRegularExpression sep(QStringLiteral("[\\r\\n,;]+"));
    QStringList out;
    for (const QString &s : memo.split(sep, Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}

namespace {
// Shared by every SessionRights object, in milliseconds.
int g_rightsMaxAge = 5000;
} // namespace

// db is a function, so each read asks for the connection in use at that time.
SessionRights::SessionRights(std::function<QSqlDatabase()> db, QString formName)
    : m_db(std::move(db)), m_form(std::move(formName)) {}

int SessionRights::maxAgeMs() {
    return g_rightsMaxAge;
}

void SessionRights::setMaxAgeMs(int ms) {
    g_rightsMaxAge = ms;
}

void SessionRights::start(int personalnummer) {
    // Resets the state before reading. If read throws, clear() leaves the object with no employee,
    // and the error is rethrown.
    m_nummer = personalnummer;
    m_gone = false;
    m_rules.clear();
    try {
        read();
    } catch (...) {
        clear();
        throw;
    }
}

void SessionRights::clear() {
    // -1 and an invalid timer mark that no employee is loaded.
    m_nummer = -1;
    m_gone = false;
    m_rules.clear();
    m_age.invalidate();
}

void SessionRights::read() {
    const QSqlDatabase db = m_db();
    // The age restarts before the query, so a read that fails is tried again only after another
    // full interval.
    m_age.start();
    QSqlQuery q = Db::run(
        db, QStringLiteral("SELECT LoginName, Enabled FROM Personal WHERE Personalnummer = ?"), {m_nummer});
    // A missing row, a disabled account or a blank login marks the session gone and empties the
    // rules.
    const QString login = q.next() && q.value(1).toBool() ? q.value(0).toString().trimmed() : QString();
    if (login.isEmpty()) {
        m_gone = true;
        m_rules.clear();
        return;
    }
    QHash<QString, Effect> rules;
    // Keys are lower-cased to match the lookup in effect().
    for (auto [k, v] : actionRules(db, m_form, login).asKeyValueRange())
        rules.insert(k.toLower(), v);
    // Assigned only once fully built, so a throw inside actionRules keeps the previous rules.
    m_rules = rules;
}

void SessionRights::refreshIfOld() {
    // Skipped while inactive or gone, since gone lasts until the next start, or while the rules
    // are younger than the max age. An invalid timer counts as old.
    if (!active() || m_gone || (m_age.isValid() && m_age.elapsed() < g_rightsMaxAge))
        return;
    // The connection belongs to the main thread; a worker's question gets the last answer.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    // A connection closed for a reconnect or a server gone away keeps the last answer;
    // it is asked again after the next interval.
    const QSqlDatabase db = m_db();
    if (!db.isOpen()) {
        // Restarting the age delays the next attempt by one interval.
        m_age.start();
        return;
    }
    try {
        // A Db::Error keeps the previous rules; other exceptions propagate to the caller.
        read();
    } catch (const Db::Error &) {
    }
}

Effect SessionRights::effect(const QString &action) {
    refreshIfOld();
    // A gone account disables every action.
    if (m_gone)
        return Effect::Disable;
    // The lookup ignores case; an action without a rule gets None.
    return m_rules.value(action.toLower(), Effect::None);
}

QHash<QString, Effect> SessionRights::rules() {
    refreshIfOld();
    return m_rules;
}

bool SessionRights::accountGone() {
    refreshIfOld();
    return m_gone;
}

QList<Permission> permissions(const QSqlDatabase &db, const QString &formName) {
    QList<Permission> out;
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Permission, Items, Action, FormName FROM Permissions "
                                             "ORDER BY Permission") +
                                              Db::collateGerman(db));
    while (q.next()) {
        const QString form = q.value(3).toString();
        // If formName is empty, every permission is returned. Otherwise permissions for another
        // form are skipped, and one with no form applies everywhere.
        if (!formName.isEmpty() && !form.isEmpty() && !sameText(form, formName))
            continue;
        out.append({q.value(0).toString(), splitItems(q.value(1).toString()), q.value(2).toInt(),
                    form.isEmpty() ? formName : form});
    }
    return out;
}

QHash<QString, Effect> actionRules(const QSqlDatabase &db, const QString &formName,
                                   const QString &loginName) {
    // Collects the permission names held directly and through every group of the login, all
    // lower-cased.
    QSet<QString> held;
    for (const QString &p :
         secondWhereFirst(db, QStringLiteral("SELECT UserName, Permission FROM UserAccess"), loginName))
        held.insert(p.toLower());
    for (const QString &g :
         secondWhereFirst(db, QStringLiteral("SELECT UserName, GroupName FROM GroupMembers"), loginName))
        for (const QString &p :
             secondWhereFirst(db, QStringLiteral("SELECT GroupName, Permission FROM GroupAccess"), g))
            held.insert(p.toLower());

    QHash<QString, Effect> governed; // strongest effect of the permissions naming an action
    QSet<QString> granted;
    for (const Permission &p : permissions(db, formName)) {
        const bool has = held.contains(p.name.toLower());
        for (const QString &item : p.items) {
            // Any held permission that names an item grants it and overrides restrictions from all
            // other permissions.
            if (has) {
                granted.insert(item);
                continue;
            }
            // Action 1 hides and any other value disables, and Hide is never downgraded. For
            // example, btnX in unheld P1 (action 1) and unheld P2 (action 0) ends as Hide, and
            // drops out entirely if a held P3 names it.
            const Effect e = p.action == 1 ? Effect::Hide : Effect::Disable;
            if (governed.value(item, Effect::None) != Effect::Hide)
                governed[item] = e;
        }
    }
    QHash<QString, Effect> out;
    // Only items governed by some unheld permission and granted by none are returned.
    for (auto it = governed.cbegin(); it != governed.cend(); ++it)
        if (!granted.contains(it.key()))
            out.insert(it.key(), it.value());
    return out;
}

void savePermission(const QSqlDatabase &db, const Permission &p) {
    requireAccountRight();
    // Joined with CRLF, which splitItems reads back.
    const QString items = p.items.join(QStringLiteral("\r\n"));
    Db::Transaction tx(db);
    const QString stored =
        storedSpelling(column(db, QStringLiteral("SELECT Permission FROM Permissions")), p.name);
    if (stored.isEmpty())
        Db::run(db,
                QStringLiteral(
                    "INSERT INTO Permissions (Permission, Items, Action, FormName) VALUES (?, ?, ?, ?)"),
                {p.name, items, p.action, p.formName});
    else
        Db::run(
            db,
            QStringLiteral("UPDATE Permissions SET Items = ?, Action = ?, FormName = ? WHERE Permission = ?"),
            {items, p.action, p.formName, stored});
    tx.commit();
}

void removePermission(const QSqlDatabase &db, const QString &name) {
    requireAccountRight();
    Db::Transaction tx(db);
    // Rows are removed from UserAccess and from each group's list before the Permissions row, all
    // in one transaction.
    Db::run(db, QStringLiteral("DELETE FROM UserAccess WHERE Permission = ?"), {name});
    for (const QString &g : groups(db)) {
        QStringList perms = groupPermissions(db, g);
        // A group's list is rewritten only if something was removed from it.
        if (perms.removeAll(name) > 0)
            setGroupPermissions(db, g, perms);
    }
    Db::run(db, QStringLiteral("DELETE FROM Permissions WHERE Permission = ?"), {name});
    tx.commit();
}

QList<User> users(const QSqlDatabase &db) {
    QList<User> out;
    QSqlQuery q =
        Db::run(db, QStringLiteral("SELECT Personalnummer, Nachname, Vorname, LoginName, Enabled, "
                                   "LastAccess, AccessCount FROM Personal ORDER BY ") +
                    Db::germanOrder(db, QStringLiteral("Nachname, Vorname")));
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                    q.value(4).toBool(), Db::toDateTime(q.value(5)), q.value(6).toInt()});
    return out;
}

QString saveUser(const QSqlDatabase &db, int personalnummer, const QString &loginName, bool enabled) {
    // Returns a message instead of throwing, so the caller can show it.
    if (!holdsAccountRight())
        return accountRightMessage();
    const QString name = loginName.trimmed();
    // The limit applies after trimming.
    if (name.size() > 50)
        return QStringLiteral("Der Benutzername darf höchstens 50 Zeichen lang sein.");
    QString old;
    QVariant created;
    // One pass over every employee finds this one's row and checks whether any other employee has
    // the name without case.
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Personalnummer, LoginName, CreatedDate FROM Personal"));
    bool exists = false;
    while (q.next()) {
        if (q.value(0).toInt() == personalnummer) {
            exists = true;
            old = q.value(1).toString();
            created = q.value(2);
        } else if (!name.isEmpty() && sameText(q.value(1).toString(), name)) {
            return QStringLiteral("Der Benutzername ") + name + QStringLiteral(" ist bereits vergeben.");
        }
    }
    if (!exists)
        return QStringLiteral("Mitarbeiter nicht gefunden.");
    const QDateTime now = Clock::now();
    Db::Transaction tx(db);
    // The creation stamp is set only when a login is given and no creation date is stored yet.
    if (!name.isEmpty() && (created.isNull() || !created.isValid()))
        Db::run(
            db,
            QStringLiteral("UPDATE Personal SET CreatedDate = ?, CreatedTime = ? WHERE Personalnummer = ?"),
            {Db::dateValue(now.date()), Db::timeValue(now.time()), personalnummer});
    Db::run(db, QStringLiteral("UPDATE Personal SET LoginName = ?, Enabled = ? WHERE Personalnummer = ?"),
            {name.isEmpty() ? Db::nullText() : QVariant(name), enabled, personalnummer});
    // Compares the stored login untrimmed with the trimmed name. A new empty name deletes the
    // rights rows; an empty old name makes moveUserRows do nothing.
    if (old != name)
        moveUserRows(db, old, name);
    tx.commit();
    return {};
}

void moveUserRows(const QSqlDatabase &db, const QString &oldLogin, const QString &newLogin) {
    requireAccountRight();
    if (oldLogin.isEmpty())
        return;
    Db::Transaction tx(db);
    for (const QString &t : {QStringLiteral("UserAccess"), QStringLiteral("GroupMembers")})
        for (const QString &stored : storedUserNames(db, t, oldLogin)) {
            if (newLogin.isEmpty())
                Db::run(db, QStringLiteral("DELETE FROM %1 WHERE UserName = ?").arg(t), {stored});
            else
                Db::run(db, QStringLiteral("UPDATE %1 SET UserName = ? WHERE UserName = ?").arg(t),
                        {newLogin, stored});
        }
    tx.commit();
}

QStringList userPermissions(const QSqlDatabase &db, const QString &loginName) {
    return secondWhereFirst(db, QStringLiteral("SELECT UserName, Permission FROM UserAccess"), loginName);
}

void setUserPermissions(const QSqlDatabase &db, const QString &loginName, const QStringList &perms) {
    requireAccountRight();
    Db::Transaction tx(db);
    // Replaces the direct permissions. All case variants of the login are deleted first, then the
    // known permissions are inserted in stored spelling under loginName as given.
    for (const QString &stored : storedUserNames(db, QStringLiteral("UserAccess"), loginName))
        Db::run(db, QStringLiteral("DELETE FROM UserAccess WHERE UserName = ?"), {stored});
    for (const QString &p : storedPermissions(db, perms))
        Db::run(db, QStringLiteral("INSERT INTO UserAccess (UserName, Permission) VALUES (?, ?)"),
                {loginName, p});
    tx.commit();
}

QStringList groups(const QSqlDatabase &db) {
    // Sorted in German collation.
    return column(db, QStringLiteral("SELECT GroupName FROM Groups ORDER BY GroupName") + Db::collateGerman(db));
}

QString addGroup(const QSqlDatabase &db, const QString &name) {
    if (!holdsAccountRight())
        return accountRightMessage();
    const QString n = name.trimmed();
    // The trimmed name must have 1 to 50 characters.
    if (n.isEmpty() || n.size() > 50)
        return QStringLiteral("Bitte einen Gruppennamen mit höchstens 50 Zeichen eingeben.");
    // Duplicates are found without case.
    if (!storedSpelling(groups(db), n).isEmpty())
        return QStringLiteral("Die Gruppe ") + n + QStringLiteral(" gibt es bereits.");
    // The description starts out as the name itself.
    Db::run(db, QStringLiteral("INSERT INTO Groups (GroupName, Description) VALUES (?, ?)"), {n, n});
    return {};
}

void removeGroup(const QSqlDatabase &db, const QString &name) {
    requireAccountRight();
    Db::Transaction tx(db);
    // Deletes every case variant of the group from the three tables in one transaction.
    for (const char *t : {"GroupMembers", "Groups", "GroupAccess"}) {
        const QStringList stored =
            column(db, QStringLiteral("SELECT DISTINCT GroupName FROM %1").arg(QLatin1String(t)));
        for (const QString &s : stored)
            if (sameText(s, name))
                Db::run(db, QStringLiteral("DELETE FROM %1 WHERE GroupName = ?").arg(QLatin1String(t)), {s});
    }
    tx.commit();
}

QStringList groupPermissions(const QSqlDatabase &db, const QString &group) {
    return secondWhereFirst(db, QStringLiteral("SELECT GroupName, Permission FROM GroupAccess"), group);
}

void setGroupPermissions(const QSqlDatabase &db, const QString &group, const QStringList &perms) {
    requireAccountRight();
    // Uses the group's stored spelling when Groups has one, else the name as given.
    const QString g = storedSpelling(groups(db), group).isEmpty() ? group : storedSpelling(groups(db), group);
    Db::Transaction tx(db);
    for (const QString &stored :
         column(db, QStringLiteral("SELECT DISTINCT GroupName FROM GroupAccess")))
        if (sameText(stored, g))
            Db::run(db, QStringLiteral("DELETE FROM GroupAccess WHERE GroupName = ?"), {stored});
    for (const QString &p : storedPermissions(db, perms))
        Db::run(db, QStringLiteral("INSERT INTO GroupAccess (GroupName, Permission) VALUES (?, ?)"), {g, p});
    tx.commit();
}

QString groupOf(const QSqlDatabase &db, const QString &loginName) {
    const QStringList g =
        secondWhereFirst(db, QStringLiteral("SELECT UserName, GroupName FROM GroupMembers"), loginName);
    // If several memberships match, the first row read is returned.
    return g.isEmpty() ? QString() : g.first();
}

void setGroupOf(const QSqlDatabase &db, const QString &loginName, const QString &group) {
    requireAccountRight();
    Db::Transaction tx(db);
    for (const QString &stored : storedUserNames(db, QStringLiteral("GroupMembers"), loginName))
        Db::run(db, QStringLiteral("DELETE FROM GroupMembers WHERE UserName = ?"), {stored});
    // An empty group leaves the login without a group; otherwise exactly one membership row is
    // written, in the group's stored spelling when Groups has one.
    if (!group.isEmpty())
        Db::run(db, QStringLiteral("INSERT INTO GroupMembers (UserName, GroupName) VALUES (?, ?)"),
                {loginName,
                 storedSpelling(groups(db), group).isEmpty() ? group : storedSpelling(groups(db), group)});
    tx.commit();
}

} // namespace Security
