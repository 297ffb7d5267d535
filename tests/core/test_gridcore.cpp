/*
 * Qt Test cases for grid sorting, filtering and the saving of column layouts. GridSort is tested
 * as plain functions: nextSort turns a header click into a new sort text, and titleMark picks the
 * header marker. GridProxy sits on a QStandardItemModel built by names or VelmoTest::fillModel and
 * is driven through setSortText and setFilter. The helper column reads the rows back in shown
 * order. GridLayout saves column lists to the grid INI file under a TempDataRoot and loads them
 * back.
 */
#include "base/session.h"
#include "base/gridlayout.h"
#include "base/gridsort.h"
#include "base/inifile.h"
#include "testdb.h"
#include "testmodel.h"
#include "strictwarnings.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QtTest>

class TestGridCore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void nextSort_data();
    void nextSort();
    void titleMarks_data();
    void titleMarks();
    void proxySortsGerman();
    void proxyMultiKey();
    void proxyKeepsModelContract();
    void proxyFilter_data();
    void proxyFilter();
    void layoutRoundTrip();
    void sectionNames();
};

// The sort text is a comma list of fields, each optionally followed by DESC. A plain click on the
// only sort field toggles its direction. A plain click on any other field, or on one field of a
// multi-key sort, starts over with that field alone and ascending. Ctrl appends the field
// ascending and keeps the existing keys and their directions.
void TestGridCore::nextSort_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("feld");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first click") << "" << "Nachname" << false << "Nachname";
    QTest::newRow("second click") << "Nachname" << "Nachname" << false << "Nachname DESC";
    QTest::newRow("third click") << "Nachname DESC" << "Nachname" << false << "Nachname";
    QTest::newRow("ctrl adds a key") << "Nachname" << "Vorname" << true << "Nachname,Vorname";
    QTest::newRow("ctrl keeps direction") << "Nachname DESC" << "Vorname" << true << "Nachname DESC,Vorname";
    QTest::newRow("several keys, plain click") << "A,B" << "A" << false << "A";
    QTest::newRow("descending, other field") << "Nachname DESC" << "Vorname" << false << "Vorname";
    QTest::newRow("ctrl on empty sort") << "" << "A" << true << "A";
}

void TestGridCore::nextSort() {
    QFETCH(QString, current);
    QFETCH(QString, feld);
    QFETCH(bool, ctrl);
    QFETCH(QString, expected);
    QCOMPARE(GridSort::nextSort(current, feld, ctrl), expected);
}

// Fields are matched as whole keys, so a sort on Werktage does not mark Tage and a sort on Tage
// does not mark Werktage. With menu set, a field that is not a sort key shows TitleMenu, but a
// sorted field shows its direction instead.
void TestGridCore::titleMarks_data() {
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("menu");
    QTest::addColumn<int>("mark");
    using M = GridSort::Mark;
    QTest::newRow("ascending") << "Nachname" << "Nachname" << false << int(M::Ascending);
    QTest::newRow("descending") << "Nachname DESC" << "Nachname" << false << int(M::Descending);
    QTest::newRow("second key") << "Nachname,Vorname" << "Vorname" << false << int(M::Ascending);
    QTest::newRow("part of another name") << "Werktage" << "Tage" << false << int(M::None);
    QTest::newRow("contains another name") << "Tage DESC" << "Werktage" << true << int(M::TitleMenu);
    QTest::newRow("menu, no sort") << "" << "Nachname" << true << int(M::TitleMenu);
    QTest::newRow("menu, sorted") << "Nachname DESC" << "Nachname" << true << int(M::Descending);
}

void TestGridCore::titleMarks() {
    QFETCH(QString, sort);
    QFETCH(QString, field);
    QFETCH(bool, menu);
    QFETCH(int, mark);
    QCOMPARE(int(GridSort::titleMark(sort, field, menu)), mark);
}

namespace {
// One-column model headed Nachname, with one row per value in the given order; parent owns it.
QStandardItemModel *names(QObject *parent, const QStringList &values) {
    auto *m = new QStandardItemModel(0, 1, parent);
    m->setHorizontalHeaderLabels({QStringLiteral("Nachname")});
    for (const QString &v : values)
        m->appendRow(new QStandardItem(v));
    return m;
}

// Reads a column top to bottom through the model given, so on a proxy it returns the shown order.
QStringList column(const QAbstractItemModel &m, int col) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, col).data().toString();
    return out;
}
} // namespace

