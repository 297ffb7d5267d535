/*
 * Drives the message board window end to end against a SQLite shared database created for the
 * test. The anonymous helpers seed users and received messages. The single slot then logs user 1
 * in at a pinned clock and exercises reading, sending, the report and the sent-messages detail
 * grid through real mouse and key events. All steps share one window and one database, so each
 * later check depends on the rows earlier steps stored: the sent page expects two rows only
 * because two sends come before it. cleanup resets the clock, the recorded message boxes and the
 * session user so nothing carries over.
 */
#include "base/clock.h"
#include "base/gf.h"
#include "base/session.h"
#include "base/guid.h"
#include "base/ui/msgbox.h"
#include "calendar/ui/unit_msgboard.h"
#include "common/ui/gridselectionmenu.h"
#include "common/ui/masterdetailgrid.h"
#include "data/dm2.h"
#include "common/ui/reportbar.h"
#include "recordinghost.h"
#include "testdb.h"
#include "strictwarnings.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace {
// Clock is pinned to this moment, and every seeded date and the expected read time are derived
// from it, so the comparisons never depend on the wall clock.
const QDateTime kNow(QDate(2026, 3, 10), QTime(9, 30));

// Every user is enabled, and the login name is the surname in lower case.
void addUser(const QSqlDatabase &db, int nr, const QString &name, const QString &vorname) {
    Db::run(db,
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, LoginName, Enabled) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {nr, name, vorname, name.toLower(), true});
}
// Stores one message as a header row in MSGBoard plus one recipient row in MSGBoardSub, linked by
// a fresh GUID; callers pass an invalid QDateTime for gelesen when the message is to count as
// unread.
void addReceived(const QSqlDatabase &db, int from, int to, const QString &betreff, const QDateTime &datum,
                 const QDateTime &gelesen) {
    const QString id = newGuid();
    Db::run(db, QStringLiteral("INSERT INTO MSGBoard (ID, Datum, FromPersonalnummer, Betreff) VALUES (?, ?, ?, ?)"),
            {id, Db::dateTimeValue(datum), from, betreff});
    Db::run(db,
            QStringLiteral("INSERT INTO MSGBoardSub (MSGBoardSubID, MSGBoardID, ToPersonalnummer, DatumGelesen) "
                           "VALUES (?, ?, ?, ?)"),
            {newGuid(), id, to, Db::dateTimeValue(gelesen)});
}
// Clicks the centre of the row's first cell; mods lets a caller add to the selection with Ctrl
// instead of replacing it.
void clickRow(QAbstractItemView *grid, int row, Qt::KeyboardModifiers mods = {}) {
    const QRect r = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, r.center());
}
// Clicks the tab bar instead of calling setCurrentIndex, so the window reacts as it would to a
// user's click.
void clickTab(QTabWidget *tabs, int index) {
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
}
// Opens the grid's context menu with the right mouse button and clicks the entry.
bool clickMenuEntry(QAbstractItemView *grid, GridSelectionMenu *menu, QAction *entry) {
    const QPoint at = grid->visualRect(grid->model()->index(0, 0)).center();
    // A synthetic mouse-reason context-menu event sent straight to the viewport, as a right click
    // would produce.
    QContextMenuEvent ev(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &ev);
    QMenu *m = menu->menu();
    // The menu appears asynchronously; waiting up to 2 s and returning false avoids clicking into
    // a menu that never opened.
    if (!QTest::qWaitFor([m] { return m->isVisible(); }, 2000))
        return false;
    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(entry).center());
    // Success also requires the menu to close again, which shows the click landed on an entry.
    return QTest::qWaitFor([m] { return !m->isVisible(); }, 2000);
}
// Reads the dataset in its own row order, not in the grid's shown order.
QStringList column(const Dataset *ds, const QString &field) {
    QStringList out;
    for (int r = 0; r < ds->rowCount(); ++r)
        out << ds->rowValue(r, field).toString();
    return out;
}
} // namespace

class TestMSGBoard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); Msg::Test::enable(); }
    // Undoes what a test sets globally: the pinned clock, captured message texts and the logged-in
    // user.
    void cleanup() {
        Clock::reset();
        Msg::Test::clear();
        session().setBenutzer({});
    }
    void window();
};

