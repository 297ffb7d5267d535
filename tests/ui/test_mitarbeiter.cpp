/*
 * Tests the employee record window against a fresh test database, driving it by mouse, keys,
 * actions and synthetic events, then checking both the window's datasets and the rows written to
 * the database. Each test builds its database with createTables, either directly or through
 * RecordDatabase, which also points the session's file storage at a temporary root so archive
 * folders land there. The helpers clickAndType, typeInto and clickTool give three ways of entering
 * data, and stored and storedDate read columns back by Personalnummer. init fixes the clock and
 * routes message boxes to the Msg::Test recorder before every test, so tests can compare shown
 * texts and queue answers; cleanup restores both. Slots with a _data companion run once per engine
 * row that VelmoTest::addEngineRows adds.
 */
#include "base/clock.h"
#include "base/session.h"
#include "base/gridlayout.h"
#include "base/typed.h"
#include "base/ui/dateinput.h"
#include "base/ui/msgbox.h"
#include "common/berichte.h"
#include "common/security.h"
#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"
#include "common/ui/unit_ergebnisschnellsuche.h"
#include "data/dataset.h"
#include "data/db.h"
#include "data/schema_catalogue.h"
#include "personnel/employee.h"
#include "personnel/employee_db.h"
#include "personnel/ui/unit_mitarbeiter.h"
#include "personnel/plz.h"
#include "testdb.h"
#include "openedurls.h"
#include "uitest.h"
#include "strictwarnings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

namespace {
// One click into the field (which selects its text), then the keys.
void clickAndType(QWidget *field, const QString &text) {
    // Simulates real typing: the click at x=6, half height, lands inside the text and focuses the
    // field, and selectAll makes the keys replace the old content wherever the click put the
    // cursor. QVERIFY in a void helper only returns from the helper; the failure is still
    // recorded, and the calling test goes on.
    auto *e = qobject_cast<QLineEdit *>(field);
    QVERIFY(e);
    QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(6, e->height() / 2));
    e->selectAll();
    QTest::keyClicks(e, text);
}

void clickTool(TMitarbeiter &w, const char *name) {
    // Presses the toolbar button bound to the named action through VelmoTest::clickToolButton
    // rather than calling trigger(). It fails with the action name as the message when no button
    // is clicked.
    QVERIFY2(VelmoTest::clickToolButton(&w, w.action(QString::fromLatin1(name))), name);
}

QDate storedDate(const QSqlDatabase &db, const QString &column, int nr) {
    // The column name is pasted into the SQL with arg(), so only the tests' own fixed names go
    // there; the number is a bound parameter. The scalar result is turned into a QDate by
    // Db::toDate.
    return Db::toDate(
        Db::scalar(db, QStringLiteral("SELECT %1 FROM Personal WHERE Personalnummer = ?").arg(column), {nr}));
}

void createTables(const QSqlDatabase &db) {
    // Seeds every test with the same data: one site, the plan 'Vollzeit' (Friday 6 hours, checked
    // later as FR = 6.0), employees 5 and 9, and one Listen row for 9 that the delete step expects
    // to see removed. With 5 and 9 stored, the tests expect 10 as the proposed next number.
    VelmoTest::createSchema(db);
    Db::run(db, QStringLiteral("INSERT INTO Betriebsstaetten (Betriebsstaette) VALUES ('Werk 1')"));
    // DO is quoted because it is a reserved word in SQL dialects such as PostgreSQL.
    Db::run(db, QStringLiteral("INSERT INTO Arbeitsplan (Bezeichnung, MO, DI, MI, \"DO\", FR, SA, SO) "
                               "VALUES ('Vollzeit', 8, 8, 8, 8, 6, 0, 0)"));
    // Surnames become Nachname5 and Nachname9, which the tests later look for. Protokoll starts as
    // an empty string, so later counts of non-empty log lines start at zero.
    for (int nr : {5, 9})
        Db::run(
            db,
            QStringLiteral(
                "INSERT INTO Personal (Personalnummer, Nachname, Vorname, Protokoll) VALUES (?, ?, ?, ?)"),
            {nr, QStringLiteral("Nachname%1").arg(nr), QStringLiteral("Vorname"), QString()});
    Db::run(db,
            QStringLiteral("INSERT INTO Listen (Liste, Personalnummer, Ressource) VALUES ('Team', 9, 0)"));
}

void typeInto(QWidget *w, const QString &text) {
    // Enters a value without keystrokes: setText, then the modified flag set again, then
    // editingFinished, as if the user had left the field. The flag is needed because
    // QLineEdit::setText clears it, and handlers that check isModified would ignore the change
    // otherwise.
    auto *e = qobject_cast<QLineEdit *>(w);
    QVERIFY(e);
    e->setFocus();
    e->setText(text);
    e->setModified(true);
    emit e->editingFinished();
}

// The test database with the record's tables, its file storage in a temporary data root.
struct RecordDatabase {
    // Members are built in declaration order (t, then root, then db), so the constructor body can
    // use root.path() and t.db(). The storage is switched to the temporary root before the tables
    // are created, so later archive paths under personalarchivpfad() point inside it.
    explicit RecordDatabase(const QString &engine) : t(engine) {
        session().setAblage(Session::Ablage::unter(root.path()));
        db = t.db();
        createTables(db);
    }
    VelmoTest::TestDatabase t;
    VelmoTest::TempDataRoot root;
    QSqlDatabase db;
};

QString stored(const QSqlDatabase &db, const QString &column, int nr) {
    // Reads one column as text. When no row has that number the result is expected to be empty,
    // which the tests use to check that a row was moved or deleted.
    return Db::scalar(db, QStringLiteral("SELECT %1 FROM Personal WHERE Personalnummer = ?").arg(column),
                      {nr})
        .toString();
}
} // namespace

// Qt Test class whose private slots are run by QTEST_MAIN. initTestCase runs once, init and
// cleanup wrap every test, and each slot with a _data companion calls VelmoTest::addEngineRows so
// it repeats per engine; contactLogSortsAndKeepsLayout and listEntriesPickedWithMouse open sqlite
// only.
class TestMitarbeiter : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests: installs the warning guard and puts Security into its
    // minimal-cost test setting before any password is hashed.
    void initTestCase() { VelmoTest::guardWarnings(); Security::Test::setMinimalCost(true); }
    void init() {
        // A fixed now of 10 June 2026, 09:00, makes date completion deterministic; for example
        // "1.1.45" in an exit date becomes 2045 and in a birth date 1945.
        Clock::setFixed(QDateTime(QDate(2026, 6, 10), QTime(9, 0)));
        // Messages go to the recorder instead of real boxes. Clearing it here means every test
        // starts with an empty list of shown texts and no queued answers.
        Msg::Test::enable();
        Msg::Test::clear();
        // A user is logged in before any window is built, since the window and its log entries
        // work through the session.
        session().anmelden(QStringLiteral("anna"), {}, {});
    }
    void cleanup() {
        // Undoes init, so a failing test cannot leave a fixed clock or suppressed message boxes
        // behind.
        Clock::reset();
        Msg::Test::enable(false);
    }
    void newEmployeeLifecycle_data() { VelmoTest::addEngineRows(); }
    void newEmployeeLifecycle();
    void postcodeLookup_data() { VelmoTest::addEngineRows(); }
    void postcodeLookup();
    void reports_data() { VelmoTest::addEngineRows(); }
    void reports();
    void contactLogSortsAndKeepsLayout();
    void listEntriesPickedWithMouse();
    void typedValuesAndKeyboard_data() { VelmoTest::addEngineRows(); }
    void typedValuesAndKeyboard();
    void typedListEntrySavedAtOnce_data() { VelmoTest::addEngineRows(); }
    void typedListEntrySavedAtOnce();
    void refusedSaveLeavesNothingPending_data() { VelmoTest::addEngineRows(); }
    void refusedSaveLeavesNothingPending();
    void contactSavedByKeys_data() { VelmoTest::addEngineRows(); }
    void contactSavedByKeys();
    void recordKeysTakeOverTheRow_data() { VelmoTest::addEngineRows(); }
    void recordKeysTakeOverTheRow();
    void stepKeysFromEveryKindOfField_data() { VelmoTest::addEngineRows(); }
    void stepKeysFromEveryKindOfField();
    void typedTextAndNumbersStoredAsShown_data() { VelmoTest::addEngineRows(); }
    void typedTextAndNumbersStoredAsShown();
};

