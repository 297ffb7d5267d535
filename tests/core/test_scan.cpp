/*
 * Tests scanning and file storage: reading pages from the SANE test backend, saving a series of
 * page images and binding them into a PDF or a JPEG in an employee folder, mirroring a stored
 * page, and the permissions of what lands in the storage. The pdfinfo and pdfimages helpers count
 * what a written PDF holds. page(k) builds images that differ by the length of one black column.
 * initTestCase must run first: it points SANE at a temporary configuration that lists only the
 * test backend and records whether "test:0" exists, which readsPageFromTestDevice needs before it
 * can run.
 */
#include "base/paths.h"
#include "common/berichte.h"
#include "docxfixture.h"
#include "personnel/archive.h"
#include "platform/ooxml.h"
#include "personnel/scanpages.h"
#include "platform/sanescanner.h"
#include "testdb.h"
#include "strictwarnings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {
// Returns the number after "Pages:" in pdfinfo's output, or -1 if the tool does not finish within
// 30 s or prints no such line; "Pages:          3" gives mid(6) = "          3", which trims to 3.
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
    // trimmed() drops the final newline, so the split yields no empty last entry; empty output
    // splits into one empty string and so gives -1.
    return int(QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\n').size()) - 2;
}

// A 120 x 170 white page with a black column at x = 5, 10 * k pixels long from the top, so page(3)
// has 30 black pixels and each page number gives a different image.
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
    void storedFilesAreForOwnerAndGroup_data();
    void storedFilesAreForOwnerAndGroup();

private:
    // Holds the dll.conf that SANE_CONFIG_DIR points to, so it must live as long as the test
    // object.
    QTemporaryDir m_saneConfig;
    // Set by initTestCase; true only if SANE lists a device named "test:0".
    bool m_haveTestDevice = false;
};

