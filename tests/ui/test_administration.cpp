// Backup and repair from the main window, the table export, the forms folder and the
// options window.
#include "base/clock.h"
#include "base/inifile.h"
#include "base/session.h"
#include "common/security.h"
#include "common/ui/dbgrid.h"
#include "common/ui/unit_optionen.h"
#include "data/dataset.h"
#include "data/dbmaintenance.h"
#include "data/directsql.h"
#include "form1fixture.h"
#include "personnel/ui/unit_datenexport.h"
#include "personnel/ui/unit_formularsammlung.h"
#include "openedurls.h"
#include "strictwarnings.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// Opens the combo box's list and clicks the entry with that text.
void chooseInCombo(QComboBox *combo, const QString &text) {
    // The list must be visible before findText and the click; scrollTo brings the row into the
    // viewport so its visualRect is clickable. A failed check returns from this helper only.
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY(view->isVisible());
    const int row = combo->findText(text);
    QVERIFY2(row >= 0, qPrintable(text));
    const QModelIndex idx = view->model()->index(row, 0);
    view->scrollTo(idx);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(idx).center());
    // The list closing confirms the click was taken as a choice.
    QTRY_VERIFY(!view->isVisible());
}

// The "Abbrechen" button a wait shows, or null while it shows none.
QPushButton *shownAbbrechen(QWidget *wait) {
    // A null wait yields an empty list, so the loop finds nothing and null is returned; only a
    // visible button with exactly that text counts.
    for (QPushButton *b : wait ? wait->findChildren<QPushButton *>() : QList<QPushButton *>())
        if (b->text() == QLatin1String("Abbrechen") && b->isVisible())
            return b;
    return nullptr;
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    // An unreadable file gives an empty array, so the caller's comparison fails instead of
    // crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void dropOnto(QWidget *target, const QStringList &files) {
    // The mime data lives on the stack through both events; sendEvent delivers each one
    // synchronously.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &f : files)
        urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    // The target must accept the drag enter, or a drop would not be taken.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
}
// Opens the main window's menu of that title and clicks the entry of the action.
void chooseFromMenu(TForm1 *form, const QString &title, const char *action) {
    QMenu *menu = nullptr;
    // Matches the menu title exactly; when two menus share a title, the last one wins.
    for (QAction *m : form->menuBar()->actions())
        if (m->text() == title)
            menu = m->menu();
    QVERIFY(menu);
    // The menu is opened at the bar's bottom-left corner in global coordinates, as it would drop
    // down.
    menu->popup(form->menuBar()->mapToGlobal(form->menuBar()->rect().bottomLeft()));
    QTRY_VERIFY(menu->isVisible());
    QAction *entry = form->action(QLatin1String(action));
    // The action must belong to this menu, so the click below triggers it through the menu as a
    // user's click does.
    QVERIFY(menu->actions().contains(entry));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
}

// Overwrites the root page of the last index of the file with junk: the rows of every
// table stay readable. Returns the page's number and size.
QPair<int, int> damageAnIndex(const QString &path) {
    const QString conn = QStringLiteral("schaden");
    int page = 0, size = 0;
    {
        QSqlDatabase db = Db::openSqlite(path, conn);
        // A truncating checkpoint moves the WAL's contents into the main file and empties the WAL,
        // so the page overwritten below is the one SQLite reads.
        Db::scalar(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        size = Db::scalar(db, QStringLiteral("PRAGMA page_size")).toInt();
        // Only an index b-tree is damaged, so the table rows stay readable. Pages are numbered
        // from 1: with 4096-byte pages, page 5 starts at byte (5-1)*4096 = 16384.
        page = Db::scalar(db, QStringLiteral("SELECT max(rootpage) FROM sqlite_master WHERE type = 'index'")).toInt();
    }
    Db::closeConnection(conn);
    QFile f(path);
    // Page 1 holds the file header and schema, and 0 means no index was found; if opening or
    // seeking fails, nothing is written and the caller's check of the page content fails.
    if (page > 1 && f.open(QIODevice::ReadWrite) && f.seek(qint64(page - 1) * size))
        f.write(QByteArray(size, char(0xA5)));
    return {page, size};
}

QByteArray pageOf(const QString &path, QPair<int, int> page) {
    QFile f(path);
    // An empty array on failure never equals a full page of junk.
    return f.open(QIODevice::ReadOnly) && f.seek(qint64(page.first - 1) * page.second) ? f.read(page.second)
                                                                                          : QByteArray();
}
} // namespace

class TestAdministration : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Each later test runs with the Qt warning guard active.
        VelmoTest::guardWarnings();
        // the forms folder's deleting moves files to a trash of our own
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_xdg.path()));
        Security::Test::setMinimalCost(true);
    }
    void backupAndRepairFromTheMainWindow();
    void repairShowsItsWaitAndCanBeStopped();
    void serverModeOffersNoFileJobs();
    // Each row supplies the engine string that tableExport reads with QFETCH(QString, engine).
    void tableExport_data() { VelmoTest::addEngineRows(); }
    void tableExport();
    void formsFolder();
    void passwordDialogChecks_data();
    void passwordDialogChecks();
    void options_data() { VelmoTest::addEngineRows(); }
    void options();
    void optionsTypedByKeys_data() { VelmoTest::addEngineRows(); }
    void optionsTypedByKeys();

private:
    // Lives for the whole test case, so the trash folder that formsFolder checks stays until the
    // last test.
    QTemporaryDir m_xdg;
};