// Runs one window object through viewing, archive, mail, creating, renumbering and deleting. The
// steps depend on each other: number 10 is created, then renamed to 12, then employee 9 is
// deleted.
void TestMitarbeiter::newEmployeeLifecycle() {
    QFETCH(QString, engine);
    RecordDatabase r(engine);
    QSqlDatabase db = r.db;
    {
        TMitarbeiter w(db);
        // Five tabs are expected, the archive being the fifth, at index 4, which later steps
        // select.
        QCOMPARE(w.pages()->count(), 5);
        QCOMPARE(w.pages()->tabText(4), QStringLiteral("Dokumentarchiv"));
        w.show();
        // createTables inserts no department, so this single row comes from opening the window or
        // from the schema.
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Abteilungen")).toInt(), 1);
        QVERIFY(w.locatePersonalnummer(9));

        // The archive folder is the archive root plus the number, and it exists once a stored
        // employee is shown.
        QCOMPARE(w.findChild<QLineEdit *>("edtarchiv")->text(), session().personalarchivpfad() + "9");
        QVERIFY(QDir(session().personalarchivpfad() + "9").exists());
        // A file dropped on the folder view is copied into the employee's folder.
        const QString dropped = r.root.path() + QStringLiteral("Zeugnis.pdf");
        {
            QFile f(dropped);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF");
        }
        auto *view = w.findChild<QAbstractItemView *>("ShellListView1");
        QVERIFY(view);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dropped)});
        // The drag-enter event has to be accepted first, because Qt only delivers drops to a
        // widget that accepted the enter. Both events go straight to the viewport, with no real
        // drag.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        QVERIFY(QFile::exists(session().personalarchivpfad() + "9/Zeugnis.pdf"));
        QVERIFY(QFile::exists(dropped));

        // The folder and a file in it open with the desktop's program; when none opens
        // them (the test platform has none), the user is told the path.
        w.pages()->setCurrentIndex(4);
        auto *explorer = w.findChild<QPushButton *>("btnExplorer");
        const QString folder = session().personalarchivpfad() + "9";
        {
            // While this recorder exists, opening with the desktop succeeds and is recorded. After
            // its scope ends nothing opens, which the second click relies on to get a message.
            VelmoTest::OpenedUrls opened;
            QTest::mouseClick(explorer, Qt::LeftButton);
            auto *files = qobject_cast<QFileSystemModel *>(view->model());
            QVERIFY(files);
            // QTRY because QFileSystemModel fills its entries asynchronously. The row has to exist
            // and be laid out before its centre can be clicked.
            QTRY_VERIFY(files->index(folder + "/Zeugnis.pdf").isValid());
            const QModelIndex file = files->index(folder + "/Zeugnis.pdf");
            QTRY_VERIFY(view->visualRect(file).isValid());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(file).center());
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(file).center());
            // Order matters: the folder from the button press, then the file from the
            // double-click.
            QCOMPARE(opened.files(), (QStringList{folder, folder + "/Zeugnis.pdf"}));
        }
        Msg::Test::clear();
        // The same click with no recorder: one message, containing the folder in the platform's
        // separators.
        QTest::mouseClick(explorer, Qt::LeftButton);
        QCOMPARE(Msg::Test::shown().size(), 1);
        QVERIFY(Msg::Test::shown().constFirst().contains(QDir::toNativeSeparators(folder)));
        Msg::Test::clear();

        // The mail button hands the address to the mail program; without one it is told.
        auto *mail = w.findChild<QPushButton *>("btnEmail");
        // Selects whichever tab holds the mail button, so that both the button and the address
        // field are visible and can be clicked.
        for (int i = 0; i < w.pages()->count(); ++i)
            if (w.pages()->widget(i)->isAncestorOf(mail))
                w.pages()->setCurrentIndex(i);
        QLineEdit *address = qobject_cast<QLineEdit *>(w.fieldWidget("Email"));
        QTest::mouseClick(address, Qt::LeftButton);
        address->selectAll();
        QTest::keyClicks(address, QStringLiteral("eva.gross@example.org"));
        // Return ends the edit, so the dataset holds the address before the button reads it.
        QTest::keyClick(address, Qt::Key_Return);
        {
            VelmoTest::OpenedUrls opened;
            QTest::mouseClick(mail, Qt::LeftButton);
            QCOMPARE(opened.urls, QList<QUrl>{QUrl(QStringLiteral("mailto:eva.gross@example.org"))});
        }
        QTest::mouseClick(mail, Qt::LeftButton);
        QCOMPARE(Msg::Test::shown().size(), 1);
        QVERIFY(Msg::Test::shown().constFirst().contains(QStringLiteral("eva.gross@example.org")));
        Msg::Test::clear();
        // The address edit is dropped so the append starts with nothing pending.
        w.tablePersonal()->cancel();

        // A new employee: defaults, no archive until stored, number proposed.
        w.appendEmployee();
        // A new row is in Insert state and shows the department placeholder "[-]", which is stored
        // as is (checked below).
        QCOMPARE(w.tablePersonal()->state(), Dataset::State::Insert);
        QCOMPARE(qobject_cast<QComboBox *>(w.fieldWidget("Abteilung"))->currentText(), QStringLiteral("[-]"));
        w.pages()->setCurrentIndex(4);
        // While the row is unsaved there is no archive folder: the hint shows and the path stays
        // empty.
        QVERIFY(!w.findChild<QWidget *>("lblArchivHinweis")->isHidden());
        QVERIFY(w.findChild<QLineEdit *>("edtarchiv")->text().isEmpty());
        QVERIFY(!qobject_cast<QLineEdit *>(w.fieldWidget("Personalnummer"))->isReadOnly());
        w.findChild<QPushButton *>("btnPersNrBerechnen")->click();
        // With 5 and 9 stored, the proposal is 10, and the other steps reuse that number.
        QCOMPARE(w.tablePersonal()->value("Personalnummer").toInt(), 10);
        typeInto(w.fieldWidget("Nachname"), QStringLiteral("Groß"));
        typeInto(w.fieldWidget("Ort"), QStringLiteral("Weißenburg"));
        typeInto(w.fieldWidget("Password"), QStringLiteral("geheim"));
        // The password field shows nothing once typed, yet the stored value must verify against
        // the typed text.
        QVERIFY(qobject_cast<QLineEdit *>(w.fieldWidget("Password"))->text().isEmpty());
        // The queued colour answers the colour question the button raises. Pure red comes back as
        // 255 in the Farbe column.
        Msg::Test::queue(QColor(255, 0, 0));
        qobject_cast<QPushButton *>(w.fieldWidget("Farbe"))->click();
        QVERIFY(w.tablePersonal()->post());
        QVERIFY(Msg::Test::shown().isEmpty());

        QCOMPARE(stored(db, "Nachname", 10), QStringLiteral("Groß"));
        QCOMPARE(stored(db, "Farbe", 10).toInt(), 255);
        QVERIFY(Security::verifyPassword(stored(db, "Password", 10), QStringLiteral("geheim")));
        // The address block is built from the stored fields with CRLF line ends. With only a
        // surname and a town entered, it is exactly this string.
        QCOMPARE(stored(db, "AdresseBild", 10), QStringLiteral("Groß\r\n\r\n Weißenburg\r\n"));
        QCOMPARE(stored(db, "Abteilung", 10), QStringLiteral("[-]"));
        // The first store leaves two non-empty lines in the log, and the close later adds a third.
        QCOMPARE(stored(db, "Protokoll", 10).split("\r\n", Qt::SkipEmptyParts).size(), 2);
        QCOMPARE(w.findChild<QLineEdit *>("edtarchiv")->text(), session().personalarchivpfad() + "10");
        QVERIFY(w.findChild<QWidget *>("lblArchivHinweis")->isHidden());

        // The work plan's hours are copied; a pending edit is stored when the window closes.
        auto *plan = qobject_cast<QComboBox *>(w.fieldWidget("BezeichnungArbeitsplan"));
        // setCurrentText does not emit activated, which Qt only sends for user choices, so the
        // test emits it itself after giving the combo focus.
        plan->setFocus();
        QApplication::sendEvent(plan, new QFocusEvent(QEvent::FocusIn));
        plan->setCurrentText(QStringLiteral("Vollzeit"));
        emit plan->activated(plan->currentIndex());
        // Choosing the plan copies its hours into the row; Friday's 6 shows in FR before anything
        // is stored.
        QCOMPARE(w.tablePersonal()->value("FR").toDouble(), 6.0);
        // Closing stores the pending plan edit, which the stored FR and the third log line
        // confirm.
        w.close();
        QCOMPARE(stored(db, "FR", 10).toDouble(), 6.0);
        QCOMPARE(stored(db, "Protokoll", 10).split("\r\n", Qt::SkipEmptyParts).size(), 3);

        // A stored employee's number can be corrected: asked first, then everything moves.
        w.show();
        QVERIFY(w.locatePersonalnummer(10));
        auto *nr = qobject_cast<QLineEdit *>(w.fieldWidget("Personalnummer"));
        nr->setFocus();
        nr->selectAll();
        Msg::Test::clear();
        // The queued Yes answers the confirmation that typing a new number raises.
        Msg::Test::queue(int(QMessageBox::Yes));
        // The text was selected, so "12" replaces "10", and Return commits it.
        QTest::keyClicks(nr, QStringLiteral("12"));
        QTest::keyClick(nr, Qt::Key_Return);
        QCOMPARE(Msg::Test::shown().size(), 1);
        QVERIFY(Msg::Test::shown().first().startsWith(QStringLiteral("Personalnummer 10 in 12 ändern?")));
        QCOMPARE(stored(db, "Nachname", 12), QStringLiteral("Groß"));
        // The old number has no row any more, and the dataset and archive path follow to 12.
        QVERIFY(stored(db, "Nachname", 10).isEmpty());
        QCOMPARE(w.tablePersonal()->value("Personalnummer").toInt(), 12);
        QCOMPARE(w.findChild<QLineEdit *>("edtarchiv")->text(), session().personalarchivpfad() + "12");
        w.close();
        Msg::Test::clear();

        // Deleting asks first and takes the planner-circle rows along.
        w.show();
        QVERIFY(w.locatePersonalnummer(9));
        // Yes is queued before the delete action triggers its question, whose exact text is then
        // compared.
        Msg::Test::queue(int(QMessageBox::Yes));
        w.action("navDelete")->trigger();
        QCOMPARE(Msg::Test::shown(), QStringList{"Datensatz löschen?"});
        QVERIFY(stored(db, "Nachname", 9).isEmpty());
        // Employee 9 had the only Listen row, so the count drops to 0 together with the Personal
        // row.
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Listen")).toInt(), 0);
        w.close();
    }
}

