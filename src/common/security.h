#pragma once
// Login, users, groups and rights on the shared tables: users are rows of Personal
// (LoginName, Password, Enabled, bookkeeping columns); rights live in Permissions,
// UserAccess, Groups, GroupAccess and GroupMembers. A permission names the actions it
// governs (Items, one object name per line) of a window (FormName) and what happens to
// them for users who do not hold it (Action: 0 disable, 1 hide).
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

class Dataset;

namespace Security {

// --- passwords (Argon2id) -------------------------------------------------------------
// Throws Db::Error for text that passwordProblem refuses.
QString hashPassword(const QString &plain);
// Why a text cannot be a password, empty when it can: a lone UTF-16 surrogate has no
// UTF-8 form, so two different ones would hash alike.
QString passwordProblem(const QString &plain);
bool isHash(const QString &stored);
// Compares in constant time; a stored plain value (older databases) is compared too and
// reported through needsRehash, as is a hash made with weaker settings.
bool verifyPassword(const QString &stored, const QString &typed, bool *needsRehash = nullptr);
namespace Test {
// Cheap hashes so that tests stay fast.
void setMinimalCost(bool on);
// Forgets the failed logins.
void resetLoginWaits();
// Off: failed logins impose no wait (window tests answer the login at once).
void setLoginWaits(bool on);
} // namespace Test

// --- login ----------------------------------------------------------------------------
struct LoginResult {
    // NoPassword: the user exists but has no stored password and cannot log in.
    // Waiting: the name failed shortly before; nothing was checked.
    enum Kind { Ok, Failed, Disabled, NoPassword, Waiting } kind = Failed;
    QString loginName; // as stored
    QString personalnummer;
    QString schreibzeichen;
    // Failed, NoPassword: the wait this failure imposes on the name; Waiting: what is left.
    int waitSeconds = 0;
};
// After a failed login the typed name (without case) waits on this workstation before it
// is checked again: 1 second, then twice as long after each further failure, at most a
// minute; a success ends the wait.
// Finds the user without regard to case, refuses a user without a stored password, checks
// the password and the enabled flag, and
// on success updates LastAccess, LastAccTime, AccessCount and re-hashes a plain or weak
// stored password. Throws Db::Error on database errors.
LoginResult login(const QSqlDatabase &db, const QString &name, const QString &password);
// The session's anmeldename, anmeldepersonalnummer, anmeldeschreibzeichen from a successful login.
void applyLogin(const LoginResult &r);
// The messages of a refused login; a name without a password is answered as an unknown one.
QString failureMessage(const LoginResult &r, const QString &typedName);

// AccountGone: the logged-in user's row has no login any more (removed, or its number
// changed); he is asked to log in again.
enum class ChangeResult { Ok, WrongCurrent, Mismatch, Empty, AccountGone, Invalid };
// The logged-in user's own password, found by his personnel number, so that a login name
// renamed since the login still finds it.
ChangeResult changePassword(const QSqlDatabase &db, int personalnummer, const QString &current,
                            const QString &newPassword, const QString &confirmation);
QString changeMessage(ChangeResult r);
// The writers of accounts, groups and rights below refuse without the account right
// (Db::Error with accountRightMessage(); those answering a text answer it).
// Sets a user's password (administration); an empty password clears it.
void setPassword(const QSqlDatabase &db, int personalnummer, const QString &newPassword);
// Whether the employee has a stored password.
bool hasPassword(const QSqlDatabase &db, int personalnummer);

// Whether any enabled user has a login name and a password: without one, turning user
// management on would ask for a login nobody can pass. Throws Db::Error.
bool hasLoginAccount(const QSqlDatabase &db);
// What to do when there is none.
QString noLoginAccountMessage();

// sysdat.Benutzerverwaltung; false when it cannot be read.
bool userManagementOn(const QSqlDatabase &db);

// --- the session ----------------------------------------------------------------------
// The logged-in user's rights, by the object name of the main window's action a permission
// governs, asked at the moment of use. The main window answers; without an answer (tools,
// tests) nothing is restricted.
void setRightsAnswer(std::function<bool(const QString &action)> check);
bool holdsRight(const QString &action);
// Accounts (login names, passwords, enabled flags, groups, rights): the right of the
// options' user pages.
bool holdsAccountRight();
// Moving absences: the right of the absence form.
bool holdsAbsenceRight();
// Appointments (reminders, the dashboard's lines): the right of the calendar.
bool holdsCalendarRight();
// Pay and tax data of employees: the right of the employee record, whose page shows them.
bool holdsPayRight();
// The columns of Personal that hold pay and tax data.
QStringList payColumns();
// The messages of a change refused for want of those rights.
QString accountRightMessage();
// Rights, groups and the user-management switch.
QString rightsRightMessage();
QString absenceRightMessage();

// The account rules of Personal, run by every dataset over the table: a login name,
// password or enabled flag changed (or a user's row deleted) only with the account right,
// a typed password stored as its hash, a login name unique without case and given first
// only with a password, a renamed login carrying its rights and group, a deleted user's
// rights removed. Registered with the table; public for tests.
void installAccountRules(Dataset &personal);
// The rules of the rights tables (UserAccess, GroupMembers, GroupAccess, Groups,
// Permissions): every insert, change or delete needs the account right. Registered with
// the tables, as is the rule of sysdat's user-management switch; public for tests.
void installRightsRules(Dataset &table);
void installUserManagementRule(Dataset &sysdat);
// Carries the rights and group of a login name to another (empty: removes them), unless
// another employee than `personalnummer` keeps the old name.
void carryUserRows(const QSqlDatabase &db, int personalnummer, const QString &oldLogin,
                   const QString &newLogin);

// --- rights ---------------------------------------------------------------------------
enum class Effect { None, Disable, Hide };

// The logged-in user's restrictions as the database holds them now: read at the login and
// again when they are asked after more than a few seconds, so that a right taken away, or
// the user disabled or deleted on another workstation, counts from his next action while
// a repaint asks no database. The user is followed by his personnel number (a renamed
// login keeps its session). Inactive (no login, user management off): nothing restricted.
class SessionRights {
public:
    // `db` gives the connection in use when the rights are read.
    explicit SessionRights(std::function<QSqlDatabase()> db, QString formName = QStringLiteral("Form1"));
    // A login: the rights are read now. Throws Db::Error.
    void start(int personalnummer);
    void clear();
    bool active() const { return m_nummer >= 0; }
    // Read again when older than maxAge(); a failed read keeps the last answer.
    Effect effect(const QString &action);
    QHash<QString, Effect> rules(); // keys in lower case
    // The user's row lost its login or was disabled: he holds nothing any more.
    bool accountGone();
    static int maxAgeMs();
    static void setMaxAgeMs(int ms); // tests

private:
    void refreshIfOld();
    void read(); // throws Db::Error
    std::function<QSqlDatabase()> m_db;
    QString m_form;
    int m_nummer = -1;
    QHash<QString, Effect> m_rules;
    bool m_gone = false;
    QElapsedTimer m_age;
};
struct Permission {
    QString name;
    QStringList items;
    int action = 0; // 0 disable, 1 hide
    QString formName = QStringLiteral("Form1");
};
QStringList splitItems(const QString &memo);
// The restriction of each governed action of `formName` for the user: an action named by
// permissions the user holds none of (directly or through a group) is disabled or hidden.
QHash<QString, Effect> actionRules(const QSqlDatabase &db, const QString &formName, const QString &loginName);

QList<Permission> permissions(const QSqlDatabase &db, const QString &formName);
void savePermission(const QSqlDatabase &db, const Permission &p);
void removePermission(const QSqlDatabase &db, const QString &name);

struct User {
    int personalnummer = 0;
    QString nachname;
    QString vorname;
    QString loginName;
    bool enabled = false;
    QDateTime lastAccess;
    int accessCount = 0;
};
QList<User> users(const QSqlDatabase &db);
// Gives an employee a login name (unique without case; empty removes the login) and the
// enabled flag; the first login name given stamps CreatedDate/CreatedTime. Renames carry
// the user's rights and group along. Returns an error text, empty on success.
QString saveUser(const QSqlDatabase &db, int personalnummer, const QString &loginName, bool enabled);
// Carries a user's rights and group membership (matched without case) to a new login
// name; an empty new name removes them.
void moveUserRows(const QSqlDatabase &db, const QString &oldLogin, const QString &newLogin);

QStringList userPermissions(const QSqlDatabase &db, const QString &loginName);
void setUserPermissions(const QSqlDatabase &db, const QString &loginName, const QStringList &perms);

QStringList groups(const QSqlDatabase &db);
// Returns an error text, empty on success.
QString addGroup(const QSqlDatabase &db, const QString &name);
void removeGroup(const QSqlDatabase &db, const QString &name);
QStringList groupPermissions(const QSqlDatabase &db, const QString &group);
void setGroupPermissions(const QSqlDatabase &db, const QString &group, const QStringList &perms);
// A user belongs to at most one group (GroupMembers is keyed by the user).
QString groupOf(const QSqlDatabase &db, const QString &loginName);
void setGroupOf(const QSqlDatabase &db, const QString &loginName, const QString &group);

} // namespace Security
