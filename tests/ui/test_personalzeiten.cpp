/*
 * Qt Test cases drive the absence-times window TPersonalZeiten against a freshly created test
 * database, checking its year planner, remaining-vacation and overtime sums, grids, search lists,
 * keys and record editing. Cases with a _data twin run once per engine row from addEngineRows;
 * searchLists and keys run only on sqlite. A Fixture fixes the clock to 07.03.2024 14:05:09, logs
 * in "anna", puts messages into test mode, builds the schema, inserts two employees and books two
 * vacation absences for Berger, then opens the window. Tests act through named child widgets,
 * emitted signals and simulated input. They read results from the window's datasets and labels,
 * from the database, and from messages gathered in Msg::Test::shown().
 */
#include "absence/absence_dataset.h"
#include "absence/ui/unit_personalzeiten.h"
#include "base/clock.h"
#include "base/session.h"
#include "base/typed.h"
#include "base/ui/msgbox.h"
#include "data/db.h"
#include "platform/ui/multimonthplanner.h"
#include "strictwarnings.h"
#include "testdb.h"
#include "uitest.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace Absence;

namespace {
// Absence stamps are whole days at midnight, so loaded datumvon/datumbis values compare equal to
// day(y, m, d) only when the time part is 00:00.
QDateTime day(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// Two employees: Adler without absences, Berger with absences starting in 2023 and 2025.
struct Fixture {
    // The clock is fixed and "anna" logged in before anything is booked, because newFehlzeit and
    // saveFehlzeit stamp the protocol with Clock::now() and that user name; newAbsence compares
    // that text character for character.
    explicit Fixture(const QString &engine) : t(engine) {
        Clock::setFixed(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)));
        session().anmelden(QStringLiteral("anna"), {}, {});
        Msg::Test::enable();
        Msg::Test::clear();
        QSqlDatabase db = t.db();
        VelmoTest::createSchema(db);
        // Adler (3) is inactive with colour 0 and 28 days; Berger (7) is active with 30 days.
        // searchLists relies on Berger being the only active employee.
        const char *ins = "INSERT INTO Personal (Personalnummer, Nachname, Vorname, Farbe, aktiv, "
                          "UrlaubsanspruchTage) VALUES (?, ?, ?, ?, ?, ?)";
        Db::run(db, QLatin1String(ins), {3, QStringLiteral("Adler"), QStringLiteral("Eva"), 0, false, 28.0});
        Db::run(db, QLatin1String(ins),
                {7, QStringLiteral("Berger"), QStringLiteral("Anna"), 65280, true, 30.0});
        // Friday 14.03.2025 is a holiday marked to be taken into account; yearViewMove moves
        // Berger's week onto it so the day count drops from 5 to 4.
        Db::run(db, QStringLiteral("INSERT INTO FeiertagNamen (Datum, beruecksichtigen) VALUES (?, ?)"),
                {Db::dateValue(QDate(2025, 3, 14)), true});
        // Mirrors the Berger row inserted above (number 7, same colour), so both bookings belong
        // to that employee.
        const Mitarbeiter berger{7, QStringLiteral("Berger"), QStringLiteral("Anna"), 65280};
        first = book(berger, day(2023, 5, 2), day(2023, 5, 5));
        second = book(berger, day(2025, 3, 3), day(2025, 3, 7));
        // The window is built only after the data exists, so its first load already sees both
        // employees and Berger's absences; the Fixture owns it and deletes it.
        w = new TPersonalZeiten(db);
        w->show();
    }
    // The window is deleted first, while the database members it was given are still alive; root
    // and t are destroyed only after this body. Message test mode and the fixed clock are then
    // reset so later cases start clean.
    ~Fixture() {
        delete w;
        Msg::Test::enable(false);
        Clock::reset();
    }
    // Creates the absence through the same helpers the application uses, sets its span, applies
    // the type "Urlaub" and saves. It returns r.id as it stands after saving, which tests compare
    // with dataset values and planner keys.
    QVariant book(const Mitarbeiter &ma, const QDateTime &von, const QDateTime &bis) {
        Fehlzeit r = newFehlzeit(ma, Clock::now(), QStringLiteral("anna"));
        r.datumvon = von;
        r.datumbis = bis;
        applyTypeChoice(r, {QStringLiteral("Urlaub"), true, 255, 0});
        saveFehlzeit(t.db(), r, Clock::now(), QStringLiteral("anna"));
        return r.id;
    }
    // Looks a child up by object name; findChild yields nullptr when no child has that name.
    template <typename T> T *find(const char *name) { return w->findChild<T *>(QLatin1String(name)); }
    // Simulates the user leaving a field: setText does not emit editingFinished, so the signal is
    // sent by hand to trigger the form's handling of the finished input.
    void leave(const char *field, const QString &text) {
        QLineEdit *e = find<QLineEdit>(field);
        e->setText(text);
        emit e->editingFinished();
    }
    // root is declared before t, so t is destroyed first. Its path also serves as the target
    // folder for the overtime export.
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t;
    // IDs of Berger's 2023 and 2025 absences, in that order.
    QVariant first, second;
    TPersonalZeiten *w = nullptr;
};
} // namespace