void TestMitarbeiter::postcodeLookup() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    VelmoTest::TempDataRoot root;
    QSqlDatabase db = t.db();
    createTables(db);
    // A country is needed so the postcode row inserted later can refer to 'ZZ' and fill in Land.
    Db::run(db, QStringLiteral("INSERT INTO Laender (Laenderkuerzel, Land) VALUES ('ZZ', 'Zetland')"));
    TMitarbeiter w(db);
    w.show();
    QVERIFY(w.locatePersonalnummer(5));
    // No postcode loaded yet: told once where they come from, no search window, the typed
    // code stays.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    Msg::Test::clear();
    auto *plz = qobject_cast<QLineEdit *>(w.fieldWidget("Postleitzahl"));
    QVERIFY(plz);
    for (const QString &typed : {QStringLiteral("99990"), QStringLiteral("99992")}) {
        QTest::mouseClick(plz, Qt::LeftButton);
        plz->selectAll();
        QTest::keyClicks(plz, typed);
        QTest::keyClick(plz, Qt::Key_Tab);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(w.tablePersonal()->value("Postleitzahl").toString(), typed);
    }
    QCOMPARE(Msg::Test::shown(), QStringList{Employee::PostCodes::noPostcodesMessage()});
    // Tab from the postcode lands on the birth date.
    QVERIFY(w.focusWidget() == w.fieldWidget("Geburtsdatum"));
    // The postcode row is added while the window is open, so the lookup has to read the table at
    // typing time.
    Db::run(db,
            QStringLiteral("INSERT INTO PLZ (PLZGUID, Laenderkuerzel, PLZ, Ort) VALUES (?, 'ZZ', '99991', "
                           "'Straßdorf')"),
            {QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")});
    // A single hit is taken at once; a second, unknown code leaves the typed values.
    typeInto(w.fieldWidget("Postleitzahl"), QStringLiteral("99991"));
    // A single match fills the town, the country name from Laenderkuerzel's Laender row, and the
    // code. The address block then ends in "99991 Straßdorf".
    QCOMPARE(w.tablePersonal()->value("Ort").toString(), QStringLiteral("Straßdorf"));
    QCOMPARE(w.tablePersonal()->value("Land").toString(), QStringLiteral("Zetland"));
    QCOMPARE(w.tablePersonal()->value("Laenderkuerzel").toString(), QStringLiteral("ZZ"));
    QVERIFY(
        w.tablePersonal()->value("AdresseBild").toString().endsWith(QStringLiteral("99991 Straßdorf\r\n")));
    QVERIFY(w.focusWidget() == w.fieldWidget("Geburtsdatum"));
    // An unknown code opens nothing and is not told again.
    Msg::Test::clear();
    // "12" matches nothing: no message, the code is kept, and the town from the previous match
    // stays unchanged.
    typeInto(w.fieldWidget("Postleitzahl"), QStringLiteral("12"));
    QVERIFY(Msg::Test::shown().isEmpty());
    QCOMPARE(w.tablePersonal()->value("Postleitzahl").toString(), QStringLiteral("12"));
    QCOMPARE(w.tablePersonal()->value("Ort").toString(), QStringLiteral("Straßdorf"));
    QVERIFY(w.tablePersonal()->post());
    w.close();
}

void TestMitarbeiter::reports() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    VelmoTest::TempDataRoot root;
    QSqlDatabase db = t.db();
    createTables(db);
    // The note is HTML; the report is checked for the kind of contact, not for this markup.
    Db::run(
        db,
        QStringLiteral("INSERT INTO PEGespr (Personalnummer, Datum, Kontaktart, Notiz) VALUES (?, ?, ?, ?)"),
        {9, Db::dateValue(QDate(2026, 2, 3)), QStringLiteral("Anruf bei Mitarbeiter"),
         QStringLiteral("<p>Urlaub <b>besprochen</b></p>")});
    const QString fz = QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Datumvon, Datumbis, Fehlart, "
                                      "AbzugUrlaubTage, AbzugUrlaubJahr) VALUES (?, ?, ?, ?, ?, ?)");
    // Vacation for 2026: 30 days booked in, 5 taken (−5), so the sheet must show 25 remaining,
    // printed as "25,00". Employee 5's sick days must not appear on employee 9's sheet.
    Db::run(db, fz,
            {9, Db::dateValue(QDate(2026, 1, 1)), Db::dateValue(QDate(2026, 1, 1)),
             QStringLiteral("Einbuchung Urlaubstage"), 30.0, 2026.0});
    Db::run(db, fz,
            {9, Db::dateValue(QDate(2026, 3, 2)), Db::dateValue(QDate(2026, 3, 6)), QStringLiteral("Urlaub"),
             -5.0, 2026.0});
    Db::run(db, fz,
            {5, Db::dateValue(QDate(2026, 3, 2)), Db::dateValue(QDate(2026, 3, 6)), QStringLiteral("Krank"),
             0.0, 2026.0});
    TMitarbeiter w(db);
    w.show();
    QVERIFY(w.locatePersonalnummer(9));

    // The report is bound to the window's data, set up by fastreportsettings, then loaded; on
    // failure error holds the reason and becomes the assertion text.
    TGF::Berichtslauf lauf = w.bindReport(QStringLiteral("Personalbogen"));
    TGF::fastreportsettings(lauf);
    QString error;
    const auto sheet = TGF::berichtLaden(lauf, &error);
    QVERIFY2(sheet, qPrintable(error));
    const QString text = sheet->texts(0).join(u'\n');
    QVERIFY(text.contains(QStringLiteral("Nachname9, Vorname")));
    QVERIFY(text.contains(QStringLiteral("Anruf bei Mitarbeiter")));
    QVERIFY(text.contains(QStringLiteral("Urlaub")));
    QVERIFY(text.contains(QStringLiteral("25,00")));  // remaining vacation 2026
    QVERIFY(!text.contains(QStringLiteral("Krank"))); // another employee's absence
    // Without company data no stray separator is printed.
    for (const QString &t : sheet->texts(0))
        QVERIFY2(!t.trimmed().startsWith(u','), qPrintable(t));
    QVERIFY2(sheet->warnings.isEmpty(), qPrintable(sheet->warnings.join(u'\n')));

    lauf = w.bindReport(QStringLiteral("PersonalBarcode"));
    // For this report the binding leaves slot 3 of daten empty, and the report must still load
    // without warnings.
    QVERIFY(!lauf.daten[3]);
    TGF::fastreportsettings(lauf);
    const auto barcode = TGF::berichtLaden(lauf, &error);
    QVERIFY2(barcode, qPrintable(error));
    QVERIFY2(barcode->warnings.isEmpty(), qPrintable(barcode->warnings.join(u'\n')));
    w.close();
}

