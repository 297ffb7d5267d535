#include "common/cp1252.h"
#include "common/globals.h"
#include "common/ui/msgbox.h"
#include "personnel/ui/stammliste.h"
#include "personnel/ui/unit_laender.h"
#include "personnel/ui/unit_plz.h"
#include "stammtables.h"
#include "testdb.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

class TestStammlisten : public QObject {
    Q_OBJECT
private slots:
    void init() {
        Msg::Test::enable();
        Msg::Test::clear();
    }
    void buttonsFollowState_data() { VelmoTest::addEngineRows(); }
    void buttonsFollowState();
    void deleteAsks_data() { VelmoTest::addEngineRows(); }
    void deleteAsks();
    void closeStoresPendingRow_data() { VelmoTest::addEngineRows(); }
    void closeStoresPendingRow();
    void closeWithRefusedRow_data();
    void closeWithRefusedRow();
    void colourCell_data() { VelmoTest::addEngineRows(); }
    void colourCell();
    void enterMovesFocus();
    void countriesAndHolidays_data() { VelmoTest::addEngineRows(); }
    void countriesAndHolidays();
    void postcodeWindow_data() { VelmoTest::addEngineRows(); }
    void postcodeWindow();
};

namespace {
bool on(TStammliste &w, const char *key) {
    return w.button(QString::fromLatin1(key))->isEnabled();
}

QString states(TStammliste &w) {
    QString s;
    for (const char *k : {"first", "prior", "next", "last", "insert", "delete", "post", "cancel"})
        s += on(w, k) ? u'1' : u'0';
    return s;
}
} // namespace

void TestStammlisten::buttonsFollowState() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createStammTables(db);
    TAbteilungen w(db);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("Abteilungen"));
    QCOMPARE(states(w), QStringLiteral("00001000")); // empty table
    Db::run(db, QStringLiteral("INSERT INTO Abteilungen VALUES ('A'), ('B'), ('C')"));
    w.dataset()->refresh();
    QCOMPARE(states(w), QStringLiteral("00111100"));
    w.button("last")->trigger();
    QCOMPARE(w.grid()->currentIndex().row(), 2);
    QCOMPARE(states(w), QStringLiteral("11001100"));
    QVERIFY(w.grid()->model()->setData(w.grid()->model()->index(2, 0), QStringLiteral("D")));
    QCOMPARE(states(w), QStringLiteral("00000011"));
    w.button("post")->trigger();
    QCOMPARE(states(w), QStringLiteral("11001100"));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Abteilungen WHERE Abteilung = 'D'")).toInt(),
             1);
    QVERIFY(w.close());
}

void TestStammlisten::deleteAsks() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createStammTables(db);
    Db::run(db, QStringLiteral("INSERT INTO Geschlecht VALUES ('m'), ('w')"));
    TGeschlecht w(db);
    w.show();
    Msg::Test::queue(int(QMessageBox::No));
    w.button("delete")->trigger();
    QCOMPARE(Msg::Test::shown(), QStringList{QStringLiteral("Datensatz löschen?")});
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Geschlecht")).toInt(), 2);
    Msg::Test::queue(int(QMessageBox::Yes));
    w.button("delete")->trigger();
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Geschlecht")).toInt(), 1);
}

void TestStammlisten::closeStoresPendingRow() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createStammTables(db);
    TFehlarten w(db);
    w.show();
    w.button("insert")->trigger();
    QAbstractItemModel *m = w.grid()->model();
    QVERIFY(m->setData(m->index(0, 0), QStringLiteral("Kur")));
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QSqlQuery q =
        Db::run(db, QStringLiteral("SELECT Fehlart, Urlaubsberechnung, Farbe, Shape FROM Fehlarten"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Kur"));
    QCOMPARE(q.value(1).toBool(), false);
    QCOMPARE(q.value(2).toInt(), 255);
    QCOMPARE(q.value(3).toInt(), 255);
    QVERIFY(Msg::Test::shown().isEmpty());
}

void TestStammlisten::closeWithRefusedRow_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("value");
    for (const QString &e : VelmoTest::engines())
        QTest::newRow(qPrintable(e + ": duplicate key")) << e << QStringLiteral("Lager");
    if (VelmoTest::postgresAvailable())
        QTest::newRow("postgresql: too long") << QStringLiteral("postgresql") << QString(60, u'x');
}

