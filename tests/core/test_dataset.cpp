/*
 * Exercises Dataset, a table cursor with an edit buffer, and its DatasetModel for each engine row.
 * Covered are: lookup of fields by name, typed values and German input, post, cancel, insert and
 * remove with their state changes, hooks that set or refuse values, and tables without a key. Also
 * covered are grid edits, a detail dataset driven by afterScroll, range checks on numbers and
 * text, duplicate-key messages, button states, sorting as a layout change, rows read on demand and
 * conflicts between two connections. Most tests create their tables, open a Dataset and compare
 * what it shows with a direct Db query.
 */
#include "base/gridsort.h"
#include "base/typed.h"
#include "data/dataset.h"
#include "data/schema_catalogue.h"
#include "strictwarnings.h"
#include "testdb.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

// Lets RecordButtons serve as a QTest data column type in buttons_data.
Q_DECLARE_METATYPE(RecordButtons)

class TestDataset : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void editPostAndKinds_data() { VelmoTest::addEngineRows(); }
    void editPostAndKinds();
    void hooks_data() { VelmoTest::addEngineRows(); }
    void hooks();
    void fieldsByName_data() { VelmoTest::addEngineRows(); }
    void fieldsByName();
    void insertCancelDelete_data() { VelmoTest::addEngineRows(); }
    void insertCancelDelete();
    void failedPostKeepsRow_data() { VelmoTest::addEngineRows(); }
    void failedPostKeepsRow();
    void tableWithoutKey_data() { VelmoTest::addEngineRows(); }
    void tableWithoutKey();
    void modelEditsAndDetail_data() { VelmoTest::addEngineRows(); }
    void modelEditsAndDetail();
    void catalogueTables_data() { VelmoTest::addEngineRows(); }
    void catalogueTables();
    void hostileNumbers_data() { VelmoTest::addEngineRows(); }
    void hostileNumbers();
    void buttons_data();
    void buttons();
    void twoWorkstations_data() { VelmoTest::addEngineRows(); }
    void twoWorkstations();
    void sortKeepsModelContract_data() { VelmoTest::addEngineRows(); }
    void sortKeepsModelContract();
    void fetchOnDemand_data() { VelmoTest::addEngineRows(); }
    void fetchOnDemand();
};

namespace {
// Column types are spelled per engine. The key is generated, so the rows get IDs 1 and 2. Anna has
// every value set. bernd has a NULL date through Db::nullText() and a NULL double through an empty
// QVariant of double type. Protokoll stays NULL on both rows.
void createPeople(const QSqlDatabase &db) {
    const bool pg = Db::isPostgres(db);
    Db::run(db,
            QStringLiteral("CREATE TABLE Leute (ID %1, Name varchar(10), Aktiv %2, Geboren %3, Betrag %4, "
                           "Protokoll text)")
                .arg(pg ? "serial PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT",
                     pg ? "boolean" : "BOOLEAN", pg ? "timestamp(0)" : "TIMESTAMP",
                     pg ? "double precision" : "DOUBLE"));
    Db::run(
        db,
        QStringLiteral("INSERT INTO Leute (Name, Aktiv, Geboren, Betrag) VALUES (?, ?, ?, ?), (?, ?, ?, ?)"),
        {QStringLiteral("Anna"), true, Db::dateValue(QDate(1980, 5, 1)), 1.5, QStringLiteral("bernd"), false,
         Db::nullText(), QVariant(QMetaType::fromType<double>())});
}
} // namespace

// Fields are found without case (PostgreSQL folds the names); of two columns of one name
// the first counts, and a name the select has not is found nowhere.
void TestDataset::fieldsByName() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createPeople(db);
    Dataset ds(db, QStringLiteral("Leute"));
    // The quoted alias keeps its upper case even on PostgreSQL. Looking it up below in lower case
    // shows that the case-free match covers umlauts too.
    ds.setQuery(QStringLiteral("SELECT ID, Name, 'zweite' AS name2, Betrag AS \"ÄNDERUNG\" FROM Leute ORDER BY ID"));
    ds.setReadOnly(true);
    ds.open();
    QCOMPARE(ds.fieldIndex(QStringLiteral("NAME")), 1);
    QCOMPARE(ds.fieldIndex(QStringLiteral("name2")), 2);
    QCOMPARE(ds.fieldIndex(QString::fromUtf8("änderung")), 3);
    // Only whole names match: the prefix "Nam" finds nothing.
    QCOMPARE(ds.fieldIndex(QStringLiteral("Nam")), -1);
    QCOMPARE(ds.fieldIndex(QString()), -1);
    QCOMPARE(ds.value(QStringLiteral("nAmE")).toString(), QStringLiteral("Anna"));
    ds.close();
    // Name now appears twice. The lookup returns the first one, index 1, so the value is "Anna"
    // and not "zweite".
    ds.setQuery(QStringLiteral("SELECT ID, Name, 'zweite' AS Name FROM Leute ORDER BY ID"));
    ds.open();
    QCOMPARE(ds.fieldIndex(QStringLiteral("name")), 1);
    QCOMPARE(ds.value(QStringLiteral("Name")).toString(), QStringLiteral("Anna"));
}

