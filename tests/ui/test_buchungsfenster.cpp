// The booking windows for many employees and the remaining-vacation and statistics lists,
// driven as a user does.
#include "absence/auswertungen.h"
#include "absence/buchungen.h"
#include "absence/ui/unit_listeueberstunden.h"
#include "absence/ui/unit_multifehlzeiten.h"
#include "absence/ui/unit_resturlaub.h"
#include "base/clock.h"
#include "base/session.h"
#include "base/ui/msgbox.h"
#include "common/ui/dbgrid.h"
#include "common/ui/masterdetailgrid.h"
#include "common/ui/reportbar.h"
#include "platform/ui/listmover.h"
#include "strictwarnings.h"
#include "testdb.h"

#include "base/ui/dateinput.h"
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace Absence;

namespace {
// Parses a date written as dd.MM.yyyy; any text in another form yields an invalid QDate, so every
// literal passed here must keep that exact layout.
QDate d(const char *s) {
    return QDate::fromString(QLatin1String(s), QStringLiteral("dd.MM.yyyy"));
}

// Per-test setup: builds a schema database for the given engine, fixes the clock, signs a user in,
// captures message boxes instead of showing them, and inserts four staff rows. The destructor
// turns the capture off and lets the clock run again.
struct Fixture {
    explicit Fixture(const QString &engine) : s(engine) {
        // Fixing the clock makes today 07.03.2024, which the multi-booking window shows as its
        // start date.
        Clock::setFixed(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)));
        session().anmelden(QStringLiteral("anna"), {}, {});
        Msg::Test::enable();
        Msg::Test::clear();
        // Seven placeholders, filled in the column order below for each person.
        const char *ins = "INSERT INTO Personal (Personalnummer, Nachname, Vorname, aktiv, Urlaubsanspruch, "
                          "UrlaubsanspruchTage, Austrittsdatum) VALUES (?, ?, ?, ?, ?, ?, ?)";
        // Dorn is inactive and left on 31.12.2023; Cramer is active but has the entitlement flag
        // false. The candidate lists the tests expect follow from this: the multi-booking window
        // offers Adler, Berger and Cramer, and the entitlement window offers only Adler and
        // Berger.
        const struct {
            int nr;
            const char *name;
            bool aktiv, anspruch;
            double tage;
            bool left;
        } people[] = {{1, "Adler", true, true, 30, false},
                      {2, "Berger", true, true, 27.5, false},
                      {3, "Cramer", true, false, 30, false},
                      {4, "Dorn", false, true, 30, true}};
        // Anyone still employed gets an invalid QDate as leaving date.
        for (const auto &p : people)
            Db::run(db(), QLatin1String(ins),
                    {p.nr, QLatin1String(p.name), QStringLiteral("V"), p.aktiv, p.anspruch, p.tage,
                     Db::dateValue(p.left ? d("31.12.2023") : QDate())});
    }
    ~Fixture() {
        Msg::Test::enable(false);
        Clock::reset();
    }
    QSqlDatabase db() const { return s.db(); }
    // Counts bookings in Fehlzeiten, optionally narrowed by a WHERE clause with its bound
    // parameters; each test reads its bookings back through this instead of through the window.
    int rows(const QString &where = QString(), const QVariantList &params = {}) const {
        return VelmoTest::countRows(db(), QStringLiteral("Fehlzeiten"), where, params);
    }
    VelmoTest::SchemaDatabase s;
};

// Finds a widget by object name and aborts the whole run with qFatal if it is missing, so a
// renamed widget fails at once instead of leaving a null pointer.
template <typename T> T *child(QWidget *w, const char *name) {
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

void click(QAbstractButton *b) {
    QTest::mouseClick(b, Qt::LeftButton);
}

// Clicks the entry of a combo box's popup list.
void choose(QComboBox *combo, const QString &text) {
    // Opens the popup first so the entry has a visible rectangle to click.
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    const int row = combo->findText(text);
    QVERIFY2(row >= 0, qPrintable(text));
    const QModelIndex idx = view->model()->index(row, combo->modelColumn());
    view->scrollTo(idx);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(idx).center());
    // Waits until the popup has closed, which happens once the click has picked the entry.
    QTRY_VERIFY(!view->isVisible());
}

