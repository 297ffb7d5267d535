/*
 * Tests the Security layer on every engine that VelmoTest::engines() lists. It covers password
 * hashing and checking, login with its counters and waits, per-window action rules built from
 * permissions, groups and user rights, the administration writers, and the checks that Dataset
 * runs when it edits Personal, the rights tables and sysdat. Each engine case builds a fresh
 * TestDatabase, creates the login tables, seeds users and rights, drives Security or Dataset, then
 * reads the rows back through Db::scalar. The clock is fixed, so stored dates and times compare
 * exactly. withoutAccountRight denies the account right, and the cases treat
 * setRightsAnswer(nullptr) as granting it again.
 */
#include "base/clock.h"
#include "base/session.h"
#include "common/security.h"
#include "data/dataset.h"
#include "data/db.h"
#include "logintables.h"
#include "strictwarnings.h"
#include "testdb.h"

#include <QScopeGuard>
#include <QSqlRecord>
#include <QtTest>

using Security::Effect;
using Security::LoginResult;

// QtTest runs these private slots in declaration order, and each *_data slot supplies the rows
// that its same-named case fetches with QFETCH.
class TestSecurity : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any case, so no password is hashed before the minimal cost is set, and
    // every stamp that login and saveUser write can be compared with the fixed clock.
    void initTestCase() {
        VelmoTest::guardWarnings();
        Security::Test::setMinimalCost(true);
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(8, 15, 30)));
    }
    // Runs once after the last case, so the fixed clock does not outlive the test.
    void cleanupTestCase() { Clock::reset(); }
    void hashes();
    void login_data();
    void login();
    // The rows carry only the engine column, which every engine case reads first with
    // QFETCH(QString, engine).
    void rights_data() { VelmoTest::addEngineRows(); }
    void rights();
    void administration_data() { VelmoTest::addEngineRows(); }
    void administration();
    void accountRulesOfTheTable_data() { VelmoTest::addEngineRows(); }
    void accountRulesOfTheTable();
    void writersNeedTheRight_data() { VelmoTest::addEngineRows(); }
    void writersNeedTheRight();
    void rightsTablesNeedTheRight_data();
    void rightsTablesNeedTheRight();
    void narrowSelectDeletesTheRights_data() { VelmoTest::addEngineRows(); }
    void narrowSelectDeletesTheRights();
    void sessionRights_data() { VelmoTest::addEngineRows(); }
    void sessionRights();
    void loginWaits_data() { VelmoTest::addEngineRows(); }
    void loginWaits();
    // Runs before every case, so the failure counts left by one case never make a later login
    // wait.
    void init() {
        // Only loginWaits looks at the waits; the other cases log in again at once.
        Security::Test::resetLoginWaits();
        Security::Test::setLoginWaits(false);
    }
    // Runs after every case, also after a failed check. A denying rights answer or a clock moved
    // on by loginWaits therefore never reaches the next case.
    void cleanup() {
        Security::setRightsAnswer(nullptr);
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(8, 15, 30)));
    }
};

namespace {
// The session's answer: every right but the account right.
void withoutAccountRight() {
    // The answer is asked per action name and compares with QString's case-sensitive !=, so only
    // this exact spelling is denied and every other action is granted.
    Security::setRightsAnswer(
        [](const QString &action) { return action != QLatin1String("ActEinstellungen"); });
}
// The column name is spliced into the text because a placeholder cannot name a column. The row
// number goes in as a bound value, and the result comes back as text for plain comparison.
QString stored(const QSqlDatabase &db, const char *column, int nr) {
    return Db::scalar(
               db,
               QStringLiteral("SELECT %1 FROM Personal WHERE Personalnummer = ?").arg(QLatin1String(column)),
               {nr})
        .toString();
}
} // namespace

