/*
 * Checks how the data export sees a database, once for each engine row. It covers which tables and
 * views it lists, which names it refuses, which columns it offers for a table and whether a
 * table's rows count as editable. The test builds a small schema and asks tableNames and describe
 * about it. It runs the SELECT that selectSql builds from a description. It swaps the rights
 * answer that Security gives, so the pay and tax columns of Personal are checked both without and
 * with the right, and it clears that answer with nullptr at the end.
 */
#include "common/security.h"
#include "data/db.h"
#include "personnel/datenexport.h"
#include "strictwarnings.h"
#include "testdb.h"

#include <QSqlRecord>
#include <QtTest>

class TestDatenExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    // Supplies the engine column that QFETCH reads in tablesAndColumns.
    void tablesAndColumns_data() { VelmoTest::addEngineRows(); }
    void tablesAndColumns();
};

void TestDatenExport::tablesAndColumns() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    // Konten has four columns: Password must be left out, and "Ort Name" holds a blank, so it must
    // be quoted wherever describe or selectSql use it.
    Db::run(db, QStringLiteral("CREATE TABLE Konten (ID integer PRIMARY KEY, Name varchar(20), "
                               "Password varchar(100), \"Ort Name\" varchar(20))"));
    // A table with no primary key, which describe must report as not editable.
    Db::run(db, QStringLiteral("CREATE TABLE Ohneschluessel (Name varchar(20))"));
    // A view, which tableNames lists beside the tables and describe marks with isView.
    Db::run(db, QStringLiteral("CREATE VIEW KontenSicht AS SELECT ID, Name FROM Konten"));
    Db::run(db, QStringLiteral("INSERT INTO Konten (ID, Name, Password) VALUES (1, 'a', 'geheim')"));

    const QStringList names = Employee::DataExport::tableNames(db);
    QVERIFY(names.contains(QStringLiteral("Konten"), Qt::CaseInsensitive));
    QVERIFY(names.contains(QStringLiteral("KontenSicht"), Qt::CaseInsensitive));
    // SQLite's own catalogue tables, whose names begin with sqlite_, must never be offered for
    // export.
    for (const QString &n : names)
        QVERIFY2(!n.startsWith(QLatin1String("sqlite_")), qPrintable(n));

    QString error;
    // names the database does not list are refused, whatever they hold
    for (const QString &hostile : {QStringLiteral("Konten; DROP TABLE Konten"), QStringLiteral("Konten\" --"),
                                   QStringLiteral("(select 1)"), QString()}) {
        error.clear();
        // describe answers with something that tests false on refusal and writes the reason into
        // error, so error is cleared before each try.
        QVERIFY(!Employee::DataExport::describe(db, hostile, &error));
        QVERIFY(error.startsWith(QLatin1String("Die Tabelle ")));
    }
    // Konten still exists after the refused names, so none of them reached the database as a
    // statement.
    QVERIFY(Db::tableExists(db, QStringLiteral("Konten")));

    // typed without case; the password column is left out
    const auto konten = Employee::DataExport::describe(db, QStringLiteral("konten"), &error);
    QVERIFY(konten);
    QVERIFY(konten->editable());
    // Four columns were created; without Password that leaves ID, Name and "Ort Name", so 3.
    QCOMPARE(konten->columns.size(), 3);
    QVERIFY(!konten->columns.contains(QStringLiteral("Password"), Qt::CaseInsensitive));
    // The built SELECT runs as it stands, and value(1) is Name, so the columns keep the table's
    // order.
    QSqlQuery q = Db::run(db, Employee::DataExport::selectSql(*konten));
    QVERIFY(q.next());
    QCOMPARE(q.record().count(), 3);
    QCOMPARE(q.value(1).toString(), QStringLiteral("a"));

    const auto ohne = Employee::DataExport::describe(db, QStringLiteral("Ohneschluessel"), &error);
    // No primary key, so no row can be addressed for editing.
    QVERIFY(ohne && !ohne->editable());
    const auto sicht = Employee::DataExport::describe(db, QStringLiteral("KontenSicht"), &error);
    QVERIFY(sicht && sicht->isView && !sicht->editable());

    // exportFileName adds the .xls extension to the table name.
    QCOMPARE(Employee::DataExport::exportFileName(QStringLiteral("Personal")),
             QStringLiteral("Personal.xls"));

    // The employees' pay and tax columns only with the employee record's right.
    Db::run(db,
            QStringLiteral("CREATE TABLE Personal (Personalnummer integer PRIMARY KEY, Nachname varchar(40), "
                           "Stundensatz float, SteueridentifikationsNr varchar(20), Password varchar(255))"));
    // The same table is described twice: first without the right to the employee record, then with
    // it.
    for (const bool right : {false, true}) {
        // Every action is granted except ActPersonalverwaltung, which is granted only in the pass
        // where right is true.
        Security::setRightsAnswer([right](const QString &action) {
            return right || action != QLatin1String("ActPersonalverwaltung");
        });
        const auto personal = Employee::DataExport::describe(db, QStringLiteral("Personal"), &error);
        QVERIFY(personal);
        // Password stays out even with the right. The names are compared in lower case because
        // PostgreSQL folds unquoted names to lower case.
        QStringList expected{QStringLiteral("personalnummer"), QStringLiteral("nachname")};
        if (right)
            expected << QStringLiteral("stundensatz") << QStringLiteral("steueridentifikationsnr");
        QStringList columns;
        for (const QString &c : personal->columns)
            columns << c.toLower();
        QCOMPARE(columns, expected);
    }
    // Clears the rights answer so that later tests do not inherit the last pass's setting.
    Security::setRightsAnswer(nullptr);
}

QTEST_GUILESS_MAIN(TestDatenExport)
#include "test_datenexport.moc"