// Types a date into a date field as a user does: one click selects the date shown, the
// typed text replaces it, Enter takes it.
void typeDate(DateInput *e, const QString &text) {
    // Clicks eight pixels in from the left edge at half height; the check below requires that this
    // click selected the whole text, otherwise the typed text would be mixed into the old date.
    QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(8, e->height() / 2));
    QVERIFY(e->selectedText() == e->text());
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

// Collects one column of the top-level rows only, in display order.
QStringList columnTexts(QTreeWidget *list, int column) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}
} // namespace

class TestBuchungsfenster : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    // Each _data slot supplies the engine column that the test fetches, so every test runs once
    // per engine row.
    void multiFehlzeiten_data() { VelmoTest::addEngineRows(); }
    void multiFehlzeiten();
    void einbuchungUrlaub_data() { VelmoTest::addEngineRows(); }
    void einbuchungUrlaub();
    void resturlaub_data() { VelmoTest::addEngineRows(); }
    void resturlaub();
    void statistik_data() { VelmoTest::addEngineRows(); }
    void statistik();
    void ueberstundenListe_data() { VelmoTest::addEngineRows(); }
    void ueberstundenListe();
};

void TestBuchungsfenster::multiFehlzeiten() {
    QFETCH(QString, engine);
    Fixture f(engine);
    TMultiFehlzeiten w(f.db());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Leavers are not offered; the first type, today and "0" to start with.
    QCOMPARE(columnTexts(w.mover()->candidateList(), 1),
             (QStringList{QStringLiteral("Adler"), QStringLiteral("Berger"), QStringLiteral("Cramer")}));
    auto *fehlart = child<QComboBox>(&w, "edtFehlart");
    // The entitlement type is not offered in the type list of this window.
    QCOMPARE(fehlart->findText(QStringLiteral("Einbuchung Urlaubstage")), -1);
    QCOMPARE(child<DateInput>(&w, "edtDatumvon")->date(), d("07.03.2024"));
    QCOMPARE(child<QLineEdit>(&w, "edtAbzugUrlaubstage")->text(), QStringLiteral("0"));

    // Nobody chosen yet.
    click(w.bookButton());
    // value(0) yields an empty string when no message was shown, so the comparison fails cleanly
    // instead of reading out of range.
    QCOMPARE(Msg::Test::shown().value(0), msgKeineMitarbeiter());

    click(w.mover()->btnTakeAll);
    QCOMPARE(w.mover()->chosenKeys().size(), 3);
    // A start after the end must be refused with msgVonNachBis and must book nothing.
    typeDate(child<DateInput>(&w, "edtDatumvon"), QStringLiteral("09.03.2024"));
    typeDate(child<DateInput>(&w, "edtDatumbis"), QStringLiteral("08.03.2024"));
    Msg::Test::clear();
    click(w.bookButton());
    QCOMPARE(Msg::Test::shown().value(0), msgVonNachBis());
    QCOMPARE(f.rows(), 0);

    // A typed deduction stays when the period changes afterwards; "0" computes it.
    auto *abzug = child<QLineEdit>(&w, "edtAbzugUrlaubstage");
    // selectAll makes the typed text replace the field's contents.
    abzug->selectAll();
    QTest::keyClicks(abzug, QStringLiteral("-4,5"));
    // A two-digit year is taken as 2024 and the field rewrites it in full.
    typeDate(child<DateInput>(&w, "edtDatumvon"), QStringLiteral("04.03.24"));
    QCOMPARE(child<DateInput>(&w, "edtDatumvon")->date(), d("04.03.2024"));
    QCOMPARE(child<DateInput>(&w, "edtDatumvon")->text(), QStringLiteral("04.03.2024"));
    QCOMPARE(abzug->text(), QStringLiteral("-4,5"));
    abzug->selectAll();
    QTest::keyClicks(abzug, QStringLiteral("0"));
    // A date that does not exist is refused with the field's message; the date stays.
    Msg::Test::clear();
    // 31.02.2024 does not exist: the field's own message is shown and the date it held before,
    // 08.03.2024, stays.
    typeDate(child<DateInput>(&w, "edtDatumbis"), QStringLiteral("31.02.2024"));
    QCOMPARE(Msg::Test::shown(),
             QStringList{Typed::dateMessage(QStringLiteral("31.02.2024"), QStringLiteral("Datum BIS"))});
    QCOMPARE(child<DateInput>(&w, "edtDatumbis")->date(), d("08.03.2024"));
    // Digits without dots are accepted as the same date.
    typeDate(child<DateInput>(&w, "edtDatumbis"), QStringLiteral("08032024"));
    QCOMPARE(child<DateInput>(&w, "edtDatumbis")->date(), d("08.03.2024"));

    choose(fehlart, QStringLiteral("Urlaub"));
    QVERIFY(child<QCheckBox>(&w, "checkUrlaubsberechnung")->isChecked());
    Msg::Test::clear();
    click(w.bookButton());
    QCOMPARE(Msg::Test::shown(), QStringList{msgMultiGebucht()});
    // 04.03.2024 to 08.03.2024 runs Monday to Friday: 5 days, deduction -5, one row for each of
    // the three chosen employees.
    QCOMPARE(f.rows(QStringLiteral("Fehlart = ? AND AbzugUrlaubTage = ? AND Tage = ?"),
                    {QStringLiteral("Urlaub"), -5.0, 5.0}),
             3);
    QCOMPARE(child<QLineEdit>(&w, "edtWerktage")->text(), QStringLiteral("5"));
    QCOMPARE(child<QLineEdit>(&w, "edtberechneteUrlaubstage")->text(), QStringLiteral("-5"));
    QCOMPARE(abzug->text(), QStringLiteral("-5")); // the booking's result stays
    // A computed deduction is counted anew when the period changes.
    typeDate(child<DateInput>(&w, "edtDatumbis"), QStringLiteral("07.03.2024"));
    QCOMPARE(abzug->text(), QStringLiteral("0"));
    typeDate(child<DateInput>(&w, "edtDatumbis"), QStringLiteral("08.03.2024"));
    QVERIFY(w.bookButton()->isEnabled());

    // A typed type without case is stored in the list's spelling; a deduction that is no
    // number books nothing.
    fehlart->setFocus();
    fehlart->lineEdit()->selectAll();
    QTest::keyClicks(fehlart, QStringLiteral("urlaub"));
    abzug->selectAll();
    QTest::keyClicks(abzug, QStringLiteral("vier"));
    Msg::Test::clear();
    click(w.bookButton());
    QCOMPARE(Msg::Test::shown(), QStringList{msgAbzugUngueltig()});
    // The invalid deduction left the count at the three earlier rows.
    QCOMPARE(f.rows(), 3);
    abzug->selectAll();
    QTest::keyClicks(abzug, QStringLiteral("-4,5"));
    click(w.bookButton());
    // Three new rows with -4.5 and the list spelling "Urlaub" bring the total to six.
    QCOMPARE(f.rows(QStringLiteral("Fehlart = ? AND AbzugUrlaubTage = ?"), {QStringLiteral("Urlaub"), -4.5}),
             3);
    // The type that books the entitlement is refused when typed.
    fehlart->lineEdit()->selectAll();
    QTest::keyClicks(fehlart, QStringLiteral("Einbuchung Urlaubstage"));
    Msg::Test::clear();
    click(w.bookButton());
    QCOMPARE(Msg::Test::shown(), QStringList{msgKeineFehlart()});
    // Still six rows: the refused type booked nothing.
    QCOMPARE(f.rows(), 6);
}

