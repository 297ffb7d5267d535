/*
 * Tests how templates become per-employee documents: filling Word bookmarks and Excel templates,
 * naming output files, refusing zip packages whose declared member sizes are too large, storing a
 * finished file without replacing one that appeared meanwhile, checking the shipped templates and
 * looking up template paths in the database. Most tests build a template in a temporary folder
 * with the fixture helpers and fill a Lauf with the template path, target folder, employee row,
 * date and a question callback. They then run Employee::Documents::erstellen and inspect the
 * returned Ergebnis and the parts of the written package.
 */
#include "base/paths.h"
#include "data/db.h"
#include "docxfixture.h"
#include "personnel/archive.h"
#include "personnel/documents.h"
#include "platform/ooxml.h"
#include "strictwarnings.h"
#include "testdb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Turns a UTF-8 literal into a QString so that expected XML with umlauts such as "Groß" compares
// as Unicode text.
QString w(const char *xml) {
    return QString::fromUtf8(xml);
}

// Bold greeting, an address over several lines, an unknown bookmark after a run,
// Word's hidden bookmark, a lower-case "nachname" (not a fixed name) and the fax.
const char *const kBrief =
    "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Sehr geehrte </w:t></w:r>"
    "<w:bookmarkStart w:id=\"0\" w:name=\"Briefanrede\"/><w:bookmarkEnd w:id=\"0\"/></w:p>"
    "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"Anschrift\"/><w:bookmarkEnd w:id=\"1\"/></w:p>"
    "<w:p><w:bookmarkStart w:id=\"2\" w:name=\"Zeitraum\"/><w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">Zeitraum: </w:t></w:r>"
    "<w:bookmarkEnd w:id=\"2\"/></w:p>"
    "<w:p><w:bookmarkStart w:id=\"3\" w:name=\"_GoBack\"/><w:bookmarkEnd w:id=\"3\"/>"
    "<w:bookmarkStart w:id=\"4\" w:name=\"Betreff\"/><w:bookmarkEnd w:id=\"4\"/>"
    "<w:bookmarkStart w:id=\"5\" w:name=\"nachname\"/><w:bookmarkEnd w:id=\"5\"/></w:p>"
    "<w:p><w:r><w:t>Fax: </w:t></w:r><w:bookmarkStart w:id=\"6\" w:name=\"Telefax\"/><w:bookmarkEnd w:id=\"6\"/>"
    "<w:bookmarkStart w:id=\"7\" w:name=\"Telefon\"/><w:bookmarkEnd w:id=\"7\"/>"
    "<w:bookmarkStart w:id=\"8\" w:name=\"Textstart\"/><w:bookmarkEnd w:id=\"8\"/>"
    "<w:bookmarkStart w:id=\"9\" w:name=\"Kundennummer\"/><w:bookmarkEnd w:id=\"9\"/>"
    "<w:bookmarkStart w:id=\"10\" w:name=\"Datum\"/><w:bookmarkEnd w:id=\"10\"/></w:p>";

// Returns an empty array when the file cannot be opened, so a comparison against expected bytes
// fails instead of aborting the test.
QByteArray fileBytes(const QString &f) {
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates an empty file, or truncates an existing one. A failed QVERIFY here returns only from
// touch; the failure is still recorded, but the calling test keeps running.
void touch(const QString &f) {
    QFile file(f);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Columns of one employee row. The expectations below show Briefanrede1 filling the Briefanrede
// bookmark, AdresseBild filling Anschrift, Personalnummer 42 filling Kundennummer, and Nachname
// not filling the lower-case "nachname" bookmark.
Employee::Row employee() {
    return {{QStringLiteral("Personalnummer"), 42},
            {QStringLiteral("Briefanrede1"), QStringLiteral("Frau Groß")},
            {QStringLiteral("AdresseBild"), QStringLiteral("Frau\r\nErika Groß\r\nHauptstr. 1")},
            {QStringLiteral("Nachname"), QStringLiteral("Groß")},
            {QStringLiteral("Telefax"), QStringLiteral("0711 99")},
            {QStringLiteral("Telefon"), QStringLiteral("0711 98")}};
}
} // namespace

class TestDocuments : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void fillsWordTemplate();
    void packedSizesAreChecked();
    void cancelWritesNothing();
    void templateKinds_data();
    void templateKinds();
    void fileNames_data();
    void fileNames();
    void newNamesNeverReplace();
    void shippedTemplates();
    // Each row comes from addEngineRows and names the database engine that registryLookup fetches
    // as "engine".
    void registryLookup_data() { VelmoTest::addEngineRows(); }
    void registryLookup();
};

