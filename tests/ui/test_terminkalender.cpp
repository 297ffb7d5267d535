/*
 * Drives the calendar UI through Qt Test: the day planner widget, the appointment editor, the
 * recurrence dialog, the full calendar window over a temporary SQLite database, printing to PDF,
 * the reminder alert window and CalDAV synchronisation. Most slots fix "now" with Clock::setFixed,
 * build their widgets and simulate mouse and key input. They then check both what the widgets show
 * and what the database rows hold. Modal dialogs are answered by callbacks registered with onModal
 * before the click that opens them, and message boxes by answers queued with Msg::Test::queue.
 * Window tests point the global DM2 at a local TDM2 and set it back to nullptr at the end, either
 * inline or through CalendarFixture.
 */
#include "calendar/kalender.h"
#include "calendar/kalendersync.h"
#include "calendar/ui/unit_terminkalender.h"
#include "calendar/ui/unit_velmoplanitemeditor.h"
#include "base/clock.h"
#include "base/gf.h"
#include "base/typed.h"
#include "base/ui/msgbox.h"
#include "data/dataset.h"
#include "data/dm2.h"
#include "data/termine.h"
#include "base/ui/gf_ui.h"
#include "platform/ui/dayplanner.h"
#include "platform/ui/monthcalendar.h"
#include "platform/ui/monthview.h"
#include "uitest.h"
#include "platform/ui/recurrencedialog.h"
#include "caldavtest.h"
#include "testdb.h"
#include "strictwarnings.h"

#include "base/ui/dateinput.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>
#include <functional>

namespace {
// Builds a wall-clock time in June 2024. Day 3 is a Monday, which plannerDrag and editorRecurrence
// rely on when they work out weekdays and columns.
QDateTime at(int d, int h, int m) {
    return QDateTime(QDate(2024, 6, d), QTime(h, m));
}
// The subject equals the key, so tests can find items by the same text they gave as key.
PlannerItem item(const QString &key, const QDateTime &s, const QDateTime &e) {
    PlannerItem i;
    i.key = key;
    i.start = s;
    i.end = e;
    i.subject = key;
    i.color = 65535;
    return i;
}
using VelmoTest::onModal;
// Simulates a drag as press, one move and release. The move is built as a QMouseEvent with
// Qt::LeftButton in its buttons, so the widget sees a held button rather than a hover. It goes
// straight to the widget with sendEvent, so the drag is handled before the release arrives.
void drag(QWidget *w, const QPoint &from, const QPoint &to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}
} // namespace

// QTest runs the private slots in declaration order. Each slot ending in _data supplies the rows
// for the slot of the same name without that suffix.
class TestTerminkalender : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any slot. Later slots queue answers and read shown messages through
    // Msg::Test, so it is enabled here for the whole run.
    void initTestCase() { VelmoTest::guardWarnings(); Msg::Test::enable(); }
    // Runs after every slot, so a fixed time or recorded messages from one slot never reach the
    // next. Msg::Test::shown() therefore starts empty in each slot.
    void cleanup() {
        Clock::reset();
        Msg::Test::clear();
    }
    void plannerDrag();
    void plannerOnClockChangeNight_data();
    void plannerOnClockChangeNight();
    void editorRules();
    void editorEndAtMidnight();
    void editorSpringNight();
    void editorRecurrence();
    void window();
    void movedOccurrence();
    void monthStep();
    void layoutAt1366();
    void typedLetterGoesToNotes();
    void refusedSaveKeepsTyped();
    void printedPages();
    void reminderAlert();
    void synchronisation_data() { VelmoTest::addEngineRows(); }
    void synchronisation();
};

// Two days starting Monday 3 June in 30-minute rows, with one item from 09:00 to 10:00. The change
// handler records every proposed start and end and returns accept, so the test decides whether the
// planner keeps the change.
void TestTerminkalender::plannerDrag() {
    TDayPlanner p;
    p.resize(700, 500);
    p.setFitToWindow(false);
    p.setDays(QDate(2024, 6, 3), 2);
    p.setGridMinutes(30);
    p.setItems({item(QStringLiteral("a"), at(3, 9, 0), at(3, 10, 0))});
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    // The 09:00 item must be inside the viewport before itemRect and the drag points are taken
    // from it.
    p.scrollToTime(QTime(8, 0));
    QList<std::pair<QDateTime, QDateTime>> offered;
    bool accept = true;
    p.setChangeHandler([&](const PlannerItem &, const QDateTime &s, const QDateTime &e) {
        offered.append({s, e});
        return accept;
    });
    QWidget *vp = p.viewport();
    // One row is one 30-minute step here, so 2 * rh is one hour.
    const int rh = p.rowHeight();

    // Move one hour down and one day to the right: the length stays.
    QRect r = p.itemRect(0);
    // The horizontal offset is the distance between the left edges of day columns 0 and 1, so the
    // drop lands one day later. Two rows down adds an hour: 3 June 09:00-10:00 becomes 4 June
    // 10:00-11:00, with the length kept.
    drag(vp, r.center(), r.center() + QPoint(p.cellRect(1, 0).left() - p.cellRect(0, 0).left(), 2 * rh));
    QCOMPARE(offered.size(), 1);
    QCOMPARE(offered.last(), std::make_pair(at(4, 10, 0), at(4, 11, 0)));
    // An accepted proposal is applied to items() as well as being offered.
    QCOMPARE(p.items().first().start, at(4, 10, 0));

    // The lower edge: half an hour longer.
    r = p.itemRect(0);
    // Grabbing one pixel above the bottom edge resizes instead of moving. One row down adds 30
    // minutes: 10:00-11:00 becomes 10:00-11:30.
    drag(vp, QPoint(r.center().x(), r.bottom() - 1), QPoint(r.center().x(), r.bottom() - 1 + rh));
    QCOMPARE(offered.last(), std::make_pair(at(4, 10, 0), at(4, 11, 30)));

    // The upper edge cannot pass the lower one.
    r = p.itemRect(0);
    // Eight rows (four hours) down would put the start far past the end at 11:30. The start stops
    // one grid step before the end, at 11:00.
    drag(vp, QPoint(r.center().x(), r.top() + 1), QPoint(r.center().x(), r.top() + 1 + 8 * rh));
    QCOMPARE(offered.last(), std::make_pair(at(4, 11, 0), at(4, 11, 30)));

    // Refused: the item stays where it was.
    accept = false;
    r = p.itemRect(0);
    drag(vp, r.center(), r.center() + QPoint(0, 2 * rh));
    QCOMPARE(p.items().first().start, at(4, 11, 0));

    // Typing on the grid and the keys.
    QSignalSpy typed(&p, &TDayPlanner::textTyped);
    QSignalSpy del(&p, &TDayPlanner::deletePressed);
    // Row 20 of 30-minute rows is 10:00 (20 * 30 = 600 minutes). The typed key is reported through
    // textTyped with that time as its second argument.
    QTest::mouseClick(vp, Qt::LeftButton, {}, p.cellRect(0, 20).center()); // 10:00 of the first day
    QTest::keyClicks(&p, QStringLiteral("B"));
    QCOMPARE(typed.size(), 1);
    QCOMPARE(typed.first().at(1).toDateTime(), at(3, 10, 0));
    // A click on the item selects it. Delete is then reported through deletePressed rather than
    // removing the item itself.
    QTest::mouseClick(vp, Qt::LeftButton, {}, p.itemRect(0).center());
    QTest::keyClick(&p, Qt::Key_Delete);
    QCOMPARE(del.size(), 1);
}