void TestMSGBoard::window() {
    VelmoTest::TempDataRoot root;
    TGF::FormCreate();
    // The database is opened under TDM2::kShared before TDM2 is constructed and installed as the
    // global DM2, which the window code reaches through that global.
    VelmoTest::TestDatabase shared(QStringLiteral("sqlite"), QLatin1String(TDM2::kShared));
    const QSqlDatabase db = shared.db();
    VelmoTest::createSchema(db);
    TDM2 dm;
    DM2 = &dm;
    Clock::setFixed(kNow);
    addUser(db, 1, QStringLiteral("Adler"), QStringLiteral("Anna"));
    addUser(db, 2, QStringLiteral("Bauer"), QStringLiteral("Ben"));
    addUser(db, 3, QStringLiteral("Zorn"), QStringLiteral("Zoe"));
    // User 1 gets one read and one unread message; the third goes to user 3 and must stay out of
    // user 1's received list.
    addReceived(db, 2, 1, QStringLiteral("gelesen"), kNow.addDays(-3), kNow.addDays(-2));
    addReceived(db, 3, 1, QStringLiteral("neu"), kNow.addDays(-1), QDateTime());
    addReceived(db, 2, 3, QStringLiteral("fremd"), kNow.addDays(-1), QDateTime());
    session().anmelden(QStringLiteral("anna"), {}, QStringLiteral("1"));
    {
        TMSGBoard w(db);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Counts messagesRead emissions so marking a message can be checked to emit exactly once.
        QSignalSpy read(&w, &TMSGBoard::messagesRead);

        // Received: the unread one on top; marking it stores the time and moves it down.
        QCOMPARE(column(w.querymitteilungen, QStringLiteral("Betreff")),
                 (QStringList{QStringLiteral("neu"), QStringLiteral("gelesen")}));
        clickRow(w.wwDBGrid3, 0);
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("erhaltenBetreff"))->text(), QStringLiteral("neu"));
        QTest::mouseClick(w.btnAlsGelesenMarkieren, Qt::LeftButton);
        QCOMPARE(read.count(), 1);
        // The stored read time equals the pinned moment exactly, which shows it is taken from
        // Clock.
        QCOMPARE(Db::toDateTime(Db::scalar(db, QStringLiteral("SELECT DatumGelesen FROM MSGBoardSub WHERE "
                                                              "MSGBoardID IN (SELECT ID FROM MSGBoard WHERE "
                                                              "Betreff = 'neu')"))),
                 kNow);
        // With both messages read, the unread-first rule no longer lifts the newer one to the top.
        QCOMPARE(column(w.querymitteilungen, QStringLiteral("Betreff")),
                 (QStringList{QStringLiteral("gelesen"), QStringLiteral("neu")}));

        // "Senden" without a recipient: refused, nothing stored, the text stays.
        clickTab(w.AdvPageControl1, TMSGBoard::PageErstellen);
        QCOMPARE(w.AdvPageControl1->currentIndex(), int(TMSGBoard::PageErstellen));
        w.edtBetreff->setFocus();
        QTest::keyClicks(w.edtBetreff, QStringLiteral("Betriebsausflug"));
        QTest::keyClick(w.edtBetreff, Qt::Key_Return); // Enter moves on to the note
        QVERIFY(w.edtNotiz->hasFocus());
        QTest::keyClicks(w.edtNotiz, QStringLiteral("Am Freitag, 14 Uhr; bitte anmelden."));
        QTest::mouseClick(w.btnSenden, Qt::LeftButton);
        // The exact message text is compared, so a change to its wording fails here.
        QCOMPARE(Msg::Test::shown(), QStringList{QStringLiteral("kein empfänger gewählt")});
        // Still only the three seeded headers: the refused send stored nothing.
        QCOMPARE(VelmoTest::countRows(db, QStringLiteral("MSGBoard")), 3);
        QCOMPARE(w.edtBetreff->text(), QStringLiteral("Betriebsausflug"));

        // Two recipients picked with the mouse (the second with Ctrl), one of them the sender.
        QCOMPARE(column(w.queryMSGPersonal, QStringLiteral("Nachname")),
                 (QStringList{QStringLiteral("Adler"), QStringLiteral("Bauer"), QStringLiteral("Zorn")}));
        // Rows 0 and 2 are users 1 and 3 in surname order; user 1 is the logged-in sender.
        clickRow(w.wwDBGrid2, 0);
        clickRow(w.wwDBGrid2, 2, Qt::ControlModifier);
        QTest::mouseClick(w.btnSenden, Qt::LeftButton);
        const QString id = Db::scalar(db, QStringLiteral("SELECT ID FROM MSGBoard WHERE Betreff = ?"),
                                      {QStringLiteral("Betriebsausflug")})
                               .toString();
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Notiz FROM MSGBoard WHERE ID = ?"), {id}).toString(),
                 QStringLiteral("Am Freitag, 14 Uhr; bitte anmelden."));
        // One MSGBoardSub row per chosen recipient, both of them the chosen users.
        QCOMPARE(VelmoTest::countRows(db, QStringLiteral("MSGBoardSub"), QStringLiteral("MSGBoardID = ?"), {id}), 2);
        QCOMPARE(VelmoTest::countRows(db, QStringLiteral("MSGBoardSub"),
                                      QStringLiteral("MSGBoardID = ? AND ToPersonalnummer IN (1, 3)"), {id}),
                 2);
        // A successful send moves to the sent page and clears the subject and the recipient
        // selection.
        QCOMPARE(w.AdvPageControl1->currentIndex(), int(TMSGBoard::PageGesendet));
        QVERIFY(w.edtBetreff->text().isEmpty());
        QVERIFY(w.wwDBGrid2->selectionModel()->selectedRows().isEmpty());
        // Sent to oneself: it is among the received ones too.
        QVERIFY(column(w.querymitteilungen, QStringLiteral("Betreff")).contains(QStringLiteral("Betriebsausflug")));

        // The report "Mitteilung" over the received messages.
        clickTab(w.AdvPageControl1, TMSGBoard::PageErhalten);
        // RecordingHost collects the preview text, so its contents can be searched here.
        RecordingHost host;
        w.berichte->setHost(&host);
        QTest::mouseClick(w.berichte->widgetForAction(w.berichte->actPreview), Qt::LeftButton);
        QCOMPARE(host.previews.size(), 1);
        QVERIFY(host.previews.first().contains(QStringLiteral("Mitteilung.vrt:")));
        QVERIFY(host.previews.first().contains(QStringLiteral("Am Freitag, 14 Uhr; bitte anmelden.")));
        QVERIFY(host.previews.first().contains(QStringLiteral("Von:")));

        // Everybody through the context menu's "alle auswählen / select all".
        clickTab(w.AdvPageControl1, TMSGBoard::PageErstellen);
        QTest::keyClicks(w.edtBetreff, QStringLiteral("An alle"));
        // Select all takes all three users, which is why three recipient rows are expected below.
        QVERIFY(clickMenuEntry(w.wwDBGrid2, w.auswahl, w.auswahl->actSelectAll));
        QTest::mouseClick(w.btnSenden, Qt::LeftButton);
        const QString alle = Db::scalar(db, QStringLiteral("SELECT ID FROM MSGBoard WHERE Betreff = 'An alle'"))
                                 .toString();
        QCOMPARE(VelmoTest::countRows(db, QStringLiteral("MSGBoardSub"), QStringLiteral("MSGBoardID = ?"), {alle}),
                 3);

        // Sent page: newest first; a double click opens the recipients with their reading time.
        Db::run(db, QStringLiteral("UPDATE MSGBoardSub SET DatumGelesen = ? WHERE MSGBoardID = ? AND "
                                   "ToPersonalnummer = 3"),
                {Db::dateTimeValue(kNow.addSecs(600)), id});
        // The two messages user 1 sent in this test.
        QCOMPARE(w.queryliste->rowCount(), 2);
        // The dataset row is mapped to the shown row, since the grid's sort can order them
        // differently.
        const int row = w.wwDBGrid1->shownRow(w.queryliste->findRow(QStringLiteral("ID"), id));
        const QPoint cell = w.wwDBGrid1->visualRect(w.wwDBGrid1->model()->index(row, 1)).center();
        // The single click makes the row current before the double click opens its detail grid.
        QTest::mouseClick(w.wwDBGrid1->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(w.wwDBGrid1->viewport(), Qt::LeftButton, {}, cell);
        DBGrid *detail = w.wwDBGrid1->detailGrid(row);
        QVERIFY(detail);
        QCOMPARE(detail->model()->rowCount(), 2);
        QCOMPARE(detail->iniSection(), QStringLiteral("SubListemsgboardsub"));
        QStringList gelesen;
        for (int r = 0; r < 2; ++r)
            gelesen << detail->model()->index(r, 0).data().toString();
        // One recipient has no reading time (empty text), the other carries the date set above.
        QVERIFY(gelesen.contains(QString()));
        QVERIFY(gelesen.filter(QStringLiteral("10.03.2026")).size() == 1);
        // At 1366x768 the sender reads who has read it and when: no keys (GUIDs) among the
        // columns, the reading time with its title in full.
        w.resize(1366, 768);
        QApplication::processEvents();
        QStringList titles;
        for (int c = 0; c < detail->model()->columnCount(); ++c)
            titles << detail->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{QStringLiteral("gelesen am"), QStringLiteral("Nachname"),
                                      QStringLiteral("Vorname"), QStringLiteral("Pers.Nr.")}));
        auto *detailHeader = qobject_cast<DBGridHeader *>(detail->horizontalHeader());
        QVERIFY(detailHeader);
        QCOMPARE(detailHeader->shownTitle(0), QStringLiteral("gelesen am"));
        // The reading-time column is wide enough for a full date-and-time text.
        QVERIFY(detail->columnWidth(0) >= detail->fontMetrics().horizontalAdvance(QStringLiteral("10.03.2026 09:40:00")));
        // Every cell of the sent grid is scanned for the GUID; a column that holds it must be
        // hidden, at most 30 px wide, or the grid must show no key text at all.
        for (int c = 0; c < w.wwDBGrid1->model()->columnCount(); ++c)
            for (int r = 0; r < w.wwDBGrid1->model()->rowCount(); ++r)
                if (w.wwDBGrid1->model()->index(r, c).data().toString() == id)
                    QVERIFY2(w.wwDBGrid1->isColumnHidden(c) || w.wwDBGrid1->columnWidth(c) <= 30 ||
                                 !w.wwDBGrid1->keyTextShown(),
                             "the key is shown");
        QVERIFY(!w.wwDBGrid1->keyTextShown() && w.wwDBGrid1->columnWidth(w.wwDBGrid1->markerColumn()) <= 30);
        w.close();
    }
    // Clears the global so no pointer to the destroyed stack object remains.
    DM2 = nullptr;
}

QTEST_MAIN(TestMSGBoard)
#include "test_msgboard.moc"