// Two hashes of the same text differ, so they can only be compared through verifyPassword. The
// text mixes umlauts with ';' and '=' so that neither the hash format nor the check can trip over
// them.
void TestSecurity::hashes() {
    const QString h = Security::hashPassword(QStringLiteral("Grüße; =x"));
    QVERIFY(Security::isHash(h));
    QVERIFY(h.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(h != Security::hashPassword(QStringLiteral("Grüße; =x"))); // salted
    bool rehash = true;
    QVERIFY(Security::verifyPassword(h, QStringLiteral("Grüße; =x"), &rehash));
    QVERIFY(!rehash);
    QVERIFY(!Security::verifyPassword(h, QStringLiteral("grüße; =x")));
    // A stored value that is not a hash is compared as plain text; a match sets rehash, so the
    // caller knows to store a hash in its place.
    QVERIFY(Security::verifyPassword(QStringLiteral("alt"), QStringLiteral("alt"), &rehash));
    QVERIFY(rehash);
    QVERIFY(!Security::verifyPassword(QStringLiteral("alt"), QStringLiteral("alt2")));
    // Lone surrogates have no UTF-8 form: two different ones would hash alike, so such
    // text is refused as a password, and never matches one.
    const QString lone1(QChar(0xD800)), lone2(QChar(0xDC00)), swapped = QString(QChar(0xDC00)) + QChar(0xD800);
    // The four cases are a lone high surrogate, a lone low one, the pair in the wrong order, and a
    // lone one after ordinary text. Each must be refused by all three calls: passwordProblem names
    // a problem, hashPassword throws Db::Error, and verifyPassword answers false.
    for (const QString &bad : {lone1, lone2, swapped, QStringLiteral("abc") + lone1}) {
        QVERIFY(!Security::passwordProblem(bad).isEmpty());
        QVERIFY_THROWS_EXCEPTION(Db::Error, Security::hashPassword(bad));
        QVERIFY(!Security::verifyPassword(h, bad));
    }
    // U+FFFD is the replacement character that a lossy UTF-8 conversion puts in for a lone
    // surrogate. A stored hash of it must still not match lone2, which shows the check does not
    // convert lossily before hashing.
    const QString stored = Security::hashPassword(QStringLiteral("\uFFFD"));
    QVERIFY(!Security::verifyPassword(stored, lone2));
    // A character outside the BMP is a proper surrogate pair with a UTF-8 form, so it is accepted.
    QVERIFY(Security::passwordProblem(QStringLiteral("Grüße \U0001F600")).isEmpty());
}

// kind is carried as int because QFETCH needs a type the test data can hold; the LoginResult kinds
// are cast on both sides of the compare.
void TestSecurity::login_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("message");
    const QString failed = QStringLiteral("Anmeldung fehlgeschlagen !");
    for (const QString &e : VelmoTest::engines()) {
        // std::ref makes the lambda hand back a reference to the row it just created, not a copy,
        // so the following << calls fill that same row.
        auto row = [&](const char *tag) {
            return std::ref(QTest::newRow(qPrintable(e + QStringLiteral(": ") + QLatin1String(tag))) << e);
        };
        row("right password") << "anna"
                              << "Anna-1" << int(LoginResult::Ok) << "anna" << QString();
        row("wrong password") << "anna"
                              << "anna-1" << int(LoginResult::Failed) << QString() << failed;
        // The name is found without regard to case, and the result carries the stored spelling
        // "anna", not the typed one.
        row("other case") << "ANNA"
                          << "Anna-1" << int(LoginResult::Ok) << "anna" << QString();
        // The quote must reach the query as data; the typed lowercase name finds the stored
        // "O'Hara".
        row("quote in name") << "o'hara"
                             << "irish" << int(LoginResult::Ok) << "O'Hara" << QString();
        // Only the right password reveals the disabled state. The next row shows that a wrong one
        // gets the plain failure, with no login name.
        row("disabled user") << "bert"
                             << "bert" << int(LoginResult::Disabled) << "bert"
                             << "bert ist ein deaktivierter Benutzer.";
        row("disabled, wrong password") << "bert"
                                        << "x" << int(LoginResult::Failed) << QString() << failed;
        // carl's row holds the plain text "plain". The login case also checks that it is stored as
        // a hash afterwards.
        row("legacy plain password") << "carl"
                                     << "plain" << int(LoginResult::Ok) << "carl" << QString();
        // A user without a stored password never logs in, whatever is typed, and is
        // answered as an unknown name.
        const QString noPassword = failed;
        // dora's row is inserted without any Password value, while emil's holds an empty string;
        // both are answered as NoPassword with the failure text.
        row("no password stored, none typed") << "dora"
                                              << "" << int(LoginResult::NoPassword) << "dora" << noPassword;
        row("no password stored, one typed") << "DORA"
                                             << "x" << int(LoginResult::NoPassword) << "dora" << noPassword;
        row("empty text stored") << "emil"
                                 << "" << int(LoginResult::NoPassword) << "emil" << noPassword;
        row("unknown user") << "nobody"
                            << "" << int(LoginResult::Failed) << QString() << failed;
        // An empty name fails like an unknown one, with no login name in the result.
        row("empty name") << ""
                          << "" << int(LoginResult::Failed) << QString() << failed;
    }
}

void TestSecurity::login() {
    QFETCH(QString, engine);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, kind);
    QFETCH(QString, login);
    QFETCH(QString, message);
    // Rows 1 to 7 cover every kind: hashed, quoted, disabled, plain, no login at all (row 5), no
    // password (row 6) and empty password (row 7).
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    VelmoTest::createLoginTables(db);
    // The arguments are row number, login name, stored password, enabled flag and, for anna only,
    // the short sign that the session later reports.
    VelmoTest::addUser(db, 1, QStringLiteral("anna"), Security::hashPassword(QStringLiteral("Anna-1")), true,
                       QStringLiteral("AN"));
    VelmoTest::addUser(db, 2, QStringLiteral("O'Hara"), Security::hashPassword(QStringLiteral("irish")),
                       true);
    VelmoTest::addUser(db, 3, QStringLiteral("bert"), Security::hashPassword(QStringLiteral("bert")), false);
    VelmoTest::addUser(db, 4, QStringLiteral("carl"), QStringLiteral("plain"), true);
    Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname) VALUES (5, 'ohne Login')"));
    Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, LoginName, Enabled) "
                               "VALUES (6, 'Dora', 'dora', ?)"),
            {true});
    VelmoTest::addUser(db, 7, QStringLiteral("emil"), QStringLiteral(""), true);

    const LoginResult r = Security::login(db, name, password);
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.loginName, login);
    // On any failure, the message is checked against failureMessage, and the sum over all rows
    // proves that no AccessCount was raised.
    if (r.kind != LoginResult::Ok) {
        QCOMPARE(Security::failureMessage(r, name), message);
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT SUM(AccessCount) FROM Personal")).toInt(), 0);
        return;
    }
    // The success path reads the row back by the returned login name. That name is the stored
    // spelling, so "ANNA" finds anna's row.
    QSqlQuery q =
        Db::run(db,
                QStringLiteral("SELECT AccessCount, LastAccess, LastAccTime, Password, Personalnummer FROM "
                               "Personal WHERE LoginName = ?"),
                {login});
    QVERIFY(q.next());
    // A first login sets the count to 1 and stamps the date and time from the fixed clock.
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(Db::toDate(q.value(1)), QDate(2024, 3, 5));
    QCOMPARE(Db::toTime(q.value(2)), QTime(8, 15, 30));
    // For carl this proves that the plain value was replaced by a hash during login, and the hash
    // still checks against the typed password.
    QVERIFY(Security::isHash(q.value(3).toString())); // a plain value is hashed now
    QVERIFY(Security::verifyPassword(q.value(3).toString(), password));
    QCOMPARE(r.personalnummer, q.value(4).toString());
    // applyLogin copies the result into the session; only anna was given a short sign, so the
    // others report an empty one.
    Security::applyLogin(r);
    QCOMPARE(session().anmeldename(), login);
    QCOMPARE(session().anmeldeschreibzeichen(), login == QLatin1String("anna") ? QStringLiteral("AN") : QString());
    // A second login counts on.
    QCOMPARE(int(Security::login(db, name, password).kind), int(LoginResult::Ok));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT AccessCount FROM Personal WHERE LoginName = ?"), {login})
                 .toInt(),
             2);
}

