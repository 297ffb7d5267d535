// Every editable grid of the program, driven by the keys a fast typist uses: a value typed
// into a cell and the cell left with Tab, Shift+Tab, Enter, Esc, a click on another row, a
// record step or an arrow key. No key crashes, and the value is stored once (Esc: not at
// all) or refused with one message.
#include "base/clock.h"
#include "base/options.h"
#include "base/session.h"
#include "base/typed.h"
#include "base/ui/msgbox.h"
#include "common/ui/dbgrid.h"
#include "data/dataset.h"
#include "data/db.h"
#include "data/schema_catalogue.h"
#include "personnel/ui/stammliste.h"
#include "personnel/ui/unit_datenexport.h"
#include "personnel/ui/unit_laender.h"
#include "personnel/ui/unit_mitarbeiter.h"
#include "personnel/ui/unit_personalliste.h"
#include "personnel/ui/unit_plz.h"
#include "strictwarnings.h"
#include "testdb.h"
#include "timerecording/ui/unit_zeiterfassung.h"
#include "uitest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

class TestGridKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void init();
    void cleanup();
    void everyGridEveryKey_data();
    void everyGridEveryKey();
    void arrowKeysKeepTypedDatesAndTimes_data();
    void arrowKeysKeepTypedDatesAndTimes();
    void numberCellStoresWhatItShows_data() { VelmoTest::addEngineRows(); }
    void numberCellStoresWhatItShows();

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