// Each row is a night on which the clocks change, given for two years. On the spring nights the
// 02:30 row has no real instant and must yield 03:00. On the autumn nights 02:30 exists and is
// kept.
void TestTerminkalender::plannerOnClockChangeNight_data() {
    QTest::addColumn<QDate>("night");
    QTest::addColumn<QTime>("half2"); // what a click on the 02:30 row gives
    QTest::newRow("spring") << QDate(2026, 3, 29) << QTime(3, 0); // the first minute after the change
    QTest::newRow("autumn") << QDate(2026, 10, 25) << QTime(2, 30);
    QTest::newRow("spring 2024") << QDate(2024, 3, 31) << QTime(3, 0);
    QTest::newRow("autumn 2024") << QDate(2024, 10, 27) << QTime(2, 30);
}

// The grid is of wall-clock hours on the nights the clocks change, too: a row shows the time
// written beside it, an item sits at its wall-clock time and a drag moves it by the rows.
void TestTerminkalender::plannerOnClockChangeNight() {
    QFETCH(QDate, night);
    QFETCH(QTime, half2);
    // Builds a wall-clock time on the night under test.
    const auto on = [night](int h, int m) { return QDateTime(night, QTime(h, m)); };
    TDayPlanner p;
    p.resize(700, 500);
    p.setFitToWindow(false);
    p.setDays(night, 1);
    p.setGridMinutes(30);
    // Item a runs from 00:30 to 01:30 and item b from 04:00 to 05:00, on either side of the
    // changed hour.
    p.setItems({item(QStringLiteral("a"), on(0, 30), on(1, 30)), item(QStringLiteral("b"), on(4, 0), on(5, 0))});
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    p.scrollToTime(QTime(0, 0));
    QWidget *vp = p.viewport();
    // b at 04:00 must start at row 8 (8 * 30 minutes = 04:00). Rows therefore count wall-clock
    // half hours even when the night skips or repeats an hour.
    QCOMPARE(p.itemRect(1).top(), p.cellRect(0, 8).top());

    QSignalSpy typed(&p, &TDayPlanner::textTyped);
    // Rows 6, 5 and 3 are 03:00, 02:30 and 01:30. Only row 5 depends on the night. The validity
    // check makes sure the nonexistent spring 02:30 never comes out as an invalid QDateTime.
    for (const auto &[row, expected] : {std::pair{6, QTime(3, 0)}, std::pair{5, half2}, std::pair{3, QTime(1, 30)}}) {
        QTest::mouseClick(vp, Qt::LeftButton, {}, p.cellRect(0, row).center());
        QTest::keyClicks(&p, QStringLiteral("B"));
        QCOMPARE(typed.last().at(1).toDateTime(), QDateTime(night, expected));
        QVERIFY(typed.last().at(1).toDateTime().isValid());
    }

    QList<std::pair<QDateTime, QDateTime>> offered;
    p.setChangeHandler([&](const PlannerItem &, const QDateTime &s, const QDateTime &e) {
        offered.append({s, e});
        return true;
    });
    const QRect r = p.itemRect(0);
    // Two rows move item a by one hour, from 00:30-01:30 to 01:30-02:30. The new end lies on the
    // 02:30 row, so it must equal half2.
    drag(vp, r.center(), r.center() + QPoint(0, 2 * p.rowHeight()));
    QCOMPARE(offered.size(), 1);
    // the autumn hour that comes twice: either of its instants, with the text as shown
    const auto text = [](const QDateTime &t) { return t.toString(QStringLiteral("dd.MM.yyyy HH:mm")); };
    QVERIFY(offered.last().first.isValid() && offered.last().second.isValid());
    QCOMPARE(text(offered.last().first), text(on(1, 30)));
    QCOMPARE(text(offered.last().second), text(QDateTime(night, half2)));
}

// Today is fixed to 10 June 12:00 and the item is on 20 June, so at first no warning about the
// past is expected. The reminder, url, attachment and rule must come back unchanged through
// FormToItem at the end.
void TestTerminkalender::editorRules() {
    Clock::setFixed(at(10, 12, 0));
    TVelmoPlanItemEditor d;
    PlannerItem i = item(QStringLiteral("k"), at(20, 9, 0), at(20, 10, 0));
    i.reminder = true;
    i.reminderMinutes = 90;
    i.url = QStringLiteral("K-4711");
    i.attachment = QStringLiteral("OBJ");
    i.recurrency = QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO");
    d.ItemToForm(i);
    d.UpdateControls();
    d.show();
    // A reminder of 90 minutes is shown as the time 01:30.
    QCOMPARE(d.ReminderDateTimePicker->time(), QTime(1, 30));
    QVERIFY(d.ReminderDateTimePicker->isEnabled());
    QVERIFY(d.WarningPanel->isHidden());

    // End 10:00 -> 09:00 a page key (an hour) while the start is 09:00: the start goes to 08:59.
    d.EndTimeDateTimePicker->setFocus();
    // PageDown steps one hour, so the end goes from 10:00 to 09:00. A start of 09:00 would then
    // equal the end, so the editor pulls the start back to 08:59, keeping the end at least a
    // minute after the start.
    QTest::keyClick(d.EndTimeDateTimePicker, Qt::Key_PageDown);
    QCOMPARE(d.EndTimeDateTimePicker->time(), QTime(9, 0));
    QCOMPARE(d.StartTimeDateTimePicker->time(), QTime(8, 59));
    // The start past the end moves the end.
    d.StartTimeDateTimePicker->setFocus();
    // Two PageUps move the start from 08:59 to 10:59, past the end at 09:00. The end follows to
    // 11:00, again one minute after the start.
    QTest::keyClick(d.StartTimeDateTimePicker, Qt::Key_PageUp);
    QTest::keyClick(d.StartTimeDateTimePicker, Qt::Key_PageUp);
    QCOMPARE(d.StartTimeDateTimePicker->time(), QTime(10, 59));
    QCOMPARE(d.EndTimeDateTimePicker->time(), QTime(11, 0));

    // Kind switch: with a customer number to an activity and back.
    QCOMPARE(d.lblArt->text(), QStringLiteral("Termin / Date"));
    QTest::mouseClick(d.btn3set, Qt::LeftButton);
    QCOMPARE(d.lblArt->text(), QStringLiteral("Aktivitaet / Activity"));
    QTest::mouseClick(d.btn3set, Qt::LeftButton);
    QCOMPARE(d.lblArt->text(), QStringLiteral("Termin / Date"));

    // The reminder box switches its time.
    QTest::mouseClick(d.ReminderCheckBox, Qt::LeftButton);
    QVERIFY(!d.ReminderDateTimePicker->isEnabled());
    QTest::mouseClick(d.ReminderCheckBox, Qt::LeftButton);

    // A start date in the past shows the warning.
    d.StartDateDateTimePicker->setFocus();
    // Fifteen Down presses take the start date from 20 June to 5 June. That is before the fixed
    // today of 10 June, so the warning panel appears.
    for (int k = 0; k < 15; ++k)
        QTest::keyClick(d.StartDateDateTimePicker, Qt::Key_Down);
    QCOMPARE(d.StartDateDateTimePicker->date(), QDate(2024, 6, 5));
    QVERIFY(d.WarningPanel->isVisible());

    // OK refuses an end before the start.
    d.EndDateDateTimePicker->setFocus();
    // Sixteen presses take the end date to 4 June, a day before the start. OK is refused with a
    // message box, answered by the queued Ok, and the dialog stays open. One Up makes it 5 June
    // 10:59-11:00, which is accepted.
    for (int k = 0; k < 16; ++k)
        QTest::keyClick(d.EndDateDateTimePicker, Qt::Key_Down);
    QCOMPARE(d.EndDateDateTimePicker->date(), QDate(2024, 6, 4));
    Msg::Test::queue(int(QMessageBox::Ok));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    QVERIFY(d.isVisible());
    QTest::keyClick(d.EndDateDateTimePicker, Qt::Key_Up);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));

    // The result starts from a copy of i. The checks show that reminder, url, attachment and rule
    // survive the round trip, while start and end take the edited 5 June values.
    PlannerItem back = i;
    d.FormToItem(back);
    QCOMPARE(back.reminderMinutes, 90);
    QCOMPARE(back.url, QStringLiteral("K-4711"));
    QCOMPARE(back.attachment, QStringLiteral("OBJ"));
    QCOMPARE(back.recurrency, i.recurrency);
    QCOMPARE(back.start, at(5, 10, 59));
    QCOMPARE(back.end, at(5, 11, 0));
}