void TestAdministration::backupAndRepairFromTheMainWindow() {
    Start s(QStringLiteral("sqlite"));
    QVERIFY(s.run());
    QCOMPARE(s.form->startState(), TForm1::StartState::Started);
    const QString copy = s.root.path() + QStringLiteral("Sicherung/Datenkopie.db");
    QDir().mkpath(QFileInfo(copy).absolutePath());
    // The queued path answers the file question that the backup action asks.
    Msg::Test::queue(copy);
    s.act("ActDatensicherung")->trigger();
    // The message names the folder and the file, and how the copy is brought back.
    QCOMPARE(Msg::Test::shown().size(), 1);
    const QString done = Msg::Test::shown().constFirst();
    QVERIFY2(done.startsWith(QStringLiteral("Die Datei wurde wie folgt kopiert: ") + copy), qPrintable(done));
    QVERIFY2(done.contains(QStringLiteral("Ordner: ") + QFileInfo(copy).absolutePath()) &&
                 done.contains(QStringLiteral("Datei: Datenkopie.db")) &&
                 done.contains(QStringLiteral("Lokation der Datenbank")) &&
                 done.contains(s.shared->path()),
             qPrintable(done));
    // A copy with content proves the file was really written, not only reported.
    QVERIFY(QFileInfo(copy).size() > 0);
    QCOMPARE(s.form->startState(), TForm1::StartState::Started);
    QVERIFY(DM2->connected());

    // a copy that fails is not reported as done
    Msg::Test::clear();
    // The existing copy file is used as a folder in this path, so no such directory can exist and
    // the copy must fail.
    Msg::Test::queue(copy + QStringLiteral("/nicht/da.db"));
    s.act("ActDatensicherung")->trigger();
    QCOMPARE(Msg::Test::shown().size(), 1);
    QVERIFY(Msg::Test::shown().value(0).startsWith(QLatin1String("Kopieren fehlgeschlagen: ")));
    QCOMPARE(s.form->startState(), TForm1::StartState::Started);

    Msg::Test::clear();
    // the test's own connection to the file would count as another user
    QSqlDatabase::database(s.shared->connectionName(), false).close();
    s.act("ActDatenbankreparatur")->trigger();
    // Exactly one message, joining the repaired text and the check-done text, each with its
    // period.
    QCOMPARE(Msg::Test::shown(), QStringList{QString::fromUtf8(DbMaintenance::kRepaired) + QStringLiteral(".\n") +
                                             QString::fromUtf8(DbMaintenance::kCheckDone) + QStringLiteral(".")});
    const QStringList copies =
        QDir(s.root.path()).entryList({QStringLiteral("velmorep_*.db")}, QDir::Files);
    // Exactly one velmorep_*.db copy is left in the data root after the repair.
    QCOMPARE(copies.size(), 1);
    QCOMPARE(s.form->startState(), TForm1::StartState::Started);
    QVERIFY(DM2->connected());
    QVERIFY(!s.form->ProgressBar1->isVisible());

    // another workstation with the file open: the message, nothing compacted
    const QString conn = QStringLiteral("andere");
    {
        // A second connection that has really read from the file keeps it in use, as another
        // workstation would.
        QSqlDatabase other = Db::openSqlite(s.shared->path(), conn);
        QCOMPARE(Db::scalar(other, QStringLiteral("SELECT count(*) FROM sysdat")).toInt(), 1);
        Msg::Test::clear();
        s.act("ActDatenbankreparatur")->trigger();
        QCOMPARE(Msg::Test::shown(), QStringList{QString::fromUtf8(DbMaintenance::kOtherUsers)});
    }
    // Closed after the scope ends, so the repair that follows the backup below sees no other user.
    Db::closeConnection(conn);
    QCOMPARE(s.form->startState(), TForm1::StartState::Started);

    // the quick backup at exit writes the cabinet of today into the backup folder
    QString error;
    s.form->iniSettings.datensicherungspfad = s.root.path() + QStringLiteral("Sicherung");
    QVERIFY2(TForm1::quickBackupHandler(&error), qPrintable(error));
    // The cabinet is named by the day of the month: on the 7th it is "7.CAB".
    QVERIFY(QFileInfo::exists(s.root.path() + QStringLiteral("Sicherung/") + QString::number(Clock::today().day()) +
                              QStringLiteral(".CAB")));
}