void TestStammlisten::closeWithRefusedRow() {
    QFETCH(QString, engine);
    QFETCH(QString, value);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createStammTables(db);
    Db::run(db, QStringLiteral("INSERT INTO Betriebsstaetten VALUES ('Lager')"));
    TBetriebsstaetten w(db);
    w.show();
    w.button("insert")->trigger();
    QAbstractItemModel *m = w.grid()->model();
    QVERIFY(m->setData(m->index(0, 0), value));
    Msg::Test::queue(int(QMessageBox::Ok));
    Msg::Test::queue(int(QMessageBox::No));
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    const QStringList shown = Msg::Test::shown();
    QCOMPARE(shown.size(), 2);
    QVERIFY(!shown.at(0).isEmpty()); // the database's reason
    QCOMPARE(shown.at(1), QStringLiteral("Änderungen verwerfen?"));
    QCOMPARE(w.dataset()->state(), Dataset::State::Insert);
    QCOMPARE(w.dataset()->value(QStringLiteral("Betriebsstaette")).toString(), value);
    // Ja discards the row and closes.
    Msg::Test::queue(int(QMessageBox::Ok));
    Msg::Test::queue(int(QMessageBox::Yes));
    QVERIFY(w.close());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Betriebsstaetten")).toInt(), 1);
}

void TestStammlisten::colourCell() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createStammTables(db);
    Db::run(db, QStringLiteral("INSERT INTO Fehlarten VALUES ('Urlaub', ?, 255, 1), ('Krank', ?, NULL, 1)"),
            {true, false});
    TFehlarten w(db);
    w.show();
    DatasetModel *m = w.dataset()->model();
    const int col = m->columnOf(QStringLiteral("Farbe"));
    QCOMPARE(m->data(m->index(0, col), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!m->data(m->index(1, col), Qt::BackgroundRole).isValid()); // no colour: the grid's own
    // Cancelling the dialog changes nothing.
    w.chooseColor(1);
    QCOMPARE(w.dataset()->state(), Dataset::State::Browse);
    Msg::Test::queue(QColor(0, 0, 255));
    w.chooseColor(1);
    QCOMPARE(w.dataset()->state(), Dataset::State::Edit);
    QVERIFY(w.close());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Farbe FROM Fehlarten WHERE Fehlart = 'Krank'")).toInt(),
             0xFF0000);
}

void TestStammlisten::enterMovesFocus() {
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(QStringLiteral("sqlite"));
    QSqlDatabase db = t.db();
    VelmoTest::createStammTables(db);
    TPostleitzahlen w(db);
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QComboBox *combo = w.comboPLZ();
    const auto inCombo = [combo] {
        QWidget *f = QApplication::focusWidget();
        return f == combo || f == combo->lineEdit();
    };
    combo->setFocus();
    QVERIFY(inCombo());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
    QVERIFY(inCombo());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!inCombo());
    w.grid()->setFocus();
    QTest::keyClick(w.grid(), Qt::Key_Return);
    QVERIFY(w.grid()->hasFocus());
    QVERIFY(w.close());
}