void TestDataset::editPostAndKinds() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createPeople(db);
    Dataset ds(db, QStringLiteral("Leute"));
    // Ordering by ID makes row 0 Anna and row 1 bernd.
    ds.setOrderBy(QStringLiteral("ID"));
    ds.open();
    QCOMPARE(ds.rowCount(), 2);
    QCOMPARE(ds.state(), Dataset::State::Browse);
    // Kinds are the same on both engines.
    QCOMPARE(ds.value(QStringLiteral("aktiv")), QVariant(true));
    QCOMPARE(ds.value(QStringLiteral("GEBOREN")).toDateTime(), QDateTime(QDate(1980, 5, 1), QTime(0, 0)));
    QCOMPARE(ds.value(QStringLiteral("Betrag")).toDouble(), 1.5);
    // locate compares without case, so "BERND" finds bernd and moves the current row to 1.
    QVERIFY(ds.locate(QStringLiteral("Name"), QStringLiteral("BERND")));
    QCOMPARE(ds.currentRow(), 1);
    QVERIFY(ds.value(QStringLiteral("Geboren")).isNull());

    // A German date string is taken for a timestamp column. The first changed value moves the
    // state from Browse to Edit.
    QVERIFY(ds.setValue(QStringLiteral("Geboren"), QStringLiteral("24.12.1990")));
    QCOMPARE(ds.state(), Dataset::State::Edit);
    // The decimal comma is read, so "2,25" becomes 2.25.
    QVERIFY(ds.setValue(QStringLiteral("Betrag"), QStringLiteral("2,25")));
    QVERIFY(!ds.setValue(QStringLiteral("Betrag"), QStringLiteral("zwei"))); // refused, buffer kept
    // The error text is exactly the one Typed::numberMessage builds from the typed text and the
    // field name.
    QCOMPARE(ds.lastError(), Typed::numberMessage(QStringLiteral("zwei"), QStringLiteral("Betrag")));
    QVERIFY(ds.setValue(QStringLiteral("Aktiv"), true));
    QVERIFY(ds.setValue(QStringLiteral("Name"), QString())); // empty text is stored as NULL
    // Before the post, oldValue still gives the value as it was read.
    QCOMPARE(ds.oldValue(QStringLiteral("Name")).toString(), QStringLiteral("bernd"));
    QVERIFY(ds.post());
    QCOMPARE(ds.state(), Dataset::State::Browse);
    // The check reads the table directly, so it sees what post wrote and not the buffer.
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Name, Aktiv, Geboren, Betrag FROM Leute WHERE ID = 2"));
    QVERIFY(q.next());
    QVERIFY(q.value(0).isNull());
    QCOMPARE(q.value(1).toBool(), true);
    QCOMPARE(Db::toDate(q.value(2)), QDate(1990, 12, 24));
    QCOMPARE(q.value(3).toDouble(), 2.25);
    // Reading again finds what was written; the row is kept by its key.
    ds.setSort(QStringLiteral("ID DESC"));
    // Under ID DESC, the row with ID 2 moves to the top, and the current row follows it there.
    QCOMPARE(ds.currentRow(), 0);
    ds.refresh();
    QCOMPARE(ds.value(QStringLiteral("ID")).toInt(), 2);
    QCOMPARE(ds.value(QStringLiteral("Geboren")).toDateTime().date(), QDate(1990, 12, 24));
}

void TestDataset::hooks() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createPeople(db);
    Dataset ds(db, QStringLiteral("Leute"));
    ds.setOrderBy(QStringLiteral("ID"));
    // The new-row hook sets a default on append. The before-post hook adds "NEU;" or "Save;" to
    // Protokoll depending on isNew. The before-delete hook throws DatasetRefused for Anna.
    ds.addNewRowHook([](DatasetRow &r) { r.setValue(QStringLiteral("Aktiv"), true); });
    int posts = 0;
    ds.addBeforePostHook([&posts](DatasetRow &r) {
        ++posts;
        const QString log = r.value(QStringLiteral("Protokoll")).toString();
        r.setValue(QStringLiteral("Protokoll"),
                   log + (r.isNew() ? QStringLiteral("NEU;") : QStringLiteral("Save;")));
    });
    ds.addBeforeDeleteHook([](const DatasetRow &r) {
        if (r.value(QStringLiteral("Name")).toString() == QLatin1String("Anna"))
            throw DatasetRefused(QStringLiteral("Anna bleibt."));
    });
    ds.open();
    // An unchanged row posted in edit state still runs the rule and stores its result.
    QVERIFY(ds.edit());
    QVERIFY(ds.post());
    QCOMPARE(posts, 1);
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Protokoll FROM Leute WHERE ID = 1")).toString(),
             QStringLiteral("Save;"));
    // New-row defaults, then the rule for a new row; the serial key comes back.
    QVERIFY(ds.append());
    QCOMPARE(ds.value(QStringLiteral("Aktiv")), QVariant(true));
    QVERIFY(ds.setValue(QStringLiteral("Name"), QStringLiteral("Cem")));
    QVERIFY(ds.post());
    // Two rows already exist, so the generated key read back after the insert is 3.
    QCOMPARE(ds.value(QStringLiteral("ID")).toInt(), 3);
    QCOMPARE(ds.value(QStringLiteral("Protokoll")).toString(), QStringLiteral("NEU;"));
    // A rule refusing a store: the row stays in editing with what was entered.
    ds.addBeforePostHook([](DatasetRow &r) {
        if (r.value(QStringLiteral("Name")).toString() == QLatin1String("Nein"))
            throw DatasetRefused(QStringLiteral("So nicht."));
    });
    // The current row is still the new Cem row, so this value puts it back into Edit.
    QVERIFY(ds.setValue(QStringLiteral("Name"), QStringLiteral("Nein")));
    QVERIFY(!ds.post());
    QCOMPARE(ds.lastError(), QStringLiteral("So nicht."));
    // lastErrorRefused marks a refusal by a rule, as opposed to a database error, which is checked
    // in failedPostKeepsRow.
    QVERIFY(ds.lastErrorRefused());
    QCOMPARE(ds.state(), Dataset::State::Edit);
    QCOMPARE(ds.value(QStringLiteral("Name")).toString(), QStringLiteral("Nein"));
    ds.cancel();
    // A refused delete keeps the row and says why.
    QSignalSpy errors(&ds, &Dataset::errorOccurred);
    QVERIFY(ds.first());
    QVERIFY(!ds.remove());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Anna bleibt."));
    // Anna, bernd and Cem are all still stored, so the refused delete removed nothing.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Leute")).toInt(), 3);
}