void TestSecurity::rights() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    VelmoTest::createLoginTables(db);
    // The fields are permission name, action items, action kind and window. Kind 0 shows up below
    // as Effect::Disable and kind 1 as Effect::Hide.
    Security::savePermission(
        db,
        {QStringLiteral("Zeiterfassung"), {QStringLiteral("actzeiterfassung")}, 0, QStringLiteral("Form1")});
    // splitItems breaks the CRLF-separated text into the two items "ActNetzwerkeinstellungen" and
    // "actdatenexport".
    Security::savePermission(
        db, {QStringLiteral("Admin"),
             Security::splitItems(QStringLiteral("ActNetzwerkeinstellungen\r\nactdatenexport")), 1,
             QStringLiteral("Form1")});
    // Fremd belongs to the window "Optionen", so it must not add to Form1's rules.
    Security::savePermission(
        db, {QStringLiteral("Fremd"), {QStringLiteral("actzeiterfassung")}, 1, QStringLiteral("Optionen")});
    QCOMPARE(Security::addGroup(db, QStringLiteral("Buero")), QString());
    // Group, user and permission names are written in other cases than when they were created, to
    // show that every lookup ignores case.
    Security::setGroupPermissions(db, QStringLiteral("buero"), {QStringLiteral("Zeiterfassung")});
    Security::setGroupOf(db, QStringLiteral("bob"), QStringLiteral("BUERO"));
    Security::setUserPermissions(db, QStringLiteral("carl"), {QStringLiteral("admin")});

    // anna holds nothing, so every item of every Form1 permission is restricted: one Disable from
    // Zeiterfassung and two Hide from Admin, three entries in all.
    const QHash<QString, Effect> anna =
        Security::actionRules(db, QStringLiteral("Form1"), QStringLiteral("anna"));
    QCOMPARE(anna.value(QStringLiteral("actzeiterfassung")),
             Effect::Disable); // other window's permission ignored
    QCOMPARE(anna.value(QStringLiteral("ActNetzwerkeinstellungen")), Effect::Hide);
    QCOMPARE(anna.value(QStringLiteral("actdatenexport")), Effect::Hide);
    QCOMPARE(anna.size(), 3);

    // bob holds Zeiterfassung only through the group Buero, which lifts its item, while Admin's
    // items stay hidden.
    const QHash<QString, Effect> bob =
        Security::actionRules(db, QStringLiteral("Form1"), QStringLiteral("Bob"));
    QVERIFY(!bob.contains(QStringLiteral("actzeiterfassung"))); // through the group
    QCOMPARE(bob.value(QStringLiteral("actdatenexport")), Effect::Hide);

    // carl holds Admin through his own rights, so its items are lifted, while Zeiterfassung still
    // disables its item.
    const QHash<QString, Effect> carl =
        Security::actionRules(db, QStringLiteral("Form1"), QStringLiteral("CARL"));
    QVERIFY(!carl.contains(QStringLiteral("ActNetzwerkeinstellungen")));
    QCOMPARE(carl.value(QStringLiteral("actzeiterfassung")), Effect::Disable);

    // Removing a permission also removes it from every group, but the group itself stays and
    // anna's rules lose the item.
    Security::removePermission(db, QStringLiteral("Zeiterfassung"));
    QVERIFY(Security::groupPermissions(db, QStringLiteral("Buero")).isEmpty());
    QCOMPARE(Security::groups(db), QStringList{QStringLiteral("Buero")}); // the group stays
    QVERIFY(!Security::actionRules(db, QStringLiteral("Form1"), QStringLiteral("anna"))
                 .contains(QStringLiteral("actzeiterfassung")));
}