namespace {
enum class Leave { Tab, Backtab, Enter, Escape, Click, Step, Down, Up, PageDown };

const char *leaveName(Leave l) {
    switch (l) {
    case Leave::Tab:
        return "Tab";
    case Leave::Backtab:
        return "Shift+Tab";
    case Leave::Enter:
        return "Enter";
    case Leave::Escape:
        return "Esc";
    case Leave::Click:
        return "click on another row";
    case Leave::Step:
        return "Strg+Bild ab";
    case Leave::Down:
        return "Down";
    case Leave::Up:
        return "Up";
    case Leave::PageDown:
        return "Bild ab";
    }
    return "";
}

// One grid of the program: how its window is made, the rows it shows, and the cell typed
// into (a text column unless `typed` says otherwise).
struct GridCase {
    const char *name;
    std::function<QWidget *(const QSqlDatabase &)> make;
    QStringList seed;
    const char *grid;  // object name; the first editable grid when null
    const char *field; // the text column typed into; null: only dates and times
};

QStringList threeRows(const char *table, const char *column) {
    const QString t = QLatin1String(table), c = QLatin1String(column);
    return {QStringLiteral("DELETE FROM %1").arg(t),
            QStringLiteral("INSERT INTO %1 (%2) VALUES ('Anton'), ('Berta'), ('Caesar')").arg(t, c)};
}

template <typename T> std::function<QWidget *(const QSqlDatabase &)> window() {
    return [](const QSqlDatabase &db) -> QWidget * { return new T(db); };
}

const QStringList kEmployees = {
    QStringLiteral(
        "INSERT INTO Personal (Personalnummer, Nachname, Vorname, aktiv) VALUES (1, 'Anton', 'A', TRUE)"),
    QStringLiteral(
        "INSERT INTO Personal (Personalnummer, Nachname, Vorname, aktiv) VALUES (2, 'Berta', 'B', TRUE)"),
    QStringLiteral(
        "INSERT INTO Personal (Personalnummer, Nachname, Vorname, aktiv) VALUES (3, 'Caesar', 'C', TRUE)")};

const QList<GridCase> &gridCases() {
    static const QList<GridCase> cases = {
        {"Abteilungen", window<TAbteilungen>(), threeRows("Abteilungen", "Abteilung"), nullptr, "Abteilung"},
        {"Familienstand", window<TFamilienstand>(), threeRows("familienstand", "Familienstand"), nullptr,
         "Familienstand"},
        {"Fehlarten", window<TFehlarten>(), threeRows("Fehlarten", "Fehlart"), nullptr, "Fehlart"},
        {"Betriebsstaetten", window<TBetriebsstaetten>(), threeRows("Betriebsstaetten", "Betriebsstaette"),
         nullptr, "Betriebsstaette"},
        {"Arbeitsgruppen", window<TArbeitsgruppen>(), threeRows("Arbeitsgruppen", "Arbeitsgruppe"), nullptr,
         "Arbeitsgruppe"},
        {"Status", window<TStatus>(), threeRows("PEStatus", "Status"), nullptr, "Status"},
        {"Arbeitsplan", window<TArbeitsplan>(), threeRows("Arbeitsplan", "Bezeichnung"), nullptr,
         "Bezeichnung"},
        {"Geschlecht", window<TGeschlecht>(), threeRows("Geschlecht", "Geschlecht"), nullptr, "Geschlecht"},
        {"Laender",
         window<TLaender>(),
         {QStringLiteral("DELETE FROM Laender"),
          QStringLiteral("INSERT INTO Laender (Laenderkuerzel, Land) VALUES ('A', 'Anton'), ('B', 'Berta'), "
                         "('C', 'Caesar')")},
         nullptr,
         "Land"},
        {"Feiertage",
         window<TFeiertage>(),
         {QStringLiteral("DELETE FROM FeiertagNamen"),
          QStringLiteral(
              "INSERT INTO FeiertagNamen (Datum, Feiertagsname) VALUES ('2026-01-01 00:00:00', 'Anton'), "
              "('2026-05-01 00:00:00', 'Berta'), ('2026-10-03 00:00:00', 'Caesar')")},
         nullptr,
         "Feiertagsname"},
        {"Postleitzahlen",
         window<TPostleitzahlen>(),
         {QStringLiteral("DELETE FROM PLZ"),
          QStringLiteral(
              "INSERT INTO PLZ (PLZGUID, PLZ, Ort) VALUES ('{00000000-0000-0000-0000-000000000001}', "
              "'10115', 'Anton'), ('{00000000-0000-0000-0000-000000000002}', '20095', 'Berta'), "
              "('{00000000-0000-0000-0000-000000000003}', '80331', 'Caesar')")},
         nullptr,
         "Ort"},
        {"Personalliste", window<TPersonalliste>(), kEmployees, "wwDBGrid6", "Nachname"},
        {"Tabellenexport",
         [](const QSqlDatabase &db) -> QWidget * {
             auto *w = new TDatenExport(db);
             w->Berichtsauswahl->setCurrentText(QStringLiteral("Personal"));
             w->loadTable();
             w->makeEditable();
             return w;
         },
         kEmployees, "wwDBGrid1", "Nachname"},
        {"Kontaktprotokoll", window<TMitarbeiter>(),
         kEmployees +
             QStringList{QStringLiteral("INSERT INTO PEGespr (Personalnummer, Datum, Kontaktart) VALUES "
                                        "(1, '2026-03-01 00:00:00', 'Anton'), (1, '2026-03-02 00:00:00', "
                                        "'Berta'), (1, '2026-03-03 00:00:00', 'Caesar')")},
         "wwDBGrid1", "Kontaktart"},
        // Typed into by time only (below): the day records of the time recording.
        {"Zeiterfassung Tage",
         window<TZeiterfassung>(),
         {QStringLiteral(
              "INSERT INTO Personal (Personalnummer, Nachname, Vorname, aktiv, Eintrittsdatum) VALUES "
              "(7, 'Berger', 'Anna', TRUE, '2020-03-01 00:00:00')"),
          QStringLiteral(
              "INSERT INTO Einzelzeit (Personalnummer, Wochentag, Datum, ABR, AER, Arbeitsbeginn, "
              "Arbeitsende, Mittagspause, PauseDauer) VALUES "
              "(7, 'Montag', '2026-06-01 00:00:00', '1899-12-30 07:00:00', '1899-12-30 16:00:00', "
              "'1899-12-30 07:00:00', '1899-12-30 16:00:00', TRUE, 0), "
              "(7, 'Dienstag', '2026-06-02 00:00:00', '1899-12-30 07:00:00', '1899-12-30 16:00:00', "
              "'1899-12-30 07:00:00', '1899-12-30 16:00:00', TRUE, 0), "
              "(7, 'Mittwoch', '2026-06-03 00:00:00', '1899-12-30 07:00:00', '1899-12-30 16:00:00', "
              "'1899-12-30 07:00:00', '1899-12-30 16:00:00', TRUE, 0)")},
         "wwDBGrid1",
         nullptr},
    };
    return cases;
}

// Brings the grid's page to the front, wherever it lies in the window.
void showPage(QWidget *w) {
    for (QWidget *child = w, *p = w->parentWidget(); p; child = p, p = p->parentWidget()) {
        if (auto *stack = qobject_cast<QStackedWidget *>(p))
            stack->setCurrentWidget(child);
    }
    QCoreApplication::processEvents();
}

DBGrid *editableGrid(QWidget *w, const char *name) {
    for (DBGrid *g : w->findChildren<DBGrid *>(name ? QString::fromLatin1(name) : QString()))
        if (g->editTriggers() != QAbstractItemView::NoEditTriggers)
            return g;
    return nullptr;
}

Dataset *datasetOf(DBGrid *g) {
    if (g->dataset())
        return g->dataset();
    auto *m = qobject_cast<DatasetModel *>(g->sourceModel());
    return m ? m->dataset() : nullptr;
}

// The cell editor that has the focus, as a line edit (an editable list's own).
QLineEdit *focusedEditor() {
    QWidget *f = QApplication::focusWidget();
    if (auto *c = qobject_cast<QComboBox *>(f))
        return c->lineEdit();
    return qobject_cast<QLineEdit *>(f);
}

// A window shown with its grid, the grid on the cell typed into.
struct Opened {
    std::unique_ptr<QWidget> window;
    DBGrid *grid = nullptr;
    Dataset *ds = nullptr;
    int column = -1;