void TestBuchungsfenster::einbuchungUrlaub() {
    QFETCH(QString, engine);
    Fixture f(engine);
    TEinbuchungUrlaub w(f.db());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The label shows 01.01.2024, the date that the booked rows carry in MonatJahr, as the check
    // below shows.
    QCOMPARE(child<QLabel>(&w, "Label2")->text(), QStringLiteral("01.01.2024"));
    QTreeWidget *candidates = w.mover()->candidateList();
    QCOMPARE(columnTexts(candidates, 1), (QStringList{QStringLiteral("Adler"), QStringLiteral("Berger")}));
    // Column 3 shows the entitlement days with a decimal comma.
    QCOMPARE(columnTexts(candidates, 3), (QStringList{QStringLiteral("30"), QStringLiteral("27,5")}));

    click(w.bookButton());
    QCOMPARE(Msg::Test::shown(), QStringList{msgKeineMitarbeiter()});
    click(w.mover()->btnTakeAll);
    Msg::Test::clear();
    click(w.bookButton());
    QCOMPARE(Msg::Test::shown(), QStringList{msgUrlaubGebucht()});
    // Berger's row carries his 27.5 days as a positive value.
    QCOMPARE(f.rows(QStringLiteral("Personalnummer = ? AND AbzugUrlaubTage = ? AND MonatJahr = ?"),
                    {2, 27.5, Db::dateValue(d("01.01.2024"))}),
             1);

    // Booking the year again asks first; "Nein" books nothing, "Ja" books again.
    Msg::Test::clear();
    // The queued answer replies No to the question; it must name the person already booked, as
    // "number surname, first name".
    Msg::Test::queue(int(QMessageBox::No));
    click(w.bookButton());
    QCOMPARE(Msg::Test::shown().size(), 1);
    QVERIFY(Msg::Test::shown().at(0).contains(QStringLiteral("2 Berger, V")));
    QCOMPARE(f.rows(), 2);
    Msg::Test::queue(int(QMessageBox::Yes));
    click(w.bookButton());
    // Yes books both employees again: 2 + 2 = 4 rows.
    QCOMPARE(f.rows(), 4);
}