namespace {
// Sets what a member of a zip file declares it unpacks to, in its local header and in
// the central directory, as a crafted file would.
void declareSize(QByteArray *zip, const QByteArray &member, quint32 size) {
    // Writes a 32-bit value little-endian, as zip headers store their fields; 1000 becomes the
    // bytes E8 03 00 00.
    auto put32 = [zip](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            (*zip)[at + i] = char((v >> (8 * i)) & 0xff);
    };
    // Reads a 16-bit little-endian field, used here for the file-name length.
    auto get16 = [zip](qsizetype at) { return quint8(zip->at(at)) | (quint8(zip->at(at + 1)) << 8); };
    int found = 0;
    // Local file headers: the name length is at offset 26, the name at 30 and the uncompressed
    // size at 22. The search resumes four bytes on so the signature just found is skipped.
    for (qsizetype at = zip->indexOf("PK\x03\x04"); at >= 0; at = zip->indexOf("PK\x03\x04", at + 4))
        if (zip->mid(at + 30, get16(at + 26)) == member) {
            put32(at + 22, size);
            ++found;
        }
    // Central directory headers keep the name length at offset 28, the name at 46 and the
    // uncompressed size at 24.
    for (qsizetype at = zip->indexOf("PK\x01\x02"); at >= 0; at = zip->indexOf("PK\x01\x02", at + 4))
        if (zip->mid(at + 46, get16(at + 28)) == member) {
            put32(at + 24, size);
            ++found;
        }
    // Exactly one local entry and one central entry must match, so a member name that is absent or
    // repeated fails the test.
    QCOMPARE(found, 2);
}

// A Word template with a media member that the document does not use.
QString templateWithMedia(const QString &folder, const QString &name, const QByteArray &media,
                          const QString &body = QString::fromUtf8(kBrief)) {
    // Intermediate plain package in the same folder; each call overwrites it.
    const QString plain = folder + QStringLiteral("/plain.docx");
    if (!VelmoTest::writeDocx(plain, body))
        return {};
    QList<QPair<QString, QByteArray>> parts;
    QString error;
    if (!Ooxml::readPackage(plain, &parts, &error))
        return {};
    // The added member is referenced by no other part, so filling has to carry it over untouched.
    parts.append({QStringLiteral("word/media/bild.bin"), media});
    const QString file = folder + u'/' + name;
    // Any failure gives an empty string, which callers check with QVERIFY(!isEmpty()).
    return Ooxml::writePackage(file, parts, &error) ? file : QString();
}
} // namespace