void TestMitarbeiter::contactLogSortsAndKeepsLayout() {
    VelmoTest::TestDatabase t(QStringLiteral("sqlite"));
    VelmoTest::TempDataRoot root;
    QSqlDatabase db = t.db();
    createTables(db);
    // Contacts are inserted in date order (Jan, Feb, Mar) with kinds in descending order, so
    // sorting by kind shows them in reverse insertion order.
    const QString ins = QStringLiteral("INSERT INTO PEGespr (Personalnummer, Datum, Kontaktart) VALUES (9, ?, ?)");
    Db::run(db, ins, {Db::dateValue(QDate(2026, 1, 5)), QStringLiteral("Gespräch mit Mitarbeiter")});
    Db::run(db, ins, {Db::dateValue(QDate(2026, 2, 5)), QStringLiteral("Anruf von Mitarbeiter")});
    Db::run(db, ins, {Db::dateValue(QDate(2026, 3, 5)), QStringLiteral("Anruf bei Mitarbeiter")});
    TMitarbeiter w(db);
    w.show();
    QVERIFY(w.locatePersonalnummer(9));
    w.pages()->setCurrentIndex(3);
    auto *g = w.findChild<DBGrid *>(QStringLiteral("wwDBGrid1"));
    QVERIFY(g);
    // This section name is the key under which the grid's layout is saved, and it is read back at
    // the end of the test.
    QCOMPARE(g->iniSection(), QStringLiteral("MitarbeiterwwDBGrid1"));
    // kind is a source column index, used both for model indexes and for header sections.
    const int kind = g->proxy()->sourceColumnOf(QStringLiteral("Kontaktart"));
    const auto shownKinds = [g, kind] {
        QStringList kinds;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            kinds << g->model()->index(r, kind).data().toString();
        return kinds;
    };
    QHeaderView *h = g->horizontalHeader();
    // Clicking the middle of the header section sorts by that column; the dataset's sort text and
    // the ascending mark follow.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(kind) + h->sectionSize(kind) / 2, h->height() / 2));
    QCOMPARE(w.tablePEGespr()->sortText(), QStringLiteral("Kontaktart"));
    QCOMPARE(shownKinds(), (QStringList{"Anruf bei Mitarbeiter", "Anruf von Mitarbeiter", "Gespräch mit Mitarbeiter"}));
    QCOMPARE(TGF::wwgridtitel(g, QStringLiteral("Kontaktart")), GridSort::Mark::Ascending);
    // The current row follows the grid, and an edit through the sorted grid lands on it.
    g->setCurrentIndex(g->model()->index(2, kind));
    QCOMPARE(w.tablePEGespr()->value(QStringLiteral("Kontaktart")).toString(), QStringLiteral("Gespräch mit Mitarbeiter"));
    // Row 0 is now the March call, so the edit must land on the row with the 5 March date, not on
    // row 0 in insertion order.
    QVERIFY(g->model()->setData(g->model()->index(0, kind), QStringLiteral("Anruf")));
    QVERIFY(w.tablePEGespr()->post());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Kontaktart FROM PEGespr WHERE Datum = ?"),
                        {Db::dateValue(QDate(2026, 3, 5))})
                 .toString(),
             QStringLiteral("Anruf"));
    // The duration follows the typed times before the row is stored; only a start is negative.
    const int begin = g->proxy()->sourceColumnOf(QStringLiteral("GBeginn"));
    const int end = g->proxy()->sourceColumnOf(QStringLiteral("GEnde"));
    // Times are passed as date-times on the base date 1899-12-30.
    const QDate zero(1899, 12, 30);
    QVERIFY(g->model()->setData(g->model()->index(0, begin), QDateTime(zero, QTime(9, 30))));
    // With only a start, the duration is the start hour negated (−9.5). Once the end is set it
    // becomes 10.25 − 9.5 = 0.75 hours, all before the row is stored.
    QCOMPARE(w.tablePEGespr()->value(QStringLiteral("GDauerStunden")).toDouble(), -9.5);
    QVERIFY(g->model()->setData(g->model()->index(0, end), QDateTime(zero, QTime(10, 15))));
    QCOMPARE(w.tablePEGespr()->value(QStringLiteral("GDauerStunden")).toDouble(), 0.75);
    QVERIFY(w.tablePEGespr()->isEditing());
    QVERIFY(w.tablePEGespr()->post());
    // The window's own titles; keys and the rich-text note are not typed into the grid.
    const auto titleOf = [g](const QString &field) {
        return g->model()->headerData(g->proxy()->sourceColumnOf(field), Qt::Horizontal).toString();
    };
    QCOMPARE(titleOf(QStringLiteral("GBeginn")), QStringLiteral("Beginn"));
    QCOMPARE(titleOf(QStringLiteral("GEnde")), QStringLiteral("Ende"));
    QCOMPARE(titleOf(QStringLiteral("GDauerStunden")), QStringLiteral("DauerStd."));
    // The cells must be laid out before their visual rectangles can be clicked.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The key columns and the note are not edited in the grid. For the note a double-click opens a
    // modal dialog, which the zero timer catches from inside the dialog's own event loop, records
    // by class name and closes.
    for (const char *field : {"ID", "Personalnummer", "Notiz"}) {
        const QModelIndex cell = g->model()->index(0, g->proxy()->sourceColumnOf(QLatin1String(field)));
        g->scrollTo(cell);
        QString opened;
        const bool note = QLatin1String(field) == QLatin1String("Notiz");
        if (note)
            QTimer::singleShot(0, [&opened] {
                if (QWidget *m = QApplication::activeModalWidget()) {
                    opened = QString::fromLatin1(m->metaObject()->className());
                    m->close();
                }
            });
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
        const auto editors = g->viewport()->findChildren<QLineEdit *>();
        // No visible inline editor may have opened, and the typed "999" must not start an edit
        // either.
        QVERIFY2(std::none_of(editors.begin(), editors.end(), [](QLineEdit *e) { return e->isVisible(); }), field);
        if (note)
            QCOMPARE(opened, QStringLiteral("RichTextDialog"));
        QTest::keyClicks(g->viewport(), QStringLiteral("999"));
        QVERIFY2(!w.tablePEGespr()->isEditing(), field);
    }
    // The layout is saved when the window closes and loaded when it is shown again.
    h->resizeSection(kind, 211);
    w.close();
    GridColumns kept;
    QVERIFY(GridLayout::load(session().gridinidatei(), QStringLiteral("MitarbeiterwwDBGrid1"), &kept));
    // Kontaktart is the fourth saved column, at index 3.
    QCOMPARE(kept.at(3).field, QStringLiteral("Kontaktart"));
    QCOMPARE(kept.at(3).width, 211);
    h->resizeSection(kind, 50);
    w.show();
    QCOMPARE(h->sectionSize(kind), 211);
    w.close();
}

