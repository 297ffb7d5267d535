/*
 * Checks the template check in two ways. decide() compares a local template's modification time
 * with a list date and asks for a download when the file is missing or was last changed no later
 * than the start of that day. The Checker then runs against a local HTTP server, either directly
 * or through a second server acting as proxy, and signals finished when it is done. The server
 * test gives local copies chosen modification times, waits for finished, and then reads the files
 * and the recorded requests to see which were fetched, kept or left alone.
 */
#include "common/vorlagencheck.h"
#include "strictwarnings.h"
#include "testdb.h"
#include "tinyhttp.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Creates the parent folders, writes the bytes and, when a time is given, sets the modification
// time. The flush comes first so that no buffered write reaches the file after its time is set and
// moves it again.
void writeFile(const QString &path, const QByteArray &data, const QDateTime &modified = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.flush();
    if (modified.isValid())
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Returns an empty array when the file cannot be opened, so a missing file never matches expected
// content.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Row of a template in VorlagenCheck::entries() by name, or -1 if it is not listed; checked()
// takes this row.
int rowOf(const QString &name) {
    const auto &l = VorlagenCheck::entries();
    for (int i = 0; i < l.size(); ++i)
        if (l.at(i).name == name)
            return i;
    return -1;
}
} // namespace

class TestVorlagenCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void decide_data();
    void decide();
    void checkAgainstServer_data();
    void checkAgainstServer();
};

// Each row gives the local file's modification time, where an invalid QDateTime means no file. The
// list date is 15.12.2009 in every row.
void TestVorlagenCheck::decide_data() {
    QTest::addColumn<QDateTime>("modified"); // invalid: no file
    QTest::addColumn<bool>("download");
    const QDate list(2009, 12, 15);
    QTest::newRow("missing") << QDateTime() << true;
    QTest::newRow("older") << QDateTime(QDate(2008, 1, 1), QTime(12, 0)) << true;
    // 00:00 at the start of the list day still counts as not newer; only a change after that
    // moment keeps the file.
    QTest::newRow("on the list day, 00:00") << list.startOfDay() << true;
    QTest::newRow("later that day") << QDateTime(list, QTime(8, 0)) << false;
    QTest::newRow("changed later") << QDateTime(QDate(2020, 5, 1), QTime(9, 0)) << false;
}

void TestVorlagenCheck::decide() {
    QFETCH(QDateTime, modified);
    QFETCH(bool, download);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Personalliste.vrt"));
    if (modified.isValid())
        writeFile(file, "x", modified);
    QCOMPARE(VorlagenCheck::decide(file, QDate(2009, 12, 15)) == VorlagenCheck::Action::Download, download);
    // listDate reads the list date written as dd.MM.yyyy.
    QCOMPARE(VorlagenCheck::listDate(QStringLiteral("15.12.2009")), QDate(2009, 12, 15));
}

void TestVorlagenCheck::checkAgainstServer_data() {
    QTest::addColumn<bool>("viaProxy");
    QTest::newRow("direct") << false;
    QTest::newRow("proxy") << true;
}

