/*
 * Tests the rules that installFehlartenRules puts on a Dataset over the Fehlarten table, on each
 * engine taken from the engine rows. The rules fill defaults into an appended row, keep the row
 * named kEin under that name when it is renamed, and refuse to delete it. Each test opens a fresh
 * schema database, so the expected counts depend on the rows it is seeded with.
 */
#include "personnel/stammdaten.h"
#include "strictwarnings.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QtTest>

class TestStammdaten : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void fehlartenNewRow_data() { VelmoTest::addEngineRows(); }
    void fehlartenNewRow();
    void renameGuard_data();
    void renameGuard();
    void deleteEntitlementType_data() { VelmoTest::addEngineRows(); }
    void deleteEntitlementType();
};

namespace {
// The one name that the guards protect; it is used both to locate the protected row and as the
// expected stored value.
const QString kEin = QStringLiteral("Einbuchung Urlaubstage");
} // namespace

void TestStammdaten::fehlartenNewRow() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    Dataset ds(db, QStringLiteral("Fehlarten"));
    Employee::MasterData::installFehlartenRules(&ds);
    ds.open();
    QVERIFY(ds.append());
    // The defaults are already in the buffer right after append, before anything is posted.
    QCOMPARE(ds.value(QStringLiteral("Urlaubsberechnung")), QVariant(false));
    QCOMPARE(ds.value(QStringLiteral("Farbe")).toInt(), 255);
    QCOMPARE(ds.value(QStringLiteral("Shape")).toInt(), 255);
    // Only Fehlart is set, so the post must write the defaults from the buffer to the table, which
    // the query below checks.
    QVERIFY(ds.setValue(QStringLiteral("Fehlart"), QStringLiteral("Kur")));
    QVERIFY(ds.post());
    QSqlQuery q = Db::run(
        db, QStringLiteral("SELECT Urlaubsberechnung, Farbe, Shape FROM Fehlarten WHERE Fehlart = 'Kur'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toBool(), false);
    QCOMPARE(q.value(1).toInt(), 255);
    QCOMPARE(q.value(2).toInt(), 255);
}

void TestStammdaten::renameGuard_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("from"); // empty: a new row
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("rowsNamedEin");
    for (const QString &e : VelmoTest::engines()) {
        // Renaming the protected row is silently undone: it keeps kEin, and only one row carries
        // that name, while its other edits are still saved.
        QTest::newRow(qPrintable(e + ": entitlement type renamed back"))
            << e << kEin << "Urlaubseinbuchung" << kEin << 1;
        QTest::newRow(qPrintable(e + ": other names free")) << e << "Krank"
                                                            << "Krankheit"
                                                            << "Krankheit" << 1;
        // An ordinary row may take the protected name, which leaves two rows named kEin.
        QTest::newRow(qPrintable(e + ": another type may take the name"))
            << e << "Krank" << kEin << kEin << 2;
        QTest::newRow(qPrintable(e + ": second row with the name")) << e << "" << kEin << kEin << 2;
    }
}

void TestStammdaten::renameGuard() {
    QFETCH(QString, engine);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, stored);
    QFETCH(int, rowsNamedEin);
    VelmoTest::SchemaDatabase s(engine); // holds the entitlement type, "Urlaub", "Urlaub(ohne Bez.)", "Krank"
    QSqlDatabase db = s.db();
    Dataset ds(db, QStringLiteral("Fehlarten"));
    Employee::MasterData::installFehlartenRules(&ds);
    ds.open();
    QSignalSpy errors(&ds, &Dataset::errorOccurred);
    // An empty from appends a new row instead of locating an existing one.
    if (from.isEmpty())
        QVERIFY(ds.append());
    else
        QVERIFY(ds.locate(QStringLiteral("Fehlart"), from));
    QVERIFY(ds.setValue(QStringLiteral("Fehlart"), to));
    QVERIFY(ds.setValue(QStringLiteral("Farbe"), 4242));
    QVERIFY(ds.setValue(QStringLiteral("Urlaubsberechnung"), true));
    QVERIFY(ds.post());
    QCOMPARE(errors.count(), 0); // silently
    // The dataset shows the stored name after the post, so the guard rewrote the buffer as well as
    // the table.
    QCOMPARE(ds.value(QStringLiteral("Fehlart")).toString(), stored);
    // Exactly one row holds the stored name together with the new Farbe and Urlaubsberechnung,
    // which shows the other edits of that same row were kept.
    QCOMPARE(
        Db::scalar(db,
                   QStringLiteral("SELECT COUNT(*) FROM Fehlarten WHERE Fehlart = ? AND Farbe = 4242 AND "
                                  "Urlaubsberechnung = ?"),
                   {stored, true})
            .toInt(),
        1);
    QCOMPARE(
        Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Fehlarten WHERE Fehlart = ?"), {kEin}).toInt(),
        rowsNamedEin);
}

void TestStammdaten::deleteEntitlementType() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    Dataset ds(db, QStringLiteral("Fehlarten"));
    Employee::MasterData::installFehlartenRules(&ds);
    ds.open();
    QSignalSpy errors(&ds, &Dataset::errorOccurred);
    QVERIFY(ds.locate(QStringLiteral("Fehlart"), kEin));
    // The delete is refused with one error whose German text says the row cannot be deleted, and
    // the table keeps all four rows.
    QVERIFY(!ds.remove());
    QCOMPARE(errors.count(), 1);
    QVERIFY(errors.at(0).at(0).toString().contains(QStringLiteral("kann nicht gelöscht werden")));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Fehlarten")).toInt(), 4);
    // A second row of that name can go again; the type stays.
    QVERIFY(ds.append());
    QVERIFY(ds.setValue(QStringLiteral("Fehlart"), kEin));
    QVERIFY(ds.post());
    // A second row named kEin is not protected, so removing it succeeds.
    QVERIFY(ds.remove());
    QVERIFY(ds.locate(QStringLiteral("Fehlart"), QStringLiteral("krank")));
    QVERIFY(ds.remove());
    // Four seeded rows, plus one appended and removed again, minus the Krank row, leave three
    // rows; the protected row is the only one named kEin.
    QCOMPARE(
        Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Fehlarten WHERE Fehlart = ?"), {kEin}).toInt(),
        1);
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Fehlarten")).toInt(), 3);
}

QTEST_GUILESS_MAIN(TestStammdaten)
#include "test_stammdaten.moc"