void TestBuchungsfenster::resturlaub() {
    QFETCH(QString, engine);
    Fixture f(engine);
    // Books an entitlement row dated 01.01.2024 with the given days; negative days stand for days
    // taken.
    auto move = [&](int nr, double tage) {
        Fehlzeit r = entitlementRow({nr, QStringLiteral("N%1").arg(nr), {}, 0}, tage, d("01.01.2024"));
        insertFehlzeit(f.db(), r);
    };
    move(1, 30);
    move(1, -12);
    move(2, 30);
    move(2, -29.7);
    move(2, -0.3);
    // Sums: Adler 30 - 12 = 18, Berger 30 - 29.7 - 0.3 = 0, Dorn 3 but a leaver; Cramer has no
    // rows and never appears.
    move(4, 3); // a leaver
    TResturlaub w(f.db());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QAbstractItemModel *m = w.grid()->model();
    // By default only non-zero sums of active staff show, so Adler alone with 18,00.
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(
        m->index(0, w.grid()->proxy()->fieldNames().indexOf(QStringLiteral("Resturlaub"))).data().toString(),
        QStringLiteral("18,00"));
    click(child<QCheckBox>(&w, "CheckBox2")); // show sums of 0
    QCOMPARE(m->rowCount(), 2);
    click(child<QCheckBox>(&w, "CheckBox1")); // leavers too
    QCOMPARE(m->rowCount(), 3);
    // The leaver is listed last, as row 2.
    QCOMPARE(w.resturlaub()->rowValue(2, QStringLiteral("Personalnummer")).toInt(), 4);

    // The current cell on "aktiv": the check box shows no empty frame of an input beside it.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const QModelIndex cell = m->index(0, w.grid()->proxy()->fieldNames().indexOf(QStringLiteral("aktiv")));
    const QRect rect = w.grid()->visualRect(cell);
    QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(w.grid()->currentIndex(), cell);
    QVERIFY(!w.grid()->isEditorOpen());
    // Grabs the cell and collects the pixel colours of its right half; exactly one colour means no
    // editor frame is drawn there.
    const QImage img = w.grid()->viewport()->grab(rect).toImage();
    QSet<QRgb> colours; // right of the box: the row's background only
    for (int y = 0; y < img.height(); ++y)
        for (int x = img.width() / 2; x < img.width(); ++x)
            colours.insert(img.pixel(x, y));
    QCOMPARE(colours.size(), 1);

    // "Excel": the check-box column "aktiv" arrives as truth values, not as empty texts
    const int aktiv = w.grid()->proxy()->fieldNames().indexOf(QStringLiteral("aktiv")) + 1;
    QVERIFY(aktiv > 0);
    auto *bar = w.findChild<ReportBar *>();
    QVERIFY(bar);
    const QString file = session().programmpfad() + QStringLiteral("Resturlaub.xls");
    Msg::Test::clear();
    // The queued answers are taken in order: the file name, then No.
    Msg::Test::queue(file);
    Msg::Test::queue(int(QMessageBox::No));
    QTest::mouseClick(bar->widgetForAction(bar->actExport), Qt::LeftButton);
    QFile sheet(file);
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    const QByteArray out = sheet.readAll();
    // The export is written as SYLK-style records; the aktiv column must be declared boolean.
    QVERIFY(out.contains("\r\nP;PBOOLEAN\r\n"));
    QVERIFY(!out.contains("K\"\"")); // no empty text cell
    int flags = 0;
    // Y2 to Y4 are the three grid rows; each needs a format record and a value cell for the aktiv
    // column.
    for (int row = 2; row <= 4; ++row) {
        const QByteArray at = QStringLiteral("Y%1;X%2").arg(row).arg(aktiv).toLatin1();
        QVERIFY2(out.contains("F;P0;FG0G;" + at + "\r\nC;" + at + ";K"), at.constData());
        flags += out.contains("C;" + at + ";K1\r\n") ? 1 : 0;
    }
    // Adler and Berger hold K1; Dorn is inactive.
    QCOMPARE(flags, 2); // the leaver is not active
}

