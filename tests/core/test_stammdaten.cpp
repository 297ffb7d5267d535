#include "common/cp1252.h"
#include "personnel/stammdaten.h"
#include "personnel/textlisten.h"
#include "stammtables.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QtTest>

class TestStammdaten : public QObject {
    Q_OBJECT
private slots:
    void fehlartenNewRow_data() { VelmoTest::addEngineRows(); }
    void fehlartenNewRow();
    void renameGuard_data();
    void renameGuard();
    void deleteEntitlementType_data() { VelmoTest::addEngineRows(); }
    void deleteEntitlementType();
    void laenderParse();
    void laenderBadFile_data();
    void laenderBadFile();
    void laenderImport_data() { VelmoTest::addEngineRows(); }
    void laenderImport();
    void feiertageImport_data() { VelmoTest::addEngineRows(); }
    void feiertageImport();
};

namespace {
const QString kEin = QStringLiteral("Einbuchung Urlaubstage");

void fillFehlarten(const QSqlDatabase &db) {
    Db::run(db, QStringLiteral("INSERT INTO Fehlarten VALUES (?, ?, 255, 1), (?, ?, 65535, 1)"),
            {kEin, false, QStringLiteral("Krank"), false});
}

// One country record of 17 lines.
QStringList land(const QString &code, const QString &name, const QString &maut, const QString &num = "40") {
    return {code, name,           "EUR",          "038", maut, code.left(2).toUpper(),
            name, name + " (en)", name + " (fr)", "AUT", num,  ".at",
            "A",  "40",           "EUR",          "A",   ""};
}

QByteArray file(const QList<QStringList> &records, const char *eol = "\r\n") {
    QStringList lines;
    for (const QStringList &r : records)
        lines << r;
    return Cp1252::encode(lines.join(QString::fromLatin1(eol)) + QString::fromLatin1(eol));
}
} // namespace

void TestStammdaten::fehlartenNewRow() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createStammTables(db);
    Dataset ds(db, QStringLiteral("Fehlarten"));
    Stammdaten::installFehlartenRules(&ds);
    ds.open();
    QVERIFY(ds.append());
    QCOMPARE(ds.value(QStringLiteral("Urlaubsberechnung")), QVariant(false));
    QCOMPARE(ds.value(QStringLiteral("Farbe")).toInt(), 255);
    QCOMPARE(ds.value(QStringLiteral("Shape")).toInt(), 255);
    QVERIFY(ds.setValue(QStringLiteral("Fehlart"), QStringLiteral("Kur")));
    QVERIFY(ds.post());
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Urlaubsberechnung, Farbe, Shape FROM Fehlarten"));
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
        QTest::newRow(qPrintable(e + ": entitlement type renamed back"))
            << e << kEin << "Urlaubseinbuchung" << kEin << 1;
        QTest::newRow(qPrintable(e + ": other names free")) << e << "Krank"
                                                            << "Krankheit"
                                                            << "Krankheit" << 1;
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
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createStammTables(db);
    fillFehlarten(db);
    Dataset ds(db, QStringLiteral("Fehlarten"));
    Stammdaten::installFehlartenRules(&ds);
    ds.open();
    QSignalSpy errors(&ds, &Dataset::errorOccurred);
    if (from.isEmpty())
        QVERIFY(ds.append());
    else
        QVERIFY(ds.locate(QStringLiteral("Fehlart"), from));
    QVERIFY(ds.setValue(QStringLiteral("Fehlart"), to));
    QVERIFY(ds.setValue(QStringLiteral("Farbe"), 4242));
    QVERIFY(ds.setValue(QStringLiteral("Urlaubsberechnung"), true));
    QVERIFY(ds.post());
    QCOMPARE(errors.count(), 0); // silently
    QCOMPARE(ds.value(QStringLiteral("Fehlart")).toString(), stored);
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
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createStammTables(db);
    fillFehlarten(db);
    Dataset ds(db, QStringLiteral("Fehlarten"));
    Stammdaten::installFehlartenRules(&ds);
    ds.open();
    QSignalSpy errors(&ds, &Dataset::errorOccurred);
    QVERIFY(ds.locate(QStringLiteral("Fehlart"), kEin));
    QVERIFY(!ds.remove());
    QCOMPARE(errors.count(), 1);
    QVERIFY(errors.at(0).at(0).toString().contains(QStringLiteral("kann nicht gelöscht werden")));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Fehlarten")).toInt(), 2);
    // A second row of that name can go again; the type stays.
    QVERIFY(ds.append());
    QVERIFY(ds.setValue(QStringLiteral("Fehlart"), kEin));
    QVERIFY(ds.post());
    QVERIFY(ds.remove());
    QVERIFY(ds.locate(QStringLiteral("Fehlart"), QStringLiteral("krank")));
    QVERIFY(ds.remove());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Fehlart FROM Fehlarten")).toString(), kEin);
}

void TestStammdaten::laenderParse() {
    QStringList at = land("AT", "xx", "1,50");
    QByteArray bytes = file({at, land("CH", "Schweiz", "2.25")}, "\n");
    bytes.replace("xx", "\xD6sterreich"); // Windows-1252
    const QList<Textlisten::Land> l = Textlisten::parseLaender(bytes);
    QCOMPARE(l.size(), 2);
    QCOMPARE(l.at(0).values.size(), 17);
    QCOMPARE(l.at(0).values.at(1).toString(), QStringLiteral("Österreich"));
    QCOMPARE(l.at(0).values.at(4).toDouble(), 1.5);
    QCOMPARE(l.at(1).values.at(4).toDouble(), 2.25);
    QCOMPARE(l.at(0).values.at(10).toInt(), 40);
    QVERIFY(l.at(0).values.at(16).isNull()); // an empty line leaves its column empty
    QCOMPARE(l.at(1).line, 18);
    // Without the final line break, and with blank lines after the last record.
    QByteArray noEol = file({at});
    noEol.chop(2);
    QCOMPARE(Textlisten::parseLaender(noEol).size(), 1);
    QCOMPARE(Textlisten::parseLaender(file({at}) + "\r\n\r\n").size(), 1);
}