void TestMitarbeiter::listEntriesPickedWithMouse() {
    VelmoTest::TestDatabase t(QStringLiteral("sqlite"));
    VelmoTest::TempDataRoot root;
    QSqlDatabase db = t.db();
    createTables(db);
    Db::run(db, QStringLiteral("INSERT INTO Abteilungen (Abteilung) VALUES ('Verwaltung')"));
    Db::run(db, QStringLiteral("INSERT INTO Laender (Laenderkuerzel, Land) VALUES ('ZZ', 'Zetland')"));
    TMitarbeiter w(db);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The record opens within the screen.
    QVERIFY(w.screen()->availableGeometry().contains(w.geometry()));
    auto *search = w.findChild<QComboBox *>(QStringLiteral("wwDBLookupCombo1"));
    // Picking a name in the search combo shows that employee, so the current number follows each
    // pick.
    QVERIFY(VelmoTest::pickFromPopup(search, QStringLiteral("Nachname5")));
    QCOMPARE(w.tablePersonal()->value("Personalnummer").toInt(), 5);
    QVERIFY(VelmoTest::pickFromPopup(search, QStringLiteral("Nachname9")));
    QCOMPARE(w.tablePersonal()->value("Personalnummer").toInt(), 9);

    // An existing record takes the picked department and country.
    auto *dept = qobject_cast<QComboBox *>(w.fieldWidget("Abteilung"));
    QVERIFY(VelmoTest::pickFromPopup(dept, QStringLiteral("Verwaltung")));
    QCOMPARE(dept->currentText(), QStringLiteral("Verwaltung"));
    auto *code = qobject_cast<QComboBox *>(w.fieldWidget("Laenderkuerzel"));
    // Picking a country code also stores the country's name, as the stored Land shows.
    QVERIFY(VelmoTest::pickFromPopup(code, QStringLiteral("ZZ")));
    QCOMPARE(code->currentText(), QStringLiteral("ZZ"));
    QVERIFY(w.tablePersonal()->post());
    QCOMPARE(stored(db, "Abteilung", 9), QStringLiteral("Verwaltung"));
    QCOMPARE(stored(db, "Laenderkuerzel", 9), QStringLiteral("ZZ"));
    QCOMPARE(stored(db, "Land", 9), QStringLiteral("Zetland"));

    // So does a new one.
    w.appendEmployee();
    w.findChild<QPushButton *>("btnPersNrBerechnen")->click();
    typeInto(w.fieldWidget("Nachname"), QStringLiteral("Neu"));
    QVERIFY(VelmoTest::pickFromPopup(dept, QStringLiteral("Verwaltung")));
    QCOMPARE(dept->currentText(), QStringLiteral("Verwaltung"));
    QVERIFY(w.tablePersonal()->post());
    QCOMPARE(stored(db, "Abteilung", 10), QStringLiteral("Verwaltung"));
    w.close();
}