void TestSecurity::administration() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    VelmoTest::createLoginTables(db);
    VelmoTest::addUser(db, 1, QStringLiteral("anna"), Security::hashPassword(QStringLiteral("alt")), true);
    Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname) VALUES (2, 'Neu')"));

    // Login names are unique without case.
    QVERIFY(!Security::saveUser(db, 2, QStringLiteral("ANNA"), true).isEmpty());
    // Saving a first login stamps CreatedDate from the fixed clock, and a password set afterwards
    // is enough to log in.
    QCOMPARE(Security::saveUser(db, 2, QStringLiteral("bea"), true), QString());
    QCOMPARE(Db::toDate(
                 Db::scalar(db, QStringLiteral("SELECT CreatedDate FROM Personal WHERE Personalnummer = 2"))),
             QDate(2024, 3, 5));
    Security::setPassword(db, 2, QStringLiteral("start"));
    QCOMPARE(int(Security::login(db, QStringLiteral("bea"), QStringLiteral("start")).kind),
             int(LoginResult::Ok));

    // Several rights per group; removing one keeps the others.
    for (const QString &perm : {QStringLiteral("A"), QStringLiteral("B")})
        Security::savePermission(db, {perm, {QStringLiteral("ActBeenden")}, 0, QStringLiteral("Form1")});
    QCOMPARE(Security::addGroup(db, QStringLiteral("Leitung")), QString());
    // Group names are also unique without case, so "leitung" is refused after "Leitung".
    QVERIFY(!Security::addGroup(db, QStringLiteral("leitung")).isEmpty());
    Security::setGroupPermissions(db, QStringLiteral("Leitung"), {QStringLiteral("A"), QStringLiteral("B")});
    // setGroupPermissions replaces the whole list rather than adding to it, so only B is left.
    Security::setGroupPermissions(db, QStringLiteral("Leitung"), {QStringLiteral("B")});
    QCOMPARE(Security::groupPermissions(db, QStringLiteral("Leitung")), QStringList{QStringLiteral("B")});

    // A rename carries rights and group along; a cleared login drops them.
    Security::setUserPermissions(db, QStringLiteral("anna"), {QStringLiteral("A")});
    Security::setGroupOf(db, QStringLiteral("anna"), QStringLiteral("Leitung"));
    // The rename moves the UserAccess and GroupMembers rows to "anna.m", found again as "Anna.M"
    // because lookups ignore case.
    QCOMPARE(Security::saveUser(db, 1, QStringLiteral("anna.m"), true), QString());
    QCOMPARE(Security::userPermissions(db, QStringLiteral("Anna.M")), QStringList{QStringLiteral("A")});
    QCOMPARE(Security::groupOf(db, QStringLiteral("anna.m")), QStringLiteral("Leitung"));
    // Clearing the login and disabling the row drops the user's rights and group membership.
    QCOMPARE(Security::saveUser(db, 1, QString(), false), QString());
    QVERIFY(Security::userPermissions(db, QStringLiteral("anna.m")).isEmpty());
    QVERIFY(Security::groupOf(db, QStringLiteral("anna.m")).isEmpty());

    // Removing the group by another spelling also clears its GroupAccess rows, leaving the table
    // empty.
    Security::removeGroup(db, QStringLiteral("LEITUNG"));
    QVERIFY(Security::groups(db).isEmpty());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM GroupAccess")).toInt(), 0);

    // Changing one's own password.
    using Security::ChangeResult;
    // The arguments are row number, current password, new password and its repetition; each
    // refused kind leaves the stored password as it was.
    QCOMPARE(
        Security::changePassword(db, 2, QStringLiteral("falsch"), QStringLiteral("n"), QStringLiteral("n")),
        ChangeResult::WrongCurrent);
    QCOMPARE(
        Security::changePassword(db, 2, QStringLiteral("start"), QStringLiteral("n1"), QStringLiteral("n2")),
        ChangeResult::Mismatch);
    // A lone surrogate as the new password is refused as Invalid, even though both entries agree.
    QCOMPARE(Security::changePassword(db, 2, QStringLiteral("start"), QString(QChar(0xD800)),
                                      QString(QChar(0xD800))),
             ChangeResult::Invalid);
    QCOMPARE(Security::changePassword(db, 2, QStringLiteral("start"), QStringLiteral("neu"),
                                      QStringLiteral("neu")),
             ChangeResult::Ok);
    QCOMPARE(int(Security::login(db, QStringLiteral("bea"), QStringLiteral("start")).kind),
             int(LoginResult::Failed));
    // After the change, only the new password logs in.
    QCOMPARE(int(Security::login(db, QStringLiteral("bea"), QStringLiteral("neu")).kind),
             int(LoginResult::Ok));
    // Renamed since the login: the change follows the row; a removed login asks for a new one.
    QCOMPARE(Security::saveUser(db, 2, QStringLiteral("beate"), true), QString());
    // The change is keyed by the row number, so it still works after the login name was changed to
    // "beate".
    QCOMPARE(Security::changePassword(db, 2, QStringLiteral("neu"), QStringLiteral("neu2"),
                                      QStringLiteral("neu2")),
             ChangeResult::Ok);
    QCOMPARE(int(Security::login(db, QStringLiteral("beate"), QStringLiteral("neu2")).kind),
             int(LoginResult::Ok));
    QCOMPARE(Security::saveUser(db, 2, QString(), false), QString());
    // With the login cleared, the row no longer has an account to change, so the answer is
    // AccountGone.
    QCOMPARE(
        Security::changePassword(db, 2, QStringLiteral("neu2"), QStringLiteral("x"), QStringLiteral("x")),
        ChangeResult::AccountGone);
}

