#include "calendar/kalender.h"
#include "calendar/ui/unit_terminkalender.h"
#include "calendar/ui/unit_velmoplanitemeditor.h"
#include "base/clock.h"
#include "base/gf.h"
#include "base/ui/msgbox.h"
#include "data/dataset.h"
#include "data/dm2.h"
#include "data/termine.h"
#include "platform/ui/dayplanner.h"
#include "platform/ui/recurrencedialog.h"
#include "caldavtest.h"
#include "testdb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>
#include <functional>

namespace {
QDateTime at(int d, int h, int m) {
    return QDateTime(QDate(2024, 6, d), QTime(h, m));
}
PlannerItem item(const QString &key, const QDateTime &s, const QDateTime &e) {
    PlannerItem i;
    i.key = key;
    i.start = s;
    i.end = e;
    i.subject = key;
    i.color = 65535;
    return i;
}
// Runs `act` on the next modal dialog once it is shown.
void onModal(std::function<void(QDialog *)> act) {
    QTimer::singleShot(0, [act] {
        for (int i = 0; i < 200; ++i) {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                act(d);
                return;
            }
            QTest::qWait(10);
        }
        QFAIL("no dialog");
    });
}
void drag(QWidget *w, const QPoint &from, const QPoint &to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}
} // namespace

class TestTerminkalender : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Msg::Test::enable(); }
    void cleanup() {
        Clock::reset();
        Msg::Test::clear();
    }
    void plannerDrag();
    void editorRules();
    void editorRecurrence();
    void window();
    void synchronisation();
};

void TestTerminkalender::plannerDrag() {
    TDayPlanner p;
    p.resize(700, 500);
    p.setFitToWindow(false);
    p.setDays(QDate(2024, 6, 3), 2);
    p.setGridMinutes(30);
    p.setItems({item(QStringLiteral("a"), at(3, 9, 0), at(3, 10, 0))});
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    p.scrollToTime(QTime(8, 0));
    QList<std::pair<QDateTime, QDateTime>> offered;
    bool accept = true;
    p.setChangeHandler([&](const PlannerItem &, const QDateTime &s, const QDateTime &e) {
        offered.append({s, e});
        return accept;
    });
    QWidget *vp = p.viewport();
    const int rh = p.rowHeight();

    // Move one hour down and one day to the right: the length stays.
    QRect r = p.itemRect(0);
    drag(vp, r.center(), r.center() + QPoint(p.cellRect(1, 0).left() - p.cellRect(0, 0).left(), 2 * rh));
    QCOMPARE(offered.size(), 1);
    QCOMPARE(offered.last(), std::make_pair(at(4, 10, 0), at(4, 11, 0)));
    QCOMPARE(p.items().first().start, at(4, 10, 0));

    // The lower edge: half an hour longer.
    r = p.itemRect(0);
    drag(vp, QPoint(r.center().x(), r.bottom() - 1), QPoint(r.center().x(), r.bottom() - 1 + rh));
    QCOMPARE(offered.last(), std::make_pair(at(4, 10, 0), at(4, 11, 30)));

    // The upper edge cannot pass the lower one.
    r = p.itemRect(0);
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
    QTest::mouseClick(vp, Qt::LeftButton, {}, p.cellRect(0, 20).center()); // 10:00 of the first day
    QTest::keyClicks(&p, QStringLiteral("B"));
    QCOMPARE(typed.size(), 1);
    QCOMPARE(typed.first().at(1).toDateTime(), at(3, 10, 0));
    QTest::mouseClick(vp, Qt::LeftButton, {}, p.itemRect(0).center());
    QTest::keyClick(&p, Qt::Key_Delete);
    QCOMPARE(del.size(), 1);
}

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
    QCOMPARE(d.ReminderDateTimePicker->time(), QTime(1, 30));
    QVERIFY(d.ReminderDateTimePicker->isEnabled());
    QVERIFY(d.WarningPanel->isHidden());

    // End 10:00 -> 09:00 with the arrow key while the start is 09:00: the start goes to 08:59.
    d.EndTimeDateTimePicker->setFocus();
    QTest::keyClick(d.EndTimeDateTimePicker, Qt::Key_Down);
    QCOMPARE(d.EndTimeDateTimePicker->time(), QTime(9, 0));
    QCOMPARE(d.StartTimeDateTimePicker->time(), QTime(8, 59));
    // The start past the end moves the end.
    d.StartTimeDateTimePicker->setFocus();
    QTest::keyClick(d.StartTimeDateTimePicker, Qt::Key_Up);
    QTest::keyClick(d.StartTimeDateTimePicker, Qt::Key_Up);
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
    d.StartDateDateTimePicker->setCurrentSection(QDateTimeEdit::DaySection);
    for (int k = 0; k < 15; ++k)
        QTest::keyClick(d.StartDateDateTimePicker, Qt::Key_Down);
    QCOMPARE(d.StartDateDateTimePicker->date(), QDate(2024, 6, 5));
    QVERIFY(d.WarningPanel->isVisible());

    // OK refuses an end before the start.
    d.EndDateDateTimePicker->setFocus();
    d.EndDateDateTimePicker->setCurrentSection(QDateTimeEdit::DaySection);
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

    PlannerItem back = i;
    d.FormToItem(back);
    QCOMPARE(back.reminderMinutes, 90);
    QCOMPARE(back.url, QStringLiteral("K-4711"));
    QCOMPARE(back.attachment, QStringLiteral("OBJ"));
    QCOMPARE(back.recurrency, i.recurrency);
    QCOMPARE(back.start, at(5, 10, 59));
    QCOMPARE(back.end, at(5, 11, 0));
}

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
        const QModelIndex weekly = view->model()->index(2, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(weekly).center());
        QVERIFY(r->chkWochentage[0]->isChecked()); // the appointment's Monday
        QTest::mouseClick(r->chkWochentage[2], Qt::LeftButton);
        QTest::mouseClick(dlg->findChild<QWidget *>(QStringLiteral("rbAnzahl")), Qt::LeftButton);
        r->spinAnzahl->selectAll();
        QTest::keyClicks(r->spinAnzahl, QStringLiteral("4"));
        dlg->accept();
    });
    QTest::mouseClick(d.SpeedButton1, Qt::LeftButton);
    QCOMPARE(d.recurrency(), QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4"));
    QVERIFY(d.lblSerie->text().contains(QStringLiteral("Mo, Mi")));
}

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
        const QPoint cell = p->cellRect(0, 9 * 60 / p->gridMinutes()).center();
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
    QVERIFY(QFile::exists(Kalender::settingsFile()));
    dm.announceClose();
    DM2 = nullptr;
}