    Opened(const GridCase &c, const QSqlDatabase &db, const QString &field) : window(c.make(db)) {
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return;
        grid = editableGrid(window.get(), c.grid);
        if (!grid)
            return;
        showPage(grid);
        ds = datasetOf(grid);
        column = grid->proxy()->sourceColumnOf(field);
    }
    ~Opened() {
        // Whatever a refused case left pending is dropped, so that the window closes.
        if (ds && ds->isEditing())
            ds->cancel();
        if (window)
            window->close();
    }
    QModelIndex cell(int row) const { return grid->model()->index(row, column); }
    // Opens the cell's editor as by F2 and types `text` over its value.
    QLineEdit *type(int row, const QString &text) {
        grid->setFocus();
        grid->setCurrentIndex(cell(row));
        QTest::keyClick(grid, Qt::Key_F2);
        QLineEdit *e = focusedEditor();
        if (!e)
            return nullptr;
        e->selectAll();
        QTest::keyClicks(e, text);
        return e;
    }
    void leave(Leave how) {
        QWidget *f = QApplication::focusWidget();
        switch (how) {
        case Leave::Tab:
            QTest::keyClick(f, Qt::Key_Tab);
            break;
        case Leave::Backtab:
            QTest::keyClick(f, Qt::Key_Backtab, Qt::ShiftModifier);
            break;
        case Leave::Enter:
            QTest::keyClick(f, Qt::Key_Return);
            break;
        case Leave::Escape:
            QTest::keyClick(f, Qt::Key_Escape);
            break;
        case Leave::Click: {
            const QRect r = grid->visualRect(cell(2));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
            break;
        }
        case Leave::Step:
            QTest::keyClick(f, Qt::Key_PageDown, Qt::ControlModifier);
            break;
        case Leave::Down:
            QTest::keyClick(f, Qt::Key_Down);
            break;
        case Leave::Up:
            QTest::keyClick(f, Qt::Key_Up);
            break;
        case Leave::PageDown:
            QTest::keyClick(f, Qt::Key_PageDown);
            break;
        }
        settle();
    }
    // The grid takes the cell after the key, and a window may store the row after that.
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // What a save does at the end: a row still pending is written.
    bool finish() {
        if (grid->isEditorOpen())
            grid->commitEdit();
        const bool stored = !ds->isEditing() || ds->post();
        settle();
        return stored;
    }
};

int rowsWith(const QSqlDatabase &db, const QString &table, const QString &field, const QVariant &v) {
    return VelmoTest::countRows(db, Db::sqlName(table), Db::sqlName(field) + QStringLiteral(" = ?"), {v});
}
} // namespace