// "bis" typed as 0:00 on an appointment of one day: the end is 00:01 at the earliest and
// the start goes to the minute before, on the same day; what OK stores is what is shown.
void TestTerminkalender::editorEndAtMidnight() {
    // The clock is fixed before the appointment day, so the dates typed here are not in the past.
    Clock::setFixed(QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
    const QDate day(2026, 12, 16);
    TVelmoPlanItemEditor d;
    d.ItemToForm(item(QStringLiteral("k"), QDateTime(day, QTime(15, 0)), QDateTime(day, QTime(16, 0))));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Clicks near the left edge to focus the field, replaces its whole text, then Tabs out so the
    // editor takes the typed value the way a user leaving the field would.
    const auto type = [](QLineEdit *e, const QString &text) {
        QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(6, e->height() / 2));
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Tab);
    };
    // An end of 0:00 on a one-day appointment becomes 00:01, and the start moves to the minute
    // before, 00:00. Both dates stay on the 16th rather than moving to another day.
    type(d.EndTimeDateTimePicker, QStringLiteral("0:00"));
    QCOMPARE(d.EndTimeDateTimePicker->time(), QTime(0, 1));
    QCOMPARE(d.StartTimeDateTimePicker->time(), QTime(0, 0));
    QCOMPARE(d.StartDateDateTimePicker->date(), day);
    QCOMPARE(d.EndDateDateTimePicker->date(), day);
    // A time that does not exist is refused naming the field as its label reads, not "b&is".
    type(d.EndTimeDateTimePicker, QStringLiteral("25:61"));
    QTRY_COMPARE(Msg::Test::shown(), QStringList{Typed::timeMessage(QStringLiteral("25:61"), QStringLiteral("bis"))});
    Msg::Test::clear();
    // Typing 00:01 again leaves the start at 00:00. OK then stores exactly what is shown,
    // 00:00-00:01 on the same day.
    type(d.EndTimeDateTimePicker, QStringLiteral("00:01"));
    QCOMPARE(d.StartTimeDateTimePicker->time(), QTime(0, 0));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    PlannerItem back;
    d.FormToItem(back);
    QCOMPARE(back.start, QDateTime(day, QTime(0, 0)));
    QCOMPARE(back.end, QDateTime(day, QTime(0, 1)));
}

// 02:00 on the night the clocks spring forward does not exist: the typed start keeps its
// day and becomes 03:00, never an empty time; the autumn night's 02:30 stays as typed.
void TestTerminkalender::editorSpringNight() {
    // The clock is fixed before both nights. Each pass builds a fresh editor on an item from 01:30
    // to 05:00 that spans the changed hour.
    Clock::setFixed(QDateTime(QDate(2026, 3, 20), QTime(12, 0)));
    for (const QDate &night : {QDate(2026, 3, 29), QDate(2026, 10, 25)}) {
        TVelmoPlanItemEditor d;
        const PlannerItem i = item(QStringLiteral("n"), QDateTime(night, QTime(1, 30)), QDateTime(night, QTime(5, 0)));
        d.ItemToForm(i);
        d.UpdateControls();
        d.show();
        d.StartTimeDateTimePicker->setFocus();
        // PageUp adds an hour to 01:30. On the spring night 02:30 does not exist and the editor
        // shows 03:00. On the autumn night it shows 02:30.
        QTest::keyClick(d.StartTimeDateTimePicker, Qt::Key_PageUp);
        const QTime kept = night.month() == 3 ? QTime(3, 0) : QTime(2, 30);
        QCOMPARE(d.StartTimeDateTimePicker->time(), kept); // shown as it is kept
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        QVERIFY(!d.isVisible());
        PlannerItem back = i;
        d.FormToItem(back);
        // The stored start must be valid and equal to what the field showed. The end of 05:00
        // stays unchanged.
        QVERIFY(back.start.isValid());
        QCOMPARE(back.start, QDateTime(night, kept));
        QCOMPARE(back.end, QDateTime(night, QTime(5, 0)));
    }
}