// A dataset over Personal made by any window (the table export's raw editing, a grid)
// runs the account rules of the table.
void TestSecurity::accountRulesOfTheTable() {
    // chef holds Admin, whose item is the account right; row 3 is an employee without a login.
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    VelmoTest::createLoginTables(db);
    const QString chefHash = Security::hashPassword(QStringLiteral("chef-pw"));
    VelmoTest::addUser(db, 1, QStringLiteral("chef"), chefHash, true);
    VelmoTest::addUser(db, 2, QStringLiteral("maria"), Security::hashPassword(QStringLiteral("maria-pw")),
                       true);
    Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname) VALUES (3, 'Neumann')"));
    Security::savePermission(
        db, {QStringLiteral("Admin"), {QStringLiteral("ActEinstellungen")}, 1, QStringLiteral("Form1")});
    Security::setUserPermissions(db, QStringLiteral("chef"), {QStringLiteral("Admin")});

    Dataset personal(db, QStringLiteral("Personal"));
    personal.open();
    QVERIFY(personal.locate(QStringLiteral("Personalnummer"), 1));

    // Without the account right: no account field changes, any other field does.
    withoutAccountRight();
    const struct {
        const char *field;
        QVariant value;
    } refused[] = {{"LoginName", QStringLiteral("maria2")},
                   {"LoginName", QString()},
                   {"Password", QStringLiteral("geknackt")},
                   {"Enabled", false}};
    // Each refused field is set, and post must fail with the account-right message. cancel then
    // throws the edit away, so the next case starts from the stored row again.
    for (const auto &c : refused) {
        QVERIFY(personal.setValue(QLatin1String(c.field), c.value));
        QVERIFY2(!personal.post(), c.field);
        QVERIFY(personal.lastErrorRefused());
        QCOMPARE(personal.lastError(), Security::accountRightMessage());
        personal.cancel();
    }
    // The stored row proves that none of the refused posts wrote anything, not even partly.
    QCOMPARE(stored(db, "LoginName", 1), QStringLiteral("chef"));
    QCOMPARE(stored(db, "Password", 1), chefHash);
    QVERIFY(Db::scalar(db, QStringLiteral("SELECT Enabled FROM Personal WHERE Personalnummer = 1")).toBool());
    // A field outside the account set posts normally with the same denying answer.
    QVERIFY(personal.setValue(QStringLiteral("Telefon"), QStringLiteral("0815")));
    QVERIFY(personal.post());
    QCOMPARE(stored(db, "Telefon", 1), QStringLiteral("0815"));
    // Deleting a user's row takes his login: refused too; an employee without one goes.
    QVERIFY(!personal.remove());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM UserAccess")).toInt(), 1);
    QVERIFY(personal.locate(QStringLiteral("Personalnummer"), 3));
    QVERIFY(personal.remove());

    // With it: a typed password is stored as its hash, a taken name is refused, a rename
    // carries the rights, a deleted user's rights go with him.
    Security::setRightsAnswer(nullptr);
    QVERIFY(personal.locate(QStringLiteral("Personalnummer"), 2));
    // The typed text is stored as its hash, not as typed.
    QVERIFY(personal.setValue(QStringLiteral("Password"), QStringLiteral("neu-pw")));
    QVERIFY(personal.post());
    QVERIFY(Security::isHash(stored(db, "Password", 2)));
    QVERIFY(Security::verifyPassword(stored(db, "Password", 2), QStringLiteral("neu-pw")));
    // A name is taken without regard to case, and the message quotes the typed spelling "CHEF".
    QVERIFY(personal.setValue(QStringLiteral("LoginName"), QStringLiteral("CHEF")));
    QVERIFY(!personal.post());
    QCOMPARE(personal.lastError(), QStringLiteral("Der Benutzername CHEF ist bereits vergeben."));
    personal.cancel();
    QVERIFY(personal.locate(QStringLiteral("Personalnummer"), 1));
    // Renaming chef to chefin carries his Admin right, and removing the row then empties
    // UserAccess.
    QVERIFY(personal.setValue(QStringLiteral("LoginName"), QStringLiteral("chefin")));
    QVERIFY(personal.post());
    QCOMPARE(Security::userPermissions(db, QStringLiteral("chefin")), QStringList{QStringLiteral("Admin")});
    QVERIFY(personal.remove());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM UserAccess")).toInt(), 0);

    // A first login name needs a password, also when the rows were read without it.
    Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname) VALUES (4, 'Ohne')"));
    // This select leaves out Password, so the check for a first login name must look at the stored
    // row, not at the columns loaded; setKeyColumns tells the dataset which column finds that row.
    Dataset shown(db, QStringLiteral("Personal"));
    shown.setQuery(QStringLiteral("SELECT Personalnummer, Nachname, LoginName FROM Personal"));
    shown.setKeyColumns({QStringLiteral("Personalnummer")});
    shown.open();
    QVERIFY(shown.locate(QStringLiteral("Personalnummer"), 4));
    QVERIFY(shown.setValue(QStringLiteral("LoginName"), QStringLiteral("ohne")));
    QVERIFY(!shown.post());
    QVERIFY(shown.lastError().contains(QStringLiteral("kein Passwort")));
    shown.cancel();
    // The refused post left LoginName empty.
    QVERIFY(stored(db, "LoginName", 4).isEmpty());
}

// The writers of accounts and rights check the right themselves, whichever window calls.
void TestSecurity::writersNeedTheRight() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    VelmoTest::createLoginTables(db);
    VelmoTest::addUser(db, 1, QStringLiteral("chef"), Security::hashPassword(QStringLiteral("chef-pw")),
                       true);
    VelmoTest::addUser(db, 2, QStringLiteral("maria"), Security::hashPassword(QStringLiteral("maria-pw")),
                       true);
    Security::savePermission(
        db, {QStringLiteral("Admin"), {QStringLiteral("ActEinstellungen")}, 1, QStringLiteral("Form1")});
    QCOMPARE(Security::addGroup(db, QStringLiteral("Admins")), QString());
    Security::setGroupPermissions(db, QStringLiteral("Admins"), {QStringLiteral("Admin")});
    Security::setGroupOf(db, QStringLiteral("chef"), QStringLiteral("Admins"));
    // The stored hash is kept so the end of the case can prove setPassword changed nothing.
    const QString chefHash = stored(db, "Password", 1);

    withoutAccountRight();
    const QString refused = Security::accountRightMessage();
    // saveUser and addGroup report the refusal as their returned text, while every writer in the
    // list below throws Db::Error with that same message.
    QCOMPARE(Security::saveUser(db, 1, QStringLiteral("weg"), false), refused);
    QCOMPARE(Security::addGroup(db, QStringLiteral("Andere")), refused);
    const std::function<void()> writers[] = {
        [&] { Security::setGroupOf(db, QStringLiteral("maria"), QStringLiteral("Admins")); },
        [&] { Security::setUserPermissions(db, QStringLiteral("maria"), {QStringLiteral("Admin")}); },
        [&] { Security::setGroupPermissions(db, QStringLiteral("Admins"), {}); },
        [&] { Security::removeGroup(db, QStringLiteral("Admins")); },
        [&] {
            Security::savePermission(db, {QStringLiteral("Admin"), {}, 0, QStringLiteral("Form1")});
        },
        [&] { Security::removePermission(db, QStringLiteral("Admin")); },
        [&] { Security::setPassword(db, 1, QStringLiteral("geknackt")); },
        [&] { Security::moveUserRows(db, QStringLiteral("chef"), QStringLiteral("maria")); },
    };
    // A writer that returns without throwing has stored something without the right, and QFAIL
    // ends the case there.
    for (const auto &write : writers) {
        try {
            write();
            QFAIL("a writer stored without the account right");
        } catch (const Db::Error &e) {
            QCOMPARE(e.message(), refused);
        }
    }
    // Each read below shows that the refused writer it pairs with left its table as it was.
    QCOMPARE(stored(db, "LoginName", 1), QStringLiteral("chef"));
    QCOMPARE(stored(db, "Password", 1), chefHash);
    QCOMPARE(Security::groupOf(db, QStringLiteral("chef")), QStringLiteral("Admins"));
    QVERIFY(Security::groupOf(db, QStringLiteral("maria")).isEmpty());
    QCOMPARE(Security::groupPermissions(db, QStringLiteral("Admins")), QStringList{QStringLiteral("Admin")});
    QCOMPARE(Security::groups(db), QStringList{QStringLiteral("Admins")});
    // value(0) is the only permission on Form1, Admin, whose items must still be just its one
    // action.
    QCOMPARE(Security::permissions(db, QStringLiteral("Form1")).value(0).items,
             QStringList{QStringLiteral("ActEinstellungen")});
    // One's own password stays one's own business.
    QCOMPARE(
        Security::changePassword(db, 2, QStringLiteral("maria-pw"), QStringLiteral("n"), QStringLiteral("n")),
        Security::ChangeResult::Ok);
}