void TestDataset::insertCancelDelete() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createPeople(db);
    Dataset ds(db, QStringLiteral("Leute"));
    ds.setOrderBy(QStringLiteral("ID"));
    ds.open();
    // A value on a browsed row starts an edit, and cancel puts back the value that was read.
    QVERIFY(ds.setValue(QStringLiteral("Name"), QStringLiteral("Xaver")));
    ds.cancel();
    QCOMPARE(ds.value(QStringLiteral("Name")).toString(), QStringLiteral("Anna"));
    QVERIFY(ds.last());
    // The current row was row 1 (bernd). The new row takes index 1 and pushes bernd to 2, so there
    // are three rows. Cancelling drops the unsaved row again.
    QVERIFY(ds.insert()); // before the current row
    QCOMPARE(ds.rowCount(), 3);
    QCOMPARE(ds.currentRow(), 1);
    ds.cancel();
    QCOMPARE(ds.rowCount(), 2);
    QCOMPARE(ds.state(), Dataset::State::Browse);
    // remove deletes in the database at once, as the COUNT below shows.
    QVERIFY(ds.remove());
    QCOMPARE(ds.rowCount(), 1);
    QCOMPARE(ds.currentRow(), 0);
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Leute")).toInt(), 1);
    QVERIFY(ds.remove());
    QVERIFY(ds.isEmpty());
    // An empty dataset has no current row and reports -1.
    QCOMPARE(ds.currentRow(), -1);
    // On an empty table a value starts a new row.
    QVERIFY(ds.setValue(QStringLiteral("Name"), QStringLiteral("Dora")));
    QCOMPARE(ds.state(), Dataset::State::Insert);
    QVERIFY(ds.post());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Name FROM Leute")).toString(), QStringLiteral("Dora"));
}

void TestDataset::failedPostKeepsRow() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    // A text key that the database does not generate, so a duplicate can be typed.
    Db::run(db,
            QStringLiteral("CREATE TABLE Codes (Code varchar(5) NOT NULL PRIMARY KEY, Text varchar(20))"));
    Db::run(db, QStringLiteral("INSERT INTO Codes VALUES ('A', 'eins'), ('B', 'zwei')"));
    Dataset ds(db, QStringLiteral("Codes"));
    ds.setOrderBy(QStringLiteral("Code"));
    ds.open();
    QSignalSpy errors(&ds, &Dataset::errorOccurred);
    // Whatever answers the message may read: the refused write's transaction is over by then
    // (PostgreSQL refuses every statement inside it), and its statement is freed after it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Unable to free statement")));
    QString readOnMessage;
    // The slot reads from the same connection while the error is being reported. The catch turns a
    // failing read into its message, so the comparison below shows what went wrong instead of
    // letting the exception leave the slot.
    connect(&ds, &Dataset::errorOccurred, &ds, [&] {
        try {
            readOnMessage = Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Codes")).toString();
        } catch (const Db::Error &e) {
            readOnMessage = e.message();
        }
    });
    // Row 0 is A. Changing its key to B collides with the existing row B.
    QVERIFY(ds.setValue(QStringLiteral("Code"), QStringLiteral("B")));
    QVERIFY(!ds.setCurrentRow(1)); // the move posts and the duplicate key refuses it
    QCOMPARE(errors.count(), 1);
    QCOMPARE(readOnMessage, QStringLiteral("2"));
    QVERIFY(!ds.lastError().isEmpty());
    QVERIFY(!ds.lastErrorRefused()); // the database, not a rule
    QCOMPARE(ds.state(), Dataset::State::Edit);
    // The refused row keeps its place and the entered key B.
    QCOMPARE(ds.currentRow(), 0);
    QCOMPARE(ds.value(QStringLiteral("Code")).toString(), QStringLiteral("B"));
    // Renaming the key writes by the old key.
    QVERIFY(ds.setValue(QStringLiteral("Code"), QStringLiteral("C")));
    QVERIFY(ds.setCurrentRow(1));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Text FROM Codes WHERE Code = 'C'")).toString(),
             QStringLiteral("eins"));
}

void TestDataset::tableWithoutKey() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    // No primary key, and two identical "Lager" rows, so a row cannot be told apart by its values
    // alone.
    Db::run(db, QStringLiteral("CREATE TABLE Abteilungen (Abteilung varchar(40))"));
    Db::run(db, QStringLiteral("INSERT INTO Abteilungen VALUES ('Lager'), ('Lager'), ('Büro')"));
    Dataset ds(db, QStringLiteral("Abteilungen"));
    ds.open();
    // Only the table's own column is listed; no extra field is added to the names.
    QCOMPARE(ds.fieldNames().size(), 1);
    // Two equal rows: only the edited one changes, twice in a row.
    QVERIFY(ds.setValue(QStringLiteral("Abteilung"), QStringLiteral("Versand")));
    QVERIFY(ds.post());
    QVERIFY(ds.setValue(QStringLiteral("Abteilung"), QStringLiteral("Versand 2")));
    QVERIFY(ds.post());
    QCOMPARE(
        Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Abteilungen WHERE Abteilung = 'Lager'")).toInt(),
        1);
    // append, post and then remove act on that same new row, which stays current after its post.
    QVERIFY(ds.append());
    QVERIFY(ds.setValue(QStringLiteral("Abteilung"), QStringLiteral("Neu")));
    QVERIFY(ds.post());
    QVERIFY(ds.remove());
    // Matching ignores case for the umlaut as well: "büro" finds "Büro".
    QVERIFY(ds.locate(QStringLiteral("abteilung"), QStringLiteral("büro")));
    QVERIFY(ds.remove());
    ds.refresh();
    QStringList left;
    for (int r = 0; r < ds.rowCount(); ++r)
        left << ds.rowValue(r, QStringLiteral("Abteilung")).toString();
    // The rows are sorted before comparing, because no key or order fixes their sequence here.
    left.sort();
    QCOMPARE(left, (QStringList{QStringLiteral("Lager"), QStringLiteral("Versand 2")}));
}