// The callback runs when SpeedButton1 opens the recurrence dialog. It picks a pattern from the
// popup, checks that the appointment's own weekday is preselected, adds Wednesday (index 2 of
// chkWochentage), chooses a fixed number of occurrences and accepts.
void TestTerminkalender::editorRecurrence() {
    TVelmoPlanItemEditor d;
    d.ItemToForm(item(QStringLiteral("r"), at(3, 9, 0), at(3, 10, 0)));
    onModal([](QDialog *dlg) {
        auto *r = qobject_cast<TRecurrenceDialog *>(dlg);
        QVERIFY(r);
        // Weekly on Monday and Wednesday, four times.
        r->cmbMuster->setFocus();
        r->cmbMuster->showPopup();
        QAbstractItemView *view = r->cmbMuster->view();
        // Index 2 of the pattern list must be the weekly pattern, as the resulting FREQ=WEEKLY
        // shows.
        const QModelIndex weekly = view->model()->index(2, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(weekly).center());
        QVERIFY(r->chkWochentage[0]->isChecked()); // the appointment's Monday
        QTest::mouseClick(r->chkWochentage[2], Qt::LeftButton);
        QTest::mouseClick(dlg->findChild<QWidget *>(QStringLiteral("rbAnzahl")), Qt::LeftButton);
        // Selecting all first makes the typed 4 replace the spin box's current value instead of
        // being added to it.
        r->spinAnzahl->selectAll();
        QTest::keyClicks(r->spinAnzahl, QStringLiteral("4"));
        dlg->accept();
    });
    QTest::mouseClick(d.SpeedButton1, Qt::LeftButton);
    // The rule collects both days in week order plus COUNT, and the series label lists the days by
    // their short names.
    QCOMPARE(d.recurrency(), QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4"));
    QVERIFY(d.lblSerie->text().contains(QStringLiteral("Mo, Mi")));
}

// Sets up inline what CalendarFixture does below: temporary data root, FormCreate, a shared SQLite
// database with schema, and a TDM2 reached through the global DM2. The clock is fixed to Monday 3
// June 07:00.
void TestTerminkalender::window() {
    VelmoTest::TempDataRoot root;
    TGF::FormCreate();
    VelmoTest::TestDatabase shared(QStringLiteral("sqlite"), QLatin1String(TDM2::kShared));
    VelmoTest::createSchema(shared.db());
    TDM2 dm;
    DM2 = &dm;
    Clock::setFixed(at(3, 7, 0));
    {
        TTerminkalender k;
        k.showDay(QDate(2024, 6, 3), true);
        k.show();
        QVERIFY(QTest::qWaitForWindowExposed(&k));
        TDayPlanner *p = k.DBPlanner1;
        p->scrollToTime(QTime(8, 0));

        // A double-click on the grid opens a new appointment; cancelled, nothing is kept.
        onModal([](QDialog *d) { QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("CancBtn")), Qt::LeftButton); });
        // The row for 09:00 is computed from gridMinutes, so it holds for any grid size: 540 / 30
        // = row 18 with a 30-minute grid.
        const QPoint cell = p->cellRect(0, 9 * 60 / p->gridMinutes()).center();
        // The single click selects the cell, and the double click opens the editor. Cancelling it
        // must leave TermineNeu empty.
        QTest::mouseClick(p->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(p->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(VelmoTest::countRows(shared.db(), QStringLiteral("TermineNeu")), 0);

        // With a subject and OK it is stored with its reminder of 15 minutes.
        onModal([](QDialog *d) {
            auto *e = qobject_cast<TVelmoPlanItemEditor *>(d);
            QTest::keyClicks(e->SubjectEdit, QStringLiteral("Besprechung"));
            QTest::mouseClick(e->OKBtn, Qt::LeftButton);
        });
        QTest::mouseDClick(p->viewport(), Qt::LeftButton, {}, cell);
        QList<Termine::Termin> rows = Termine::select(shared.db());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().betreff, QStringLiteral("Besprechung"));
        QCOMPARE(rows.first().beginn, at(3, 9, 0));
        QVERIFY(rows.first().alarm);
        QCOMPARE(rows.first().alarmBefore.toInt(), 15);
        QCOMPARE(p->items().size(), 1);

        // Dragged one hour later: the row follows, its duration with it.
        const int rh = p->rowHeight() * 60 / p->gridMinutes();
        const QRect r = p->itemRect(0);
        drag(p->viewport(), r.center(), r.center() + QPoint(0, rh));
        // The row is checked both through Termine::find and through a raw query on BeginnUhrzeit,
        // so the stored column itself holds 10:00.
        const Termine::Termin moved = Termine::find(shared.db(), rows.first().uid);
        QCOMPARE(moved.beginn, at(3, 10, 0));
        QCOMPARE(Db::toDateTime(Db::scalar(shared.db(), QStringLiteral("SELECT BeginnUhrzeit FROM TermineNeu"))).time(),
                 QTime(10, 0));

        // Changed meanwhile at another workstation: the drag is refused and the row kept.
        Clock::setFixed(at(3, 7, 5));
        Termine::Termin other = moved;
        other.betreff = QStringLiteral("anderswo");
        Termine::save(shared.db(), other, false);
        Msg::Test::queue(int(QMessageBox::Ok));
        const QRect r2 = p->itemRect(0);
        drag(p->viewport(), r2.center(), r2.center() + QPoint(0, rh));
        QCOMPARE(Termine::find(shared.db(), moved.uid).beginn, at(3, 10, 0));
        QCOMPARE(Termine::find(shared.db(), moved.uid).betreff, QStringLiteral("anderswo"));

        // The list page: today's entries and the select-all / delete menu.
        k.PageControl1->setCurrentIndex(2);
        QCOMPARE(k.querytermine->rowCount(), 1);
        k.close();
    }
    // After the window is gone, its settings file must exist.
    QVERIFY(QFile::exists(Calendar::settingsFile()));
    // The shared connection is closed and DM2 cleared only after the window is destroyed, so no
    // code reaches DM2 after it dangles.
    dm.closeShared();
    DM2 = nullptr;
}

namespace {
// The calendar window over a fresh SQLite database, for the tests below.
struct CalendarFixture {
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase shared{QStringLiteral("sqlite"), QLatin1String(TDM2::kShared)};
    TDM2 dm;
    CalendarFixture() {
        TGF::FormCreate();
        VelmoTest::createSchema(shared.db());
        DM2 = &dm;
    }
    ~CalendarFixture() {
        dm.closeShared();
        DM2 = nullptr;
    }
    QSqlDatabase db() const { return shared.db(); }
};
// Days below 10 map to January 2027 and all others to December 2026, so tests can cross the year's
// end with plain day numbers. For example, dec(3, 17) is 3 January 2027 17:00 and dec(30, 8) is 30
// December 2026 08:00.
QDateTime dec(int d, int h, int m = 0) {
    return QDateTime(QDate(d < 10 ? 2027 : 2026, d < 10 ? 1 : 12, d), QTime(h, m));
}
// Linear search for the index of the first item with exactly that start, or -1 if there is none.
// Tests use the -1 to prove that an occurrence has left a day.
int itemStartingAt(TDayPlanner *p, const QDateTime &start) {
    for (int i = 0; i < p->items().size(); ++i)
        if (p->items().at(i).start == start)
            return i;
    return -1;
}
// Extracts the PDF's text with layout kept and written to standard output ("-"), waiting up to 30
// seconds. If the tool fails, the result is just empty, and the later contains checks fail.
QString pdfText(const QString &pdf) {
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}
} // namespace