// Sorting ignores case and ranks umlauts with their base letter (Abel, ähnlich, Ärger, Bauer), so
// Haus 10 comes before Haus 2.
void TestGridCore::proxySortsGerman() {
    GridProxy proxy;
    proxy.setSourceModel(names(&proxy, {QStringLiteral("Zander"), QStringLiteral("Ärger"), QStringLiteral("Bauer"),
                                        QStringLiteral("Abel"), QStringLiteral("Haus 10"), QStringLiteral("Haus 2"),
                                        QStringLiteral("ähnlich")}));
    proxy.setSortText(QStringLiteral("Nachname"));
    // The database's order: digits one by one.
    QCOMPARE(column(proxy, 0), (QStringList{"Abel", "ähnlich", "Ärger", "Bauer", "Haus 10", "Haus 2", "Zander"}));
    proxy.setSortText(QStringLiteral("Nachname DESC"));
    QCOMPARE(column(proxy, 0).first(), QStringLiteral("Zander"));
    // Clearing the sort restores the source order, in which Zander was first and Ärger second.
    proxy.setSortText(QString());
    QCOMPARE(column(proxy, 0).first(), QStringLiteral("Zander")); // back to the data's order
    QCOMPARE(column(proxy, 0).at(1), QStringLiteral("Ärger"));
}