// A package is judged by what its members declare before anything is unpacked: a document
// part above 50 MB or any member above 200 MB is refused at once; a part that unpacks to
// more than it declared is not read past it; unused members are copied as packed.
void TestDocuments::packedSizesAreChecked() {
    QTemporaryDir dir;
    // Three MiB of patterned bytes. The value for i = 1 is 7919 >> 3 = 989, stored as its low byte
    // 221.
    QByteArray media(3 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < media.size(); ++i)
        media[i] = char((i * 7919) >> 3);
    const QString ok = templateWithMedia(dir.path(), QStringLiteral("gut.docx"), media);
    QVERIFY(!ok.isEmpty());
    const QString out = dir.filePath(QStringLiteral("ergebnis.docx"));
    QString error;
    QVERIFY2(Ooxml::fillWordTemplate(ok, {{QStringLiteral("Briefanrede"), QStringLiteral("Frau Groß")}}, out, &error),
             qPrintable(error));
    // The unused media member must come out byte for byte as it went in.
    QCOMPARE(VelmoTest::packagePart(out, QStringLiteral("word/media/bild.bin")), media);
    QVERIFY(VelmoTest::packagePart(out, QStringLiteral("word/document.xml")).contains("Frau Groß"));
    // the document holds personal data: never for others (the storage folder's group may read)
    QCOMPARE(QFileInfo(out).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());

    // One forged package: the file to write, the member whose declared size is changed, and the
    // size it then declares.
    struct Case {
        const char *name;
        QByteArray member;
        quint32 declared;
    };
    // 3000 MiB (3,145,728,000) still fits in quint32. Both it and 51 MiB (53,477,376) exceed the
    // 50 MB document limit, and 201 MiB exceeds the 200 MB limit for any member.
    const Case cases[] = {{"riesig.docx", "word/document.xml", 3000u * 1024 * 1024},
                          {"teil.docx", "word/document.xml", 51u * 1024 * 1024},
                          {"medien.docx", "word/media/bild.bin", 201u * 1024 * 1024}};
    for (const Case &c : cases) {
        // Each case starts again from the untouched good package, so exactly one member is forged.
        QByteArray zip = fileBytes(ok);
        declareSize(&zip, c.member, c.declared);
        const QString bomb = dir.filePath(QString::fromLatin1(c.name));
        QFile f(bomb);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(zip);
        f.close();
        error.clear();
        // An empty bookmark map is enough, because refusal must happen before anything is filled;
        // the target must not be created.
        QVERIFY(!Ooxml::fillWordTemplate(bomb, {}, out + QStringLiteral(".neu"), &error));
        // The message has to name the offending member as well as contain "größer als".
        QVERIFY2(error.contains(QStringLiteral("größer als")) && error.contains(QString::fromLatin1(c.member)),
                 qPrintable(error));
        QVERIFY(!QFileInfo::exists(out + QStringLiteral(".neu")));
    }

    // a document part that unpacks to far more than it declares is not read to its end
    const QString body = QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(QString(60 * 1024 * 1024, u' '));
    const QString big = templateWithMedia(dir.path(), QStringLiteral("gross.docx"), QByteArray("x"), body);
    QVERIFY(!big.isEmpty());
    QByteArray zip = fileBytes(big);
    // The forged copy claims 1000 bytes for a part that really unpacks to about 60 MiB.
    declareSize(&zip, "word/document.xml", 1000);
    QFile f(dir.filePath(QStringLiteral("luege.docx")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(zip);
    f.close();
    QStringList names;
    // The honest package declares its real size and is refused with the 50 MB message before the
    // part is read.
    QVERIFY(!Ooxml::bookmarks(big, &names, &error));
    QVERIFY2(error.contains(QStringLiteral("größer als 50 MB")), qPrintable(error));
    // declared small: the unpacking stops at the declared size, and the part is refused
    error.clear();
    // Only a non-empty error is required for the forged copy; the exact wording is not checked.
    QVERIFY(!Ooxml::bookmarks(f.fileName(), &names, &error));
    QVERIFY(!error.isEmpty());
}

// Fills a Word template end to end and checks the questions asked, the file name, untouched
// template bytes, run formatting, line breaks and numbering on repeats; it also checks a template
// without bookmarks and an Excel template.
void TestDocuments::fillsWordTemplate() {
    QTemporaryDir dir;
    const QString vorlage = dir.filePath(QStringLiteral("brief.dotx"));
    // The final true writes the package as a template, matching the .dotx name; the output is
    // later checked to carry the document content type.
    QVERIFY(VelmoTest::writeDocx(vorlage, w(kBrief), true));
    // Kept so the template can be shown to be unchanged after filling.
    const QByteArray before = fileBytes(vorlage);

    QStringList asked;
    Employee::Documents::Lauf lauf;
    lauf.vorlage = vorlage;
    lauf.vorlagenName = QStringLiteral("Brief");
    lauf.ordner = dir.filePath(QStringLiteral("42"));
    lauf.row = employee();
    // A fixed date makes the Datum bookmark predictable: 14.12.2026.
    lauf.heute = QDate(2026, 12, 14);
    // Records every name asked about. Names other than Betreff and Zeitraum get an empty string,
    // which is an answer; only nullopt cancels, as cancelWritesNothing shows.
    lauf.fragen = [&](const QString &name) -> std::optional<QString> {
        asked << name;
        if (name == u"Betreff")
            return QStringLiteral("Zeugnis 2026");
        if (name == u"Zeitraum")
            return QStringLiteral("Januar\nbis März");
        return QString();
    };
    const Employee::Documents::Ergebnis r = Employee::Documents::erstellen(lauf);
    QVERIFY2(r.ok, qPrintable(r.fehler));
    // Only visible bookmarks that are not fixed names, in Word's list order (by name).
    QCOMPARE(asked, (QStringList{"Betreff", "nachname", "Zeitraum"}));
    // The subject names the file; a .dotx gives a document.
    QCOMPARE(r.datei, lauf.ordner + QStringLiteral("/Zeugnis 2026.docx"));
    // Filling works on a copy; the template's bytes must be identical afterwards.
    QCOMPARE(fileBytes(vorlage), before);

    QString problem;
    QVERIFY2(VelmoTest::wellFormedPackage(r.datei, &problem), qPrintable(problem));
    QVERIFY(VelmoTest::packagePart(r.datei, "[Content_Types].xml").contains("wordprocessingml.document.main+xml"));
    const QString doc = QString::fromUtf8(VelmoTest::packagePart(r.datei, "word/document.xml"));
    // The greeting takes the bold of the run before it.
    QVERIFY(doc.contains(w("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Frau Groß</w:t></w:r>"
                           "<w:bookmarkEnd w:id=\"0\"/>")));
    // Line feeds become breaks; the text stands inside the bookmark, at its end.
    QVERIFY(doc.contains(w("<w:r><w:t xml:space=\"preserve\">Frau</w:t><w:br/><w:t xml:space=\"preserve\">"
                           "Erika Groß</w:t><w:br/><w:t xml:space=\"preserve\">Hauptstr. 1</w:t></w:r>"
                           "<w:bookmarkEnd w:id=\"1\"/>")));
    QVERIFY(doc.contains(w("Zeitraum: </w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">Januar</w:t>"
                           "<w:br/><w:t xml:space=\"preserve\">bis März</w:t></w:r><w:bookmarkEnd w:id=\"2\"/>")));
    // The fax ends with its line feed, the phone number stands alone.
    QVERIFY(doc.contains(w("<w:t xml:space=\"preserve\">0711 99</w:t><w:br/></w:r><w:bookmarkEnd w:id=\"6\"/>")));
    QVERIFY(doc.contains(w("<w:t xml:space=\"preserve\">0711 98</w:t></w:r><w:bookmarkEnd w:id=\"7\"/>")));
    // The Kundennummer bookmark receives Personalnummer 42 from the row.
    QVERIFY(doc.contains(w(">42</w:t></w:r><w:bookmarkEnd w:id=\"9\"/>")));
    QVERIFY(doc.contains(w(">14.12.2026</w:t></w:r><w:bookmarkEnd w:id=\"10\"/>")));
    // Hidden, empty and cursor bookmarks receive nothing.
    QVERIFY(doc.contains(w("<w:bookmarkStart w:id=\"3\" w:name=\"_GoBack\"/><w:bookmarkEnd w:id=\"3\"/>")));
    QVERIFY(doc.contains(w("<w:bookmarkStart w:id=\"5\" w:name=\"nachname\"/><w:bookmarkEnd w:id=\"5\"/>")));
    QVERIFY(doc.contains(w("<w:bookmarkStart w:id=\"8\" w:name=\"Textstart\"/><w:bookmarkEnd w:id=\"8\"/>")));

    // The same subject again: the first document stays, the new one gets " (2)".
    const Employee::Documents::Ergebnis again = Employee::Documents::erstellen(lauf);
    QVERIFY(again.ok);
    QCOMPARE(again.datei, lauf.ordner + QStringLiteral("/Zeugnis 2026 (2).docx"));

    // A template without bookmarks asks nothing and gets a numbered name.
    const QString leer = dir.filePath(QStringLiteral("leer.docx"));
    QVERIFY(VelmoTest::writeDocx(leer, w("<w:p><w:r><w:t>Text</w:t></w:r></w:p>")));
    asked.clear();
    lauf.vorlage = leer;
    const Employee::Documents::Ergebnis plain = Employee::Documents::erstellen(lauf);
    QVERIFY(plain.ok);
    QVERIFY(asked.isEmpty());
    // Without a Betreff answer the name falls back to the counter, which starts at 10000000.
    QCOMPARE(plain.datei, lauf.ordner + QStringLiteral("/10000000.docx"));

    // An Excel template becomes a workbook under its own numbering, never asking.
    const QString xltx = dir.filePath(QStringLiteral("stunden.xltx"));
    QVERIFY(VelmoTest::writeXlsx(xltx, true));
    lauf.vorlage = xltx;
    const Employee::Documents::Ergebnis book = Employee::Documents::erstellen(lauf);
    QVERIFY2(book.ok, qPrintable(book.fehler));
    QVERIFY(asked.isEmpty());
    // The .xlsx counter starts again at 10000000 even though 10000000.docx exists in the folder.
    QCOMPARE(book.datei, lauf.ordner + QStringLiteral("/10000000.xlsx"));
    QVERIFY(VelmoTest::packagePart(book.datei, "[Content_Types].xml").contains("spreadsheetml.sheet.main+xml"));
    QVERIFY(VelmoTest::wellFormedPackage(book.datei, &problem));
}

// Cancelling the second question must stop the run, mark it as cancelled and leave the target
// folder without files.
void TestDocuments::cancelWritesNothing() {
    QTemporaryDir dir;
    const QString vorlage = dir.filePath(QStringLiteral("brief.docx"));
    QVERIFY(VelmoTest::writeDocx(vorlage, w(kBrief)));
    Employee::Documents::Lauf lauf;
    lauf.vorlage = vorlage;
    lauf.ordner = dir.filePath(QStringLiteral("42"));
    lauf.row = employee();
    int calls = 0;
    // The first call answers "x" and the second returns nullopt; exactly two calls are expected,
    // so no question follows the cancel.
    lauf.fragen = [&](const QString &) -> std::optional<QString> {
        return ++calls == 2 ? std::nullopt : std::optional<QString>(QStringLiteral("x"));
    };
    const Employee::Documents::Ergebnis r = Employee::Documents::erstellen(lauf);
    QVERIFY(!r.ok);
    QVERIFY(r.abgebrochen);
    QCOMPARE(calls, 2);
    // A folder that was never created also lists no files, so this check holds whether or not
    // erstellen created it.
    QVERIFY(QDir(lauf.ordner).entryList(QDir::Files).isEmpty());
}

void TestDocuments::templateKinds_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("message");
    // Each row gives the file name, whether an empty file of that name is created, and a substring
    // the error must contain.
    QTest::newRow("old Word format") << "brief.doc" << true << "im alten Format .doc";
    QTest::newRow("old Excel format") << "liste.xls" << true << "im Format .xlsx";
    QTest::newRow("no template") << "brief.txt" << true << "Dies ist keine Dokumentvorlage";
    // An empty path leaves Lauf::vorlage as a null QString and creates no file.
    QTest::newRow("empty path") << "" << false << "ist keine Datei eingetragen";
    QTest::newRow("template gone") << "weg.docx" << false << "weg.docx";
    // An empty file named .docx is not a zip package, so reading it fails.
    QTest::newRow("no Word package") << "kaputt.docx" << true << "kein lesbares Office-Dokument";
}

void TestDocuments::templateKinds() {
    QFETCH(QString, file);
    QFETCH(bool, exists);
    QFETCH(QString, message);
    QTemporaryDir dir;
    Employee::Documents::Lauf lauf;
    lauf.vorlage = file.isEmpty() ? QString() : dir.filePath(file);
    if (exists)
        touch(lauf.vorlage);
    lauf.ordner = dir.filePath(QStringLiteral("42"));
    const Employee::Documents::Ergebnis r = Employee::Documents::erstellen(lauf);
    QVERIFY(!r.ok);
    QVERIFY2(r.fehler.contains(message), qPrintable(r.fehler));
    QVERIFY(QDir(lauf.ordner).entryList(QDir::Files).isEmpty());
}

void TestDocuments::fileNames_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("withName");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("expected");
    // Numbered names are eight digits starting at 10000000 and take the next number that is free
    // in the folder for that extension.
    QTest::newRow("first number") << QStringList() << false << "" << ".docx" << "10000000.docx";
    QTest::newRow("next free number") << QStringList{"10000000.docx", "10000001.docx"} << false << "" << ".docx"
                                      << "10000002.docx";
    QTest::newRow("workbooks counted apart") << QStringList{"10000000.docx"} << false << "" << ".xlsx"
                                             << "10000000.xlsx";
    QTest::newRow("template name first") << QStringList() << true << "" << ".docx" << "Zeugnis10000000.docx";
    // A five-character subject is not used and the number is taken instead; from six characters on
    // the subject becomes the name.
    QTest::newRow("subject of five") << QStringList() << false << "Hallo" << ".docx" << "10000000.docx";
    QTest::newRow("subject of six") << QStringList() << false << "Hallo!" << ".docx" << "Hallo!.docx";
    // A 40-character subject is cut to its first 25 characters.
    QTest::newRow("subject cut to 25") << QStringList() << false << QString(40, u'a') << ".docx"
                                       << QString(25, u'a') + ".docx";
    QTest::newRow("subject with template name") << QStringList() << true << "Abmahnung" << ".docx"
                                                << "ZeugnisAbmahnung.docx";
    // Slashes become hyphens, so "A/B 12/2025" gives "A-B 12-2025".
    QTest::newRow("separators cleaned") << QStringList() << false << "A/B 12/2025" << ".docx" << "A-B 12-2025.docx";
    QTest::newRow("refused characters") << QStringList() << false << "Was? \"Ja\" <1>|2:3*\\" << ".docx"
                                        << "Was- -Ja- -1--2-3--.docx";
    // Turning slashes into hyphens gives "..-..-etc-x", while the expected "-..-etc-x" also lacks
    // the two leading dots, so the name neither climbs folders nor starts with a dot.
    QTest::newRow("path climbing") << QStringList() << false << "../../etc/x" << ".docx" << "-..-etc-x.docx";
    // A taken subject name gets " (2)", then " (3)" when that is taken too.
    QTest::newRow("existing subject name") << QStringList{"Abmahnung.docx"} << false << "Abmahnung" << ".docx"
                                           << "Abmahnung (2).docx";
    QTest::newRow("existing twice") << QStringList{"Abmahnung.docx", "Abmahnung (2).docx"} << false << "Abmahnung"
                                    << ".docx" << "Abmahnung (3).docx";
}