// Tuesday 15 December is the first day of the series, with 22 December excluded. The window opens
// on Tuesday 29 December, where one occurrence falls inside the two days shown.
void TestTerminkalender::movedOccurrence() {
    // Every Tuesday from 15.12 at 12:00-15:00, six times, not on 22.12.
    CalendarFixture f;
    Clock::setFixed(dec(14, 8));
    Termine::Termin series;
    series.beginn = dec(15, 12);
    series.ende = dec(15, 15);
    series.betreff = QStringLiteral("Runde");
    series.recurrency = QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=6\nEXDATE;VALUE=DATE:20261222");
    Calendar::saveTermin(f.db(), series, true);

    TTerminkalender k;
    k.resize(1366, 768);
    k.showDay(dec(29, 0).date(), true);
    k.show();
    QVERIFY(QTest::qWaitForWindowExposed(&k));
    TDayPlanner *p = k.DBPlanner1;
    QCOMPARE(p->dayCount(), 2);
    // Moves an item sideways by whole day columns, which changes its date but not its time.
    auto dragTo = [p](int index, int days) {
        const QRect r = p->itemRect(index);
        drag(p->viewport(), r.center(), r.center() + QPoint(days * (p->cellRect(1, 0).left() - p->cellRect(0, 0).left()), 0));
    };

    // Only this one: asked, then shown and stored on Wednesday 30.12, the series as before.
    Msg::Test::clear();
    // The answers are chosen by index: 0 moves only this occurrence, 2 cancels and 1 moves the
    // whole series, as the outcomes checked below show.
    Msg::Test::queue(0);
    dragTo(itemStartingAt(p, dec(29, 12)), 1);
    QCOMPARE(Msg::Test::shown(), QStringList{QStringLiteral("Nur diesen Termin oder die ganze Serie verschieben?")});
    QCOMPARE(itemStartingAt(p, dec(29, 12)), -1);
    QVERIFY(itemStartingAt(p, dec(30, 12)) >= 0);
    QCOMPARE(Termine::find(f.db(), series.uid).beginn, dec(15, 12));
    // The series itself keeps its start and gets 29 December added to its exceptions. The moved
    // occurrence becomes a separate item on 30 December, which is why it has no seriesStart.
    QVERIFY(Termine::find(f.db(), series.uid).recurrency.contains(QLatin1String("20261229")));
    // What is shown is what is stored: the same after reading again.
    k.aktualisieren();
    QCOMPARE(itemStartingAt(p, dec(29, 12)), -1);
    QCOMPARE(p->items().size(), 1);
    QCOMPARE(p->items().first().start, dec(30, 12));
    QVERIFY(!p->items().first().seriesStart.isValid());

    // Cancelled: nothing moves.
    k.showDay(dec(15, 0).date(), false);
    Msg::Test::queue(2);
    dragTo(itemStartingAt(p, dec(15, 12)), 1);
    QCOMPARE(Termine::find(f.db(), series.uid).beginn, dec(15, 12));
    QVERIFY(itemStartingAt(p, dec(15, 12)) >= 0);

    // The whole series: it runs on Wednesdays from 16.12, as shown.
    Msg::Test::queue(1);
    dragTo(itemStartingAt(p, dec(15, 12)), 1);
    const Termine::Termin moved = Termine::find(f.db(), series.uid);
    QCOMPARE(moved.beginn, dec(16, 12));
    QVERIFY(moved.recurrency.startsWith(QLatin1String("RRULE:FREQ=WEEKLY;BYDAY=WE;COUNT=6")));
    QCOMPARE(itemStartingAt(p, dec(15, 12)), -1);
    QVERIFY(itemStartingAt(p, dec(16, 12)) >= 0);
    k.aktualisieren();
    QVERIFY(itemStartingAt(p, dec(16, 12)) >= 0);
    k.close();
}

// Seeds appointments every three days at 09:00 over 100 days from 20 November. It adds one
// appointment running from 30 December to 3 January, a weekly series starting Monday 5 January
// 2026, and "Planung" on 29 December at 11:00.
void TestTerminkalender::monthStep() {
    CalendarFixture f;
    Clock::setFixed(dec(14, 8));
    auto add = [&f](const QDateTime &b, const QDateTime &e, const QString &name, const QString &rule = QString()) {
        Termine::Termin t;
        t.beginn = b;
        t.ende = e;
        t.betreff = name;
        t.recurrency = rule;
        Calendar::saveTermin(f.db(), t, true);
        return t;
    };
    // Offset 39 falls on 29 December: 20 November plus 10 days is 30 November, plus 29 more is 29
    // December. That is why the hints below start with "09:00 Termin 39".
    for (int d = 0; d < 100; d += 3) {
        const QDateTime b(QDate(2026, 11, 20).addDays(d), QTime(9, 0));
        add(b, b.addSecs(3600), QStringLiteral("Termin %1").arg(d));
    }
    add(dec(30, 8), dec(3, 17), QStringLiteral("Messe über Neujahr"));
    const QDateTime series(QDate(2026, 1, 5), QTime(10, 0));
    add(series, series.addSecs(3600), QStringLiteral("Jour fixe"), QStringLiteral("RRULE:FREQ=WEEKLY"));
    const Termine::Termin planung = add(dec(29, 11), dec(29, 12), QStringLiteral("Planung"));

    // Each window is opened at the same 1366x768 size, so day counts and layouts are comparable.
    // The result reports whether it was exposed.
    auto open = [](TTerminkalender &w, const QDate &day) {
        w.resize(1366, 768);
        w.showDay(day, true);
        w.show();
        return QTest::qWaitForWindowExposed(&w);
    };
    // Sorted "dd.MM. HH:mm subject" lines make item lists comparable regardless of their order.
    auto planned = [](TTerminkalender &w) {
        QStringList out;
        for (const PlannerItem &i : w.DBPlanner1->items())
            out << i.start.toString(QStringLiteral("dd.MM. HH:mm ")) + i.subject;
        out.sort();
        return out;
    };
    TTerminkalender k;
    QVERIFY(open(k, dec(30, 0).date()));
    // Over the year's end with the planner's button: the same as a window opened there.
    auto *next = k.DBPlanner1->findChild<QToolButton *>(QStringLiteral("btnNextDay"));
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(k.MonthCalendar1->monthShown(), 1);
    {
        TTerminkalender fresh;
        QVERIFY(open(fresh, dec(1, 0).date()));
        QCOMPARE(planned(k), planned(fresh));
        QVERIFY(planned(k).contains(QStringLiteral("30.12. 08:00 Messe über Neujahr")));
        QCOMPARE(k.MonthCalendar1->events(), fresh.MonthCalendar1->events());
        // The weekly series from Monday 5 January 2026 must still appear a year later, on Monday
        // 11 January 2027.
        QVERIFY(k.MonthCalendar1->dayHint(QDate(2027, 1, 11)).contains(QStringLiteral("Jour fixe")));
        fresh.close();
    }
    // A month on with the calendar's button, and back.
    for (QToolButton *b : {k.MonthCalendar1->nextMonth, k.MonthCalendar1->prevMonth}) {
        QTest::mouseClick(b, Qt::LeftButton);
        TTerminkalender fresh;
        QVERIFY(open(fresh, QDate(k.MonthCalendar1->yearShown(), k.MonthCalendar1->monthShown(), 1)));
        QCOMPARE(k.MonthCalendar1->events(), fresh.MonthCalendar1->events());
        fresh.close();
    }
    // Changed at another workstation: shown after "aktualisieren".
    Termine::Termin other = Termine::find(f.db(), planung.uid);
    other.betreff = QStringLiteral("Planung verlegt");
    Termine::save(f.db(), other, false);
    QTest::mouseClick(k.findChild<QPushButton *>(QStringLiteral("btnaktualisieren")), Qt::LeftButton);
    QCOMPARE(k.MonthCalendar1->dayHint(QDate(2026, 12, 29)), QStringLiteral("09:00 Termin 39\n11:00 Planung verlegt"));
    // Closed and opened again (the window is kept for the run): it reads anew, so what
    // another workstation changed meanwhile shows.
    k.close();
    other = Termine::find(f.db(), planung.uid);
    other.betreff = QStringLiteral("Planung abgesagt");
    Termine::save(f.db(), other, false);
    QVERIFY(open(k, dec(29, 0).date()));
    QCOMPARE(k.MonthCalendar1->dayHint(QDate(2026, 12, 29)), QStringLiteral("09:00 Termin 39\n11:00 Planung abgesagt"));
    QVERIFY(planned(k).contains(QStringLiteral("29.12. 11:00 Planung abgesagt")));
    k.close();
}

