/*
 * Tests the SYLK export end to end. Sylk::build turns column titles and rows of variants into
 * bytes, which must match a stored golden file byte for byte even while the default locale is
 * German. Sylk::write puts those same bytes into a named file, leaves no other file in the folder,
 * and reports an error when the folder is missing. When soffice is found on the path, the office
 * suite converts a written export to CSV, so the test can check that umlauts and check-box values
 * survive a real reader.
 */
#include "platform/sylk.h"
#include "strictwarnings.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestSylk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void golden();
    void writesIntoPlace();
    void spreadsheetReadsUmlautsAndFlags();
};

namespace {
QByteArray readAll(const QString &name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Both golden and writesIntoPlace share these values. The rows carry a semicolon inside a cell, a
// leading equals sign, a null string, a line break inside a cell and a negative fraction, so the
// golden file fixes how each of these is encoded.
const QStringList kTitles{"Nachname", "Betrag", "Notiz", "Formel"};
const QList<QVariantList> kRows{
    {QStringLiteral("Müller"), 12.5, QStringLiteral("a;b"), QStringLiteral("=1+1")},
    {QVariant(QMetaType::fromType<QString>()), 3, QStringLiteral("Zeile 1\r\nZeile 2"), -0.25}};
} // namespace

void TestSylk::golden() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // decimal comma must not leak in
    const QByteArray out = Sylk::build(kTitles, kRows);
    // The C locale is restored before any check runs, because a failing QVERIFY returns early and
    // would otherwise leave German as the default for the tests that follow.
    QLocale::setDefault(QLocale::c());
    const QByteArray expected = readAll(QStringLiteral(VELMO_TEST_DATA "/sylk/export.slk"));
    // A missing golden file reads as an empty array, so the comparison below could not tell that
    // apart from a wrong build.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(out, expected);
    QVERIFY(out.startsWith("ID;PWXL;N;E\r\n"));
    QVERIFY(out.endsWith("\r\nE\r\n"));
    // The umlaut appears as its UTF-8 bytes inside the quoted K value.
    QVERIFY(out.contains("K\"M\xc3\xbcller\""));
}

void TestSylk::writesIntoPlace() {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Personalliste.xls"));
    QVERIFY(Sylk::write(name, kTitles, kRows));
    QCOMPARE(readAll(name), Sylk::build(kTitles, kRows));
    // The target file must be the only file left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Personalliste.xls")});
    QString error;
    // The subfolder "fehlt" does not exist, so the write must fail and fill in the error text.
    QVERIFY(!Sylk::write(dir.filePath(QStringLiteral("fehlt/Liste.xls")), kTitles, kRows, &error));
    QVERIFY(!error.isEmpty());
}

// The export as the office suite of this platform opens it: umlauts arrive unchanged,
// check-box values as truth values.
void TestSylk::spreadsheetReadsUmlautsAndFlags() {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("soffice is not installed");
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Laender.xls"));
    QVERIFY(Sylk::write(name, {QStringLiteral("Land"), QStringLiteral("Arbeitsplan"), QStringLiteral("aktiv")},
                        {{QStringLiteral("Österreich"), QStringLiteral("Vollzeit Büro"), true},
                         {QStringLiteral("Ungarn"), QVariant(), false}}));
    // The boolean column must declare its own format record.
    QVERIFY(readAll(name).contains("P;PBOOLEAN\r\n"));
    QProcess p;
    // Giving soffice its own profile inside the temporary folder keeps the run away from any
    // user's settings.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.filePath("profil")).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--infilter=SYLK"),
                      QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                      QStringLiteral("--outdir"), dir.path(), name});
    // The conversion gets up to 180 seconds.
    QVERIFY(p.waitForFinished(180000));
    const QString csv = QString::fromUtf8(readAll(dir.filePath(QStringLiteral("Laender.csv"))));
    // On failure, the message shows the CSV together with soffice's error output.
    QVERIFY2(csv.contains(QStringLiteral("Österreich")), qPrintable(csv + p.readAllStandardError()));
    QVERIFY(csv.contains(QStringLiteral("Vollzeit Büro")));
    // C locale here: the truth values read TRUE / FALSE (WAHR / FALSCH in German)
    QVERIFY2(csv.contains(QStringLiteral("Büro,TRUE")), qPrintable(csv));
    // The null QVariant of Ungarn becomes an empty cell between the two commas.
    QVERIFY2(csv.contains(QStringLiteral("Ungarn,,FALSE")), qPrintable(csv));
}

QTEST_GUILESS_MAIN(TestSylk)
#include "test_sylk.moc"