// A long repair shows its wait while the window repaints, takes no other input and stops on
// "Abbrechen" with the file as it was; a repair that runs to its end reports what it did.
void TestAdministration::repairShowsItsWaitAndCanBeStopped() {
    Start s(QStringLiteral("sqlite"));
    QVERIFY(s.run());
    QCOMPARE(s.form->startState(), TForm1::StartState::Started);
    QSqlDatabase::database(s.shared->connectionName(), false).close();
    const QString file = s.shared->path();
    // The index page is damaged and confirmed as junk before any repair, so a later comparison
    // shows whether the repair touched it.
    const QPair<int, int> damaged = damageAnIndex(file);
    QVERIFY(damaged.first > 1);
    const QByteArray junk(damaged.second, char(0xA5));
    QCOMPARE(pageOf(file, damaged), junk);

    // a recovery that does not end by itself
    QTemporaryDir bin;
    // A script that sleeps for 600 seconds, set as the recovery program, so the repair never ends
    // by itself.
    const QString slow = bin.filePath(QStringLiteral("langsam"));
    {
        QFile script(slow);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 600\n");
    }
    QFile::setPermissions(slow, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    DbMaintenance::Test::setRecoveryProgram(slow);

    Msg::Test::clear();
    QString waitText;
    bool clickedInTheWindow = false, triedAClick = false, clicked = false;
    // Held in a std::function so the lambda can reschedule itself by name; it polls every 50 ms
    // until the wait shows its Abbrechen button.
    std::function<void()> clickAbbrechen = [&] {
        auto *wait = s.form->findChild<QProgressDialog *>(QStringLiteral("repairWait"));
        QPushButton *cancel = shownAbbrechen(wait);
        if (!cancel) {
            QTimer::singleShot(50, clickAbbrechen);
            return;
        }
        waitText = wait->labelText();
        // the main window takes no click while the wait shows: its menu stays shut
        QMenuBar *bar = s.form->menuBar();
        QAction *first = bar->actions().value(0);
        // triedAClick records that a menu existed to be opened, so the check of clickedInTheWindow
        // means something.
        triedAClick = first && first->menu();
        // through the window system, as a person's click comes
        QTest::mouseClick(s.form->windowHandle(), Qt::LeftButton, {},
                          bar->mapTo(s.form.get(), bar->actionGeometry(first).center()));
        // True only if the first menu opened despite the wait; the test expects it to stay shut.
        clickedInTheWindow = triedAClick && first->menu()->isVisible();
        QTest::mouseClick(cancel, Qt::LeftButton);
        clicked = true;
    };
    // Scheduled before the menu click, so it runs in whichever event loop turns while the repair
    // waits.
    QTimer::singleShot(50, clickAbbrechen);
    QElapsedTimer clock;
    clock.start();
    chooseFromMenu(s.form.get(), QStringLiteral("Administration"), "ActDatenbankreparatur");
    QTRY_VERIFY(clicked);
    // 30 seconds is far below the script's 600, so finishing in time shows that Abbrechen ended
    // the repair.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(waitText, QStringLiteral("Die Datenbank wird geprüft und repariert …"));
    QVERIFY(triedAClick);
    QVERIFY(!clickedInTheWindow);
    QCOMPARE(Msg::Test::shown().size(), 1);
    QVERIFY2(Msg::Test::shown().value(0).startsWith(QString::fromUtf8(DbMaintenance::kRepairStopped)),
             qPrintable(Msg::Test::shown().value(0)));
    // the file as it was, no work file left, the program connected again
    QCOMPARE(pageOf(file, damaged), junk);
    for (const char *left : {".neu", ".neu-journal", ".defekt", ".defekt-journal"})
        QVERIFY2(!QFileInfo::exists(file + QLatin1String(left)), left);
    // The reconnect may come after the message, so the test waits for it.
    QTRY_VERIFY(DM2->connected());
    QVERIFY(!s.form->ProgressBar1->isVisible());
    QVERIFY(!s.form->findChild<QProgressDialog *>(QStringLiteral("repairWait")));

    // SQLite's recovery itself: the report of the rebuilt file
    DbMaintenance::Test::setRecoveryProgram({});
    Msg::Test::clear();
    chooseFromMenu(s.form.get(), QStringLiteral("Administration"), "ActDatenbankreparatur");
    QTRY_VERIFY(DM2->connected());
    QCOMPARE(Msg::Test::shown().size(), 1);
    const QString report = Msg::Test::shown().value(0);
    QVERIFY2(report.startsWith(QStringLiteral("Die Datenbank war beschädigt und wurde aus den lesbaren Daten neu "
                                              "aufgebaut.\nAlle Datensätze konnten gelesen werden.")),
             qPrintable(report));
    // The index page no longer holds junk; an empty result from quickCheck is taken as a file with
    // no fault found.
    QVERIFY(pageOf(file, damaged) != junk);
    QCOMPARE(DbMaintenance::quickCheck(file), QString());
}

void TestAdministration::serverModeOffersNoFileJobs() {
    if (!VelmoTest::postgresAvailable())
        QSKIP("no PostgreSQL server");
    Start s(QStringLiteral("postgresql"));
    QVERIFY(s.run());
    // In server mode, both file jobs answer with a single message that names pg_dump and leave the
    // connection open.
    for (const char *a : {"ActDatensicherung", "ActDatenbankreparatur"}) {
        Msg::Test::clear();
        s.act(a)->trigger();
        QCOMPARE(Msg::Test::shown().size(), 1);
        QVERIFY(Msg::Test::shown().value(0).contains(QLatin1String("pg_dump")));
        QVERIFY(DM2->connected());
    }
}

void TestAdministration::tableExport() {
    QFETCH(QString, engine);
    Start s(engine);
    QVERIFY(s.run());
    const QSqlDatabase db = DM2->ADOConnection1();
    // A table without a key, used below to show that such a table stays read-only.
    Db::run(db, QStringLiteral("CREATE TABLE Ohneschluessel (Name varchar(20))"));
    Db::run(db, QStringLiteral("INSERT INTO Ohneschluessel (Name) VALUES ('lesen')"));
    // Personal is emptied so the single user added next gives exactly one row.
    Db::run(db, QStringLiteral("DELETE FROM Personal"));
    // A user whose password column holds a known text, so the sheet and the grid can be searched
    // for it.
    VelmoTest::addUser(db, 7, QStringLiteral("anna"), QStringLiteral("geheimeswort"), true, QStringLiteral("AN"));

    TDatenExport w(db);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.Berichtsauswahl->count() > 10);
    QCOMPARE(w.Berichtsauswahl->currentIndex(), 0);
    // the first table is shown with its rows, under the names the program gives them
    QTRY_VERIFY(w.ADOQuery4);
    QCOMPARE(w.ADOQuery4->rowCount(), VelmoTest::countRows(db, w.Berichtsauswahl->currentText()));
    QVERIFY(w.Berichtsauswahl->findText(QStringLiteral("Personal")) >= 0);
    QVERIFY(w.Berichtsauswahl->findText(QStringLiteral("Abteilungen")) >= 0);
    // The list uses the capitalized spelling, never the lower-case one, on every engine row.
    QCOMPARE(w.Berichtsauswahl->findText(QStringLiteral("personal")), -1);

    chooseInCombo(w.Berichtsauswahl, QStringLiteral("Personal"));
    QVERIFY(w.ADOQuery4);
    QCOMPARE(w.ADOQuery4->rowCount(), 1);
    // Finds the field regardless of case and returns its header title, or an empty string when the
    // field is absent.
    auto titleOf = [&w](const QString &field) {
        const QStringList fields = w.wwDBGrid1->fieldNames();
        for (int i = 0; i < fields.size(); ++i)
            if (fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
                return w.wwDBGrid1->model()->headerData(i, Qt::Horizontal).toString();
        return QString();
    };
    QCOMPARE(titleOf(QStringLiteral("Personalnummer")), QStringLiteral("Personalnummer"));
    QCOMPARE(titleOf(QStringLiteral("Adresszeile2")), QStringLiteral("Adresszeile2"));

    const QStringList fields = w.wwDBGrid1->fieldNames();
    QVERIFY(fields.contains(QStringLiteral("LoginName"), Qt::CaseInsensitive));
    // The password column is hidden while the login name is shown, and the grid starts out
    // read-only.
    QVERIFY(!fields.contains(QStringLiteral("Password"), Qt::CaseInsensitive));
    QCOMPARE(w.wwDBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);

    const QString file = s.root.path() + QStringLiteral("Personal.xls");
    // Answers, in order: the file path for the save question, then No for the question that
    // follows.
    Msg::Test::queue(file);
    Msg::Test::queue(int(QMessageBox::No));
    QVERIFY(w.exportTable());
    const QByteArray sheet = readFile(file);
    QVERIFY(sheet.contains("anna"));
    // The column header appears in its capitalized spelling, and the lower-case spelling does not
    // appear.
    QVERIFY(sheet.contains("K\"Personalnummer\""));
    QVERIFY(!sheet.contains("K\"personalnummer\""));
    QVERIFY(!sheet.contains("geheimeswort"));
    // Neither the password value nor a column named Password, in any case, appears in the sheet.
    QVERIFY(!sheet.toLower().contains("password"));

    // the double-click on the panel makes a table with a key editable
    QTest::mouseDClick(w.Panel1, Qt::LeftButton, {}, QPoint(w.Panel1->width() - 20, w.Panel1->height() / 2));
    QVERIFY(w.wwDBGrid1->editTriggers() != QAbstractItemView::NoEditTriggers);
    // The column is looked up through Db::liveColumn rather than the literal name, because the
    // grid lists the names the engine gives.
    const int col = w.wwDBGrid1->fieldNames().indexOf(Db::liveColumn(db, QStringLiteral("Personal"), QStringLiteral("Ort")));
    QVERIFY(col >= 0);
    w.wwDBGrid1->setFocus();
    w.wwDBGrid1->setCurrentIndex(w.wwDBGrid1->model()->index(0, col));
    // F2 opens the cell editor, which then holds the focus; the check below makes sure it is not
    // the grid itself.
    QTest::keyClick(w.wwDBGrid1, Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != w.wwDBGrid1);
    // Ctrl+A selects the old text so that the typed town replaces it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("Linz"));
    QTest::keyClick(editor, Qt::Key_Return);
    // the view commits the editor on its next turn
    QTRY_COMPARE(w.ADOQuery4->value(QStringLiteral("Ort")).toString(), QStringLiteral("Linz"));
    // The change is written to the database only by post.
    QVERIFY(w.ADOQuery4->post());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Ort FROM Personal WHERE Personalnummer = 7")).toString(),
             QStringLiteral("Linz"));
    // The edit leaves the hidden password column as it was.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Password FROM Personal WHERE Personalnummer = 7")).toString(),
             QStringLiteral("geheimeswort"));

    // a table without key stays read-only
    chooseInCombo(w.Berichtsauswahl, Db::liveTable(db, QStringLiteral("Ohneschluessel")));
    QCOMPARE(w.wwDBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(w.ADOQuery4->isReadOnly());
    // The label explains the read-only state with the words "nur lesbar".
    QVERIFY(w.lblhinweis->text().contains(QLatin1String("nur lesbar")));

    // a typed name the database does not list is refused
    Msg::Test::clear();
    w.Berichtsauswahl->setFocus();
    w.Berichtsauswahl->lineEdit()->selectAll();
    // The typed text names no listed table, so it is refused with one message, and Personal still
    // exists afterwards.
    QTest::keyClicks(w.Berichtsauswahl, QStringLiteral("Personal; DROP TABLE Personal"));
    QTest::keyClick(w.Berichtsauswahl, Qt::Key_Return);
    QCOMPARE(Msg::Test::shown().size(), 1);
    QVERIFY(Msg::Test::shown().value(0).startsWith(QLatin1String("Die Tabelle ")));
    QVERIFY(Db::tableExists(db, QStringLiteral("Personal")));

    // the column chooser is at hand: the toolbar opens it
    QVERIFY(w.actSpalten->isVisible() && w.actSpalten->isEnabled());
    bool chooserShown = false;
    // A zero timer fires inside the modal loop that trigger starts; it records whether the dialog
    // is the column chooser and rejects it so that trigger returns.
    QTimer::singleShot(0, [&chooserShown] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            chooserShown = d->windowTitle() == QLatin1String("GridConfig");
            d->reject();
        }
    });
    w.actSpalten->trigger();
    QVERIFY(chooserShown);
    w.close();
}