// The all-day entry runs from 17 December 00:00 to 19 December 00:00, so it covers 17 and 18
// December. The popup pick switches to seven days starting Monday 14 December, so column d is 14 +
// d December.
void TestTerminkalender::layoutAt1366() {
    CalendarFixture f;
    Clock::setFixed(dec(14, 8));
    Termine::Termin allDay;
    allDay.beginn = dec(17, 0);
    allDay.ende = dec(19, 0);
    allDay.allDay = true;
    allDay.betreff = QStringLiteral("Messe");
    Calendar::saveTermin(f.db(), allDay, true);

    TTerminkalender k;
    k.resize(1366, 768);
    k.showDay(dec(14, 0).date(), true);
    k.show();
    QVERIFY(QTest::qWaitForWindowExposed(&k));
    QVERIFY(VelmoTest::pickFromPopup(k.wwDBComboBox1, QStringLiteral("7")));
    TDayPlanner *p = k.DBPlanner1;
    QCOMPARE(p->dayCount(), 7);
    // Every day caption fits its column and keeps its date.
    const QFontMetrics fm = p->header()->fontMetrics();
    for (int d = 0; d < 7; ++d) {
        const QString caption = p->dayCaptionShown(d);
        QVERIFY2(fm.horizontalAdvance(caption) <= p->cellRect(d, 0).width(), qPrintable(caption));
        QVERIFY2(caption.contains(dec(14 + d, 0).date().toString(QStringLiteral("dd.MM."))), qPrintable(caption));
    }
    // The two-day entry lies over both its days in the all-day row, not over the third.
    QCOMPARE(p->items().size(), 1);
    // Columns 3 and 4 are 17 and 18 December, and column 5 is 19 December. The bar must start near
    // column 3, reach past the middle of column 4 and end before column 5.
    const QRect bar = p->headerItemRect(0);
    QVERIFY(bar.left() < p->cellRect(3, 0).left() + 5);
    QVERIFY(bar.right() > p->cellRect(4, 0).center().x());
    QVERIFY(bar.right() < p->cellRect(5, 0).left());

    // An hour's appointment in a narrow day, one grid line high: its caption on that line,
    // cut with "…", not the top of a second line.
    QVERIFY(VelmoTest::pickFromPopup(k.unitgroup, QStringLiteral("60 ")));
    Termine::Termin meeting;
    meeting.beginn = dec(15, 9);
    meeting.ende = dec(15, 10);
    meeting.betreff = QStringLiteral("Besprechung mit dem Kunden");
    Calendar::saveTermin(f.db(), meeting, true);
    QTest::mouseClick(k.findChild<QPushButton *>(QStringLiteral("btnaktualisieren")), Qt::LeftButton);
    const int at9 = itemStartingAt(p, dec(15, 9));
    QVERIFY(at9 >= 0);
    const QString shown = p->itemCaptionShown(at9);
    const QString full = QStringLiteral("09:00-10:00 Besprechung mit dem Kunden");
    // The caption must end in an ellipsis (U+2026), be more than just the ellipsis, and otherwise
    // be a prefix of the full "time subject" text.
    QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.size() > 1 && full.startsWith(shown.chopped(1)), qPrintable(shown));
    const QFontMetrics ifm = p->fontMetrics();
    QVERIFY(ifm.horizontalAdvance(shown) <= p->itemRect(at9).width());
    // A height below two line spacings plus two pixels means the item is one line high, so no
    // half-cut second line can show.
    QVERIFY(p->itemRect(at9).height() < 2 * ifm.lineSpacing() + 2);

    // The closing status line with failures wraps in the panel instead of being cut.
    Calendar::Sync::Result failed;
    failed.failures = 2;
    k.Label91->setText(Calendar::Sync::doneText(failed));
    QApplication::processEvents();
    QVERIFY(k.Label91->wordWrap());
    QVERIFY2(k.Label91->height() >= k.Label91->heightForWidth(k.Label91->width()),
             qPrintable(QStringLiteral("%1 < %2").arg(k.Label91->height()).arg(k.Label91->heightForWidth(k.Label91->width()))));
    k.close();

    // Month view: with more entries than lines, "+N weitere" takes the line after the last
    // shown entry and never lies over it.
    TMonthView m;
    m.resize(900, 600);
    m.setMonth(2026, 12);
    QList<PlannerItem> many;
    for (int i = 0; i < 12; ++i)
        many << item(QString::number(i), dec(17, 8 + i), dec(17, 9 + i));
    m.setItems(many);
    const QDate day = dec(17, 0).date();
    const int lines = m.shownLines(day);
    QVERIFY(lines > 0 && lines < 12);
    const QRect cell = m.dayRect(day);
    // The last shown entry can be clicked; below it is the "+N weitere" line, in the cell.
    QCOMPARE(m.itemAt(QPoint(cell.center().x(), cell.top() + 16 + (lines - 1) * 15 + 7)), lines - 1);
    QCOMPARE(m.itemAt(QPoint(cell.center().x(), cell.top() + 16 + lines * 15 + 7)), -1);
    QVERIFY(cell.top() + 16 + (lines + 1) * 15 <= cell.bottom() + 1);
}

// The click selects 10:00 on 15 December, so the letter typed afterwards opens the editor with the
// callback already registered.
void TestTerminkalender::typedLetterGoesToNotes() {
    CalendarFixture f;
    Clock::setFixed(dec(14, 8));
    TTerminkalender k;
    k.showDay(dec(15, 0).date(), true);
    k.show();
    QVERIFY(QTest::qWaitForWindowExposed(&k));
    TDayPlanner *p = k.DBPlanner1;
    QTest::mouseClick(p->viewport(), Qt::LeftButton, {}, p->cellRect(0, 10 * 60 / p->gridMinutes()).center());
    QString focused;
    onModal([&focused](QDialog *d) {
        auto *e = qobject_cast<TVelmoPlanItemEditor *>(d);
        // The dialog's focus (what keys reach once it is active) is in "Hinweis", after
        // the typed letter: the next letters go on there.
        QWidget *focus = d->focusWidget();
        // The name is stored so it can be compared after the dialog has closed. The rest of the
        // word is typed into whatever has focus, so the note reads "Anruf" only if the first
        // letter and the focus both went to the notes field.
        focused = focus ? focus->objectName() : QString();
        if (focus)
            QTest::keyClicks(focus, QStringLiteral("nruf"));
        QTest::mouseClick(e->OKBtn, Qt::LeftButton);
    });
    QTest::keyClicks(p, QStringLiteral("A"));
    QCOMPARE(focused, QStringLiteral("NotesMemo"));
    const QList<Termine::Termin> rows = Termine::select(f.db());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().notiz, QStringLiteral("Anruf"));
    QCOMPARE(rows.first().beginn, dec(15, 10));
    k.close();
}