void TestGridKeys::init() {
    Msg::Test::enable();
    Msg::Test::clear();
    Clock::setFixed(QDateTime(QDate(2026, 6, 10), QTime(9, 30)));
    m_root = std::make_unique<QTemporaryDir>();
    session().setEinstellungenini(Options(m_root->filePath(QStringLiteral("Aktualisierung.INI"))));
    session().setAblage(Session::Ablage::unter(m_root->path() + u'/'));
    session().anmelden(QStringLiteral("anna"), {}, {});
}

void TestGridKeys::cleanup() {
    session().setEinstellungenini(Options());
    m_root.reset();
    Clock::reset();
    Msg::Test::enable(false);
}

void TestGridKeys::everyGridEveryKey_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("which");
    for (const QString &engine : VelmoTest::engines())
        for (int i = 0; i < gridCases().size(); ++i)
            if (gridCases().at(i).field)
                QTest::addRow("%s %s", qPrintable(engine), gridCases().at(i).name) << engine << i;
}

// The row typed into moves to its place in the sorted grid when it is stored: the view
// must not go on with the index of the old order.
void TestGridKeys::everyGridEveryKey() {
    QFETCH(QString, engine);
    QFETCH(int, which);
    const GridCase &c = gridCases().at(which);
    VelmoTest::SchemaDatabase sdb(engine);
    const QSqlDatabase db = sdb.db();
    for (const QString &sql : c.seed)
        Db::run(db, sql);
    const QString field = QLatin1String(c.field);
    QString table;
    int n = 0;
    for (Leave how :
         {Leave::Tab, Leave::Backtab, Leave::Enter, Leave::Escape, Leave::Click, Leave::Step, Leave::Down}) {
        const QByteArray key = leaveName(how);
        Opened o(c, db, field);
        QVERIFY2(o.grid && o.ds && o.column >= 0, key);
        QVERIFY2(o.grid->model()->rowCount() >= 3, key);
        table = o.ds->table();
        // Sorts after every row: stored, it moves to the end.
        const QString typed = QStringLiteral("Zz %1").arg(++n);
        QVERIFY2(o.type(1, typed), key);
        o.leave(how);
        QVERIFY2(o.finish(), key);
        QVERIFY2(Msg::Test::shown().isEmpty(), key + ": " + Msg::Test::shown().join(u'|').toUtf8());
        QVERIFY2(rowsWith(db, table, field, typed) == (how == Leave::Escape ? 0 : 1), key);
    }
    // A text longer than the column takes is refused once, nothing is cut or stored.
    const int max = Schema::textLength(table, field);
    QVERIFY(max > 0);
    for (Leave how : {Leave::Tab, Leave::Enter, Leave::Click}) {
        const QByteArray key = leaveName(how);
        Opened o(c, db, field);
        QVERIFY2(o.grid, key);
        Msg::Test::clear();
        const QString typed = QString(max + 1, u'x');
        QVERIFY2(o.type(1, typed), key);
        o.leave(how);
        // Where the key stays in the row (Tab to the next column), the save is refused.
        if (Msg::Test::shown().isEmpty() && o.ds->isEditing())
            QVERIFY2(!o.finish(), key);
        QVERIFY2(Msg::Test::shown().size() == 1, key + ": " + Msg::Test::shown().join(u'|').toUtf8());
        QVERIFY2(Msg::Test::shown().constFirst().contains(QStringLiteral("höchstens %1 Zeichen").arg(max)),
                 key);
        QCOMPARE(rowsWith(db, table, field, typed), 0);
        QCOMPARE(rowsWith(db, table, field, typed.left(max)), 0);
    }
}

namespace {
// Date and time cells: what is typed, and what the column then holds.
struct TypedCell {
    int gridCase; // index into gridCases()
    const char *field;
    const char *typed;
    QVariant (*stored)(int n); // the value of the n-th run (1, 2, 3)
};

const QList<TypedCell> &typedCells() {
    static const QList<TypedCell> cells = {
        {11, "Geburtsdatum", "%1.4.1982", [](int n) { return Db::dateValue(QDate(1982, 4, n)); }},
        {9, "Datum", "%1.11.2026", [](int n) { return Db::dateValue(QDate(2026, 11, n)); }},
        {13, "GBeginn", "7:2%1", [](int n) { return Db::timeValue(QTime(7, 20 + n)); }},
        {14, "Arbeitsbeginn", "7:2%1", [](int n) { return Db::timeValue(QTime(7, 20 + n)); }},
    };
    return cells;
}
} // namespace