void TestDocuments::fileNames() {
    QFETCH(QStringList, existing);
    QFETCH(bool, withName);
    QFETCH(QString, subject);
    QFETCH(QString, ext);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString &f : existing)
        touch(dir.filePath(f));
    // The arguments are the folder, the template name, whether that name goes in front, the
    // subject and the extension; the result is the full path in the folder.
    const QString name =
        Employee::Documents::dokumentName(dir.path(), QStringLiteral("Zeugnis"), withName, subject, ext);
    QCOMPARE(name, dir.filePath(expected));
}

// The proposal callback creates the first proposed file before returning it, as another
// workstation might. storeUnderNewName must then take the next proposal, leave "alt" in place and
// move the finished file, which then no longer exists under its old name.
void TestDocuments::newNamesNeverReplace() {
    // Another workstation takes the proposed name between the proposal and the store.
    QTemporaryDir dir;
    const QString taken = dir.filePath(QStringLiteral("10000000.docx"));
    const QString finished = dir.filePath(QStringLiteral(".neu.docx"));
    {
        QFile f(finished);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("neu");
    }
    QStringList proposals{taken, dir.filePath(QStringLiteral("10000001.docx"))};
    bool first = true;
    QString target, message;
    QVERIFY(Employee::storeUnderNewName(
        finished,
        [&] {
            if (first) {
                first = false;
                QFile f(taken);
                f.open(QIODevice::WriteOnly);
                f.write("alt");
            }
            // Only two proposals exist, so a third call would take from an empty list; the test
            // therefore also bounds storeUnderNewName to two proposals.
            return proposals.takeFirst();
        },
        &target, &message));
    QCOMPARE(target, dir.filePath(QStringLiteral("10000001.docx")));
    QCOMPARE(fileBytes(taken), QByteArray("alt"));
    QCOMPARE(fileBytes(target), QByteArray("neu"));
    QVERIFY(!QFile::exists(finished));
}