void TestAdministration::passwordDialogChecks_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // An empty message means the password is taken; any other row expects that message and an
    // empty result.
    QTest::addColumn<QString>("message"); // empty: taken
    QTest::newRow("taken") << "geheim-1" << "geheim-1" << QString();
    QTest::newRow("empty") << QString() << QString() << Security::changeMessage(Security::ChangeResult::Empty);
    QTest::newRow("differ") << "geheim-1" << "geheim-2" << Security::changeMessage(Security::ChangeResult::Mismatch);
}

// The dialog keeps a refused entry open with its message; the user then cancels.
void TestAdministration::passwordDialogChecks() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    Start s;
    // Types both fields and presses Return; a refused entry keeps the dialog open, so Esc then
    // cancels it.
    VelmoTest::Answering answer(QStringLiteral("PasswortSetzen"), [&](QDialog *d) {
        VelmoTest::typeOver(d->findChild<QLineEdit *>(QStringLiteral("edtNeuesPasswort")), first);
        auto *confirm = d->findChild<QLineEdit *>(QStringLiteral("edtPasswortBestaetigen"));
        VelmoTest::typeOver(confirm, second);
        QTest::keyClick(confirm, Qt::Key_Return);
        if (d->isVisible())
            QTest::keyClick(confirm, Qt::Key_Escape);
    });
    const QString typed = TPasswortSetzenDlg::ask(nullptr, QStringLiteral("Bitte ein Passwort."));
    // Exactly one dialog was answered, so a refusal does not open a second one.
    QCOMPARE(answer.count(), 1);
    // An accepted password is returned; a refused or cancelled dialog returns an empty string.
    QCOMPARE(typed, message.isEmpty() ? first : QString());
    QCOMPARE(Msg::Test::shown(), message.isEmpty() ? QStringList() : QStringList{message});
}