// A save refused because another workstation changed the appointment while it was open:
// the message comes, the editor stays open with what was typed, and the next OK stores it
// over the row as read again.
void TestTerminkalender::refusedSaveKeepsTyped() {
    CalendarFixture f;
    Clock::setFixed(dec(14, 8));
    Termine::Termin t;
    t.beginn = dec(15, 10);
    t.ende = dec(15, 11);
    t.betreff = QStringLiteral("Besprechung");
    Calendar::saveTermin(f.db(), t, true);
    TTerminkalender k;
    k.showDay(dec(15, 0).date(), true);
    k.show();
    QVERIFY(QTest::qWaitForWindowExposed(&k));
    TDayPlanner *p = k.DBPlanner1;
    p->scrollToTime(QTime(9, 0));
    QStringList shownAfterRefusal;
    bool openAfterRefusal = false;
    onModal([&](QDialog *d) {
        auto *e = qobject_cast<TVelmoPlanItemEditor *>(d);
        e->SubjectEdit->selectAll();
        QTest::keyClicks(e->SubjectEdit, QStringLiteral("Besprechung mit Kunde"));
        QTest::keyClicks(e->NotesMemo, QStringLiteral("Unterlagen mitbringen"));
        // Meanwhile at another workstation.
        Clock::setFixed(dec(14, 8).addSecs(60));
        Termine::Termin other = Termine::find(f.db(), t.uid);
        other.ende = dec(15, 12);
        Termine::save(f.db(), other, false);
        Msg::Test::queue(int(QMessageBox::Ok));
        QTest::mouseClick(e->OKBtn, Qt::LeftButton);
        shownAfterRefusal = Msg::Test::shown();
        openAfterRefusal = e->isVisible() && e->SubjectEdit->text() == QStringLiteral("Besprechung mit Kunde") &&
                           e->NotesMemo->toPlainText() == QStringLiteral("Unterlagen mitbringen");
        QTest::mouseClick(e->OKBtn, Qt::LeftButton);
    });
    QTest::mouseDClick(p->viewport(), Qt::LeftButton, {}, p->itemRect(0).center());
    QCOMPARE(shownAfterRefusal.size(), 1);
    QVERIFY2(shownAfterRefusal.first().contains(QStringLiteral("an einem anderen Arbeitsplatz geändert")),
             qPrintable(shownAfterRefusal.first()));
    QVERIFY(openAfterRefusal);
    const Termine::Termin stored = Termine::find(f.db(), t.uid);
    QCOMPARE(stored.betreff, QStringLiteral("Besprechung mit Kunde"));
    QCOMPARE(stored.notiz, QStringLiteral("Unterlagen mitbringen"));
    QCOMPARE(VelmoTest::countRows(f.db(), QStringLiteral("TermineNeu")), 1);
    QCOMPARE(p->items().size(), 1);
    QCOMPARE(p->items().first().subject, QStringLiteral("Besprechung mit Kunde"));
    k.close();
}

// The slot is skipped when pdftotext is missing, because the checks read the PDF's text through
// it.
void TestTerminkalender::printedPages() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    CalendarFixture f;
    Clock::setFixed(dec(14, 8));
    Termine::Termin t;
    t.beginn = dec(15, 7, 30);
    t.ende = dec(15, 9);
    t.betreff = QStringLiteral("Frühbesprechung");
    Calendar::saveTermin(f.db(), t, true);
    TTerminkalender k;
    k.resize(1366, 768);
    k.showDay(dec(15, 0).date(), true);
    k.show();
    QVERIFY(QTest::qWaitForWindowExposed(&k));
    // Working period 8 to 17 in the settings; the entry at 7:30 widens the page to 7:00.
    k.wwDBSpinEdit1->setValue(8);
    k.wwDBSpinEdit2->setValue(17);
    QTemporaryDir dir;

    const QString day = dir.filePath(QStringLiteral("tag.pdf"));
    {
        // The printer lives in its own scope, so it is finished and destroyed before pdfText reads
        // the file.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(day);
        k.printTo(printer, false);
    }
    const QString text = pdfText(day);
    // The title names both days shown, 15 and 16 December, in the date form the window uses.
    QVERIFY2(text.contains(QStringLiteral("Terminkalender 15.12.2026 – 16.12.2026")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Frühbesprechung")));
    for (const char *hour : {"07:00", "08:00", "12:00", "16:00"})
        QVERIFY2(text.contains(QLatin1String(hour)), hour);
    QVERIFY(!text.contains(QLatin1String("06:00")));
    QVERIFY(text.contains(QLatin1String("Di. 15.12.2026")));
    // Drawn, not a screenshot: a small file.
    QVERIFY(QFileInfo(day).size() < 200 * 1024);

    const QString month = dir.filePath(QStringLiteral("monat.pdf"));
    // Page 1 is the month page. Printing it must switch the printer to landscape and give the
    // month name, the entry and the week column.
    k.PageControl1->setCurrentIndex(1);
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(month);
        k.printTo(printer, true);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
    }
    const QString mtext = pdfText(month);
    QVERIFY2(mtext.contains(QLatin1String("Dezember 2026")), qPrintable(mtext));
    QVERIFY(mtext.contains(QStringLiteral("Frühbesprechung")));
    QVERIFY(mtext.contains(QLatin1String("KW")));
    k.close();
}

// Two alerts go into one window, which must still be the same window after 100 ms and list the
// messages in call order. Closing it through its button removes it, and the next alert starts a
// fresh window with only the new message.
void TestTerminkalender::reminderAlert() {
    // Several reminders: one window lists them all and stays until it is closed.
    TGF::showAlert(QStringLiteral("Terminerinnerung"), QStringLiteral("10:00-11:00 Besprechung"));
    TGF::showAlert(QStringLiteral("Terminerinnerung"), QStringLiteral("10:15-10:30 Anruf"));
    QWidget *w = TGF::alertWindow();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QTest::qWait(100);
    QCOMPARE(TGF::alertWindow(), w);
    const QStringList shown = TGF::alertMessages();
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown.at(0).endsWith(QLatin1String("Besprechung")));
    QVERIFY(shown.at(1).endsWith(QLatin1String("Anruf")));
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnAlertSchliessen")), Qt::LeftButton);
    // QTRY_VERIFY polls, because the window may go away only after pending events are processed.
    QTRY_VERIFY(!TGF::alertWindow());
    TGF::showAlert(QStringLiteral("Terminerinnerung"), QStringLiteral("neu"));
    QCOMPARE(TGF::alertMessages().size(), 1);
    TGF::alertWindow()->close();
}