void TestDocuments::shippedTemplates() {
    QTemporaryDir dir;
    // Each shipped template must be found among the shared files, be a well-formed package and
    // fill without error when every question is answered "Wert".
    for (const char *name : {"velmo01.docx", "velmo02.docx", "velmo03.docx", "velmo04.docx", "velmo11.xlsx"}) {
        const QString file = Paths::findSharedFile(QString::fromLatin1(name));
        QVERIFY2(!file.isEmpty(), name);
        QString problem;
        QVERIFY2(VelmoTest::wellFormedPackage(file, &problem), qPrintable(problem));
        Employee::Documents::Lauf lauf;
        lauf.vorlage = file;
        lauf.ordner = dir.path();
        lauf.row = employee();
        QStringList asked;
        lauf.fragen = [&](const QString &n) -> std::optional<QString> {
            asked << n;
            return QStringLiteral("Wert");
        };
        const Employee::Documents::Ergebnis r = Employee::Documents::erstellen(lauf);
        QVERIFY2(r.ok, qPrintable(r.fehler));
        QVERIFY(VelmoTest::wellFormedPackage(r.datei, &problem));
        // Only velmo04 has its questions and filled values checked.
        if (qstrcmp(name, "velmo04.docx") == 0) {
            // The reference fills name and number itself and asks the rest.
            QCOMPARE(asked, (QStringList{"Austritt", "Eintritt", "Taetigkeit"}));
            const QByteArray doc = VelmoTest::packagePart(r.datei, "word/document.xml");
            QVERIFY(doc.contains("Groß") && doc.contains(">42<"));
        }
    }
}