// initTestCase runs once before all cases; each case builds its own Fixture, so no window or
// database survives from one case to the next.
class TestPersonalZeiten : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void yearAndSummary_data() { VelmoTest::addEngineRows(); }
    void yearAndSummary();
    void newAbsence_data() { VelmoTest::addEngineRows(); }
    void newAbsence();
    void refusedEditKeepsEmployee_data() { VelmoTest::addEngineRows(); }
    void refusedEditKeepsEmployee();
    void yearViewMove_data() { VelmoTest::addEngineRows(); }
    void yearViewMove();
    void overtimePayout_data() { VelmoTest::addEngineRows(); }
    void overtimePayout();
    void searchLists();
    void typedDateTakenOver_data() { VelmoTest::addEngineRows(); }
    void typedDateTakenOver();
    void deletedOrChangedElsewhere_data() { VelmoTest::addEngineRows(); }
    void deletedOrChangedElsewhere();
    void typedTypeBookedAtOnce_data() { VelmoTest::addEngineRows(); }
    void typedTypeBookedAtOnce();
    void keys();
};

void TestPersonalZeiten::yearAndSummary() {
    QFETCH(QString, engine);
    Fixture f(engine);
    QCOMPARE(f.w->currentPersonalnummer(), 3); // first by surname, no absences
    QCOMPARE(f.find<QSpinBox>("edtJahr")->value(), 2024);
    QCOMPARE(f.find<QLabel>("lblResturlaubSumme")->text(), QStringLiteral("0,00"));
    QVERIFY(f.w->yearView()->items().isEmpty());
    // Locating Berger makes his 2025 absence current (see deletedOrChangedElsewhere), and both the
    // year spin box and the planner follow to 2025.
    QVERIFY(f.w->locate(7));
    QCOMPARE(f.find<QSpinBox>("edtJahr")->value(), 2025);
    QCOMPARE(f.w->yearView()->year(), 2025);
    QCOMPARE(f.w->yearView()->items().size(), 2);
    // Both of Berger's absences are planner items; item 1 is the 2025 one, and its hint joins the
    // type with the span in dd.MM.yyyy form.
    QCOMPARE(f.w->yearView()->items().at(1).hint, QStringLiteral("Urlaub 03.03.2025-07.03.2025"));
    // -4 (2023) and -5 (2025), both on the default vacation year 2024.
    QCOMPARE(f.find<QLabel>("lblResturlaubSumme")->text(), QStringLiteral("-9,00"));
    // Deduction of the current row: 03.03 to 07.03.2025 is Monday to Friday, five working days,
    // hence -5.
    QCOMPARE(f.find<QLineEdit>("edtAbzugUrlaubTage")->text(), QStringLiteral("-5"));
    const QAbstractItemModel *grid = f.find<QTableView>("wwDBGrid1")->model();
    Dataset *m = f.w->fehlzeiten();
    DatasetModel *cols = m->model();
    // Column indexes come from the dataset model and are used on the grid model, so the grid must
    // keep the dataset's column order while showing its own titles: Urlaubstage as
    // BerechneterUrlaub, AbzugUrlaubJahr as Jahr.
    QCOMPARE(grid->headerData(cols->columnOf(QStringLiteral("Urlaubstage")), Qt::Horizontal).toString(),
             QStringLiteral("BerechneterUrlaub"));
    QCOMPARE(grid->headerData(cols->columnOf(QStringLiteral("AbzugUrlaubJahr")), Qt::Horizontal).toString(),
             QStringLiteral("Jahr"));
    // The type's colour on Tage, with a readable text.
    const QModelIndex tage = cols->index(m->currentRow(), cols->columnOf(QStringLiteral("Tage")));
    QCOMPARE(tage.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
    QCOMPARE(tage.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    // A deduction of its own shows in red.
    QVERIFY(m->setValue(QStringLiteral("AbzugUrlaubTage"), -3));
    QCOMPARE(cols->index(m->currentRow(), cols->columnOf(QStringLiteral("AbzugUrlaubTage")))
                 .data(Qt::BackgroundRole)
                 .value<QBrush>()
                 .color(),
             QColor(Qt::red));
    m->cancel();
}

void TestPersonalZeiten::newAbsence() {
    QFETCH(QString, engine);
    Fixture f(engine);
    QVERIFY(f.w->locate(7));
    // A new absence starts with the clock's date as beginning and an empty end.
    QVERIFY(f.w->newFehlzeit());
    Dataset *m = f.w->fehlzeiten();
    QCOMPARE(m->state(), Dataset::State::Insert);
    QCOMPARE(f.find<QLineEdit>("edtDatumvon")->text(), QStringLiteral("07.03.2024"));
    QVERIFY(f.find<QLineEdit>("edtDatumbis")->text().isEmpty());
    // Leaving the beginning with an empty end copies the beginning into the end.
    f.leave("edtDatumvon", QStringLiteral("11.03.2024"));
    QCOMPARE(f.find<QLineEdit>("edtDatumbis")->text(), QStringLiteral("11.03.2024"));
    QComboBox *type = f.find<QComboBox>("wwDBLookupCombo5");
    type->setCurrentIndex(type->findText(QStringLiteral("Urlaub")));
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
    // emitted by hand; choosing the type books the row at once, as the Browse state below shows.
    emit type->activated(type->currentIndex());
    QCOMPARE(m->state(), Dataset::State::Browse);
    const Fehlzeit r = fehlzeitAt(*m, m->currentRow());
    QVERIFY(!r.isNew());
    const DatasetModel *cols = m->model();
    // The grid's ID cell shows the new id, so the displayed row was refreshed after the insert.
    QCOMPARE(
        cols->index(m->currentRow(), cols->columnOf(QStringLiteral("ID"))).data(Qt::DisplayRole).toString(),
        r.id.toString());
    // 11.03.2024 is a single Monday, so one vacation day is taken: -1.
    QCOMPARE(r.urlaubstage, -1.0);
    // Two protocol lines with the fixed clock and user: one from creating the row, one from saving
    // it.
    QCOMPARE(r.protokoll, QStringLiteral("07.03.2024 14:05:09 NEU: anna\r\n07.03.2024 14:05:09 anna\r\n"));
    QCOMPARE(f.w->yearView()->items().size(), 3);
    QVERIFY(Msg::Test::shown().isEmpty());
}

void TestPersonalZeiten::refusedEditKeepsEmployee() {
    QFETCH(QString, engine);
    Fixture f(engine);
    QVERIFY(f.w->locate(7));
    f.find<QLineEdit>("edtBemerkung")->setText(QStringLiteral("x"));
    // setText emits textChanged but not textEdited, so the user-edit signal is sent by hand to
    // start the edit.
    emit f.find<QLineEdit>("edtBemerkung")->textEdited(QStringLiteral("x"));
    // 10.03.2025 lies after the row's end 07.03.2025, so this pending edit cannot be saved.
    f.leave("edtDatumvon", QStringLiteral("10.03.2025"));
    QCOMPARE(f.w->fehlzeiten()->state(), Dataset::State::Edit);
    // Switching employees first tries to save the pending edit; the refusal keeps employee 7 and
    // the typed note.
    QVERIFY(!f.w->locate(3));
    QCOMPARE(Msg::Test::shown(),
             QStringList{QStringLiteral("DatumEnde kann nicht kleiner DatumBeginn sein")});
    QCOMPARE(f.w->currentPersonalnummer(), 7);
    QCOMPARE(f.w->fehlzeiten()->state(), Dataset::State::Edit);
    QCOMPARE(fehlzeitAt(*f.w->fehlzeiten(), f.w->fehlzeiten()->currentRow()).bemerkung, QStringLiteral("x"));

    // Closing books the edit: refused, the window stays open with the row as typed.
    Msg::Test::clear();
    QVERIFY(!f.w->close());
    QVERIFY(f.w->isVisible());
    QCOMPARE(Msg::Test::shown(),
             QStringList{QStringLiteral("DatumEnde kann nicht kleiner DatumBeginn sein")});
    QCOMPARE(f.w->currentPersonalnummer(), 7);
    QCOMPARE(f.w->fehlzeiten()->state(), Dataset::State::Edit);
    // Restoring the original beginning makes the edit valid, so closing can save it and succeed.
    f.leave("edtDatumvon", QStringLiteral("03.03.2025"));
    QVERIFY(f.w->close());
    QCOMPARE(f.w->fehlzeiten()->state(), Dataset::State::Browse);
    // Reopening and switching away and back must recompute the same remaining vacation; the check
    // against 0,00 keeps the comparison from passing on a reset label.
    const QString rest = f.find<QLabel>("lblResturlaubSumme")->text();
    f.w->show();
    QVERIFY(f.w->locate(3));
    QVERIFY(f.w->locate(7));
    QCOMPARE(f.find<QLabel>("lblResturlaubSumme")->text(), rest);
    QVERIFY(rest != QStringLiteral("0,00"));
}

// Another workstation deletes or changes the absence being edited: after the message the
// rows, the form, the year view and the remaining vacation show what is stored.
void TestPersonalZeiten::deletedOrChangedElsewhere() {
    QFETCH(QString, engine);
    Fixture f(engine);
    QVERIFY(f.w->locate(7));
    QCOMPARE(f.find<QLabel>("lblResturlaubSumme")->text(), QStringLiteral("-9,00"));
    Dataset *m = f.w->fehlzeiten();
    QCOMPARE(m->value(QStringLiteral("ID")), f.second);
    // Types through real key clicks so the edit starts the way a user's would.
    auto typeNote = [&](const QString &text) {
        QLineEdit *e = f.find<QLineEdit>("edtBemerkung");
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    };
    auto post = [&] { QTest::mouseClick(f.find<QToolButton>("btnFehlzeitUebernehmen"), Qt::LeftButton); };
    typeNote(QStringLiteral("Ferien"));
    QCOMPARE(m->state(), Dataset::State::Edit);
    const QString conn = QStringLiteral("zweiter");
    {
        // The second connection's handle is dropped at the end of this block; the connection
        // itself is closed by name at the end of the case.
        const QSqlDatabase other = f.t.openAnother(conn);
        Db::run(other, QStringLiteral("DELETE FROM Fehlzeiten WHERE ID = ?"), {f.second});
    }
    Msg::Test::clear();
    post();
    QCOMPARE(Msg::Test::shown(),
             QStringList{QStringLiteral("Die Fehlzeit ist nicht mehr vorhanden; sie wurde inzwischen gelöscht.")});
    QCOMPARE(m->state(), Dataset::State::Browse);
    // Only the 2023 absence is left and becomes current, so the remaining vacation falls to its -4
    // and the note field shows that row's empty note.
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->value(QStringLiteral("ID")), f.first);
    for (const auto &item : f.w->yearView()->items())
        QVERIFY2(!item.hint.contains(QLatin1String("03.03.2025")), qPrintable(item.hint));
    QCOMPARE(f.find<QLabel>("lblResturlaubSumme")->text(), QStringLiteral("-4,00"));
    QCOMPARE(f.find<QLineEdit>("edtBemerkung")->text(), QString());
    Msg::Test::clear();
    // With nothing pending, the same button shows no message.
    post(); // nothing pending: no message again
    QVERIFY(Msg::Test::shown().isEmpty());

    // changed meanwhile: the row and the remaining vacation are read again
    typeNote(QStringLiteral("Hochzeit"));
    {
        const QSqlDatabase other = f.t.openAnother(conn);
        // The row's deduction is changed to -2 elsewhere; after the conflict message the label
        // shows -2,00, so the sum is read again from the stored data.
        Db::run(other, QStringLiteral("UPDATE Fehlzeiten SET Bemerkung = 'Umzug', AbzugUrlaubTage = -2 WHERE ID = ?"),
                {f.first});
    }
    Msg::Test::clear();
    post();
    QCOMPARE(Msg::Test::shown(), QStringList{Db::changedElsewhereMessage()});
    QCOMPARE(m->state(), Dataset::State::Browse);
    QCOMPARE(f.find<QLineEdit>("edtBemerkung")->text(), QStringLiteral("Umzug"));
    QCOMPARE(f.find<QLabel>("lblResturlaubSumme")->text(), QStringLiteral("-2,00"));
    Db::closeConnection(conn);
}

void TestPersonalZeiten::yearViewMove() {
    QFETCH(QString, engine);
    Fixture f(engine);
    QVERIFY(f.w->locate(7));
    MultiMonthPlanner *p = f.w->yearView();
    // 03.03.2025-07.03.2025 moved by a week: 10.03-14.03 with the counted holiday on 14.03.
    QVERIFY(p->moveItem(f.second, 7));
    Fehlzeit s = *loadFehlzeit(f.t.db(), f.second);
    QCOMPARE(s.datumvon, day(2025, 3, 10));
    QCOMPARE(s.datumbis, day(2025, 3, 14));
    QCOMPARE(s.werktage, 4.0);
    QCOMPARE(s.enthFreitage, 0.0);
    QCOMPARE(s.abzugUrlaubTage, -4.0);
    // Three protocol lines: creation, saving, and the move.
    QCOMPARE(s.protokoll.count(QStringLiteral("\r\n")), 3);

    // A drag with the mouse by two days.
    p->resize(31 * 30 + 100, 400);
    const QPoint from = p->cellCenter(QDate(2025, 3, 11));
    QTest::mousePress(p, Qt::LeftButton, {}, from);
    QTest::mouseMove(p, p->cellCenter(QDate(2025, 3, 13)));
    // Dragging from 11.03 to 13.03 moves by two days, so the start 10.03 becomes 12.03.
    QTest::mouseRelease(p, Qt::LeftButton, {}, p->cellCenter(QDate(2025, 3, 13)));
    QCOMPARE(loadFehlzeit(f.t.db(), f.second)->datumvon, day(2025, 3, 12));

    // A refused pending edit on the other row refuses the move; the bar stays.
    Dataset *m = f.w->fehlzeiten();
    QVERIFY(m->setCurrentRow(m->findRow(QStringLiteral("ID"), f.first)));
    // An end of 01.01.2023 lies before the 2023 row's beginning of 02.05.2023, leaving a pending
    // edit that cannot be saved.
    f.leave("edtDatumbis", QStringLiteral("01.01.2023"));
    Msg::Test::clear();
    // The move saves the pending edit first; since that fails, neither the stored absence nor the
    // planner bar moves.
    QVERIFY(!p->moveItem(f.second, 1));
    QCOMPARE(Msg::Test::shown(),
             QStringList{QStringLiteral("DatumEnde kann nicht kleiner DatumBeginn sein")});
    QCOMPARE(loadFehlzeit(f.t.db(), f.second)->datumvon, day(2025, 3, 12));
    for (const Planner::Item &it : p->items())
        if (it.key == f.second)
            QCOMPARE(it.start, QDate(2025, 3, 12));
}

void TestPersonalZeiten::overtimePayout() {
    QFETCH(QString, engine);
    Fixture f(engine);
    QVERIFY(f.w->locate(7));
    Dataset *ds = f.w->ueberstunden();
    DatasetModel *m = ds->model();
    QVERIFY(f.w->newUeberstunde());
    // A new overtime row starts with 1 hour.
    QCOMPARE(ueberstundeAt(*ds, ds->currentRow()).stunden, 1.0);
    QVERIFY(m->setData(m->index(ds->currentRow(), m->columnOf(QStringLiteral("Stunden"))),
                       QStringLiteral("5"), Qt::EditRole));
    // Ticking Auszahlung marks the row as a payout; the 5 hours entered are stored as -5 below.
    QVERIFY(m->setData(m->index(ds->currentRow(), m->columnOf(QStringLiteral("Auszahlung"))), Qt::Checked,
                       Qt::CheckStateRole));
    // Typed dates in the form of the date fields; other text is refused.
    const QModelIndex datum = m->index(ds->currentRow(), m->columnOf(QStringLiteral("Datum")));
    QVERIFY(!m->setData(datum, QStringLiteral("morgen"), Qt::EditRole));
    // Day and month without leading zeros are accepted and read as 08.03.2024.
    QVERIFY(m->setData(datum, QStringLiteral("8.3.2024"), Qt::EditRole));
    QVERIFY(f.w->postUeberstunde());
    QSqlQuery stored = Db::run(f.t.db(), QStringLiteral("SELECT Datum, Stunden FROM PersonalUeberstunden "
                                                        "WHERE Personalnummer = 7"));
    QVERIFY(stored.next());
    QCOMPARE(Db::toDate(stored.value(0)), QDate(2024, 3, 8));
    QCOMPARE(stored.value(1).toDouble(), -5.0);
    QCOMPARE(f.find<QLabel>("lblUeberstundenSumme")->text(), QStringLiteral("Summe: -5,00"));
    QCOMPARE(f.find<QLineEdit>("edtSummeUeberstunden")->text(), QStringLiteral("-5,00"));
    // The sum dataset holds the account's sum as S1.
    auto *summe = f.find<QAbstractItemModel>("querysumme");
    QVERIFY(summe);
    QCOMPARE(summe->rowCount(), 1);
    QCOMPARE(summe->headerData(0, Qt::Horizontal).toString(), QStringLiteral("S1"));
    QCOMPARE(summe->index(0, 0).data().toDouble(), -5.0);

    // A title click sorts the grid; the current row and the record buttons follow the
    // rows as shown.
    QVERIFY(f.w->newUeberstunde());
    // The second row takes the clock's date 07.03.2024 and default +1; as the comment says, it is
    // row 0 in the dataset.
    QVERIFY(f.w->postUeberstunde()); // +1 on 07.03.2024, stored before the payout of 08.03.2024
    QCOMPARE(ueberstundeAt(*ds, 0).stunden, 1.0);
    auto *grid = f.find<QTableView>("wwDBGrid3");
    emit grid->horizontalHeader()->sectionClicked(m->columnOf(QStringLiteral("Datum")));
    // The first click sorts ascending and the second descending, so the grid shows 08.03 (-5) in
    // row 0 and 07.03 (+1) in row 1.
    emit grid->horizontalHeader()->sectionClicked(m->columnOf(QStringLiteral("Datum"))); // newest first
    grid->setCurrentIndex(grid->model()->index(1, 0));
    // Choosing grid row 1 makes the +1 row current in the dataset, so the grid's order maps back
    // to dataset rows.
    QCOMPARE(ueberstundeAt(*ds, ds->currentRow()).stunden, 1.0);
    f.find<QToolButton>("btnUeberstundeLetzter")->click();
    // "Last" follows the shown order: in dataset order the last row is +1, but in the grid it is
    // the top row, -5.
    QCOMPARE(ueberstundeAt(*ds, ds->currentRow()).stunden, -5.0);
    QCOMPARE(grid->currentIndex().row(), 0);

    const QString file = f.root.path() + QStringLiteral("Ueberstundenliste.xls");
    // The export's prompts take these queued answers: the file name, then No.
    Msg::Test::queue(file);
    Msg::Test::queue(int(QMessageBox::No));
    f.w->exportUeberstunden();
    QFile x(file);
    QVERIFY(x.open(QIODevice::ReadOnly));
    const QByteArray sylk = x.readAll();
    // The file is written in SYLK format; a K entry holds a cell value, here the payout's -5.
    QVERIFY(sylk.startsWith("ID;PWXL"));
    QVERIFY(sylk.contains("K-5"));
}

void TestPersonalZeiten::searchLists() {
    Fixture f(QStringLiteral("sqlite"));
    QComboBox *alle = f.find<QComboBox>("wwDBLookupCombo1");
    QComboBox *aktiv = f.find<QComboBox>("wwDBLookupCombo2");
    QCOMPARE(aktiv->count(), 1); // only Berger is active
    // The datasets carry their names, as settings and report templates address them.
    for (const char *name : {"tableFehlzeiten", "queryUEStunden", "tableResturlaubMA", "querySucheP", "querysucheP2",
                             "querysumme"})
        QVERIFY2(f.w->findChild<QObject *>(QLatin1String(name)), name);
    alle->setEditText(QStringLiteral("Adler"));
    aktiv->setEditText(QStringLiteral("berger"));
    // Matching ignores case: "berger" finds Berger in the list of active employees.
    QTest::keyClick(aktiv, Qt::Key_Return);
    QCOMPARE(f.w->currentPersonalnummer(), 7);
    // Choosing in one list clears the text left in the other, so the two lists do not show
    // different employees.
    QVERIFY(alle->currentText().isEmpty());
    alle->setEditText(QStringLiteral("Niemand"));
    QTest::keyClick(alle, Qt::Key_Return);
    // A name not in the list gives a message and leaves the current employee unchanged.
    QCOMPARE(Msg::Test::shown(), QStringList{QStringLiteral("Nicht in Liste vorhanden")});
    QCOMPARE(f.w->currentPersonalnummer(), 7);
    // An entry clicked in the popup is taken.
    QVERIFY(QTest::qWaitForWindowExposed(f.w));
    QVERIFY(f.w->screen()->availableGeometry().contains(f.w->geometry())); // opens within the screen
    // Every grid leaves room for its titles.
    for (const char *grid : {"wwDBGrid1", "wwDBGrid2", "wwDBGrid3"})
        QCOMPARE(VelmoTest::cutTitles(f.find<QTableView>(grid)), QStringList());
    auto *rest = f.find<QTableView>("wwDBGrid2"); // both columns beside the year view
    // The remaining-vacation grid fits all its columns without scrolling sideways.
    QVERIFY(rest->viewport()->width() >= rest->horizontalHeader()->length());
    QVERIFY(VelmoTest::pickFromPopup(alle, QStringLiteral("Adler")));
    QCOMPARE(f.w->currentPersonalnummer(), 3);
    QCOMPARE(alle->currentText(), QStringLiteral("Adler"));
    QVERIFY(VelmoTest::pickFromPopup(alle, QStringLiteral("Berger")));
    QCOMPARE(f.w->currentPersonalnummer(), 7);
    // The lists open within the screen, also the one at the window's right edge.
    for (QComboBox *c : {alle, aktiv}) {
        c->showPopup();
        QWidget *popup = c->view()->window();
        QTRY_VERIFY(popup->isVisible());
        // The popup's geometry must lie within the available screen area, including the list at
        // the window's right edge.
        QVERIFY(c->screen()->availableGeometry().contains(popup->geometry()));
        c->hidePopup();
    }
}

void TestPersonalZeiten::typedDateTakenOver() {
    QFETCH(QString, engine);
    Fixture f(engine);
    QVERIFY(QTest::qWaitForWindowActive(f.w));
    QVERIFY(f.w->locate(7));
    QCOMPARE(fehlzeitAt(*f.w->fehlzeiten(), f.w->fehlzeiten()->currentRow()).id, f.second);
    auto *bis = f.find<QLineEdit>("edtDatumbis");
    auto *post = f.find<QToolButton>("btnFehlzeitUebernehmen");
    const auto storedBis = [&f] {
        return Db::toDate(
            Db::scalar(f.t.db(), QStringLiteral("SELECT Datumbis FROM Fehlzeiten WHERE ID = ?"), {f.second}));
    };
    // A date typed and ✓ clicked at once: stored; two-digit years are this century's.
    QTest::mouseClick(bis, Qt::LeftButton, {}, QPoint(6, bis->height() / 2));
    QCOMPARE(bis->selectedText(), bis->text());
    QTest::keyClicks(bis, QStringLiteral("10.03.25"));
    // ✓ is clicked straight after typing, without leaving the field, and the typed date is still
    // saved; the two-digit year 25 becomes 2025.
    QTest::mouseClick(post, Qt::LeftButton);
    QCOMPARE(storedBis(), QDate(2025, 3, 10));
    QCOMPARE(bis->text(), QStringLiteral("10.03.2025"));
    QVERIFY(Msg::Test::shown().isEmpty());
    // A day that does not exist: the field's message, nothing stored.
    bis->selectAll();
    QTest::keyClicks(bis, QStringLiteral("31.02.2025"));
    // 31 February does not exist: the message names the text and the field label, the field goes
    // back to the stored date, and nothing is written.
    QTest::mouseClick(post, Qt::LeftButton);
    QCOMPARE(Msg::Test::shown(),
             QStringList{Typed::dateMessage(QStringLiteral("31.02.2025"), QStringLiteral("Datum bis"))});
    QCOMPARE(bis->text(), QStringLiteral("10.03.2025"));
    QCOMPARE(storedBis(), QDate(2025, 3, 10));
}

// The absence type typed (not picked) and saved at once by Strg+S, ✓ or closing the window:
// the row is booked with it; a type not in the list or none at all is refused with a message.
void TestPersonalZeiten::typedTypeBookedAtOnce() {
    QFETCH(QString, engine);
    Fixture f(engine);
    QVERIFY(QTest::qWaitForWindowActive(f.w));
    QVERIFY(f.w->locate(7));
    Dataset *m = f.w->fehlzeiten();
    auto *type = f.find<QComboBox>("wwDBLookupCombo5");
    const auto typeInto = [](QLineEdit *e, const QString &text) {
        QTest::mouseClick(e, Qt::LeftButton);
        e->selectAll();
        QTest::keyClicks(e, text);
    };
    const auto newRow = [&](const QString &von, const QString &bis) {
        QTest::mouseClick(f.find<QToolButton>("btnFehlzeitNeu"), Qt::LeftButton);
        QCOMPARE(m->state(), Dataset::State::Insert);
        typeInto(f.find<QLineEdit>("edtDatumvon"), von);
        typeInto(f.find<QLineEdit>("edtDatumbis"), bis);
    };
    // Reads a column of the row this case creates, found by employee 7 and beginning 11.03.2024;
    // an invalid QVariant means no such row was stored.
    const auto stored = [&](const char *column) {
        return Db::scalar(f.t.db(),
                          QStringLiteral("SELECT %1 FROM Fehlzeiten WHERE Personalnummer = 7 AND Datumvon = ?")
                              .arg(QLatin1String(column)),
                          {Db::dateValue(QDate(2024, 3, 11))});
    };

    // No type: the rule refuses the row, which stays as typed.
    newRow(QStringLiteral("11.03.24"), QStringLiteral("15.03.24"));
    // Strg+S from a date field with no type chosen: the missing-type message, and the row stays in
    // Insert.
    QTest::keyClick(f.find<QLineEdit>("edtDatumbis"), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(Msg::Test::shown(), QStringList{msgFehlartFehlt()});
    QCOMPARE(m->state(), Dataset::State::Insert);
    // A type not in the list: its message, nothing stored.
    Msg::Test::clear();
    typeInto(type->lineEdit(), QStringLiteral("Kur"));
    QTest::keyClick(type->lineEdit(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(Msg::Test::shown(), QStringList{msgFehlartFehlt()});
    QVERIFY(!stored("ID").isValid());
    // A beginning the list completes, then Strg+S: booked with the type's days.
    Msg::Test::clear();
    // Typing a beginning lets the list complete it to the full type name.
    typeInto(type->lineEdit(), QStringLiteral("Url"));
    QCOMPARE(type->currentText(), QStringLiteral("Urlaub"));
    QTest::keyClick(type->lineEdit(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(Msg::Test::shown().isEmpty());
    QCOMPARE(m->state(), Dataset::State::Browse);
    QCOMPARE(stored("Fehlart").toString(), QStringLiteral("Urlaub"));
    // 11.03 to 15.03.2024 is Monday to Friday with no holiday, so five days are deducted.
    QCOMPARE(stored("AbzugUrlaubTage").toDouble(), -5.0);

    // Typed over in the stored row and the window closed: booked, nothing left pending.
    typeInto(type->lineEdit(), QStringLiteral("urlaub"));
    typeInto(f.find<QLineEdit>("edtBemerkung"), QStringLiteral("Kur am Meer"));
    // Closing saves the pending changes and succeeds, leaving nothing pending.
    QVERIFY(f.w->close());
    QCOMPARE(m->state(), Dataset::State::Browse);
    QCOMPARE(stored("Bemerkung").toString(), QStringLiteral("Kur am Meer"));
    QCOMPARE(stored("Fehlart").toString(), QStringLiteral("Urlaub"));
    f.w->show();
    QVERIFY(f.w->locate(7));
    QCOMPARE(m->state(), Dataset::State::Browse);
    QVERIFY(Msg::Test::shown().isEmpty());
}

// The window's keys work from the start: Strg+N and Einfg add an absence, Esc drops it and
// then closes this window.
void TestPersonalZeiten::keys() {
    Fixture f(QStringLiteral("sqlite"));
    QVERIFY(QTest::qWaitForWindowActive(f.w));
    // Focus starts inside the absences tab, so the keys below reach its handlers without any
    // click.
    QVERIFY(f.find<QWidget>("tabFehlzeiten")->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(f.w->locate(7));
    Dataset *m = f.w->fehlzeiten();
    const int rows = m->rowCount();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(m->state(), Dataset::State::Insert);
    // Esc drops the new row without storing anything, and the window stays open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(m->state(), Dataset::State::Browse);
    QCOMPARE(m->rowCount(), rows);
    QVERIFY(f.w->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
    QCOMPARE(m->state(), Dataset::State::Insert);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The first Esc drops the new row; the second, with nothing pending, closes the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!f.w->isVisible());
    QCOMPARE(m->rowCount(), rows);
}

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot; the moc
// include is needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(TestPersonalZeiten)
#include "test_personalzeiten.moc"
