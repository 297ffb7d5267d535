#include "platform/sylk.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestSylk : public QObject {
    Q_OBJECT
private slots:
    void golden();
    void writesIntoPlace();
};

namespace {
QByteArray readAll(const QString &name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QStringList kTitles{"Nachname", "Betrag", "Notiz", "Formel"};
const QList<QVariantList> kRows{
    {QStringLiteral("Müller"), 12.5, QStringLiteral("a;b"), QStringLiteral("=1+1")},
    {QVariant(QMetaType::fromType<QString>()), 3, QStringLiteral("Zeile 1\r\nZeile 2"), -0.25}};
} // namespace

void TestSylk::golden() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // decimal comma must not leak in
    const QByteArray out = Sylk::build(kTitles, kRows);
    QLocale::setDefault(QLocale::c());
    const QByteArray expected = readAll(QStringLiteral(VELMO_TEST_DATA "/sylk/export.slk"));
    QVERIFY(!expected.isEmpty());
    QCOMPARE(out, expected);
    QVERIFY(out.startsWith("ID;PWXL;N;E\r\n"));
    QVERIFY(out.endsWith("\r\nE\r\n"));
    QVERIFY(out.contains("K\"M\xfcller\""));
}

void TestSylk::writesIntoPlace() {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Personalliste.xls"));
    QVERIFY(Sylk::write(name, kTitles, kRows));
    QCOMPARE(readAll(name), Sylk::build(kTitles, kRows));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Personalliste.xls")});
    QString error;
    QVERIFY(!Sylk::write(dir.filePath(QStringLiteral("fehlt/Liste.xls")), kTitles, kRows, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestSylk)
#include "test_sylk.moc"