void TestAdministration::formsFolder() {
    Start s;
    TFormularSammlung w;
    // The catcher records each URL the window opens, so nothing is opened outside the test.
    VelmoTest::OpenedUrls catcher;
    const QList<QUrl> &opened = catcher.urls;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString folder = session().programmpfad() + QStringLiteral("Formulare/");
    // Absolute paths are compared, so a trailing slash on either side does not matter.
    QCOMPARE(QDir(w.labelformularpfad->text()).absolutePath(), QDir(folder).absolutePath());

    QTemporaryDir src;
    const QString a = src.filePath(QStringLiteral("Antrag.pdf"));
    QFile f(a);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("erste");
    f.close();
    // The same name is dropped twice with different content: the first file is kept and the second
    // is stored as "Antrag (2).pdf".
    dropOnto(w.JamShellList1->viewport(), {a});
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("zweite");
    f.close();
    dropOnto(w.JamShellList1->viewport(), {a});
    QCOMPARE(readFile(folder + QStringLiteral("Antrag.pdf")), QByteArray("erste"));
    QCOMPARE(readFile(folder + QStringLiteral("Antrag (2).pdf")), QByteArray("zweite"));

    // select a file as the user does and work on it
    QFileSystemModel *m = w.m_model;
    // QFileSystemModel fills its rows asynchronously; chopped(1) drops the trailing slash so that
    // the index resolves.
    QTRY_COMPARE(m->rowCount(m->index(folder.chopped(1))), 2);
    // Clicks the centre of the file's row, as a user does, and checks that the window reports it
    // as selected.
    auto select = [&](const QString &name) {
        const QModelIndex i = m->index(folder + name);
        QVERIFY(i.isValid());
        const QRect r = w.JamShellList1->visualRect(i);
        QTest::mouseClick(w.JamShellList1->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(w.selectedFile(), folder + name);
    };
    select(QStringLiteral("Antrag (2).pdf"));
    // Return on a selected file opens it, which the catcher records.
    QTest::keyClick(w.JamShellList1, Qt::Key_Return);
    QCOMPARE(opened.value(0), QUrl::fromLocalFile(folder + QStringLiteral("Antrag (2).pdf")));

    // A name that already exists is refused with the "gibt es bereits" message.
    Msg::Test::queue(QStringLiteral("Antrag.pdf")); // taken: refused
    w.renameSelected();
    QVERIFY(Msg::Test::shown().value(0).contains(QLatin1String("gibt es bereits")));
    Msg::Test::queue(QStringLiteral("Urlaubsantrag.pdf"));
    w.renameSelected();
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("Urlaubsantrag.pdf")));

    // The model must see the new name before it can be clicked.
    QTRY_VERIFY(m->index(folder + QStringLiteral("Urlaubsantrag.pdf")).isValid());
    select(QStringLiteral("Urlaubsantrag.pdf"));
    // No keeps the file; Yes then deletes it, and the file turns up in the trash under m_xdg.
    Msg::Test::queue(int(QMessageBox::No));
    QTest::keyClick(w.JamShellList1, Qt::Key_Delete);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("Urlaubsantrag.pdf")));
    Msg::Test::queue(int(QMessageBox::Yes));
    QTest::keyClick(w.JamShellList1, Qt::Key_Delete);
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("Urlaubsantrag.pdf")));
    QVERIFY(!QDir(m_xdg.filePath(QStringLiteral("Trash/files"))).entryList({QStringLiteral("Urlaubsantrag*")}).isEmpty());

    auto *explorer = w.findChild<QPushButton *>(QStringLiteral("btnExplorer"));
    QTest::mouseClick(explorer, Qt::LeftButton);
    QCOMPARE(opened.last(), QUrl::fromLocalFile(w.folder()));
}