void TestDataset::modelEditsAndDetail() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createPeople(db);
    Dataset ds(db, QStringLiteral("Leute"));
    ds.setOrderBy(QStringLiteral("ID"));
    int hookRuns = 0;
    // Counts posts, to show below when moving between rows writes the edited one.
    ds.addBeforePostHook([&hookRuns](DatasetRow &) { ++hookRuns; });
    // A detail dataset follows its master through afterScroll.
    Dataset detail(db, QStringLiteral("Leute"));
    // afterScroll also fires on open, which is why the detail already shows Anna right after
    // ds.open(). The detail is opened the first time and refreshed after that.
    QObject::connect(&ds, &Dataset::afterScroll, &detail, [&] {
        detail.setWhere(QStringLiteral("ID = ?"), {ds.value(QStringLiteral("ID"))});
        detail.isOpen() ? detail.refresh() : detail.open();
    });
    ds.open();
    QCOMPARE(detail.value(QStringLiteral("Name")).toString(), QStringLiteral("Anna"));

    DatasetModel *m = ds.model();
    // Four fields are shown but only two titles are given. The titles apply to the first two
    // columns in order.
    m->setColumns({QStringLiteral("Name"), QStringLiteral("Aktiv"), QStringLiteral("Geboren"),
                   QStringLiteral("Betrag")},
                  {QStringLiteral("Name"), QStringLiteral("aktiv?")});
    m->setDecimals(QStringLiteral("Betrag"), 2);
    QCOMPARE(m->columnCount(), 4);
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("aktiv?"));
    // A timestamp at midnight shows as a bare dd.MM.yyyy date. Two decimals give "1,50" with the
    // German comma.
    QCOMPARE(m->data(m->index(0, 2)).toString(), QStringLiteral("01.05.1980"));
    QCOMPARE(m->data(m->index(0, 3)).toString(), QStringLiteral("1,50"));
    // A boolean column shows as a check box and is user-checkable.
    QCOMPARE(m->data(m->index(0, 1), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(m->flags(m->index(0, 1)) & Qt::ItemIsUserCheckable);
    // Large numbers show without grouping and read back when the cell is edited.
    QVERIFY(m->setData(m->index(0, 3), QStringLiteral("1234,5")));
    QCOMPARE(m->data(m->index(0, 3)).toString(), QStringLiteral("1234,50"));
    QVERIFY(m->setData(m->index(0, 3), m->data(m->index(0, 3), Qt::EditRole)));
    QCOMPARE(ds.value(QStringLiteral("Betrag")).toDouble(), 1234.5);
    ds.cancel();
    // An edit in the view lands in the buffer of its row; the row is written when the
    // dataset moves on.
    QVERIFY(m->setData(m->index(1, 0), QStringLiteral("Bernd")));
    QCOMPARE(ds.currentRow(), 1);
    QCOMPARE(ds.state(), Dataset::State::Edit);
    // The detail was refreshed from the database on the scroll, so it still shows the stored
    // "bernd" and not the unposted edit.
    QCOMPARE(detail.value(QStringLiteral("Name")).toString(), QStringLiteral("bernd"));
    // Ticking row 0 moves away from row 1. That move posts row 1 (one hook run) and puts row 0
    // into Edit.
    QVERIFY(m->setData(m->index(0, 1), int(Qt::Unchecked), Qt::CheckStateRole));
    QCOMPARE(hookRuns, 1);
    QCOMPARE(ds.currentRow(), 0);
    QVERIFY(ds.post());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Name FROM Leute WHERE ID = 2")).toString(),
             QStringLiteral("Bernd"));
    // Both rows are now inactive: bernd was inactive already and Anna was just unticked.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Leute WHERE Aktiv = ?"), {false}).toInt(),
             2);
    // A window's own look and input check; columns outside the editable ones take none.
    m->setRoleHook([&ds](int row, const QString &field, int role) -> QVariant {
        if (role == Qt::BackgroundRole && field == QLatin1String("Name") &&
            !ds.rowValue(row, QStringLiteral("Aktiv")).toBool())
            return QColor(Qt::green);
        return {};
    });
    // The value comes by reference, so the trimmed text is what gets stored. Empty input is
    // refused.
    m->setEditCheck([](const QString &, QVariant &value) {
        value = value.toString().trimmed();
        return !value.toString().isEmpty();
    });
    // With only Name editable, the Aktiv box loses its check flag and setData on it is refused.
    m->setEditableColumns({QStringLiteral("Name")});
    QCOMPARE(m->data(m->index(0, 0), Qt::BackgroundRole), QVariant(QColor(Qt::green)));
    QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("Anna")); // other roles as before
    QVERIFY(!(m->flags(m->index(0, 1)) & Qt::ItemIsUserCheckable));
    QVERIFY(!m->setData(m->index(0, 1), int(Qt::Checked), Qt::CheckStateRole));
    // Blanks trim to nothing, so the cell is refused and no edit starts.
    QVERIFY(!m->setData(m->index(0, 0), QStringLiteral("  ")));
    QCOMPARE(ds.state(), Dataset::State::Browse);
    // Writing row 1 moves the current row there and stores the trimmed "Anna".
    QVERIFY(m->setData(m->index(1, 0), QStringLiteral(" Anna ")));
    QCOMPARE(ds.value(QStringLiteral("Name")).toString(), QStringLiteral("Anna"));
    ds.cancel();
    m->setEditableColumns({});
    // A sort from the view sets the dataset's sort text. Under descending order, Bernd comes
    // before Anna.
    m->sort(0, Qt::DescendingOrder);
    QCOMPARE(ds.sortText().toLower(), QStringLiteral("name desc")); // as the engine spells the field
    QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("Bernd"));
}

