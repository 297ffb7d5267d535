#include "common/berichte.h"
#include "personnel/scanpages.h"
#include "platform/sanescanner.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
int pdfPages(const QString &file) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    if (!p.waitForFinished(30000))
        return -1;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Pictures in a PDF (the lines of "pdfimages -list" after its two title lines).
int pdfImages(const QString &file) {
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    if (!p.waitForFinished(30000))
        return -1;
    return int(QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\n').size()) - 2;
}

QImage page(int k) {
    QImage img(120, 170, QImage::Format_RGB888);
    img.fill(Qt::white);
    for (int y = 0; y < 10 * k; ++y)
        img.setPixelColor(5, y, Qt::black);
    return img;
}
} // namespace

class TestScan : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsPageFromTestDevice();
    void seriesToPdf();
    void mirrorRewritesBothForms();

private:
    QTemporaryDir m_saneConfig;
    bool m_haveTestDevice = false;
};

void TestScan::initTestCase() {
    // SANE reads its configuration when it starts: only the "test" backend.
    QFile conf(m_saneConfig.filePath(QStringLiteral("dll.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("test\n");
    conf.close();
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(m_saneConfig.path()));
    for (const Sane::Device &d : Sane::devices())
        m_haveTestDevice = m_haveTestDevice || d.name == u"test:0";
}

void TestScan::readsPageFromTestDevice() {
    if (!m_haveTestDevice)
        QSKIP("SANE test backend not installed");
    Sane::Choices c;
    QString error;
    QVERIFY2(Sane::choices(QStringLiteral("test:0"), &c, &error), qPrintable(error));
    QVERIFY(c.modes.contains(QStringLiteral("Color")));
    QVERIFY(c.resolutions.contains(75));

    struct Case {
        const char *mode;
        int dpi;
        QImage::Format format;
    };
    for (const Case &cs : {Case{"Gray", 75, QImage::Format_Grayscale8}, Case{"Color", 50, QImage::Format_RGB888}}) {
        Sane::Settings s{QStringLiteral("test:0"), QString::fromLatin1(cs.mode), cs.dpi, QString()};
        QSize reported;
        const QImage img = Sane::scanPage(s, &error, nullptr, &reported);
        QVERIFY2(!img.isNull(), qPrintable(error));
        QCOMPARE(img.size(), reported);
        QCOMPARE(img.format(), cs.format);
        // The test device's page is 80 x 100 mm.
        QVERIFY(qAbs(img.width() - 80 / 25.4 * cs.dpi) < 2);
    }
    QVERIFY(Sane::scanPage({QStringLiteral("test:99"), {}, 0, {}}, &error).isNull());
    QVERIFY(error.contains(QStringLiteral("test:99")));
}

void TestScan::seriesToPdf() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdfinfo not installed");
    VelmoTest::TestDatabase t(QStringLiteral("sqlite"));
    VelmoTest::TempDataRoot root;
    const QString folder = root.path() + QStringLiteral("personalarchive/7");
    QString error;
    // Pages of an earlier, longer series go when a new one starts.
    for (int k = 1; k <= 5; ++k)
        QVERIFY(Employee::Scan::seiteSpeichern(page(k), k, &error));
    Employee::Scan::serieBeginnen();
    QVERIFY(!QFile::exists(Employee::Scan::seitenDatei(4, ".jpg")));
    for (int k = 1; k <= 3; ++k)
        QVERIFY2(Employee::Scan::seiteSpeichern(page(k), k, &error), qPrintable(error));
    QVERIFY(Employee::Scan::seiteVorhanden(3) && !Employee::Scan::seiteVorhanden(4));

    QString ziel;
    QVERIFY2(Employee::Scan::pdfErstellen(t.db(), folder, QString(), &ziel, &error), qPrintable(error));
    QCOMPARE(ziel, folder + QStringLiteral("/10000000.pdf"));
    QCOMPARE(pdfPages(ziel), 3);
    QCOMPARE(pdfImages(ziel), 3);
    QCOMPARE(Employee::Scan::berichtBinden(t.db()).name, QStringLiteral("PDFmehrseitig"));
    QVERIFY(Employee::Scan::pdfErstellen(t.db(), folder, QString(), &ziel, &error));
    QCOMPARE(ziel, folder + QStringLiteral("/10000001.pdf"));

    // A typed name replaces an older file of that name; separators cannot leave the folder.
    QVERIFY(Employee::Scan::pdfErstellen(t.db(), folder, QStringLiteral("Vertrag"), &ziel, &error));
    QFile::remove(Employee::Scan::seitenDatei(3, ".bmp"));
    QVERIFY(Employee::Scan::pdfErstellen(t.db(), folder, QStringLiteral("Vertrag"), &ziel, &error));
    QCOMPARE(ziel, folder + QStringLiteral("/Vertrag.pdf"));
    QCOMPARE(pdfPages(ziel), 2);
    QVERIFY(Employee::Scan::jpegSpeichern(page(1), folder, QStringLiteral("../Bild"), &ziel, &error));
    QCOMPARE(ziel, folder + QStringLiteral("/-Bild.jpg"));
    QVERIFY(Employee::Scan::jpegSpeichern(page(1), folder, QString(), &ziel, &error));
    QCOMPARE(ziel, folder + QStringLiteral("/10000000.jpg"));

    // An unreachable folder is reported, not announced as done.
    QVERIFY(!Employee::Scan::pdfErstellen(t.db(), QString(), QString(), &ziel, &error));
    QVERIFY(!error.isEmpty());
}

void TestScan::mirrorRewritesBothForms() {
    VelmoTest::TempDataRoot root;
    QString error;
    QImage img = page(2);
    QVERIFY(Employee::Scan::seiteSpeichern(img, 1, &error));
    const QImage original = img;
    const QString bmp = Employee::Scan::seitenDatei(1, ".bmp");
    QVERIFY(Employee::Scan::spiegeln(&img, true, bmp, &error));
    QCOMPARE(QImage(bmp).convertToFormat(QImage::Format_RGB888), original.mirrored(false, true));
    // The JPEG form follows (lossy: compare the marked column's ends).
    const QImage jpg(Employee::Scan::seitenDatei(1, ".jpg"));
    QVERIFY(qGray(jpg.pixel(5, 169)) < 100 && qGray(jpg.pixel(5, 0)) > 150);
    QVERIFY(Employee::Scan::spiegeln(&img, true, bmp, &error));
    QCOMPARE(QImage(bmp).convertToFormat(QImage::Format_RGB888), original);
    QVERIFY(Employee::Scan::spiegeln(&img, false, bmp, &error));
    QCOMPARE(img, original.mirrored(true, false));
}

QTEST_MAIN(TestScan)
#include "test_scan.moc"