void TestTerminkalender::synchronisation() {
    const auto account = VelmoTest::caldavAccount();
    if (!account)
        QSKIP(VelmoTest::kNoCalDav);
    VelmoTest::TempDataRoot root;
    TGF::FormCreate();
    VelmoTest::TestDatabase shared(QStringLiteral("sqlite"), QLatin1String(TDM2::kShared));
    VelmoTest::createSchema(shared.db());
    TDM2 dm;
    DM2 = &dm;
    QCOMPARE(dm.local().open(root.path()), LocalSettings::OpenResult::Ok);
    Clock::setFixed(at(3, 7, 0));
    Termine::Termin t;
    t.betreff = QStringLiteral("Abgleich");
    t.beginn = at(4, 9, 0);
    t.ende = at(4, 10, 0);
    Kalender::saveTermin(shared.db(), t, true);
    Termine::Termin single = t;
    single.uid.clear();
    single.betreff = QStringLiteral("Einzeln");
    single.beginn = at(3, 9, 0);
    single.ende = at(3, 9, 30);
    Kalender::saveTermin(shared.db(), single, true);
    {
        TTerminkalender k;
        k.showDay(QDate(2024, 6, 3), true);
        k.show();
        QVERIFY(QTest::qWaitForWindowExposed(&k));
        bool paused = false;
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
        QTest::mouseClick(k.btnCalDavSpeichern, Qt::LeftButton);
        QCOMPARE(LocalSettings::load(dm.localconnect()).calDavPasswort, account->password);
        k.pickSYNCTermine->setFocus();
        QCOMPARE(k.pickSYNCTermine->date(), QDate(2024, 5, 4)); // today - 30
        k.pickSYNCTermine->setSelectedSection(QDateTimeEdit::MonthSection);
        QTest::keyClick(k.pickSYNCTermine, Qt::Key_Up);
        QCOMPARE(k.pickSYNCTermine->date(), QDate(2024, 6, 4));
        QStringList texts;
        bool lockedWhileRunning = true;
        QTimer watch;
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
        QCOMPARE(k.pickSYNCTermine->date(), QDate(2024, 6, 3));
        QVERIFY(k.VrBlinkLed1->styleSheet().contains(QStringLiteral("#00B000")));
        QVERIFY(!k.ProgressBar1->isVisible() && !k.Label44->isVisible() && !paused);
        CalDav::Client client(*account);
        QCOMPARE(client.list().size(), 1); // the entry before the chosen day stays home
        QVERIFY(client.owns(Termine::find(shared.db(), t.uid).guidOutlook));

        // The single transfer from the item's menu.
        TDayPlanner *p = k.DBPlanner1;
        int index = -1;
        for (int i = 0; i < p->items().size(); ++i)
            if (p->items()[i].subject == QStringLiteral("Einzeln"))
                index = i;
        QVERIFY(index >= 0);
        p->scrollToTime(QTime(8, 0));
        Msg::Test::queue(int(QMessageBox::Ok));
        bool clicked = false;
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
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, pos, p->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(p->viewport(), &menuEvent);
        QVERIFY(clicked);
        QCOMPARE(Msg::Test::shown().last(), QStringLiteral("Termin in den Kalenderserver übertragen"));
        QCOMPARE(client.list().size(), 2);
        QCOMPARE(Termine::find(shared.db(), single.uid).quelle, QStringLiteral("CalDAV"));
        k.close();
    }
    dm.announceClose();
    DM2 = nullptr;
}

QTEST_MAIN(TestTerminkalender)
#include "test_terminkalender.moc"