void TestGridKeys::arrowKeysKeepTypedDatesAndTimes_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("which");
    for (const QString &engine : VelmoTest::engines())
        for (int i = 0; i < typedCells().size(); ++i)
            QTest::addRow("%s %s %s", qPrintable(engine), gridCases().at(typedCells().at(i).gridCase).name,
                          typedCells().at(i).field)
                << engine << i;
}

// ↓, ↑ and Bild ab in a date or time cell take the typed value over and move to another
// row, as in every spreadsheet: what was typed is stored, never stepped or dropped.
void TestGridKeys::arrowKeysKeepTypedDatesAndTimes() {
    QFETCH(QString, engine);
    QFETCH(int, which);
    const TypedCell &t = typedCells().at(which);
    const GridCase &c = gridCases().at(t.gridCase);
    VelmoTest::SchemaDatabase sdb(engine);
    const QSqlDatabase db = sdb.db();
    for (const QString &sql : c.seed)
        Db::run(db, sql);
    const QString field = QLatin1String(t.field);
    int n = 0;
    for (Leave how : {Leave::Down, Leave::Up, Leave::PageDown}) {
        const QByteArray key = leaveName(how);
        Opened o(c, db, field);
        QVERIFY2(o.grid && o.ds && o.column >= 0, key);
        ++n;
        const QString typed = QString::fromLatin1(t.typed).arg(n);
        QLineEdit *e = o.type(1, typed);
        QVERIFY2(e, key);
        QCOMPARE(e->text(), typed);
        o.leave(how);
        QVERIFY2(!o.grid->isEditorOpen(), key); // the grid has moved on
        QVERIFY2(o.finish(), key);
        QVERIFY2(Msg::Test::shown().isEmpty(), key + ": " + Msg::Test::shown().join(u'|').toUtf8());
        QCOMPARE(rowsWith(db, o.ds->table(), field, t.stored(n)), 1);
    }
}

// The work plan shows its hours with two places: a typed number with more is refused
// with one message, one with two is stored; a cell opened and left as it was keeps the
// value it holds, places beyond those shown included.
void TestGridKeys::numberCellStoresWhatItShows() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase sdb(engine);
    const QSqlDatabase db = sdb.db();
    const GridCase &c = gridCases().at(6);
    QCOMPARE(QLatin1String(c.name), QLatin1String("Arbeitsplan"));
    for (const QString &sql : c.seed)
        Db::run(db, sql);
    Db::run(db, QStringLiteral("UPDATE Arbeitsplan SET MO = 7.126"));
    Opened o(c, db, QStringLiteral("MO"));
    QVERIFY(o.grid && o.column >= 0);
    QCOMPARE(o.cell(1).data().toString(), QStringLiteral("7,13"));
    const auto hours = [&db] {
        return Db::scalar(db, QStringLiteral("SELECT MO FROM Arbeitsplan WHERE Bezeichnung = 'Berta'"))
            .toDouble();
    };
    // Opened and left unchanged.
    o.grid->setFocus();
    o.grid->setCurrentIndex(o.cell(1));
    QTest::keyClick(o.grid, Qt::Key_F2);
    QVERIFY(focusedEditor());
    o.leave(Leave::Enter);
    QVERIFY(o.finish());
    QVERIFY(Msg::Test::shown().isEmpty());
    QCOMPARE(hours(), 7.126);
    // More places than shown: refused once, the hours stay.
    QVERIFY(o.type(1, QStringLiteral("7,123")));
    o.leave(Leave::Enter);
    QCOMPARE(Msg::Test::shown(),
             QStringList{Typed::decimalsMessage(QStringLiteral("7,123"), QStringLiteral("MO"), 2)});
    QCOMPARE(hours(), 7.126);
    Msg::Test::clear();
    QVERIFY(o.type(1, QStringLiteral("7,5")));
    o.leave(Leave::Enter);
    QVERIFY(o.finish());
    QVERIFY(Msg::Test::shown().isEmpty());
    QCOMPARE(hours(), 7.5);
    QCOMPARE(o.cell(o.grid->shownCurrentRow()).data().toString(), QStringLiteral("7,50"));
}

QTEST_MAIN(TestGridKeys)
#include "test_gridkeys.moc"