// Runs once per database engine row and is skipped when no CalDAV account is configured. Local
// settings are opened in the temporary root, because the password is stored there. Two
// appointments are saved: "Abgleich" on 4 June and "Einzeln" on 3 June.
void TestTerminkalender::synchronisation() {
    QFETCH(QString, engine);
    const auto account = VelmoTest::caldavAccount();
    if (!account)
        QSKIP(VelmoTest::kNoCalDav);
    VelmoTest::TempDataRoot root;
    TGF::FormCreate();
    VelmoTest::TestDatabase shared(engine, QLatin1String(TDM2::kShared));
    VelmoTest::createSchema(shared.db());
    TDM2 dm;
    DM2 = &dm;
    QCOMPARE(dm.local().open(root.path()), LocalSettings::OpenResult::Ok);
    Clock::setFixed(at(3, 7, 0));
    Termine::Termin t;
    t.betreff = QStringLiteral("Abgleich");
    t.beginn = at(4, 9, 0);
    t.ende = at(4, 10, 0);
    Calendar::saveTermin(shared.db(), t, true);
    Termine::Termin single = t;
    // Clearing the uid makes the second save a new row instead of overwriting the first.
    single.uid.clear();
    single.betreff = QStringLiteral("Einzeln");
    single.beginn = at(3, 9, 0);
    single.ende = at(3, 9, 30);
    Calendar::saveTermin(shared.db(), single, true);
    {
        TTerminkalender k;
        k.showDay(QDate(2024, 6, 3), true);
        k.show();
        QVERIFY(QTest::qWaitForWindowExposed(&k));
        bool paused = false;
        // The synchronising signal is tracked, so the test can check that reminders are paused
        // during a run and resumed after it.
        connect(&k, &TTerminkalender::synchronising, &k, [&paused](bool on) { paused = on; });

        // No address: a hint, nothing sent.
        QTest::mouseClick(k.btnsynchroni, Qt::LeftButton);
        QVERIFY(Msg::Test::shown().last().contains(QStringLiteral("Adresse")));

        // A server that does not answer: one clear message, the window as before.
        QTest::keyClicks(k.edtCalDavAdresse, QStringLiteral("http://127.0.0.1:1/kalender/"));
        QTest::mouseClick(k.btnsynchroni, Qt::LeftButton);
        QVERIFY(Msg::Test::shown().last().contains(QStringLiteral("nicht erreichbar (Verbindung abgelehnt)")));
        QCOMPARE(k.Label91->text(), QStringLiteral("Abgleich abgebrochen"));
        // The light says so too.
        QVERIFY(k.VrBlinkLed1->styleSheet().contains(QStringLiteral("#E00000")));
        QVERIFY(k.btnsynchroni->isEnabled() && !paused && !QApplication::overrideCursor());

        // The real server.
        k.edtCalDavAdresse->clear();
        QTest::keyClicks(k.edtCalDavAdresse, account->collection.toString());
        QTest::keyClicks(k.edtCalDavBenutzer, account->user);
        QTest::keyClicks(k.edtCalDavPasswort, account->password);
        // Saving the CalDAV fields must store the password in the local settings.
        QTest::mouseClick(k.btnCalDavSpeichern, Qt::LeftButton);
        QCOMPARE(LocalSettings::load(dm.localconnect()).calDavPasswort, account->password);
        k.pickSYNCTermine->setFocus();
        // The default start date is today minus 30 days: 3 June minus 30 days is 4 May. PageUp
        // moves it a month on, to 4 June, so "Einzeln" on 3 June falls before it and is not sent.
        QCOMPARE(k.pickSYNCTermine->date(), QDate(2024, 5, 4)); // today - 30
        QTest::keyClick(k.pickSYNCTermine, Qt::Key_PageUp);     // a month on
        QCOMPARE(k.pickSYNCTermine->date(), QDate(2024, 6, 4));
        QStringList texts;
        bool lockedWhileRunning = true;
        QTimer watch;
        // A zero-interval timer fires whenever the event loop runs during the synchronisation. It
        // records each distinct status text and checks the locked state while the export text is
        // shown.
        connect(&watch, &QTimer::timeout, &k, [&] {
            if (texts.isEmpty() || texts.last() != k.Label91->text())
                texts << k.Label91->text();
            // During the run: button off, reminders paused, indicator blinking.
            if (k.Label91->text() == QStringLiteral("Export von Terminen beginnt"))
                lockedWhileRunning = lockedWhileRunning && !k.btnsynchroni->isEnabled() && paused &&
                                     QApplication::overrideCursor();
        });
        watch.start(0);
        QTest::mouseClick(k.btnsynchroni, Qt::LeftButton);
        watch.stop();
        QCOMPARE(k.Label91->text(), QStringLiteral("Import und Export von Terminen erledigt"));
        QVERIFY(texts.contains(QStringLiteral("Export von Terminen beginnt")));
        QVERIFY(lockedWhileRunning);
        // After the run the picker shows the fixed today, 3 June, the light is green, and the
        // progress display is hidden.
        QCOMPARE(k.pickSYNCTermine->date(), QDate(2024, 6, 3));
        QVERIFY(k.VrBlinkLed1->styleSheet().contains(QStringLiteral("#00B000")));
        QVERIFY(!k.ProgressBar1->isVisible() && !k.Label44->isVisible() && !paused);
        CalDav::Client client(*account);
        // Only "Abgleich" reached the server, and the client must recognise its stored guidOutlook
        // as one of its own entries.
        QCOMPARE(client.list().size(), 1); // the entry before the chosen day stays home
        QVERIFY(client.owns(Termine::find(shared.db(), t.uid).guidOutlook));

        // The single transfer from the item's menu.
        TDayPlanner *p = k.DBPlanner1;
        // The item is found by subject because its index among the planner's items is not fixed.
        int index = -1;
        for (int i = 0; i < p->items().size(); ++i)
            if (p->items()[i].subject == QStringLiteral("Einzeln"))
                index = i;
        QVERIFY(index >= 0);
        p->scrollToTime(QTime(8, 0));
        Msg::Test::queue(int(QMessageBox::Ok));
        bool clicked = false;
        // The timer is armed before the right click, so it fires while the context menu is open.
        // It clicks the transfer action, and the confirmation that follows is answered by the
        // queued Ok.
        QTimer::singleShot(50, [&clicked] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction *a : menu->actions())
                if (a->text() == QStringLiteral("diesen Termin in den Kalenderserver übertragen")) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    clicked = true;
                }
        });
        // A right click on the item, delivered as the window system does: to the viewport.
        const QPoint pos = p->itemRect(index).center();
        // The event goes to the viewport with both local and global positions, as a real right
        // click would arrive.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, pos, p->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(p->viewport(), &menuEvent);
        QVERIFY(clicked);
        // The single transfer adds a second entry on the server and marks the local row's source
        // as CalDAV.
        QCOMPARE(Msg::Test::shown().last(), QStringLiteral("Termin in den Kalenderserver übertragen"));
        QCOMPARE(client.list().size(), 2);
        QCOMPARE(Termine::find(shared.db(), single.uid).quelle, QStringLiteral("CalDAV"));
        k.close();
    }
    // Cleared after the window's block has ended, so DM2 never points at a destroyed TDM2 while
    // the window exists.
    dm.closeShared();
    DM2 = nullptr;
}

// QTEST_MAIN supplies main with an application object and runs the slots. The moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestTerminkalender)
#include "test_terminkalender.moc"