void TestStammdaten::laenderBadFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("bad toll") << file({land("AT", "A", "1,5x")}) << "Zeile 5:";
    QTest::newRow("bad number in second record")
        << file({land("AT", "A", "1"), land("DE", "D", "1", "x")}) << "Zeile 28:";
    QByteArray cut = file({land("AT", "A", "1"), land("DE", "D", "1").mid(0, 5)});
    QTest::newRow("incomplete record") << cut << "Zeile 18:";
    QTest::newRow("no code") << file({land("", "A", "1")}) << "Zeile 1:";
}

void TestStammdaten::laenderBadFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        Textlisten::parseLaender(bytes);
        QFAIL("accepted");
    } catch (const Textlisten::FormatError &e) {
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
}

void TestStammdaten::laenderImport() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createStammTables(db);
    Db::run(db, QStringLiteral("INSERT INTO Laender (Laenderkuerzel, Land) VALUES ('XX', 'Alt')"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("laenderneu.txt"));
    auto write = [&](const QByteArray &b) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(b);
    };
    // A bad number changes nothing.
    write(file({land("DE", "Deutschland", "1"), land("AT", "A", "zwei")}));
    QVERIFY_THROWS_EXCEPTION(Textlisten::FormatError, Textlisten::importLaender(db, path));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Land FROM Laender")).toString(), QStringLiteral("Alt"));
    // "DE" and "de": one row, the first code, the second values, the first toll.
    write(
        file({land("DE", "Deutschland", "1,5"), land("AT", "Oesterreich", "2"), land("de", "Germany", "9")}));
    QVERIFY(Textlisten::importLaender(db, path));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Laender")).toInt(), 2);
    QSqlQuery q =
        Db::run(db, QStringLiteral("SELECT Laenderkuerzel, Land, Maut, \"ISO-Waehrung\", ISO3166NUM, LKZALT "
                                   "FROM Laender WHERE upper(Laenderkuerzel) = 'DE'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("DE"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("Germany"));
    QCOMPARE(q.value(2).toDouble(), 1.5);
    QCOMPARE(q.value(3).toString(), QStringLiteral("EUR"));
    QCOMPARE(q.value(4).toInt(), 40);
    QVERIFY(q.value(5).isNull());
    QVERIFY(!Textlisten::importLaender(db, dir.filePath(QStringLiteral("fehlt.txt"))));
}

void TestStammdaten::feiertageImport() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createStammTables(db);
    Db::run(db,
            QStringLiteral(
                "INSERT INTO FeiertagNamen VALUES (?, 'Neujahr (alt)', ?, NULL), (?, 'Betriebsfeier', ?, "
                "'{11111111-1111-1111-1111-111111111111}')"),
            {Db::dateValue(QDate(2025, 1, 1)), false, Db::dateValue(QDate(2025, 6, 6)), true});
    const QString g1 = QStringLiteral("{A1A1A1A1-0000-0000-0000-000000000001}");
    const QString g2 = QStringLiteral("{A1A1A1A1-0000-0000-0000-000000000002}");
    const QByteArray bytes =
        Cp1252::encode(QStringList{"01.01.2025", "Neujahr", "Wahr", g1,                   //
                                   "03.10.2025", "Tag der Deutschen Einheit", "Wahr", g2, //
                                   "24.12.2025", "Heiligabend", "Falsch", ""}
                           .join("\r\n"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("feiertageneu.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QVERIFY(Textlisten::importFeiertage(db, path));
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Datum, Feiertagsname, beruecksichtigen, TerminGUID FROM "
                                             "FeiertagNamen ORDER BY Datum"));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(Db::toDate(q.value(0)).toString("dd.MM.yyyy"), q.value(1).toString())
                    .arg(q.value(2).toBool())
                    .arg(q.value(3).toString());
    QCOMPARE(rows,
             (QStringList{"01.01.2025|Neujahr (alt)|0|" + g1, // only the calendar key changes
                          "06.06.2025|Betriebsfeier|1|{11111111-1111-1111-1111-111111111111}", // stays
                          "03.10.2025|Tag der Deutschen Einheit|1|" + g2, "24.12.2025|Heiligabend|0|"}));
    // One calendar entry per counted holiday with a key.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TermineNeu WHERE TerminArt = 5")).toInt(),
             2);
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TermineNeu WHERE UID = ?"), {g2}).toInt(),
             1);
    // A flag that is neither Wahr nor Falsch stops before anything is written.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(
        Cp1252::encode(QStringList{"02.01.2025", "X", "Wahr", "", "05.01.2025", "Y", "Ja", ""}.join("\n")));
    f.close();
    try {
        Textlisten::importFeiertage(db, path);
        QFAIL("accepted");
    } catch (const Textlisten::FormatError &e) {
        QVERIFY2(e.message().startsWith("Zeile 7:"), qPrintable(e.message()));
    }
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM FeiertagNamen")).toInt(), 4);
}

QTEST_GUILESS_MAIN(TestStammdaten)
#include "test_stammdaten.moc"