// Looks up template paths by name in the Dokumentvorlagen table on each engine row.
void TestDocuments::registryLookup() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    const QString sql = QStringLiteral("INSERT INTO Dokumentvorlagen (\"Vorlage Nr\", \"Vorlage Name\", \"Vorlage Pfad\") "
                                       "VALUES (?, ?, ?)");
    Db::run(db, sql, {1, QStringLiteral("Brief"), QStringLiteral("/vorlagen/brief.docx")});
    // A null QString variant stores NULL as the path of "Stunden".
    Db::run(db, sql, {2, QStringLiteral("Stunden"), QVariant(QMetaType::fromType<QString>())});
    // "bRIEF" finds "Brief", so the name is compared without regard to case.
    QCOMPARE(Employee::Documents::vorlagenPfad(db, QStringLiteral("bRIEF")),
             std::optional<QString>("/vorlagen/brief.docx"));
    // A known template with a NULL path gives an optional holding an empty string, unlike an
    // unknown name, which gives no value.
    QCOMPARE(Employee::Documents::vorlagenPfad(db, QStringLiteral("Stunden")),
             std::optional<QString>(QString()));
    QVERIFY(!Employee::Documents::vorlagenPfad(db, QStringLiteral("Zeugnis")));
    // An empty name finds nothing.
    QVERIFY(!Employee::Documents::vorlagenPfad(db, QString()));
}

// Runs the tests with a core application only, without a GUI.
QTEST_GUILESS_MAIN(TestDocuments)
#include "test_documents.moc"