// Each failed login of a name makes it wait twice as long before it is checked again;
// the message says how long, a success ends it, other names go on.
void TestSecurity::loginWaits() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    VelmoTest::createLoginTables(db);
    VelmoTest::addUser(db, 1, QStringLiteral("anna"), Security::hashPassword(QStringLiteral("Anna-1")), true);
    VelmoTest::addUser(db, 2, QStringLiteral("bert"), Security::hashPassword(QStringLiteral("bert")), true);
    // init turned the waits off; this case is the only one that turns them on.
    Security::Test::setLoginWaits(true);
    QDateTime now = Clock::now();
    // later moves the fixed clock forward, so waits pass without any real sleeping.
    auto later = [&](int ms) {
        now = now.addMSecs(ms);
        Clock::setFixed(now);
    };
    // Each failure doubles the wait from 1 second up to 32, and after that it is capped at 60.
    const int expected[] = {1, 2, 4, 8, 16, 32, 60, 60};
    for (const int wait : expected) {
        const LoginResult failed = Security::login(db, QStringLiteral("Anna"), QStringLiteral("falsch"));
        QCOMPARE(int(failed.kind), int(LoginResult::Failed));
        QCOMPARE(failed.waitSeconds, wait);
        // The right password is not even checked while the name waits.
        later(wait * 1000 - 400);
        const LoginResult waiting = Security::login(db, QStringLiteral("anna"), QStringLiteral("Anna-1"));
        QCOMPARE(int(waiting.kind), int(LoginResult::Waiting));
        QCOMPARE(waiting.waitSeconds, 1);
        later(400);
    }
    // After eight failures the ninth also waits 60 seconds, and the message adds the wait to the
    // failure text.
    QCOMPARE(
        Security::failureMessage(Security::login(db, QStringLiteral("anna"), QStringLiteral("x")), QString()),
        QStringLiteral("Anmeldung fehlgeschlagen !\nDer nächste Versuch ist in 60 Sekunden möglich."));
    // Called again at once, the attempt lands inside the wait and gets the waiting message with
    // the full 60 seconds.
    QCOMPARE(
        Security::failureMessage(Security::login(db, QStringLiteral("anna"), QStringLiteral("x")), QString()),
        QStringLiteral(
            "Nach fehlgeschlagenen Anmeldungen ist eine Anmeldung mit diesem Benutzernamen erst in "
            "60 Sekunden wieder möglich."));
    // Another name, an unknown one too, has its own count.
    QCOMPARE(int(Security::login(db, QStringLiteral("bert"), QStringLiteral("bert")).kind),
             int(LoginResult::Ok));
    // An unknown name keeps its own count too: its first failure waits 1 second, and the message
    // uses the singular.
    const LoginResult unknown = Security::login(db, QStringLiteral("niemand"), QStringLiteral("x"));
    QCOMPARE(unknown.waitSeconds, 1);
    QCOMPARE(Security::failureMessage(unknown, QString()),
             QStringLiteral("Anmeldung fehlgeschlagen !\nDer nächste Versuch ist in 1 Sekunde möglich."));
    // After the wait the right password logs in and the count starts again.
    later(60 * 1000);
    QCOMPARE(int(Security::login(db, QStringLiteral("anna"), QStringLiteral("Anna-1")).kind),
             int(LoginResult::Ok));
    QCOMPARE(Security::login(db, QStringLiteral("anna"), QStringLiteral("x")).waitSeconds, 1);
    // Failed and waiting attempts never raise AccessCount; only the one successful login counted.
    QCOMPARE(
        Db::scalar(db, QStringLiteral("SELECT AccessCount FROM Personal WHERE Personalnummer = 1")).toInt(),
        1);
}