void TestAdministration::options() {
    QFETCH(QString, engine);
    Start s(engine);
    QVERIFY(s.run());
    const QSqlDatabase db = DM2->ADOConnection1();
    // A null result means the action did not open a TOptionen window.
    auto *w = qobject_cast<TOptionen *>(s.form->openWindow(QStringLiteral("ActEinstellungen")));
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->windowTitle(), QStringLiteral("Einstellungen/Optionen"));
    // With user management off, only activation is offered.
    QVERIFY(w->btnAktivieren->isEnabled());
    QVERIFY(!w->btnDeaktivieren->isEnabled());

    // A field cuts nothing as it is typed: what its column cannot hold is refused when taken.
    auto *plz = w->findChild<QLineEdit *>(QStringLiteral("edtPostleitzahl"));
    QVERIFY(plz);
    // The field keeps the default QLineEdit length, so no limit cuts typing.
    QCOMPARE(plz->maxLength(), QLineEdit().maxLength());
    // company name typed; the country chosen sets its name too
    auto *name = w->findChild<QLineEdit *>(QStringLiteral("edtNachname"));
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Muster GmbH"));
    // The country list may fill only when the combo takes focus; it must have entries before a
    // country is chosen.
    if (w->wwDBLookupCombo1->count() == 0)
        w->wwDBLookupCombo1->setFocus();
    QVERIFY(w->wwDBLookupCombo1->count() > 0);
    // The country list shows at most its 12 rows, not the screen's height.
    if (w->wwDBLookupCombo1->count() > 12) {
        w->wwDBLookupCombo1->showPopup();
        QAbstractItemView *list = w->wwDBLookupCombo1->view();
        QTRY_VERIFY(list->window()->isVisible());
        // Thirteen row heights leave one row of slack above the 12 rows shown.
        QVERIFY(list->viewport()->height() <= 13 * list->sizeHintForRow(0));
        w->wwDBLookupCombo1->hidePopup();
    }
    // The country is found by its code in the item data, not by its shown name.
    const int at = w->wwDBLookupCombo1->findData(QStringLiteral("AT"));
    QVERIFY(at >= 0);
    chooseInCombo(w->wwDBLookupCombo1, w->wwDBLookupCombo1->itemText(at));

    // Nobody could log in yet: the button says where to make an account, and asks for no login.
    Msg::Test::clear();
    QTest::mouseClick(w->btnAktivieren, Qt::LeftButton);
    QCOMPARE(Msg::Test::shown(), QStringList{Security::noLoginAccountMessage()});
    QVERIFY(w->btnAktivieren->isEnabled());
    // With an account, a cancelled login leaves user management off and says so.
    VelmoTest::addUser(db, 9, QStringLiteral("anna"), Security::hashPassword(QStringLiteral("anna-pw")),
                       true);
    // A null user name makes the login answer cancel with Esc.
    queueLogin(QString(), QString());
    Msg::Test::clear();
    QTest::mouseClick(w->btnAktivieren, Qt::LeftButton);
    QCOMPARE(Msg::Test::shown(),
             QStringList{QStringLiteral("Die Benutzerverwaltung wurde nicht aktiviert.")});
    QVERIFY(w->btnAktivieren->isEnabled());
    // sysdat still says that user management is off.
    QVERIFY(!Db::scalar(db, QStringLiteral("SELECT Benutzerverwaltung FROM sysdat")).toBool());

    // The user pages act only while the right of the options is held, asked when used:
    // the window may outlive a change of user.
    QVERIFY(w->btnBenutzerrechte->isEnabled());
    QVERIFY(w->btnVoreinstellungen->isEnabled());
    // Disabling the action disables all three buttons and shows the no-right text.
    s.act("ActEinstellungen")->setEnabled(false);
    for (QPushButton *b : {w->btnBenutzerrechte, w->btnVoreinstellungen, w->btnAktivieren})
        QVERIFY(!b->isEnabled());
    const QString noRight = QStringLiteral("Sie haben keine Berechtigung für die Benutzerverwaltung.");
    QCOMPARE(w->lblBenutzerRecht->text(), noRight);
    Msg::Test::clear();
    // Called directly, each slot still checks the right when it is used, so each one shows its
    // refusal: three messages in all.
    w->benutzerrechte();
    w->voreinstellungen();
    w->benutzerverwaltungAktivieren();
    QCOMPARE(Msg::Test::shown(), (QStringList{noRight, noRight, noRight}));
    QVERIFY(!Db::scalar(db, QStringLiteral("SELECT Benutzerverwaltung FROM sysdat")).toBool());
    s.act("ActEinstellungen")->setEnabled(true);
    QVERIFY(w->btnBenutzerrechte->isEnabled());
    QVERIFY(w->lblBenutzerRecht->text().isEmpty());
    Msg::Test::clear();

    // DirectSQL: EXEC asks first; without the right the page is shut
    w->wwDBEdit100->setText(QStringLiteral("UPDATE sysdat SET Ort = 'Graz'"));
    // No answers the EXEC question, so the update is not run and the town stays as it was.
    Msg::Test::queue(int(QMessageBox::No));
    QTest::mouseClick(w->btnExec, Qt::LeftButton);
    QVERIFY(Db::scalar(db, QStringLiteral("SELECT Ort FROM sysdat")).toString() != QLatin1String("Graz"));
    // Without the DirectSQL right, both EXEC and OPEN are disabled.
    s.act("actDirectSQL")->setEnabled(false);
    QVERIFY(!w->btnExec->isEnabled());
    QVERIFY(!w->btnOpen->isEnabled());
    s.act("actDirectSQL")->setEnabled(true);
    w->wwDBEdit100->setText(QStringLiteral("SELECT Laenderkuerzel FROM Laender"));
    QTest::mouseClick(w->btnOpen, Qt::LeftButton);
    QVERIFY(w->wwDBGrid1->model()->rowCount() > 0);
    // OPEN only reads: a change typed there is refused without a question, German first
    const int countries = VelmoTest::countRows(db, QStringLiteral("Laender"));
    for (const QString &sql : {QStringLiteral("DELETE FROM Laender WHERE Laenderkuerzel = 'AT'"),
                               QStringLiteral("SELECT 1; DELETE FROM Laender")}) {
        w->PageControl1->setCurrentIndex(4);
        w->wwDBEdit100->setFocus();
        w->wwDBEdit100->selectAll();
        QTest::keyClicks(w->wwDBEdit100, sql);
        Msg::Test::clear();
        QTest::keyClick(w->wwDBEdit100, Qt::Key_Return);
        // Exactly one message per attempt: either the read-only notice or the one-statement
        // notice.
        QCOMPARE(Msg::Test::shown().size(), 1);
        QVERIFY2(Msg::Test::shown().value(0).startsWith(QLatin1String("OPEN liest nur")) ||
                     Msg::Test::shown().value(0).startsWith(QLatin1String("Es kann nur eine Anweisung")),
                 qPrintable(Msg::Test::shown().value(0)));
        QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Laender")), countries);
    }
    // a typing error: the German text first, the engine's after
    w->wwDBEdit100->setText(QStringLiteral("SELECT Land FORM Laender"));
    Msg::Test::clear();
    QTest::mouseClick(w->btnOpen, Qt::LeftButton);
    QVERIFY2(Msg::Test::shown().value(0).startsWith(QLatin1String("Die Anweisung ist fehlerhaft.")),
             qPrintable(Msg::Test::shown().value(0)));
    // an endless query waits with "Abbrechen", which stops it; the window goes on
    const bool server = s.shared->engine() == Db::Engine::PostgreSQL;
    w->wwDBEdit100->setFocus();
    w->wwDBEdit100->selectAll();
    QTest::keyClicks(w->wwDBEdit100, server ? QStringLiteral("SELECT pg_sleep(600)")
                                           : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                                            "FROM c) SELECT count(*) FROM c"));
    Msg::Test::clear();
    bool clicked = false;
    // Polls every 50 ms until the wait for the query shows its Abbrechen button, then clicks it.
    std::function<void()> clickAbbrechen = [&] {
        auto *wait = w->findChild<QProgressDialog *>(QStringLiteral("directSqlWait"));
        QPushButton *cancel = shownAbbrechen(wait);
        if (!cancel) {
            QTimer::singleShot(50, clickAbbrechen);
            return;
        }
        QTest::mouseClick(cancel, Qt::LeftButton);
        clicked = true;
    };
    QTimer::singleShot(50, clickAbbrechen);
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(w->wwDBEdit100, Qt::Key_Return);
    // A plain QVERIFY is enough: Return comes back only after the query has stopped, by which time
    // the click has happened.
    QVERIFY(clicked);
    // A 15-second bound shows that Abbrechen, not the query, ended the wait.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(Msg::Test::shown(), QStringList{QStringLiteral("Die Abfrage wurde abgebrochen.")});
    // a result of millions of rows shows its first rows and says so
    w->wwDBEdit100->selectAll();
    // The five million rows are well past the shown limit.
    QTest::keyClicks(w->wwDBEdit100, server ? QStringLiteral("SELECT x FROM generate_series(1, 5000000) AS g(x)")
                                           : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                                            "FROM c WHERE x < 5000000) SELECT x FROM c"));
    Msg::Test::clear();
    QTest::keyClick(w->wwDBEdit100, Qt::Key_Return);
    QCOMPARE(Msg::Test::shown(), QStringList());
    // The grid holds exactly DirectSql::kMaxRows rows, and the label states the 10.000-row limit.
    QCOMPARE(w->wwDBGrid1->model()->rowCount(), DirectSql::kMaxRows);
    QCOMPARE(w->lblDirectSqlZeilen->text(), QStringLiteral("Es werden nur die ersten 10.000 Zeilen angezeigt."));
    // the change goes through EXEC and its question
    w->wwDBEdit100->setText(QStringLiteral("INSERT INTO Laender (Laenderkuerzel, Land) VALUES ('ZZ', 'Testland')"));
    Msg::Test::clear();
    Msg::Test::queue(int(QMessageBox::Yes));
    QTest::mouseClick(w->btnExec, Qt::LeftButton);
    // The second message, after the answered question, reports "Fertig".
    QCOMPARE(Msg::Test::shown().value(1), QStringLiteral("Fertig"));
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Laender")), countries + 1);

    // the template check's server address is set on its page; a wrong one is refused
    w->PageControl1->setCurrentIndex(3);
    QVERIFY(w->edtBasisadresse->isVisible());
    w->edtBasisadresse->setFocus();
    // An ftp address is refused with one message, and nothing is written to the ini file.
    QTest::keyClicks(w->edtBasisadresse, QStringLiteral("ftp://vorlagen.example"));
    Msg::Test::clear();
    QTest::mouseClick(w->btnberichtsvorlagencheck, Qt::LeftButton);
    QCOMPARE(Msg::Test::shown().size(), 1);
    QVERIFY(Msg::Test::shown().value(0).startsWith(QLatin1String("Die Serveradresse")));
    QCOMPARE(session().einstellungenini().file()->readString(QStringLiteral("Web"), QStringLiteral("Basisadresse")), QString());
    w->edtBasisadresse->selectAll();
    // The https address is written when the window closes; that is checked at the end of the test.
    QTest::keyClicks(w->edtBasisadresse, QStringLiteral("https://vorlagen.example/"));

    // a picture is read by its content and stored as BMP; "löschen" clears it
    w->PageControl1->setCurrentIndex(2);
    // JPEG content under a BMP name, so storing it shows that the picture is read by its content,
    // not its extension.
    const QString jpg = s.root.path() + QStringLiteral("logo.bmp"); // a JPEG under a BMP name
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    QVERIFY(img.save(jpg, "JPG"));
    Msg::Test::queue(jpg);
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnLadengrafik")), Qt::LeftButton);
    // A stored value that begins with "BM" is a BMP.
    QVERIFY(Db::scalar(db, QStringLiteral("SELECT grafik FROM sysdat")).toByteArray().startsWith("BM"));
    QVERIFY(!w->findChild<QLabel *>(QStringLiteral("imggrafik"))->pixmap().isNull());
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnLoeschengrafik")), Qt::LeftButton);
    // Clearing the picture leaves the column NULL.
    QVERIFY(Db::scalar(db, QStringLiteral("SELECT grafik FROM sysdat")).isNull());

    // the proxy password goes to this workstation's settings only
    w->PageControl1->setCurrentIndex(1);
    w->edtproxyserver->setText(QStringLiteral("proxy.example:3128"));
    w->edtproxypassword->setText(QStringLiteral("pw1"));
    Msg::Test::clear();
    w->close();
    // Closing the window stores everything without showing a message.
    QCOMPARE(Msg::Test::shown(), QStringList());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Nachname FROM sysdat")).toString(), QStringLiteral("Muster GmbH"));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Laenderkuerzel FROM sysdat")).toString(), QStringLiteral("AT"));
    QVERIFY(!Db::scalar(db, QStringLiteral("SELECT Land FROM sysdat")).toString().isEmpty());
    QSqlTableModel *sys = DM2->model(QStringLiteral("tablesysdat"));
    // The data module's sysdat model shows the stored name too, so the program's copy of the row
    // is refreshed.
    QCOMPARE(sys->record(0).value(QStringLiteral("Nachname")).toString(), QStringLiteral("Muster GmbH"));
    QCOMPARE(s.form->proxyPassword, QStringLiteral("pw1"));
    QCOMPARE(s.form->iniSettings.proxyServer, QStringLiteral("proxy.example:3128"));
    // The proxy password is kept in the form, and the update ini file holds no trace of it.
    QVERIFY(!readFile(session().programmpfad() + QStringLiteral("Aktualisierung.INI")).contains("pw1"));
    QCOMPARE(session().einstellungenini().file()->readString(QStringLiteral("Web"), QStringLiteral("Basisadresse")),
             QStringLiteral("https://vorlagen.example/"));
}