// Whatever writes a number column (a grid cell, a raw edit) goes through the one number
// reader within the column's range: nothing is stored that nobody typed.
void TestDataset::hostileNumbers() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, kmSatz, Zahl_der_Kinder, "
                               "EmailPopPort) VALUES (4, 'Adler', 0.3, 2, 110)"));
    Dataset ds(db, QStringLiteral("Personal"));
    // The key column is named explicitly for this table.
    ds.setKeyColumns({QStringLiteral("Personalnummer")});
    ds.open();
    QVERIFY(ds.first());
    // Infinities, NaN, exponent forms, a trailing comma, an oversized integer, a long digit string
    // and a hex literal. Every one of them must be refused for every column.
    const QStringList hostile{QStringLiteral("inf"),  QStringLiteral("-inf"), QStringLiteral("NaN"),
                              QStringLiteral("1e5"),  QStringLiteral("1,5e3"), QStringLiteral("5,"),
                              QStringLiteral("99999999999999999999"), QStringLiteral("9007199254740993"),
                              QStringLiteral("0x10")};
    // Two decimal columns, a whole-number one (small integer), and numbers handed over as numbers.
    for (const char *column : {"kmSatz", "Zahl_der_Kinder", "EmailPopPort"}) {
        QStringList texts = hostile;
        // The whole-number column must also refuse a fraction. 32768 and -32769 lie just outside
        // the small-integer range, whose top value 32767 is accepted below.
        if (qstrcmp(column, "EmailPopPort") == 0)
            texts << QStringLiteral("2,5") << QStringLiteral("32768") << QStringLiteral("-32769");
        for (const QString &typed : texts) {
            QVERIFY2(!ds.setValue(QLatin1String(column), typed), qPrintable(typed));
            // Each refusal names the column in double quotes.
            QVERIFY2(ds.lastError().contains(u'"' + QLatin1String(column) + u'"'), qPrintable(ds.lastError()));
        }
    }
    // Values handed over as doubles pass the same check, so infinity and NaN are refused without
    // any text parsing.
    for (const QVariant &v : {QVariant(qInf()), QVariant(-qInf()), QVariant(qQNaN())})
        QVERIFY(!ds.setValue(QStringLiteral("kmSatz"), v));
    QVERIFY(!ds.setValue(QStringLiteral("EmailPopPort"), 70000));
    QVERIFY(!ds.setValue(QStringLiteral("EmailPopPort"), 1e20));
    // No refused value started an edit.
    QVERIFY(!ds.isEditing());
    // What the columns hold, typed the German way, is taken.
    QVERIFY(ds.setValue(QStringLiteral("kmSatz"), QStringLiteral("1.234,5")));
    QVERIFY(ds.setValue(QStringLiteral("EmailPopPort"), QStringLiteral("32.767")));
    QVERIFY(ds.setValue(QStringLiteral("Zahl_der_Kinder"), QStringLiteral("3")));
    QVERIFY(ds.post());
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT kmSatz, EmailPopPort, Zahl_der_Kinder FROM Personal"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDouble(), 1234.5);
    QCOMPARE(q.value(1).toInt(), 32767);
    QCOMPARE(q.value(2).toInt(), 3);
}