namespace {
// chef holds the options' right through the group Admins, maria only the table export
// through her own row and the group Mitarbeiter; bob has no right at all.
void rightsFixture(const QSqlDatabase &db) {
    VelmoTest::createLoginTables(db);
    VelmoTest::addUser(db, 1, QStringLiteral("chef"), Security::hashPassword(QStringLiteral("chef-pw")),
                       true);
    VelmoTest::addUser(db, 2, QStringLiteral("maria"), Security::hashPassword(QStringLiteral("maria-pw")),
                       true);
    VelmoTest::addUser(db, 3, QStringLiteral("bob"), Security::hashPassword(QStringLiteral("bob-pw")), true);
    Security::savePermission(
        db,
        {QStringLiteral("Administration"), {QStringLiteral("ActEinstellungen")}, 1, QStringLiteral("Form1")});
    Security::savePermission(
        db, {QStringLiteral("Export"), {QStringLiteral("actdatenexport")}, 1, QStringLiteral("Form1")});
    QCOMPARE(Security::addGroup(db, QStringLiteral("Admins")), QString());
    QCOMPARE(Security::addGroup(db, QStringLiteral("Mitarbeiter")), QString());
    Security::setGroupPermissions(db, QStringLiteral("Admins"), {QStringLiteral("Administration")});
    Security::setGroupPermissions(db, QStringLiteral("Mitarbeiter"), {QStringLiteral("Export")});
    Security::setGroupOf(db, QStringLiteral("chef"), QStringLiteral("Admins"));
    Security::setGroupOf(db, QStringLiteral("maria"), QStringLiteral("Mitarbeiter"));
    // maria holds Export twice, through her own row and through Mitarbeiter, so sessionRights must
    // remove both before the right is gone.
    Security::setUserPermissions(db, QStringLiteral("maria"), {QStringLiteral("Export")});
}

// The rows of a table as text, to see that a refused write left them as they were.
QStringList tableRows(const QSqlDatabase &db, const QString &table) {
    // Each row is joined as text with '|' and the list is sorted, so the comparison does not
    // depend on the order that SELECT returns.
    QStringList out;
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT * FROM %1").arg(table));
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i).toString();
        out << row.join(u'|');
    }
    out.sort();
    return out;
}
} // namespace

// The session's rights are read again after the interval: a right taken away counts then,
// a renamed login keeps its session, a disabled or removed one holds nothing.
void TestSecurity::sessionRights() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    rightsFixture(db);
    // The old interval is restored by the scope guard even when a failed check leaves the case
    // early.
    const int maxAge = Security::SessionRights::maxAgeMs();
    const auto restore = qScopeGuard([maxAge] { Security::SessionRights::setMaxAgeMs(maxAge); });
    Security::SessionRights::setMaxAgeMs(3600 * 1000);
    // SessionRights gets the database through a function, so it can read again whenever its copy
    // is older than the interval.
    Security::SessionRights rights([&db] { return db; });
    // With nobody logged in nothing is restricted, so every action gives None.
    QCOMPARE(rights.effect(QStringLiteral("ActEinstellungen")), Effect::None); // nobody logged in
    rights.start(2);                                                           // maria
    // maria lacks Administration, so its item is hidden (found in lowercase too), while her Export
    // right lifts the export item.
    QCOMPARE(rights.effect(QStringLiteral("acteinstellungen")), Effect::Hide);
    QCOMPARE(rights.effect(QStringLiteral("actdatenexport")), Effect::None);
    Security::setUserPermissions(db, QStringLiteral("maria"), {});
    Security::setGroupOf(db, QStringLiteral("maria"), QString());
    // Both of maria's ways to Export are gone, but the copy read at start is kept for the
    // hour-long interval.
    QCOMPARE(rights.effect(QStringLiteral("actdatenexport")), Effect::None); // kept for the interval
    // An interval of 0 makes the next effect read again, so the removed right now hides the item.
    Security::SessionRights::setMaxAgeMs(0);
    QCOMPARE(rights.effect(QStringLiteral("actdatenexport")), Effect::Hide);
    // The session follows the row number, so the rename keeps it, and the right given to "maria.m"
    // lifts Administration's item.
    QCOMPARE(Security::saveUser(db, 2, QStringLiteral("maria.m"), true), QString());
    Security::setUserPermissions(db, QStringLiteral("maria.m"), {QStringLiteral("Administration")});
    QCOMPARE(rights.effect(QStringLiteral("ActEinstellungen")), Effect::None);
    QVERIFY(!rights.accountGone());
    // Disabling the login ends the account, after which every action, even one in no permission,
    // is disabled.
    QCOMPARE(Security::saveUser(db, 2, QStringLiteral("maria.m"), false), QString());
    QVERIFY(rights.accountGone());
    QCOMPARE(rights.effect(QStringLiteral("ActBeenden")), Effect::Disable);
    rights.start(1);
    QVERIFY(!rights.accountGone());
    // Deleting chef's row directly ends his account as well.
    Db::run(db, QStringLiteral("DELETE FROM Personal WHERE Personalnummer = 1"));
    QVERIFY(rights.accountGone());
}