void TestBuchungsfenster::statistik() {
    QFETCH(QString, engine);
    Fixture f(engine);
    // Inserts a "Krank" absence from midnight of the start day to midnight of the end day.
    auto absence = [&](int nr, const char *von, const char *bis) {
        Fehlzeit r;
        r.personalnummer = nr;
        r.nachname = QStringLiteral("N%1").arg(nr);
        r.datumvon = QDateTime(d(von), QTime(0, 0));
        r.datumbis = QDateTime(d(bis), QTime(0, 0));
        r.fehlart = QStringLiteral("Krank");
        insertFehlzeit(f.db(), r);
    };
    absence(1, "31.03.2024", "02.04.2024");
    absence(2, "05.02.2024", "06.02.2024");
    absence(1, "10.04.2024", "10.04.2024");
    TStatistik w(f.db());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.alle()->rowCount(), 3);
    QTabWidget *pages = w.pages();
    // Clicks the second tab, the page with the monthly view.
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
    QCOMPARE(pages->currentIndex(), 1);
    QComboBox *months = w.monatsliste();
    QStringList texts;
    for (int i = 0; i < months->count(); ++i)
        texts << months->itemText(i);
    // Only months that have absences are listed, newest first.
    QCOMPARE(texts,
             (QStringList{QStringLiteral("04.2024"), QStringLiteral("03.2024"), QStringLiteral("02.2024")}));
    // The newest month is chosen at the start.
    QCOMPARE(w.gewaehlterMonat(), d("01.04.2024"));
    // April holds one row, the absence of 10.04.2024; the one from 31.03.2024 is counted in March,
    // where it starts.
    QCOMPARE(w.monat()->rowCount(), 1);
    choose(months, QStringLiteral("03.2024"));
    QCOMPARE(w.gewaehlterMonat(), d("01.03.2024"));
    QCOMPARE(w.monat()->rowCount(), 1); // the absence into April counts in March
    QCOMPARE(w.monat()->value(QStringLiteral("Datumvon")).toDate(), d("31.03.2024"));
}