// With Nachname DESC,Vorname the Meier rows come first, each surname group ordered by first name.
// On Tage,Vorname the tie at 2 falls to Vorname, so Anna precedes Eva.
void TestGridCore::proxyMultiKey() {
    GridProxy proxy;
    auto *m = new QStandardItemModel(&proxy);
    VelmoTest::fillModel(m, {"Nachname", "Vorname", "Tage"},
                         {{"Meier", "Udo", 10}, {"Abel", "Eva", 2}, {"Meier", "Anna", 2}, {"Abel", "Bert", QVariant()}});
    proxy.setSourceModel(m);
    proxy.setSortText(QStringLiteral("Nachname DESC,Vorname"));
    QCOMPARE(column(proxy, 1), (QStringList{"Anna", "Udo", "Bert", "Eva"}));
    proxy.setSortText(QStringLiteral("Tage,Vorname"));
    QCOMPARE(column(proxy, 1), (QStringList{"Bert", "Anna", "Eva", "Udo"})); // NULL first, 2 before 10
    // Titles and read-only columns by field name.
    proxy.setTitle(QStringLiteral("tage"), QStringLiteral("Anzahl Tage"));
    // setTitle matched "tage" without case, yet FieldNameRole still returns the field's own
    // spelling.
    QCOMPARE(proxy.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Anzahl Tage"));
    QCOMPARE(proxy.headerData(2, Qt::Horizontal, GridProxy::FieldNameRole).toString(), QStringLiteral("Tage"));
    // The read-only flag applies to the named column only; the other columns stay editable.
    proxy.setReadOnly(QStringLiteral("Vorname"), true);
    QVERIFY(!(proxy.flags(proxy.index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(proxy.flags(proxy.index(0, 0)) & Qt::ItemIsEditable);
}

// QAbstractItemModelTester on both source and proxy fails the test on any broken model rule while
// the proxy sorts and the source is refilled. The spies check that a sort change arrives as
// layoutChanged and never as a reset. Refilling the source gives exactly one reset.
void TestGridCore::proxyKeepsModelContract() {
    GridProxy proxy;
    auto *m = new QStandardItemModel(&proxy);
    VelmoTest::fillModel(m, {"Vorname", "Nachname"}, {{"Udo", "Meier"}, {"Eva", "Ärger"}, {"Bert", "Abel"}});
    proxy.setSourceModel(m);
    using Mode = QAbstractItemModelTester::FailureReportingMode;
    QAbstractItemModelTester sourceTester(m, Mode::QtTest);
    QAbstractItemModelTester proxyTester(&proxy, Mode::QtTest);
    QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&proxy, &QAbstractItemModel::layoutChanged);
    // One new sort is one layout change, also from one sort to another.
    proxy.setSortText(QStringLiteral("Nachname"));
    QCOMPARE(column(proxy, 1), (QStringList{"Abel", "Ärger", "Meier"}));
    QCOMPARE(layouts.size(), 1);
    proxy.setSortText(QStringLiteral("Nachname DESC"));
    QCOMPARE(column(proxy, 1), (QStringList{"Meier", "Ärger", "Abel"}));
    QCOMPARE(layouts.size(), 2);
    QCOMPARE(resets.size(), 0);
    // New data with the field elsewhere (a new query): its key is found again by name and
    // the rows come sorted, without a sort of their own inside the reset.
    VelmoTest::fillModel(m, {"Nachname", "Vorname", "Tage"},
                         {{"Abel", "Eva", 2}, {"Zander", "Udo", 1}, {"Bauer", "Anna", 3}});
    // After the refill Nachname sits in column 0, and the still active Nachname DESC applies to it
    // by name.
    QCOMPARE(column(proxy, 0), (QStringList{"Zander", "Bauer", "Abel"}));
    QCOMPARE(resets.size(), 1);
    proxy.setSortText(QStringLiteral("Tage"));
    QCOMPARE(column(proxy, 1), (QStringList{"Udo", "Eva", "Anna"}));
    // A sort by a field the data lacks shows the data's order.
    proxy.setSortText(QStringLiteral("Strasse"));
    QCOMPARE(column(proxy, 0), (QStringList{"Abel", "Zander", "Bauer"}));
    // Clearing the sort also keeps the data's order, and none of these sort changes caused a
    // reset.
    proxy.setSortText(QString());
    QCOMPARE(column(proxy, 0), (QStringList{"Abel", "Zander", "Bauer"}));
    QCOMPARE(resets.size(), 1);
}

void TestGridCore::proxyFilter_data() {
    // Filter as "Feld=Text;Feld=Text"; the surnames of the rows kept, in shown order.
    QTest::addColumn<QString>("filter");
    // The rows hold Meier/Bonn/10/checked, Müller/Essen/2, Abel/Köln/1 and Maier/köln/NULL. Each
    // filled field is matched as a case-insensitive prefix of the shown text, and all filled
    // fields must match. Tage=1 thus keeps 10 and 1, while Tage=10 keeps only Meier. Empty texts
    // and unknown fields filter nothing, and a check box matches "ja" or "nein".
    QTest::addColumn<QStringList>("kept");
    const QStringList all{"Meier", "Müller", "Abel", "Maier"};
    QTest::newRow("no filter") << "" << all;
    QTest::newRow("empty texts are ignored") << "Nachname=;Ort=" << all;
    QTest::newRow("start of the text, without case") << "Nachname=MA" << QStringList{"Maier"};
    QTest::newRow("inside the text does not match") << "Nachname=ier" << QStringList{};
    QTest::newRow("umlaut without case") << "Nachname=MÜL" << QStringList{"Müller"};
    QTest::newRow("umlaut is not its base letter") << "Nachname=mul" << QStringList{};
    QTest::newRow("every filled field must match") << "Nachname=m;Ort=köln" << QStringList{"Maier"};
    QTest::newRow("field names without case") << "ort=KÖ" << QStringList{"Abel", "Maier"};
    QTest::newRow("numbers by their shown text") << "Tage=1" << QStringList{"Meier", "Abel"};
    QTest::newRow("NULL never matches a text") << "Tage=10" << QStringList{"Meier"};
    QTest::newRow("a field the data lacks hides nothing") << "Strasse=x" << all;
    QTest::newRow("check box as Ja") << "aktiv=ja" << QStringList{"Meier"};
    QTest::newRow("check box as Nein") << "aktiv=NEIN" << QStringList{"Müller", "Abel", "Maier"};
}

void TestGridCore::proxyFilter() {
    QFETCH(QString, filter);
    QFETCH(QStringList, kept);
    GridProxy proxy;
    auto *m = new QStandardItemModel(&proxy);
    VelmoTest::fillModel(m, {"Nachname", "Ort", "Tage", "aktiv"},
                         {{"Meier", "Bonn", 10, ""}, {"Müller", "Essen", 2, ""}, {"Abel", "Köln", 1, ""},
                          {"Maier", "köln", QVariant(), ""}});
    // Only the first row is checked; the aktiv column's text is empty, so matching Ja or Nein has
    // to come from the check state.
    for (int r = 0; r < 4; ++r)
        m->setData(m->index(r, 3), r == 0 ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    proxy.setSourceModel(m);
    QHash<QString, QString> f;
    // Splits the row's text into field and text pairs; a part without '=' yields an empty text and
    // so filters nothing.
    for (const QString &part : filter.split(u';', Qt::SkipEmptyParts))
        f.insert(part.section(u'=', 0, 0), part.section(u'=', 1));
    QSignalSpy changed(&proxy, &GridProxy::filterChanged);
    proxy.setFilter(f);
    QCOMPARE(column(proxy, 0), kept);
    // A filter counts as active only if some field has a non-empty text, which is what isFiltered
    // and the filterChanged count are checked against.
    const bool filtered = filter.contains(QRegularExpression(QStringLiteral("=[^;]")));
    QCOMPARE(proxy.isFiltered(), filtered);
    QCOMPARE(changed.size(), proxy.isFiltered() ? 1 : 0);
    // A filtered proxy still sorts, and the row being typed stays shown.
    proxy.setSortText(QStringLiteral("Nachname DESC"));
    // The expected order reuses GridSort::compareValues, reversed for DESC, on the kept surnames.
    QStringList sorted = kept;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return GridSort::compareValues(a, b) > 0;
    });
    QCOMPARE(column(proxy, 0), sorted);
    // KeepShownRole on the Müller row keeps it visible even when the filter would hide it.
    m->setData(m->index(1, 0), true, GridProxy::KeepShownRole);
    QVERIFY(column(proxy, 0).contains(QStringLiteral("Müller")));
    // An empty filter shows all four rows again.
    proxy.setFilter({});
    QCOMPARE(proxy.rowCount(), 4);
}

// Loading with a lower-case section name finds the saved section, and load replaces the design
// columns in back completely.
void TestGridCore::layoutRoundTrip() {
    VelmoTest::TempDataRoot root;
    const GridColumns cols{{"Nachname", 120, "Name", false}, {"Personalnummer", 60, "Nr.", true}, {"Ort", 0, "", false}};
    QVERIFY(GridLayout::save(session().gridinidatei(), "Personallisteneu7d", cols));
    GridColumns back{{"design", 10, "", false}};
    QVERIFY(GridLayout::load(session().gridinidatei(), "personallisteneu7d", &back));
    QCOMPARE(back, cols);
    // Column2 is the third column, Ort, whose empty title leaves two adjacent separators in the
    // stored text.
    QVERIFY(IniFile(session().gridinidatei()).readString("Personallisteneu7d", "Column2").contains(";;"));
    // Saving again replaces the section: fewer columns leave no stale entry.
    QVERIFY(GridLayout::save(session().gridinidatei(), "Personallisteneu7d", {cols.first()}));
    QVERIFY(GridLayout::load(session().gridinidatei(), "Personallisteneu7d", &back));
    QCOMPARE(back, GridColumns{cols.first()});
    // A missing section leaves the design columns alone.
    GridColumns design{{"Abteilung", 80, "", false}};
    QVERIFY(!GridLayout::load(session().gridinidatei(), "AbteilungenwwDBGrid1", &design));
    QCOMPARE(design.size(), 1);
    // An empty layout is still a section of its own.
    QVERIFY(GridLayout::save(session().gridinidatei(), "statistik", {}));
    QVERIFY(GridLayout::load(session().gridinidatei(), "statistik", &design));
    QVERIFY(design.isEmpty());
}

// Without an explicit name the section is the form name followed by the grid name; a name that is
// given is used as it stands.
void TestGridCore::sectionNames() {
    QCOMPARE(GridLayout::section(QString(), "Abteilungen", "wwDBGrid1"), QStringLiteral("AbteilungenwwDBGrid1"));
    QCOMPARE(GridLayout::section("Personallisteneu7d", "Personalliste", "wwDBGrid6"),
             QStringLiteral("Personallisteneu7d"));
}

QTEST_GUILESS_MAIN(TestGridCore)
#include "test_gridcore.moc"