// Runs once directly and once through the proxy; serving is whichever server must receive the
// requests.
void TestVorlagenCheck::checkAgainstServer() {
    QFETCH(bool, viaProxy);
    VelmoTest::TempDataRoot root;
    VelmoTest::TinyHttp server, proxy;
    VelmoTest::TinyHttp &serving = viaProxy ? proxy : server;
    // through a proxy the request names the whole address
    const QString prefix = viaProxy ? server.baseUrl() + QStringLiteral("/secure/VelmoPersonal/")
                                    : QStringLiteral("/secure/VelmoPersonal/");
    // Only these three files exist on the server. Etiketten.vrt is absent there, so its request
    // fails.
    serving.files.insert(prefix + QStringLiteral("Planungsliste.vrt"), "neue Planung");
    serving.files.insert(prefix + QStringLiteral("Termine.vrt"), "neue Termine");
    serving.files.insert(prefix + QStringLiteral("laenderneu.txt"), "neue Laender");

    const QString reports = root.path() + QStringLiteral("reports/");
    // (A template found nowhere is fetched: decide() above; every listed template is
    // shipped.) Planungsliste: an own copy from before the list date, fetched; Termine: old,
    // fetched again; Etiketten: old, the server fails, it stays; Geburtstagsliste: changed
    // after the list date, left alone
    const QDateTime old(QDate(2005, 3, 1), QTime(10, 0));
    // Planungsliste gets a date before the list date, so it counts as due for fetching.
    writeFile(reports + QStringLiteral("Planungsliste.vrt"), "alte Planung", QDateTime(QDate(2006, 11, 26), QTime(8, 0)));
    writeFile(reports + QStringLiteral("Termine.vrt"), "alte Termine", old);
    writeFile(reports + QStringLiteral("Etiketten.vrt"), "alte Etiketten", old);
    // A change in 2015, after the list date, marks the copy as the user's own, so it is never
    // requested.
    writeFile(reports + QStringLiteral("Geburtstagsliste.vrt"), "eigene Liste", QDateTime(QDate(2015, 1, 1), QTime()));
    writeFile(root.path() + QStringLiteral("laenderneu.txt"), "alte Laender", old);

    VorlagenCheck::Checker checker;
    QSignalSpy done(&checker, &VorlagenCheck::Checker::finished);
    UpdateCheck::Proxy p;
    if (viaProxy)
        p.server = proxy.baseUrl();
    // isRunning() is true right after start(), so the check runs on its own; the spy waits up to
    // 20 seconds for finished.
    checker.start(server.baseUrl(), p, root.path());
    QVERIFY(checker.isRunning());
    QVERIFY(done.wait(20000));

    QCOMPARE(readFile(reports + QStringLiteral("Planungsliste.vrt")), QByteArray("neue Planung"));
    // checked() is true for a template that was fetched or needed no fetching, and false for one
    // whose download failed, as for Etiketten below.
    QVERIFY(checker.checked(rowOf(QStringLiteral("Planungsliste.vrt"))));
    QCOMPARE(readFile(reports + QStringLiteral("Termine.vrt")), QByteArray("neue Termine"));
    QVERIFY(checker.checked(rowOf(QStringLiteral("Termine.vrt"))));
    QCOMPARE(readFile(root.path() + QStringLiteral("laenderneu.txt")), QByteArray("neue Laender"));
    // The failed download leaves the old local copy untouched.
    QCOMPARE(readFile(reports + QStringLiteral("Etiketten.vrt")), QByteArray("alte Etiketten"));
    QVERIFY(!checker.checked(rowOf(QStringLiteral("Etiketten.vrt"))));
    QCOMPARE(readFile(reports + QStringLiteral("Geburtstagsliste.vrt")), QByteArray("eigene Liste"));
    QVERIFY(checker.checked(rowOf(QStringLiteral("Geburtstagsliste.vrt"))));
    // The template changed after the list date is never asked for, while the failing one was.
    QVERIFY(!serving.requested.contains(prefix + QStringLiteral("Geburtstagsliste.vrt")));
    QVERIFY(serving.requested.contains(prefix + QStringLiteral("Etiketten.vrt")));
    if (viaProxy)
        QVERIFY(server.requested.isEmpty());
    // only the listed data files are asked for
    for (const QString &r : std::as_const(serving.requested))
        QVERIFY2(r.endsWith(QLatin1String(".vrt")) || r.endsWith(QLatin1String(".txt")), qPrintable(r));
    // No *.part file remains in the reports folder after the check, the failed download included.
    QCOMPARE(QDir(reports).entryList({QStringLiteral("*.part")}), QStringList());
}

QTEST_GUILESS_MAIN(TestVorlagenCheck)
#include "test_vorlagencheck.moc"