void TestBuchungsfenster::ueberstundenListe() {
    QFETCH(QString, engine);
    Fixture f(engine);
    // Adler becomes inactive, so he sorts after Berger.
    Db::run(f.db(), QStringLiteral("UPDATE Personal SET aktiv = ? WHERE Personalnummer = 1"), {false});
    // Only the -2 booking is flagged as a payout.
    auto book = [&](int nr, const char *datum, double stunden) {
        Db::run(
            f.db(),
            QStringLiteral("INSERT INTO PersonalUeberstunden (Personalnummer, Datum, Stunden, Auszahlung) "
                           "VALUES (?, ?, ?, ?)"),
            {nr, Db::dateValue(d(datum)), stunden, stunden == -2});
    };
    book(2, "10.02.2024", -4);
    book(2, "01.01.2024", 10);
    book(2, "15.03.2024", -2);
    book(1, "01.01.2024", 1.5);
    TListeUeberstunden w(f.db());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MasterDetailGrid *grid = w.grid();
    QAbstractItemModel *m = grid->model();
    // Berger: -4 + 10 - 2 = 4,00; Adler: 1,50; footer 5,50.
    QCOMPARE(m->rowCount(), 2);
    const int name = grid->proxy()->fieldNames().indexOf(QStringLiteral("Nachname"));
    const int sum = grid->proxy()->fieldNames().indexOf(QStringLiteral("Ueberstunden"));
    QCOMPARE(m->index(0, name).data().toString(), QStringLiteral("Berger")); // active first
    QCOMPARE(m->index(0, sum).data().toString(), QStringLiteral("4,00"));
    QCOMPARE(m->index(1, sum).data().toString(), QStringLiteral("1,50"));
    QCOMPARE(w.footerText(), QStringLiteral("5,50"));

    // The row's marker opens the bookings by date.
    QHeaderView *rows = grid->verticalHeader();
    // Clicks four pixels below the top of the first row's header section, which expands that row.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      QPoint(rows->width() / 2, rows->sectionViewportPosition(0) + 4));
    QVERIFY(grid->isExpanded(0));
    DBGrid *detail = grid->detailGrid(0);
    QVERIFY(detail);
    // Berger's three bookings in date order: 01.01 (10), 10.02 (-4), 15.03 (-2).
    QCOMPARE(detail->model()->rowCount(), 3);
    const int stunden = detail->proxy()->fieldNames().indexOf(QStringLiteral("Stunden"));
    QCOMPARE(detail->model()->index(0, stunden).data().toString(), QStringLiteral("10,00"));
    QCOMPARE(detail->model()->index(2, stunden).data().toString(), QStringLiteral("-2,00"));

    // A booking made meanwhile shows after closing and showing again.
    book(1, "01.03.2024", 2);
    // A booking made while the window is open does not change the footer.
    QCOMPARE(w.footerText(), QStringLiteral("5,50"));
    w.close();
    w.show();
    // Closing and showing again reloads: 5,50 + 2 = 7,50, and the expanded row closes again.
    QCOMPARE(w.footerText(), QStringLiteral("7,50"));
    QVERIFY(!grid->isExpanded(0));
}

// QTEST_MAIN provides main; the class is declared in this .cpp with Q_OBJECT, so the moc output is
// included at the end.
QTEST_MAIN(TestBuchungsfenster)
#include "test_buchungsfenster.moc"