void TestDataset::catalogueTables() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    // Kinds come from the catalogue: SQLite keeps booleans as numbers and dates as text.
    Db::run(
        db,
        QStringLiteral("INSERT INTO FeiertagNamen (Datum, Feiertagsname, beruecksichtigen) VALUES (?, ?, ?)"),
        {Db::dateValue(QDate(2025, 1, 1)), QStringLiteral("Neujahr"), true});
    // There is no query or order here, so the column kinds come from the catalogue alone. The date
    // arrives as a QDateTime at midnight and the flag as a bool.
    Dataset holidays(db, QStringLiteral("FeiertagNamen"));
    holidays.open();
    QCOMPARE(holidays.value(QStringLiteral("Datum")), QVariant(QDateTime(QDate(2025, 1, 1), QTime(0, 0))));
    QCOMPARE(holidays.value(QStringLiteral("beruecksichtigen")), QVariant(true));
    // The surrogate key stays out of sight and is given by the database.
    Dataset ds(db, QStringLiteral("Abteilungen"));
    ds.open();
    // Abteilungen has an ID column, as the queries below show, yet the model shows only one
    // column.
    QCOMPARE(ds.model()->columnCount(), 1);
    QCOMPARE(ds.model()->fieldAt(0).toLower(), QStringLiteral("abteilung"));
    // titles keep the names' spelling, whatever the engine folds them to: the catalogue's,
    // else the statement's own
    QCOMPARE(ds.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Abteilung"));
    Dataset scans(db, QStringLiteral("ZeitenScan"));
    // The query's own alias keeps its mixed-case spelling in the title, even though it does not
    // come from the catalogue.
    scans.setQuery(QStringLiteral("SELECT Personalnummer, Datum, Uhrzeit, 1 AS AnzahlBuchungen FROM ZeitenScan"));
    scans.open();
    QStringList titles;
    for (int c = 0; c < scans.model()->columnCount(); ++c)
        titles << scans.model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{"Personalnummer", "Datum", "Uhrzeit", "AnzahlBuchungen"}));
    QVERIFY(ds.append());
    QVERIFY(ds.setValue(QStringLiteral("Abteilung"), QStringLiteral("Lager")));
    QVERIFY2(ds.post(), qPrintable(ds.lastError()));
    // The ID is filled in from the database after the insert.
    QVERIFY(ds.value(QStringLiteral("ID")).toInt() > 0);
    QVERIFY(ds.setValue(QStringLiteral("Abteilung"), QStringLiteral("Versand")));
    QVERIFY2(ds.post(), qPrintable(ds.lastError()));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Abteilung FROM Abteilungen WHERE ID = ?"),
                        {ds.value(QStringLiteral("ID"))})
                 .toString(),
             QStringLiteral("Versand"));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Abteilungen")).toInt(), 2); // and "[-]"

    // Text longer than its column is refused on both engines, naming the field; a NUL too.
    const int max = Schema::textLength(QStringLiteral("Abteilungen"), QStringLiteral("Abteilung"));
    QVERIFY(max > 0);
    // setValue accepts both texts; the refusal comes at post. The ternary picks the expected
    // wording by whether the text is longer than the maximum: a length message for the long text,
    // "(NUL)" for the embedded NUL. The row stays in Edit and cancel discards it.
    for (const QString &bad : {QString(5000, u'x'), QStringLiteral("Lager") + QChar(u'\0')}) {
        QVERIFY(ds.setValue(QStringLiteral("Abteilung"), bad));
        QVERIFY(!ds.post());
        QVERIFY2(ds.lastError().contains(bad.size() > max
                                             ? QStringLiteral("\"Abteilung\" ist 5000 Zeichen lang")
                                             : QStringLiteral("(NUL)")),
                 qPrintable(ds.lastError()));
        QCOMPARE(ds.state(), Dataset::State::Edit);
        ds.cancel();
    }
    // After both refusals the stored value is still "Versand".
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Abteilung FROM Abteilungen WHERE ID = ?"),
                        {ds.value(QStringLiteral("ID"))})
                 .toString(),
             QStringLiteral("Versand"));

    // A key that exists already is refused in German, naming the value and its field.
    QVERIFY(holidays.append());
    QVERIFY(holidays.setValue(QStringLiteral("Datum"), QDateTime(QDate(2025, 1, 1), QTime(0, 0))));
    QVERIFY(holidays.setValue(QStringLiteral("Feiertagsname"), QStringLiteral("Neujahr (doppelt)")));
    // The duplicate date is reported with its value formatted as dd.MM.yyyy, and the new row stays
    // in Insert.
    QVERIFY(!holidays.post());
    QCOMPARE(holidays.lastError(), QStringLiteral("Ein Datensatz mit \"01.01.2025\" für \"Datum\" ist bereits "
                                                  "vorhanden. Bitte geben Sie einen anderen Wert ein."));
    QCOMPARE(holidays.state(), Dataset::State::Insert);
    holidays.cancel();
    Dataset countries(db, QStringLiteral("Laender"));
    countries.open();
    for (int i = 0; i < 2; ++i) {
        QVERIFY(countries.append());
        QVERIFY(countries.setValue(QStringLiteral("Laenderkuerzel"), QStringLiteral("QQ")));
        // The first post of "QQ" succeeds and the second hits the duplicate key, so post() returns
        // true only when i is 0.
        QCOMPARE(countries.post(), i == 0);
    }
    QCOMPARE(countries.lastError(), QStringLiteral("Ein Datensatz mit \"QQ\" für \"Laenderkuerzel\" ist bereits "
                                                   "vorhanden. Bitte geben Sie einen anderen Wert ein."));
}

void TestDataset::buttons_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<RecordButtons>("expected");
    //                                   first prior next  last  ins   del   post  cancel
    QTest::newRow("empty") << 0 << -1 << false
                           << RecordButtons{false, false, false, false, true, false, false, false};
    QTest::newRow("first of three") << 3 << 0 << false
                                    << RecordButtons{false, false, true, true, true, true, false, false};
    QTest::newRow("middle of three") << 3 << 1 << false
                                     << RecordButtons{true, true, true, true, true, true, false, false};
    QTest::newRow("last of three") << 3 << 2 << false
                                   << RecordButtons{true, true, false, false, true, true, false, false};
    QTest::newRow("editing") << 3 << 1 << true
                             << RecordButtons{false, false, false, false, false, false, true, true};
    // A new row in an empty table behaves like any row being edited.
    QTest::newRow("new row in empty table")
        << 1 << 0 << true << RecordButtons{false, false, false, false, false, false, true, true};
}

void TestDataset::buttons() {
    QFETCH(int, rows);
    QFETCH(int, current);
    QFETCH(bool, editing);
    QFETCH(RecordButtons, expected);
    // Checked with QVERIFY and ==, since QCOMPARE would also need a printable form of
    // RecordButtons.
    QVERIFY(recordButtons(rows, current, editing) == expected);
}