void TestStammlisten::countriesAndHolidays() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createStammTables(db);
    const QList<QByteArray> lines = {
        "AT",       "\xD6sterreich", "EUR", "038", "1,5", "AT", "\xD6sterreich", "Austria",
        "Autriche", "AUT",           "40",  ".at", "A",   "40", "EUR",           "A",
        ""};
    QByteArray bytes;
    for (const QByteArray &l : lines)
        bytes += l + "\r\n";
    QFile f(programmpfad + "laenderneu.txt");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    {
        TLaender w(db);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Länder"));
        QCOMPARE(w.gridSection(), QStringLiteral("Laender21"));
        QCOMPARE(w.dataset()->model()->columnCount(), 16);
        w.aktualisieren();
        QCOMPARE(w.dataset()->rowCount(), 1);
        QCOMPARE(w.dataset()->value(QStringLiteral("Land")).toString(), QStringLiteral("Österreich"));
        QCOMPARE(w.grid()->model()->data(w.grid()->model()->index(0, 4)).toString(), QStringLiteral("1,50"));
        QVERIFY(w.close());
    }
    // Closing the holiday list rebuilds the calendar, also without a change.
    Db::run(
        db,
        QStringLiteral(
            "INSERT INTO FeiertagNamen VALUES (?, 'Neujahr', ?, '{A1A1A1A1-0000-0000-0000-000000000001}')"),
        {Db::dateValue(QDate(2025, 1, 1)), true});
    TFeiertage w(db);
    w.show();
    QCOMPARE(w.grid()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("berücksichtigen"));
    QCOMPARE(w.grid()->model()->data(w.grid()->model()->index(0, 0)).toString(),
             QStringLiteral("01.01.2025"));
    w.aktualisieren(); // the shipped list
    const int counted = Db::scalar(db,
                                   QStringLiteral("SELECT COUNT(*) FROM FeiertagNamen WHERE beruecksichtigen = ? "
                                                  "AND TerminGUID IS NOT NULL"),
                                   {true})
                            .toInt();
    QVERIFY(counted > 100);
    QVERIFY(w.close());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TermineNeu WHERE TerminArt = 5")).toInt(),
             counted);
}

void TestStammlisten::postcodeWindow() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createStammTables(db);
    Db::run(db, QStringLiteral("INSERT INTO PLZ (PLZGUID, Laenderkuerzel, PLZ, Ort) VALUES "
                               "('{00000000-0000-0000-0000-000000000001}', 'CH', '8000', 'Zürich'), "
                               "('{00000000-0000-0000-0000-000000000002}', 'DE', '10115', 'Berlin')"));
    TPostleitzahlen w(db);
    w.show();
    QCOMPARE(w.comboPLZ()->currentText(), QStringLiteral("DE - Deutschland"));
    QAction *cab = nullptr;
    for (QAction *a : w.toolBar()->actions())
        if (a->text() == QLatin1String(".CAB"))
            cab = a;
    QVERIFY(cab && !cab->isVisible());
    QTest::mouseDClick(w.toolBar(), Qt::LeftButton, {}, QPoint(w.toolBar()->width() - 3, 3));
    QVERIFY(cab->isVisible());
    // A new postcode gets its key.
    w.button("append")->trigger();
    QCOMPARE(w.dataset()->value(QStringLiteral("PLZGUID")).toString().size(), 38);
    w.button("cancel")->trigger();
    // "ch" typed: the Swiss postcodes at once, without asking.
    w.comboPLZ()->setCurrentText(QStringLiteral("ch"));
    w.loeschen();
    QCOMPARE(Msg::Test::shown(), QStringList{QStringLiteral("ok")});
    QCOMPARE(w.dataset()->rowCount(), 1);
    // No server address: the download says so and starts nothing.
    Msg::Test::clear();
    w.setServerBaseUrl(QString());
    w.download();
    QCOMPARE(Msg::Test::shown().size(), 1);
    QVERIFY(!w.loader()->isRunning());
    w.comboPLZ()->setCurrentText(QStringLiteral("1x"));
    w.loeschen();
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PLZ")).toInt(), 1);
    QVERIFY(w.close());
}

QTEST_MAIN(TestStammlisten)
#include "test_stammlisten.moc"