void TestSecurity::rightsTablesNeedTheRight_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("findField");
    QTest::addColumn<QVariant>("findValue");
    QTest::addColumn<QString>("changeField");
    QTest::addColumn<QVariant>("changeValue");
    QTest::addColumn<QVariantMap>("newRow");
    QTest::addColumn<QString>("message");
    // Every table row expects the options' right message rather than the account right message.
    const QString rights = Security::rightsRightMessage();
    for (const QString &e : VelmoTest::engines()) {
        auto row = [&](const char *table) {
            return std::ref(QTest::newRow(qPrintable(e + QStringLiteral(": ") + QLatin1String(table)))
                            << e << QString::fromLatin1(table));
        };
        // Each row gives a field and value that find an existing row, a field and value to change
        // it, the fields of a new row, and the expected refusal.
        row("UserAccess") << "UserName" << QVariant(QStringLiteral("maria")) << "Permission"
                          << QVariant(QStringLiteral("Administration"))
                          << QVariantMap{{"UserName", "bob"}, {"Permission", "Administration"}} << rights;
        row("GroupMembers") << "UserName" << QVariant(QStringLiteral("maria")) << "GroupName"
                            << QVariant(QStringLiteral("Admins"))
                            << QVariantMap{{"UserName", "bob"}, {"GroupName", "Admins"}} << rights;
        row("GroupAccess") << "GroupName" << QVariant(QStringLiteral("Mitarbeiter")) << "Permission"
                           << QVariant(QStringLiteral("Administration"))
                           << QVariantMap{{"GroupName", "Mitarbeiter"}, {"Permission", "Administration"}}
                           << rights;
        // Groups is found and changed by the same column, renaming Mitarbeiter to Admins.
        row("Groups") << "GroupName" << QVariant(QStringLiteral("Mitarbeiter")) << "GroupName"
                      << QVariant(QStringLiteral("Admins"))
                      << QVariantMap{{"GroupName", "Neu"}, {"Description", "Neu"}} << rights;
        row("Permissions") << "Permission" << QVariant(QStringLiteral("Export")) << "Items"
                           << QVariant(QStringLiteral("actdatenexport\r\nActEinstellungen"))
                           << QVariantMap{{"Permission", "Neu"}, {"Items", "ActEinstellungen"}, {"Action", 0}}
                           << rights;
        // For sysdat the changed field is the switch itself, turned from true to false.
        row("sysdat") << "Benutzerverwaltung" << QVariant(true) << "Benutzerverwaltung" << QVariant(false)
                      << QVariantMap{{"NameK", "zwei"}, {"Benutzerverwaltung", true}} << rights;
    }
}

// A dataset over a rights table or sysdat's switch (the table export's raw editing, any
// grid) writes nothing without the options' right, and everything with it.
void TestSecurity::rightsTablesNeedTheRight() {
    QFETCH(QString, engine);
    QFETCH(QString, table);
    QFETCH(QString, findField);
    QFETCH(QVariant, findValue);
    QFETCH(QString, changeField);
    QFETCH(QVariant, changeValue);
    QFETCH(QVariantMap, newRow);
    QFETCH(QString, message);
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    rightsFixture(db);
    // The snapshot taken before any write lets a single comparison prove that all three refused
    // writes left the table unchanged.
    const QStringList before = tableRows(db, table);

    Dataset ds(db, table);
    ds.open();
    // The denying answer is set after open, so only the writes are refused, not the reading.
    withoutAccountRight();
    QVERIFY(ds.locate(findField, findValue));
    QVERIFY(ds.setValue(changeField, changeValue));
    // An update, an insert and a delete are tried in turn, and each must fail with the same
    // message.
    QVERIFY(!ds.post());
    QVERIFY(ds.lastErrorRefused());
    QCOMPARE(ds.lastError(), message);
    ds.cancel();
    QVERIFY(ds.append());
    for (auto it = newRow.cbegin(); it != newRow.cend(); ++it)
        QVERIFY(ds.setValue(it.key(), it.value()));
    QVERIFY(!ds.post());
    QCOMPARE(ds.lastError(), message);
    ds.cancel();
    QVERIFY(ds.locate(findField, findValue));
    QVERIFY(!ds.remove());
    QCOMPARE(ds.lastError(), message);
    QCOMPARE(tableRows(db, table), before);
    // Other sysdat columns are not rights, so they still post without the options' right.
    if (table == QLatin1String("sysdat")) {
        // The company data is no right.
        QVERIFY(ds.setValue(QStringLiteral("Ort"), QStringLiteral("Bonn")));
        QVERIFY(ds.post());
    }

    // With the right, the same update, insert and delete succeed, and the delete takes exactly one
    // row.
    Security::setRightsAnswer(nullptr);
    QVERIFY(ds.locate(findField, findValue));
    QVERIFY(ds.setValue(changeField, changeValue));
    QVERIFY2(ds.post(), qPrintable(ds.lastError()));
    QVERIFY(ds.append());
    for (auto it = newRow.cbegin(); it != newRow.cend(); ++it)
        QVERIFY(ds.setValue(it.key(), it.value()));
    QVERIFY2(ds.post(), qPrintable(ds.lastError()));
    const int rows = ds.rowCount();
    QVERIFY(ds.remove());
    QCOMPARE(ds.rowCount(), rows - 1);
}

// A dataset over Personal whose select leaves out LoginName still takes the user's rights
// and group along when it deletes his row; without the right it deletes nothing.
void TestSecurity::narrowSelectDeletesTheRights() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    rightsFixture(db);
    Dataset narrow(db, QStringLiteral("Personal"));
    // The select omits LoginName, so deleting must find the login from the stored row to take the
    // rights along.
    narrow.setQuery(QStringLiteral("SELECT Personalnummer, Nachname FROM Personal"));
    narrow.setKeyColumns({QStringLiteral("Personalnummer")});
    narrow.open();
    QVERIFY(narrow.locate(QStringLiteral("Personalnummer"), 2));
    withoutAccountRight();
    // Without the right, the delete is refused, and maria's own Export right is still there.
    QVERIFY(!narrow.remove());
    QCOMPARE(narrow.lastError(), Security::accountRightMessage());
    QCOMPARE(Security::userPermissions(db, QStringLiteral("maria")), QStringList{QStringLiteral("Export")});
    Security::setRightsAnswer(nullptr);
    // With the right, maria's UserAccess and GroupMembers rows go with her, while chef's group
    // stays and Personal drops from three rows to two.
    QVERIFY(narrow.remove());
    QVERIFY(Security::userPermissions(db, QStringLiteral("maria")).isEmpty());
    QVERIFY(Security::groupOf(db, QStringLiteral("maria")).isEmpty());
    QCOMPARE(Security::groupOf(db, QStringLiteral("chef")), QStringLiteral("Admins"));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Personal")).toInt(), 2);
}

// QTEST_GUILESS_MAIN builds a main without a GUI application. The moc file is included because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSecurity)
#include "test_security.moc"
