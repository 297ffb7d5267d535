/*
 * Prepares the main window's start for window tests. Each Start makes a temporary data root; given
 * an engine, it also makes a shared test database with login tables and points the local settings
 * row at it. run() creates the window and the data module, publishes them through the globals
 * Form1 and DM2, and runs the start's timer tick by hand. Login dialogs that open meanwhile are
 * answered in order from a static queue filled by queueLogin. The destructor asks the form to
 * close, releases both objects and clears the globals.
 */
#pragma once
// The start of the main window for tests: a data root, a shared test database and the two
// long-lived objects of the start.
#include "app/unit1.h"
#include "base/gf.h"
#include "base/session.h"
#include "base/ui/msgbox.h"
#include "common/security.h"
#include "common/ui/securitydialogs.h"
#include "data/dm2.h"
#include "data/localsettings.h"
#include "logintables.h"
#include "testdb.h"
#include "uitest.h"

#include <QAction>
#include <QtTest>
#include <functional>
#include <memory>

namespace {
// Answers for the login dialogs still to come, in order: user and password typed, then
// Enter; a null user name, or none queued, cancels with Esc.
QQueue<QPair<QString, QString>> &loginAnswers() {
    // A function-local static, so every Start and every test function in the process shares one
    // queue; Start's constructor clears it so answers left from an earlier test are not used.
    static QQueue<QPair<QString, QString>> answers;
    return answers;
}
// [[maybe_unused]] keeps a file that includes this header but never queues a login free of an
// unused-function warning.
[[maybe_unused]] void queueLogin(const QString &user, const QString &password) {
    loginAnswers().enqueue({user, password});
}

// A data root, a shared test database and the two long-lived objects of the start.
struct Start {
    // Declared first, so it is destroyed last: every member below goes before the temporary root
    // does.
    VelmoTest::TempDataRoot root;
    // Stays null when Start is built without an engine.
    std::unique_ptr<VelmoTest::TestDatabase> shared;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TDM2> dm;
    VelmoTest::Answering logins{QStringLiteral("uilLoginDlg1"), [](QDialog *d) {
                                    // An empty queue yields a default pair whose first string is
                                    // null, so an unexpected login dialog is shut with Esc instead
                                    // of being left open.
                                    const auto a = loginAnswers().isEmpty() ? QPair<QString, QString>()
                                                                            : loginAnswers().dequeue();
                                    if (a.first.isNull()) {
                                        QTest::keyClick(d, Qt::Key_Escape);
                                        return;
                                    }
                                    auto *user = d->findChild<QLineEdit *>(QStringLiteral("edtBenutzername"));
                                    auto *password = d->findChild<QLineEdit *>(QStringLiteral("edtPasswort"));
                                    VelmoTest::typeOver(user, a.first);
                                    VelmoTest::typeOver(password, a.second);
                                    // Return in the password field submits the dialog once both
                                    // fields are typed.
                                    QTest::keyClick(password, Qt::Key_Return);
                                }};

    explicit Start(const QString &engine = QString(), bool userManagement = false) {
        Msg::Test::enable();
        Msg::Test::clear();
        loginAnswers().clear();
        Security::Test::resetLoginWaits();
        Security::Test::setLoginWaits(false);
        TGF::FormCreate();
        // Without an engine, only message capture, login state and the forms are prepared; no
        // database is made.
        if (engine.isEmpty())
            return;
        shared = std::make_unique<VelmoTest::TestDatabase>(engine);
        VelmoTest::createLoginTables(shared->db(), userManagement);
        pointSettingsAt(*shared);
    }
    // The form's close query runs while DM2 still exists, and the window is released before the
    // data module it was started with.
    ~Start() {
        if (form)
            form->FormCloseQuery();
        form.reset();
        dm.reset();
        // The globals are cleared so no later code reaches the freed objects.
        DM2 = nullptr;
        Form1 = nullptr;
        Msg::Test::enable(false);
    }
    static void setRow(const std::function<void(LocalSettings::Row &)> &edit) {
        LocalSettings::Session s;
        // A failed QVERIFY returns from setRow only, so the edit and the save are skipped and the
        // running test is marked failed.
        QVERIFY(s.open(session().programmpfad(), QStringLiteral("t_setup")) == LocalSettings::OpenResult::Ok);
        LocalSettings::Row r = LocalSettings::load(s.db());
        edit(r);
        LocalSettings::save(s.db(), r);
    }
    static void pointSettingsAt(const VelmoTest::TestDatabase &t) {
        setRow([&](LocalSettings::Row &r) { VelmoTest::pointSettingsAt(r, t); });
    }
    bool run() {
        // Each global is set as soon as its object exists, so FormShow runs with both Form1 and
        // DM2 in place; on false, the destructor still cleans up.
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        dm = std::make_unique<TDM2>();
        DM2 = dm.get();
        if (!form->FormShow())
            return false;
        // The timer is stopped and its slot called directly, so the deferred part of the start
        // runs now, once, before run() returns.
        form->Timer1->stop();
        form->Timer1Timer();
        return true;
    }
    QAction *act(const char *name) const { return form->action(QLatin1String(name)); }
};
} // namespace