void TestScan::initTestCase() {
    VelmoTest::guardWarnings();
    // SANE reads its configuration when it starts: only the "test" backend.
    QFile conf(m_saneConfig.filePath(QStringLiteral("dll.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("test\n");
    conf.close();
    // The variable is set before the first Sane::devices() call, so SANE starts with only the
    // "test" backend.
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
    // One gray scan at 75 dpi and one color scan at 50 dpi, each checked for the image format that
    // its mode gives.
    for (const Case &cs : {Case{"Gray", 75, QImage::Format_Grayscale8}, Case{"Color", 50, QImage::Format_RGB888}}) {
        Sane::Settings s{QStringLiteral("test:0"), QString::fromLatin1(cs.mode), cs.dpi, QString()};
        QSize reported;
        const QImage img = Sane::scanPage(s, &error, nullptr, &reported);
        QVERIFY2(!img.isNull(), qPrintable(error));
        QCOMPARE(img.size(), reported);
        // For 75 dpi the width check below expects about 80 / 25.4 * 75 ≈ 236 pixels; for 50 dpi,
        // about 157.
        QCOMPARE(img.format(), cs.format);
        // The test device's page is 80 x 100 mm.
        QVERIFY(qAbs(img.width() - 80 / 25.4 * cs.dpi) < 2);
    }
    // An unknown device yields a null image, and the error text names that device.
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
    // Starting a series removes the pages of the earlier five-page series, so page 4 is gone even
    // though the new series writes only three.
    Employee::Scan::serieBeginnen();
    QVERIFY(!QFile::exists(Employee::Scan::seitenDatei(4, ".jpg")));
    for (int k = 1; k <= 3; ++k)
        QVERIFY2(Employee::Scan::seiteSpeichern(page(k), k, &error), qPrintable(error));
    QVERIFY(Employee::Scan::seiteVorhanden(3) && !Employee::Scan::seiteVorhanden(4));

    QString ziel;
    QVERIFY2(Employee::Scan::pdfErstellen(t.db(), folder, QString(), &ziel, &error), qPrintable(error));
    // Without a typed name the file gets a number: the first PDF is 10000000, and the next call at
    // 128 picks 10000001.
    QCOMPARE(ziel, folder + QStringLiteral("/10000000.pdf"));
    QCOMPARE(pdfPages(ziel), 3);
    QCOMPARE(pdfImages(ziel), 3);
    // The report bound for a series is the one named "PDFmehrseitig".
    QCOMPARE(Employee::Scan::berichtBinden(t.db()).name, QStringLiteral("PDFmehrseitig"));
    QVERIFY(Employee::Scan::pdfErstellen(t.db(), folder, QString(), &ziel, &error));
    QCOMPARE(ziel, folder + QStringLiteral("/10000001.pdf"));

    // A typed name replaces an older file of that name; separators cannot leave the folder.
    QVERIFY(Employee::Scan::pdfErstellen(t.db(), folder, QStringLiteral("Vertrag"), &ziel, &error));
    // With the .bmp form of page 3 removed, only two pages remain, so the rewritten Vertrag.pdf
    // has two pages rather than three.
    QFile::remove(Employee::Scan::seitenDatei(3, ".bmp"));
    QVERIFY(Employee::Scan::pdfErstellen(t.db(), folder, QStringLiteral("Vertrag"), &ziel, &error));
    QCOMPARE(ziel, folder + QStringLiteral("/Vertrag.pdf"));
    QCOMPARE(pdfPages(ziel), 2);
    QVERIFY(Employee::Scan::jpegSpeichern(page(1), folder, QStringLiteral("../Bild"), &ziel, &error));
    // "../Bild" ends up as "-Bild.jpg" inside the folder, not one level above it.
    QCOMPARE(ziel, folder + QStringLiteral("/-Bild.jpg"));
    QVERIFY(Employee::Scan::jpegSpeichern(page(1), folder, QString(), &ziel, &error));
    // JPEG numbering starts on its own, so 10000000.jpg is chosen although 10000000.pdf exists.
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
    // true mirrors top to bottom (mirrored(false, true)) and rewrites the .bmp file on disk.
    QVERIFY(Employee::Scan::spiegeln(&img, true, bmp, &error));
    QCOMPARE(QImage(bmp).convertToFormat(QImage::Format_RGB888), original.mirrored(false, true));
    // The JPEG form follows (lossy: compare the marked column's ends).
    const QImage jpg(Employee::Scan::seitenDatei(1, ".jpg"));
    // page(2) is black at x = 5 for y 0 to 19; after the flip, the bottom pixel (y 169) must be
    // dark and the top pixel must be light.
    QVERIFY(qGray(jpg.pixel(5, 169)) < 100 && qGray(jpg.pixel(5, 0)) > 150);
    // A second vertical flip restores the stored page.
    QVERIFY(Employee::Scan::spiegeln(&img, true, bmp, &error));
    QCOMPARE(QImage(bmp).convertToFormat(QImage::Format_RGB888), original);
    QVERIFY(Employee::Scan::spiegeln(&img, false, bmp, &error));
    // After two vertical flips the in-memory image is the original again, so false gives its
    // left-to-right mirror.
    QCOMPARE(img, original.mirrored(true, false));
}

// The umask is applied when files are written, but others never get rights: with umask 022 a file
// is 0640 and a folder 0750, while with umask 002 or 000 they stay 0660 and 0770.
void TestScan::storedFilesAreForOwnerAndGroup_data() {
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::newRow("umask 022") << 022 << 0640 << 0750;
    QTest::newRow("umask 002") << 002 << 0660 << 0770;
    QTest::newRow("umask 000") << 000 << 0660 << 0770;
}

// What goes into the file storage (a scan, a file added to the archive, a document from a
// template) is for its owner and the storage folder's group, never for others, and a
// folder made there hands its setgid group on.
void TestScan::storedFilesAreForOwnerAndGroup() {
    QFETCH(int, mask);
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    VelmoTest::TempDataRoot root;
    QTemporaryDir storage;
    QVERIFY(::chmod(QFile::encodeName(storage.path()).constData(), 02770) == 0);
    // The umask is set for the three writes and restored before the results are compared.
    const mode_t old = ::umask(mode_t(mask));
    // Returns the permission bits including setuid, setgid and sticky, or -1 if stat fails.
    auto modeOf = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    // Neither Personal nor 17 exists yet, so the first write has to create both levels.
    const QString folder = storage.filePath(QStringLiteral("Personal/17"));
    QString ziel, error;
    const bool scanned = Employee::Scan::jpegSpeichern(page(1), folder, QString(), &ziel, &error);
    const QString source = Paths::join(root.path(), QStringLiteral("zeugnis.txt"));
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Zeugnis");
        // The source is 0604, readable by others, so the expected modes show that a copy does not
        // carry over the source's rights.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    }
    QString message;
    const bool added = Employee::copyIntoArchive(source, folder, &message);
    const QString vorlage = Paths::join(root.path(), QStringLiteral("liste.xltx"));
    const bool workbook = VelmoTest::writeXlsx(vorlage, true) &&
                          Ooxml::newWorkbook(vorlage, Paths::join(folder, QStringLiteral("liste.xlsx")), &error);
    ::umask(old);
    QVERIFY2(scanned && workbook, qPrintable(error));
    QVERIFY2(added, qPrintable(message));
    for (const QString &file : {ziel, Paths::join(folder, QStringLiteral("zeugnis.txt")),
                                Paths::join(folder, QStringLiteral("liste.xlsx"))})
        QCOMPARE(modeOf(file), fileMode);
    for (const QString &made : {storage.filePath(QStringLiteral("Personal")), folder})
        QCOMPARE(modeOf(made), folderMode | 02000);
    QCOMPARE(QFileInfo(ziel).groupId(), QFileInfo(storage.path()).groupId());
    // Hidden files are counted too, so exactly the three stored files may remain.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3); // no work files left
}

QTEST_MAIN(TestScan)
#include "test_scan.moc"