void TestDataset::sortKeepsModelContract() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createPeople(db);
    // Adds "Ärger" and "anna", so the order depends on case and umlauts. By ID, the rows are Anna,
    // bernd, Ärger, anna.
    Db::run(db, QStringLiteral("INSERT INTO Leute (Name, Aktiv) VALUES (?, ?), (?, ?)"),
            {QStringLiteral("Ärger"), true, QStringLiteral("anna"), false});
    Dataset ds(db, QStringLiteral("Leute"));
    ds.setOrderBy(QStringLiteral("ID"));
    DatasetModel *m = ds.model();
    // A grid's proxy that leaves the order to the dataset, as a bound grid does.
    GridProxy proxy;
    // The proxy leaves the order to the dataset, so every sort must arrive from the source model.
    proxy.setSortBySource(true);
    proxy.setSourceModel(m);
    using Mode = QAbstractItemModelTester::FailureReportingMode;
    // Both testers check Qt's model rules on every change and report breaches as QtTest failures.
    QAbstractItemModelTester modelTester(m, Mode::QtTest);
    QAbstractItemModelTester proxyTester(&proxy, Mode::QtTest);
    ds.open();
    // By ID order, proxy row 1 is bernd.
    QPersistentModelIndex held(proxy.index(1, 0)); // bernd, as a view's current cell
    QSignalSpy resets(m, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(m, &QAbstractItemModel::layoutChanged);
    QSignalSpy proxyResets(&proxy, &QAbstractItemModel::modelReset);
    QSignalSpy proxyLayouts(&proxy, &QAbstractItemModel::layoutChanged);
    const auto names = [&] {
        QStringList out;
        for (int r = 0; r < proxy.rowCount(); ++r)
            out << proxy.index(r, m->columnOf(QStringLiteral("Name"))).data().toString();
        return out;
    };
    QVERIFY(ds.setCurrentRow(1));

    // One sort is one layout change, no reset; the current row and held cells follow.
    QVERIFY(ds.setSort(QStringLiteral("Name")));
    QCOMPARE(names(), (QStringList{"anna", "Anna", "Ärger", "bernd"})); // the database's order
    QCOMPARE(resets.size(), 0);
    QCOMPARE(layouts.size(), 1);
    QCOMPARE(proxyResets.size(), 0);
    QCOMPARE(proxyLayouts.size(), 1);
    QCOMPARE(ds.value(QStringLiteral("Name")).toString(), QStringLiteral("bernd"));
    // bernd moves from row 1 to row 3. The persistent index follows, because the change comes as
    // layoutChanged with updated indexes.
    QCOMPARE(held.row(), 3);
    // Several keys; the model's own sort (a view's sort call) goes the same way.
    QVERIFY(ds.setSort(QStringLiteral("Aktiv DESC,Name DESC")));
    // Active rows (Anna, Ärger) come first, then inactive ones (bernd, anna), each group by name
    // descending.
    QCOMPARE(names(), (QStringList{"Ärger", "Anna", "bernd", "anna"}));
    // The model's sort replaces both keys with the single column it was called with.
    m->sort(m->columnOf(QStringLiteral("Name")), Qt::DescendingOrder);
    QCOMPARE(ds.sortText().toLower(), QStringLiteral("name desc")); // as the engine spells the field
    QCOMPARE(names(), (QStringList{"bernd", "Ärger", "Anna", "anna"}));
    QCOMPARE(proxyResets.size(), 0);
    // Refresh and close/open read the rows sorted, within their one reset.
    ds.refresh();
    QCOMPARE(names(), (QStringList{"bernd", "Ärger", "Anna", "anna"}));
    QCOMPARE(ds.value(QStringLiteral("Name")).toString(), QStringLiteral("bernd"));
    ds.close();
    QCOMPARE(proxy.rowCount(), 0);
    ds.open();
    QCOMPARE(names(), (QStringList{"bernd", "Ärger", "Anna", "anna"}));
    // The spies were created after the first open. refresh, close and open each count one reset,
    // giving three.
    QCOMPARE(resets.size(), 3);
    QCOMPARE(proxyResets.size(), 3);
    QVERIFY(ds.setSort(QString())); // no keys: the rows stay as they are
    QCOMPARE(names(), (QStringList{"bernd", "Ärger", "Anna", "anna"}));
}

// Rows read on demand are those a dataset holding every row shows, in the same order,
// also past the rows it keeps at once; edits and deletes of a far row work as there.
void TestDataset::fetchOnDemand() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createPeople(db);
    const bool pg = Db::isPostgres(db);
    // These rows come on top of the two from createPeople, so every open shows n + 2 rows.
    const int n = 20500;
    // PostgreSQL has generate_series. SQLite builds the same 1..n sequence with a recursive CTE.
    const QString series = pg ? QStringLiteral("SELECT n FROM generate_series(1, %1) AS s(n)").arg(n)
                              : QStringLiteral("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s "
                                               "WHERE n < %1) SELECT n FROM s")
                                    .arg(n);
    // Names that differ in case and umlauts before their unique number (of five digits);
    // some without state.
    Db::run(db, QStringLiteral("INSERT INTO Leute (Name, Aktiv, Betrag) SELECT CASE n % 4 WHEN 0 THEN 'Ä' WHEN 1 "
                               "THEN 'a' WHEN 2 THEN 'Z' ELSE 'ö' END || CAST(10000 + n * 7919 % %1 AS varchar(8)), "
                               "CASE WHEN n % 5 = 0 THEN NULL WHEN n % 2 = 0 THEN CAST(? AS BOOLEAN) "
                               "ELSE CAST(? AS BOOLEAN) END, n FROM (%2) g")
                    .arg(n)
                    .arg(series),
            {true, false});
    const auto ids = [](const Dataset &ds) {
        QList<qlonglong> out;
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.rowValue(r, QStringLiteral("ID")).toLongLong();
        return out;
    };
    // held reads every row at once, lazy reads on demand. The tester watches lazy's model while
    // rows arrive.
    Dataset held(db, QStringLiteral("Leute"));
    Dataset lazy(db, QStringLiteral("Leute"));
    lazy.setFetchOnDemand(true);
    QAbstractItemModelTester tester(lazy.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A two-key sort over a column with NULLs, and a single descending key.
    for (const QString &sort : {QStringLiteral("Aktiv DESC,Name"), QStringLiteral("Name DESC")}) {
        QVERIFY(held.setSort(sort));
        QVERIFY(lazy.setSort(sort));
        held.open();
        lazy.open();
        QCOMPARE(lazy.rowCount(), n + 2);
        QCOMPARE(ids(lazy), ids(held));
        // Rows at the start, near the start, in the middle and at the very end are compared field
        // by field.
        for (int r : {0, 7, n / 2, n + 1})
            for (const QString &f : held.fieldNames())
                QCOMPARE(lazy.rowValue(r, f), held.rowValue(r, f));
        // Only held is closed; lazy is opened again under the next sort.
        held.close();
    }
    // A far row changed, then the first one deleted; the current row stays by its key.
    QVERIFY(lazy.setCurrentRow(n));
    const qlonglong id = lazy.value(QStringLiteral("ID")).toLongLong();
    QVERIFY(lazy.setValue(QStringLiteral("Betrag"), 99.5));
    QVERIFY2(lazy.post(), qPrintable(lazy.lastError()));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Betrag FROM Leute WHERE ID = ?"), {id}).toDouble(), 99.5);
    QVERIFY(lazy.setCurrentRow(0));
    QVERIFY(lazy.remove());
    // Deleting the first row leaves n + 1 rows. The edited row is found again by its ID and stays
    // current across the refresh.
    QCOMPARE(lazy.rowCount(), n + 1);
    QVERIFY(lazy.locate(QStringLiteral("ID"), id));
    lazy.refresh();
    QCOMPARE(lazy.value(QStringLiteral("ID")).toLongLong(), id);
    QCOMPARE(lazy.value(QStringLiteral("Betrag")).toDouble(), 99.5);
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Leute")).toInt(), n + 1);
}