void TestMitarbeiter::typedValuesAndKeyboard() {
    QFETCH(QString, engine);
    RecordDatabase r(engine);
    QSqlDatabase db = r.db;
    // Every employee starts with extension 4711, so typing a new one is a real change.
    Db::run(db, QStringLiteral("UPDATE Personal SET TelefonDW = '4711'"));
    TMitarbeiter w(db);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The tooltips name the keyboard shortcuts that the following steps use.
    QCOMPARE(w.action("navPost")->toolTip(), QStringLiteral("Übernehmen (Strg+S)"));
    QCOMPARE(w.action("btnPBDruck")->toolTip(), QStringLiteral("Layout drucken (Strg+P)"));

    // Strg+N, the number, two names typed and ✓ clicked at once: both are stored.
    QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(w.tablePersonal()->state(), Dataset::State::Insert);
    w.findChild<QPushButton *>("btnPersNrBerechnen")->click();
    clickAndType(w.fieldWidget("Nachname"), QStringLiteral("Zander"));
    clickAndType(w.fieldWidget("Vorname"), QStringLiteral("Ute"));
    clickAndType(w.fieldWidget("Eintrittsdatum"), QStringLiteral("15.03.2021"));
    clickTool(w, "navPost");
    QVERIFY(!w.tablePersonal()->isEditing());
    QCOMPARE(stored(db, "Nachname", 10), QStringLiteral("Zander"));
    QCOMPARE(stored(db, "Vorname", 10), QStringLiteral("Ute"));
    QCOMPARE(storedDate(db, "Eintrittsdatum", 10), QDate(2021, 3, 15));

    // A stored row: ✓ is there from the first keystroke and takes the typed text.
    QVERIFY(w.locatePersonalnummer(9));
    // On an unchanged stored row ✓ is disabled, and the first keystroke enables it.
    QVERIFY(!w.action("navPost")->isEnabled());
    clickAndType(w.fieldWidget("TelefonDW"), QStringLiteral("0815"));
    QVERIFY(w.action("navPost")->isEnabled());
    clickTool(w, "navPost");
    QCOMPARE(stored(db, "TelefonDW", 9), QStringLiteral("0815"));
    QVERIFY(Msg::Test::shown().isEmpty());

    // Two-digit years: a birth date in the past 100 years, other dates around today;
    // Strg+S takes the field being typed.
    clickAndType(w.fieldWidget("Geburtsdatum"), QStringLiteral("1.1.45"));
    clickAndType(w.fieldWidget("Austrittsdatum"), QStringLiteral("1.1.45"));
    // Ctrl+S is pressed while the exit date is still being typed, and it stores that field too.
    QTest::keyClick(w.fieldWidget("Austrittsdatum"), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!w.tablePersonal()->isEditing());
    QCOMPARE(storedDate(db, "Geburtsdatum", 9), QDate(1945, 1, 1));
    QCOMPARE(storedDate(db, "Austrittsdatum", 9), QDate(2045, 1, 1));
    QCOMPARE(qobject_cast<QLineEdit *>(w.fieldWidget("Geburtsdatum"))->text(), QStringLiteral("01.01.1945"));
    // Six and eight digits.
    clickAndType(w.fieldWidget("Austrittsdatum"), QStringLiteral("161126"));
    clickAndType(w.fieldWidget("Kind1"), QStringLiteral("01012010"));
    QTest::keyClick(w.fieldWidget("Kind1"), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(storedDate(db, "Austrittsdatum", 9), QDate(2026, 11, 16));
    QCOMPARE(storedDate(db, "Kind1", 9), QDate(2010, 1, 1));

    // A day that does not exist: the field's message, the old date, nothing stored.
    clickAndType(w.fieldWidget("Austrittsdatum"), QStringLiteral("31.02.2026"));
    QTest::keyClick(w.fieldWidget("Austrittsdatum"), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(Msg::Test::shown(),
             QStringList{Typed::dateMessage(QStringLiteral("31.02.2026"), QStringLiteral("Austrittsdatum"))});
    QCOMPARE(qobject_cast<QLineEdit *>(w.fieldWidget("Austrittsdatum"))->text(),
             QStringLiteral("16.11.2026"));
    QCOMPARE(storedDate(db, "Austrittsdatum", 9), QDate(2026, 11, 16));
    // Esc drops the edit in progress; the record steps by key.
    Msg::Test::clear();
    clickAndType(w.fieldWidget("Nachname"), QStringLiteral("Verworfen"));
    QVERIFY(w.tablePersonal()->isEditing());
    // Esc drops the typed surname and shows the stored one, while the window stays open because
    // something was dropped.
    QTest::keyClick(w.fieldWidget("Nachname"), Qt::Key_Escape);
    QVERIFY(!w.tablePersonal()->isEditing());
    QCOMPARE(qobject_cast<QLineEdit *>(w.fieldWidget("Nachname"))->text(), QStringLiteral("Nachname9"));
    QCOMPARE(stored(db, "Nachname", 9), QStringLiteral("Nachname9"));
    QVERIFY(w.isVisible());
    // Stored numbers are now 5, 9 and 10: Ctrl+PageDown goes from 9 to 10, Ctrl+Home to 5.
    QTest::keyClick(w.fieldWidget("Nachname"), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(w.tablePersonal()->value("Personalnummer").toInt(), 10);
    QTest::keyClick(w.fieldWidget("Nachname"), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(w.tablePersonal()->value("Personalnummer").toInt(), 5);
    // With nothing to drop, Esc closes the window.
    QTest::keyClick(w.fieldWidget("Nachname"), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QVERIFY(Msg::Test::shown().isEmpty());
}

void TestMitarbeiter::typedListEntrySavedAtOnce() {
    QFETCH(QString, engine);
    RecordDatabase r(engine);
    QSqlDatabase db = r.db;
    // The column now holds "Verkauf" everywhere except employee 5's "Einkauf". The cases expect
    // "Verk" to be completed to "Verkauf".
    Db::run(db, QStringLiteral("UPDATE Personal SET Taetigkeit = ?"), {QStringLiteral("Verkauf")});
    Db::run(db, QStringLiteral("UPDATE Personal SET Taetigkeit = ? WHERE Personalnummer = 5"),
            {QStringLiteral("Einkauf")});
    TMitarbeiter w(db);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.locatePersonalnummer(9));
    auto *job = qobject_cast<QComboBox *>(w.fieldWidget("Taetigkeit"));
    QVERIFY(job && job->lineEdit());
    // An entry of the list, a beginning the list completes, a text of its own: each is
    // stored by Strg+S or ✓ without leaving the field first.
    const struct {
        const char *typed;
        const char *stored;
        bool button;
    } cases[] = {{"Einkauf", "Einkauf", false},
                 {"Verk", "Verkauf", false},
                 {"Lagerist", "Lagerist", true},
                 {"Einkauf", "Einkauf", true}};
    for (const auto &c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        QTest::mouseClick(job->lineEdit(), Qt::LeftButton);
        job->lineEdit()->selectAll();
        QTest::keyClicks(job->lineEdit(), typed);
        if (c.button)
            clickTool(w, "navPost");
        else
            QTest::keyClick(job->lineEdit(), Qt::Key_S, Qt::ControlModifier);
        // The dataset must leave editing, the row must hold the expected text, and the combo must
        // show it.
        QVERIFY2(!w.tablePersonal()->isEditing(), c.typed);
        QCOMPARE(stored(db, "Taetigkeit", 9), QString::fromUtf8(c.stored));
        QCOMPARE(job->currentText(), QString::fromUtf8(c.stored));
    }
    QVERIFY(Msg::Test::shown().isEmpty());
    // Enter in the postcode goes on to the birth date, once.
    QTest::mouseClick(w.fieldWidget("Postleitzahl"), Qt::LeftButton);
    QTest::keyClick(w.fieldWidget("Postleitzahl"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.fieldWidget("Geburtsdatum"));
    w.close();
}

// A save refused for a change at another workstation reloads the row; nothing is pending
// then, and the keys that follow write nothing.
void TestMitarbeiter::refusedSaveLeavesNothingPending() {
    QFETCH(QString, engine);
    RecordDatabase r(engine);
    QSqlDatabase db = r.db;
    TMitarbeiter w(db);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.locatePersonalnummer(9));
    // Stored once here, so that the row holds its address block.
    clickAndType(w.fieldWidget("Vorname"), QStringLiteral("Vera"));
    clickTool(w, "navPost");
    QVERIFY(!w.tablePersonal()->isEditing());
    clickAndType(w.fieldWidget("Nachname"), QStringLiteral("Neu"));
    // The other workstation changes the name (and so the address block).
    Db::run(db, QStringLiteral("UPDATE Personal SET Nachname = 'Anders', AdresseBild = REPLACE(AdresseBild, "
                               "'Nachname9', 'Anders') WHERE Personalnummer = 9"));
    // The log is read before the refused save, so any later write to it would show as a
    // difference.
    const QString log = stored(db, "Protokoll", 9);
    clickTool(w, "navPost");
    // The refusal reloads the row: one message, the other workstation's surname, and no edit
    // pending.
    QCOMPARE(Msg::Test::shown(), QStringList{Db::changedElsewhereMessage()});
    QCOMPARE(qobject_cast<QLineEdit *>(w.fieldWidget("Nachname"))->text(), QStringLiteral("Anders"));
    QVERIFY(!w.tablePersonal()->isEditing());
    // Leaving the field, Strg+S and ✓: nothing to write.
    QTest::keyClick(w.fieldWidget("Nachname"), Qt::Key_Tab);
    QVERIFY(!w.tablePersonal()->isEditing());
    QVERIFY(!w.action("navPost")->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(stored(db, "Protokoll", 9), log);
    QCOMPARE(stored(db, "Nachname", 9), QStringLiteral("Anders"));
    QCOMPARE(Msg::Test::shown().size(), 1);
    w.close();
}

// A new contact typed into the log: Strg+S stores it while the employee is unchanged, its
// times typed as a clerk does ("930", "10:15") and shown "09:30"; Esc then drops nothing.
void TestMitarbeiter::contactSavedByKeys() {
    QFETCH(QString, engine);
    RecordDatabase r(engine);
    QSqlDatabase db = r.db;
    TMitarbeiter w(db);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.locatePersonalnummer(9));
    w.pages()->setCurrentIndex(3);
    auto *g = w.findChild<DBGrid *>(QStringLiteral("wwDBGrid1"));
    // The employee row is unchanged, so ✓ is disabled while the contact is added.
    QVERIFY(!w.action("navPost")->isEnabled());
    w.action("gesprInsert")->trigger();
    QVERIFY(w.tablePEGespr()->state() == Dataset::State::Insert);
    Dataset *c = w.tablePEGespr();
    // Maps the dataset's current row to its row in the grid, which may be sorted, then opens the
    // cell editor with F2 and types over its text. QVERIFY2 here only returns from the lambda.
    const auto typeCell = [&](const char *field, const QString &text) {
        const QModelIndex cell = g->model()->index(g->shownRow(c->currentRow()), g->proxy()->sourceColumnOf(QLatin1String(field)));
        g->setFocus();
        g->setCurrentIndex(cell);
        QTest::keyClick(g, Qt::Key_F2);
        auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY2(e, field);
        e->selectAll();
        QTest::keyClicks(e, text);
    };
    // "930" is read as 09:30, and "10:15" as typed; the stored duration 0.75 is the 45 minutes
    // between them.
    typeCell("GBeginn", QStringLiteral("930"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    typeCell("GEnde", QStringLiteral("10:15"));
    // Ctrl+S from the open cell editor stores the new contact even though the employee row has no
    // change.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!c->isEditing());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PEGespr WHERE Personalnummer = 9")).toInt(), 1);
    QCOMPARE(Db::toTime(Db::scalar(db, QStringLiteral("SELECT GBeginn FROM PEGespr"))), QTime(9, 30));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT GDauerStunden FROM PEGespr")).toDouble(), 0.75);
    const QModelIndex begin = g->model()->index(g->shownRow(c->currentRow()), g->proxy()->sourceColumnOf(QStringLiteral("GBeginn")));
    // The grid's delegate shows the start with a two-digit hour, "09:30".
    QCOMPARE(static_cast<QStyledItemDelegate *>(g->itemDelegate())->displayText(begin.data(Qt::DisplayRole), QLocale()),
             QStringLiteral("09:30"));
    // A time that does not exist: the column's message, the cell as it was.
    typeCell("GEnde", QStringLiteral("25:00"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(Msg::Test::shown(), QStringList{Typed::timeMessage(QStringLiteral("25:00"), QStringLiteral("Ende"))});
    QCOMPARE(Db::toTime(Db::scalar(db, QStringLiteral("SELECT GEnde FROM PEGespr"))), QTime(10, 15));
    // Esc: nothing typed is left to drop; the stored contact stays.
    QTest::keyClick(g, Qt::Key_Escape);
    QVERIFY(!c->isEditing());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PEGespr WHERE Personalnummer = 9")).toInt(), 1);
}

// The record keys while a row is being typed: the row is stored first (as by ✓), then the
// step is taken; a row the database refuses stays, with one message.
void TestMitarbeiter::recordKeysTakeOverTheRow() {
    QFETCH(QString, engine);
    RecordDatabase r(engine);
    QSqlDatabase db = r.db;
    TMitarbeiter w(db);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.locatePersonalnummer(5));
    // Each step types "<field> <from>" into a field, then a record key with Ctrl. The typed row
    // has to be stored under the old number before the step lands on the new one.
    const struct {
        const char *field;
        Qt::Key key;
        int from, to;
    } steps[] = {{"Nachname", Qt::Key_PageDown, 5, 9},
                 {"Vorname", Qt::Key_PageUp, 9, 5},
                 {"Strasse", Qt::Key_End, 5, 9},
                 {"Ort", Qt::Key_Home, 9, 5}};
    for (const auto &st : steps) {
        const QString typed = QStringLiteral("%1 %2").arg(QLatin1String(st.field)).arg(st.from);
        clickAndType(w.fieldWidget(QLatin1String(st.field)), typed);
        QVERIFY(w.tablePersonal()->isEditing());
        QTest::keyClick(w.fieldWidget(QLatin1String(st.field)), st.key, Qt::ControlModifier);
        QVERIFY2(!w.tablePersonal()->isEditing(), st.field);
        QCOMPARE(w.tablePersonal()->value("Personalnummer").toInt(), st.to);
        QCOMPARE(stored(db, QLatin1String(st.field), st.from), typed);
    }
    QVERIFY(Msg::Test::shown().isEmpty());
    // The header shows whom the record is about.
    const auto head = [&w](const char *name) {
        auto *e = w.findChild<QLineEdit *>(QLatin1String(name));
        return e ? e->text() : QStringLiteral("(fehlt)");
    };
    // The last step ended on 5, and the first step stored "Nachname 5" as its surname, so the
    // header fields show that.
    QCOMPARE(head("DBTextNachname"), QStringLiteral("Nachname 5"));
    QCOMPARE(head("DBTextPersonalnummer"), QStringLiteral("5"));

    // The row changed meanwhile at another workstation: refused once, no step.
    clickAndType(w.fieldWidget("Ort"), QStringLiteral("Hier"));
    Db::run(db, QStringLiteral("UPDATE Personal SET Ort = 'Dort' WHERE Personalnummer = 5"));
    QTest::keyClick(w.fieldWidget("Ort"), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(Msg::Test::shown(), QStringList{Db::changedElsewhereMessage()});
    QCOMPARE(w.tablePersonal()->value("Personalnummer").toInt(), 5);
    QCOMPARE(stored(db, "Ort", 5), QStringLiteral("Dort"));
    // A number the field refuses: its message once, no step.
    QVERIFY(w.locatePersonalnummer(9));
    Msg::Test::clear();
    // "inf" is refused by the number field with one message, and the record stays on 9.
    clickAndType(w.fieldWidget("Zahl_der_Kinder"), QStringLiteral("inf"));
    QTest::keyClick(w.fieldWidget("Zahl_der_Kinder"), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(Msg::Test::shown().size(), 1);
    QCOMPARE(w.tablePersonal()->value("Personalnummer").toInt(), 9);

    // With real message boxes: the box takes the focus from the field, which must not
    // read the refused text a second time.
    Msg::Test::enable(false);
    QStringList boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&boxes] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(top);
                box && box->isVisible() && !box->property("seen").toBool()) {
                box->setProperty("seen", true);
                boxes << box->text();
                box->done(QMessageBox::Ok);
            }
    });
    answer.start(20);
    // Ctrl+S and Ctrl+Home each get one try. The 200 ms wait gives the timer several ticks, so a
    // second box would be caught and counted.
    for (const int key : {int(Qt::Key_S), int(Qt::Key_Home)}) {
        boxes.clear();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        clickAndType(w.fieldWidget("Zahl_der_Kinder"), QStringLiteral("inf"));
        QTest::keyClick(w.fieldWidget("Zahl_der_Kinder"), Qt::Key(key), Qt::ControlModifier);
        QTest::qWait(200);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(w.tablePersonal()->value("Personalnummer").toInt(), 9);
    }
    answer.stop();
    Msg::Test::enable(true);
    // Esc drops the refused text, so closing does not try to store it.
    QTest::keyClick(w.fieldWidget("Zahl_der_Kinder"), Qt::Key_Escape);
    w.close();
}

// Strg+Pos1/Ende and Strg+Bild auf/ab step from every kind of field: an editable list
// (whose line edit would take Strg+Pos1/Ende as Pos1/Ende), a date and a number; the
// typed value is stored first.
void TestMitarbeiter::stepKeysFromEveryKindOfField() {
    QFETCH(QString, engine);
    RecordDatabase r(engine);
    QSqlDatabase db = r.db;
    TMitarbeiter w(db);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.locatePersonalnummer(5));
    const struct {
        const char *field;
        Qt::Key key;
        int from, to;
        const char *typed, *stored;
    } steps[] = {{"Taetigkeit", Qt::Key_End, 5, 9, "Monteur", "Monteur"},
                 {"Adressanrede", Qt::Key_Home, 9, 5, "Frau", "Frau"},
                 {"Taetigkeit", Qt::Key_PageDown, 5, 9, "Lagerist", "Lagerist"},
                 {"Geburtsdatum", Qt::Key_Home, 9, 5, "16.11.1980", "1980-11-16"},
                 {"Zahl_der_Kinder", Qt::Key_End, 5, 9, "2", "2"},
                 {"Geburtsdatum", Qt::Key_PageUp, 9, 5, "1.2.1990", "1990-02-01"}};
    for (const auto &st : steps) {
        QWidget *field = w.fieldWidget(QLatin1String(st.field));
        QVERIFY2(field, st.field);
        auto *line = qobject_cast<QLineEdit *>(field);
        // For an editable combo the keys go to its line edit, where Ctrl+Home/End must still step
        // records.
        if (auto *combo = qobject_cast<QComboBox *>(field))
            line = combo->lineEdit();
        QVERIFY2(line, st.field);
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(6, line->height() / 2));
        line->selectAll();
        // The keys go to whatever widget took focus from the click.
        QTest::keyClicks(QApplication::focusWidget(), QLatin1String(st.typed));
        QVERIFY2(w.tablePersonal()->isEditing(), st.field);
        QTest::keyClick(QApplication::focusWidget(), st.key, Qt::ControlModifier);
        QVERIFY2(!w.tablePersonal()->isEditing(), st.field);
        QCOMPARE(w.tablePersonal()->value("Personalnummer").toInt(), st.to);
        // ::stored names the helper function, because the local variable being declared here hides
        // the unqualified name within its own initializer.
        const QString stored = QString::fromLatin1(st.field) == QLatin1String("Geburtsdatum")
                                   ? storedDate(db, QLatin1String(st.field), st.from).toString(Qt::ISODate)
                                   : ::stored(db, QLatin1String(st.field), st.from);
        QCOMPARE(stored, QLatin1String(st.stored));
    }
    QVERIFY(Msg::Test::shown().isEmpty());
    w.close();
}

// What a field shows is what is stored: a text longer than its column is refused, not
// cut; a number with more places than the field shows is refused, as is a count out of
// its range; a pasted text of several lines becomes one line. Each refusal is told once.
void TestMitarbeiter::typedTextAndNumbersStoredAsShown() {
    QFETCH(QString, engine);
    RecordDatabase r(engine);
    QSqlDatabase db = r.db;
    TMitarbeiter w(db);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.locatePersonalnummer(5));
    // Reads the surname's column length from the schema catalogue; the cases type exactly that
    // many characters and one longer text.
    const int max = Schema::textLength(QStringLiteral("Personal"), QStringLiteral("Nachname"));
    QVERIFY(max > 0);
    // A case with an empty message must be stored. A null stored value means the typed text itself
    // is expected in the row; otherwise stored is what the row keeps after a refusal or holds
    // after the save.
    const struct {
        const char *field;
        QString typed;
        QString message; // empty: stored
        const char *stored;
    } cases[] = {
        {"Nachname", QString(300, u'N'), Typed::textLengthMessage(QStringLiteral("Nachname:"), 300, max), "Nachname5"},
        {"Nachname", QString(max, u'M'), QString(), nullptr},
        {"Stundenlohn", QStringLiteral("0,1234567"), Typed::decimalsMessage(QStringLiteral("0,1234567"),
                                                                            QStringLiteral("Stundenlohn:"), 2),
         "0"},
        {"Stundenlohn", QStringLiteral("12,50"), QString(), "12.5"},
        {"Zahl_der_Kinder", QStringLiteral("99999"),
         Typed::numberRangeMessage(QStringLiteral("99999"), QStringLiteral("Zahl der Kinder:"), Typed::wholeRange(0, 99)),
         "0"},
        {"Zahl_der_Kinder", QStringLiteral("-1"),
         Typed::numberRangeMessage(QStringLiteral("-1"), QStringLiteral("Zahl der Kinder:"), Typed::wholeRange(0, 99)),
         "0"},
        {"Zahl_der_Kinder", QStringLiteral("3"), QString(), "3"},
    };
    for (const auto &c : cases) {
        Msg::Test::clear();
        QWidget *field = w.fieldWidget(QLatin1String(c.field));
        clickAndType(field, c.typed);
        QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
        // For example, the max-length case has null stored, so it expects its own typed text in
        // the row.
        const QString expected = c.stored ? QLatin1String(c.stored) : c.typed;
        if (c.message.isEmpty()) {
            QVERIFY2(Msg::Test::shown().isEmpty(), qPrintable(Msg::Test::shown().join(u'|')));
            QVERIFY(!w.tablePersonal()->isEditing());
        } else {
            QCOMPARE(Msg::Test::shown(), QStringList{c.message});
            // The field shows what the row holds again; nothing was cut into it.
            const QString shown = qobject_cast<QLineEdit *>(field)->text();
            // The field may format the restored number differently, so an equal numeric value also
            // passes.
            QVERIFY2(shown == expected || shown.toDouble() == expected.toDouble(), qPrintable(shown));
        }
        // Surnames are compared as text and numbers as doubles, so "12.5" matches however the
        // engine returns 12.50.
        if (QLatin1String(c.field) == QLatin1String("Nachname"))
            QCOMPARE(stored(db, QStringLiteral("Nachname"), 5), expected);
        else
            QCOMPARE(stored(db, QLatin1String(c.field), 5).toDouble(), expected.toDouble());
        // A refused edit is dropped, so the next case starts from the stored row.
        if (w.tablePersonal()->isEditing())
            w.tablePersonal()->cancel();
    }
    // The field shows two places and the row holds them.
    QCOMPARE(qobject_cast<QLineEdit *>(w.fieldWidget("Stundenlohn"))->text(), QStringLiteral("12,50"));
    // A pasted text of several lines is one line in a one-line field.
    auto *name = qobject_cast<QLineEdit *>(w.fieldWidget("Nachname"));
    QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(6, name->height() / 2));
    name->selectAll();
    // The pasted text goes in with insert(), and the field is then marked modified by hand. CRLF
    // and the tab each become one space, giving "Meier Schmidt Lang".
    name->insert(QStringLiteral("Meier\r\nSchmidt\tLang"));
    name->setModified(true);
    QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(Msg::Test::shown().isEmpty());
    QCOMPARE(stored(db, QStringLiteral("Nachname"), 5), QStringLiteral("Meier Schmidt Lang"));
    QCOMPARE(name->text(), QStringLiteral("Meier Schmidt Lang"));
    w.close();
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMitarbeiter)
#include "test_mitarbeiter.moc"