// The company data typed as a clerk does: each field takes what its column holds, Enter goes
// on, the close stores the row; a change made meanwhile at another workstation is refused
// once and the window stays with what was typed.
void TestAdministration::optionsTypedByKeys() {
    QFETCH(QString, engine);
    Start s(engine);
    QVERIFY(s.run());
    const QSqlDatabase db = DM2->ADOConnection1();
    auto *w = qobject_cast<TOptionen *>(s.form->openWindow(QStringLiteral("ActEinstellungen")));
    QVERIFY(w);
    // An active window is needed so that the clicks and keys below reach the fields.
    QVERIFY(QTest::qWaitForWindowActive(w));
    auto *plz = w->findChild<QLineEdit *>(QStringLiteral("edtPostleitzahl"));
    auto *ort = w->findChild<QLineEdit *>(QStringLiteral("edtOrt"));
    QVERIFY(plz && ort);
    QTest::mouseClick(plz, Qt::LeftButton);
    plz->selectAll();
    // Longer than its column (6 characters): refused once and not cut, the field empty again.
    Msg::Test::clear();
    // All nine characters stay in the field uncut; the length is checked only when Enter is
    // pressed.
    QTest::keyClicks(plz, QStringLiteral("123456789"));
    QCOMPARE(plz->text(), QStringLiteral("123456789"));
    QTest::keyClick(plz, Qt::Key_Return);
    // One message, naming the field and the lengths 9 and 6; the column stays empty.
    QCOMPARE(Msg::Test::shown(), QStringList{Typed::textLengthMessage(QStringLiteral("Postleitzahl"), 9, 6)});
    QVERIFY(Db::scalar(db, QStringLiteral("SELECT Postleitzahl FROM sysdat")).toString().isEmpty());
    QTest::mouseClick(plz, Qt::LeftButton);
    plz->selectAll();
    QTest::keyClicks(plz, QStringLiteral("123456"));
    QTest::keyClick(plz, Qt::Key_Return);
    // Six characters fit, and Enter moves the focus on to the town.
    QCOMPARE(QApplication::focusWidget(), ort);
    ort->selectAll();
    QTest::keyClicks(ort, QStringLiteral("Graz"));
    w->PageControl1->setCurrentIndex(1);
    // The box's state beforehand, so the stored value can be compared with its inverse after the
    // click.
    const bool birthdays = w->wwCheckBox14->isChecked();
    QTest::mouseClick(w->wwCheckBox14, Qt::LeftButton);
    Msg::Test::clear();
    w->close();
    QVERIFY(!w->isVisible());
    QCOMPARE(Msg::Test::shown(), QStringList());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Postleitzahl FROM sysdat")).toString(), QStringLiteral("123456"));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Ort FROM sysdat")).toString(), QStringLiteral("Graz"));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT GeburtstageKalender FROM sysdat")).toBool(), !birthdays);

    // Shown again: the stored row. Typed while another workstation changes the town.
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->PageControl1->setCurrentIndex(0);
    QCOMPARE(ort->text(), QStringLiteral("Graz"));
    QCOMPARE(plz->text(), QStringLiteral("123456"));
    QTest::mouseClick(ort, Qt::LeftButton);
    ort->selectAll();
    QTest::keyClicks(ort, QStringLiteral("Linz"));
    // A direct update on the same row stands in for another workstation's change made while the
    // town is being typed.
    Db::run(db, QStringLiteral("UPDATE sysdat SET Ort = 'Wien'"));
    Msg::Test::clear();
    // No to the question keeps the window open with what was typed.
    Msg::Test::queue(int(QMessageBox::No));
    w->close();
    QVERIFY(w->isVisible());
    // The changed-elsewhere message appears exactly once, and the other workstation's town is
    // still stored.
    QCOMPARE(Msg::Test::shown().count(Db::changedElsewhereMessage()), 1);
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Ort FROM sysdat")).toString(), QStringLiteral("Wien"));
    // The second close is not refused again, so the window closes.
    w->close();
    QVERIFY(!w->isVisible());
    Msg::Test::clear();
}

QTEST_MAIN(TestAdministration)
#include "test_administration.moc"