// No GUI application object is needed for these tests. twoWorkstations, defined after the moc
// include, is still a slot of the class.
QTEST_GUILESS_MAIN(TestDataset)
#include "test_dataset.moc"

void TestDataset::twoWorkstations() {
    // Two workstations hold the same row; the later write of a stale value is refused and
    // reloaded, a write of another column goes through, no change-log line is lost.
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createPeople(db);
    // Each engine row gets its own second connection name. The inner block ends before
    // Db::closeConnection, so the datasets and the QSqlDatabase handle using that connection are
    // gone by then.
    const QString otherName = QStringLiteral("zweiter_") + engine;
    {
        QSqlDatabase other = t.openAnother(otherName);
        // Each side logs into Protokoll through setLogColumn. Its hook appends its own tag to the
        // log value as it was read.
        const auto setUp = [](Dataset &ds, const QString &who) {
            ds.setOrderBy(QStringLiteral("ID"));
            ds.setLogColumn(QStringLiteral("Protokoll"));
            ds.addBeforePostHook([who](DatasetRow &r) {
                r.setValue(QStringLiteral("Protokoll"),
                           r.oldValue(QStringLiteral("Protokoll")).toString() + who);
            });
            ds.open();
        };
        Dataset a(db, QStringLiteral("Leute")), b(other, QStringLiteral("Leute"));
        setUp(a, QStringLiteral("A;"));
        setUp(b, QStringLiteral("B;"));

        // a changes Name first. b still holds the name as it was read, so its later write of the
        // same column is refused, reloaded and left in Browse showing Anke.
        QVERIFY(a.setValue(QStringLiteral("Name"), QStringLiteral("Anke")));
        QVERIFY(a.post());
        QSignalSpy errors(&b, &Dataset::errorOccurred);
        QVERIFY(b.setValue(QStringLiteral("Name"), QStringLiteral("Berta")));
        QVERIFY(!b.post());
        QCOMPARE(errors.count(), 1);
        QCOMPARE(b.lastError(), Db::changedElsewhereMessage());
        QVERIFY(b.lastErrorConflict());
        QCOMPARE(b.state(), Dataset::State::Browse); // reloaded
        QCOMPARE(b.value(QStringLiteral("Name")).toString(), QStringLiteral("Anke"));

        // Each writes a column of its own on the row read before the other's write.
        QVERIFY(a.setValue(QStringLiteral("Betrag"), 7.25));
        QVERIFY(b.setValue(QStringLiteral("Geboren"), QStringLiteral("02.03.1981")));
        QVERIFY(b.post());
        QVERIFY(a.post());
        QCOMPARE(a.value(QStringLiteral("Protokoll")).toString(), QStringLiteral("A;B;A;"));
        {
            QSqlQuery q =
                Db::run(db, QStringLiteral("SELECT Name, Betrag, Geboren, Protokoll FROM Leute WHERE ID = 1"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("Anke"));
            QCOMPARE(q.value(1).toDouble(), 7.25);
            QCOMPARE(Db::toDate(q.value(2)), QDate(1981, 3, 2));
            QCOMPARE(q.value(3).toString(), QStringLiteral("A;B;A;"));
        }

        // A NULL column and a boolean, changed on both sides.
        QVERIFY(b.setCurrentRow(1));
        QVERIFY(a.setCurrentRow(1));
        QVERIFY(a.setValue(QStringLiteral("Aktiv"), true));
        QVERIFY(a.setValue(QStringLiteral("Betrag"), 1.0));
        QVERIFY(a.post());
        QVERIFY(b.setValue(QStringLiteral("Aktiv"), false));
        QVERIFY(b.setValue(QStringLiteral("Betrag"), 2.0));
        QVERIFY(!b.post());
        QVERIFY(b.lastErrorConflict());
        QCOMPARE(b.value(QStringLiteral("Betrag")).toDouble(), 1.0);

        // A stale delete is refused; after the reload it goes through.
        QVERIFY(a.setValue(QStringLiteral("Name"), QStringLiteral("Bernd")));
        QVERIFY(a.post());
        QVERIFY(!b.remove());
        QVERIFY(b.lastErrorConflict());
        QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Leute")), 2);
        // The conflict reloaded b. locate ignores case, so "bernd" finds the renamed "Bernd", and
        // the delete now goes through.
        QVERIFY(b.locate(QStringLiteral("Name"), QStringLiteral("bernd")));
        QVERIFY(b.remove());
        QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Leute")), 1);
    }
    Db::closeConnection(otherName);
}
