/*
 * Keeps the pages of a scan series as seite1 to seite10 in the session's temp folder, each page in
 * a BMP and a JPG form, and files the results into an archive folder. Every picture write goes
 * through saveImage. serieBeginnen clears earlier pages, seiteSpeichern writes page k and
 * seitenDaten lists the pages for the report. pdfErstellen and jpegSpeichern hand their finished
 * file to ablegen, which places it under a typed or numbered name.
 */
#include "personnel/scanpages.h"

#include "common/berichte.h"
#include "base/session.h"
#include "base/paths.h"
#include "personnel/archive.h"
#include "personnel/documents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cstdio>

namespace Employee::Scan {
namespace {

// The picture is encoded into file plus ".velmotmp" and only then renamed onto file, so a failed
// encode never leaves a half-written target.
bool saveImage(const QImage &image, const QString &file, QString *error) {
    const QString temp = file + QStringLiteral(".velmotmp");
    // Only a ".jpg" suffix, in any case, gives JPEG; every other suffix gets BMP bytes.
    const QByteArray format = QFileInfo(file).suffix().toLower() == u"jpg" ? "JPG" : "BMP";
    QFile::remove(temp);
    // the picture fills a file made with the storage's mode, which saving keeps
    if (!Paths::makeStorageDir(QFileInfo(file).absolutePath()) || !Paths::createStorageFile(temp) ||
        !image.save(temp, format.constData()) ||
        std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0) {
        // The chain stops at the first failing step; *error names the target, not the temp.
        QFile::remove(temp);
        *error = QStringLiteral("Die Datei %1 konnte nicht gespeichert werden.").arg(QDir::toNativeSeparators(file));
        return false;
    }
    return true;
}

// A typed name replaces an older file of that name; a numbered name never replaces one.
bool ablegen(const QString &file, const QString &folder, const QString &name, const QString &ext, QString *ziel,
             QString *error) {
    // The source is removed only when it already lies in the target's folder, as jpegSpeichern's
    // hidden temp does; the PDF in the session temp folder stays.
    if (!Employee::Documents::dateinamenText(name.trimmed()).isEmpty()) {
        *ziel = zielName(folder, name, ext);
        const bool ok = Employee::copyFile(file, *ziel, error);
        if (QFileInfo(file).absolutePath() == QFileInfo(*ziel).absolutePath())
            QFile::remove(file);
        return ok;
    }
    QString finished = file;
    // Joining a dummy "x" yields folder in the same absolute form as the file's own folder, so
    // "/arch/" and "/arch" compare equal.
    if (QFileInfo(file).absolutePath() != QFileInfo(Paths::join(folder, QStringLiteral("x"))).absolutePath()) {
        // Copied beside the target first, so that the final step is a rename in one folder.
        finished = Paths::join(folder, QStringLiteral(".velmo-%1%2").arg(QUuid::createUuid().toString(QUuid::Id128), ext));
        if (!Employee::copyFile(file, finished, error))
            return false;
    }
    return Employee::storeUnderNewName(
        finished, [&] { return Employee::Documents::nummerierterName(folder, QString(), ext); }, ziel, error);
}

} // namespace

QString seitenDatei(int k, const QString &ext) {
    return Paths::join(session().temppfad(), QStringLiteral("seite%1%2").arg(k).arg(ext));
}

// Presence goes by the BMP alone; a lone seiteK.jpg is no page.
bool seiteVorhanden(int k) {
    return QFileInfo::exists(seitenDatei(k, QStringLiteral(".bmp")));
}

void serieBeginnen() {
    for (int k = 1; k <= maxSeiten; ++k)
        for (const char *ext : {".bmp", ".jpg"})
            QFile::remove(seitenDatei(k, QString::fromLatin1(ext)));
}

// If the BMP fails, the JPG is not attempted; if the JPG fails, the new BMP stays and the page
// already counts as present.
bool seiteSpeichern(const QImage &image, int k, QString *error) {
    return saveImage(image, seitenDatei(k, QStringLiteral(".bmp")), error) &&
           saveImage(image, seitenDatei(k, QStringLiteral(".jpg")), error);
}

// With vertikal false the picture is flipped left to right; it stays mirrored in memory even when
// a later write fails.
bool spiegeln(QImage *image, bool vertikal, const QString &file, QString *error) {
    *image = image->mirrored(!vertikal, vertikal);
    QStringList files{file};
    // For temp/seite2.bmp with seite2.jpg present, both forms get written, keeping the presence
    // check and the report's JPG alike.
    for (int k = 1; k <= maxSeiten; ++k) {
        const QString bmp = seitenDatei(k, QStringLiteral(".bmp")), jpg = seitenDatei(k, QStringLiteral(".jpg"));
        const QString abs = QFileInfo(file).absoluteFilePath();
        if (abs == QFileInfo(bmp).absoluteFilePath() && QFileInfo::exists(jpg))
            files << jpg;
        else if (abs == QFileInfo(jpg).absoluteFilePath() && QFileInfo::exists(bmp))
            files << bmp;
    }
    for (const QString &f : files)
        if (!saveImage(*image, f, error))
            return false;
    return true;
}

// Datei names the JPG although presence goes by the BMP; pages 1 and 3 on disk give the rows (1,
// "seite1.jpg") and (3, "seite3.jpg").
Report::DataSetPtr seitenDaten() {
    auto ds = std::make_shared<Report::TableDataSet>(QStringLiteral("tableSeiten"),
                                                     QStringList{QStringLiteral("Seite"), QStringLiteral("Datei")});
    for (int k = 1; k <= maxSeiten; ++k)
        if (seiteVorhanden(k))
            ds->appendRow({k, QStringLiteral("seite%1.jpg").arg(k)});
    return ds;
}

TGF::Berichtslauf berichtBinden(const QSqlDatabase &db) {
    return TGF::berichtsdatenBelegen(berichtPdfMehrseitig(), {seitenDaten()}, db);
}

QString zielName(const QString &folder, const QString &name, const QString &ext) {
    const QString clean = Employee::Documents::dateinamenText(name.trimmed());
    if (clean.isEmpty())
        return Employee::Documents::nummerierterName(folder, QString(), ext);
    return Paths::join(folder, clean + ext);
}

// The PDF is rendered into the temp folder under the report's name plus ".pdf" before the target
// folder is created, so an unreachable folder is reported only after rendering.
bool pdfErstellen(const QSqlDatabase &db, const QString &folder, const QString &name, QString *ziel,
                  QString *error) {
    if (folder.isEmpty()) {
        *error = QStringLiteral("Es ist kein Zielordner gewählt.");
        return false;
    }
    TGF::Berichtslauf lauf = berichtBinden(db);
    TGF::fastreportsettings(lauf);
    lauf.pdfdateiname = lauf.name + QStringLiteral(".pdf");
    const std::optional<Report::PreparedReport> r = TGF::berichtLaden(lauf, error);
    if (!r)
        return false;
    const QString temp = Paths::join(session().temppfad(), lauf.pdfdateiname);
    Report::PdfOptions options;
    options.embeddedFonts = false;
    options.printOptimized = true;
    options.background = false;
    options.compressed = true;
    if (!Report::writePdf(*r, temp, options, error))
        return false;
    if (!Paths::makeStorageDir(folder)) {
        *error = QStringLiteral("Der Zielordner %1 ist nicht erreichbar.").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return ablegen(temp, folder, name, QStringLiteral(".pdf"), ziel, error);
}

bool jpegSpeichern(const QImage &image, const QString &folder, const QString &name, QString *ziel,
                   QString *error) {
    if (folder.isEmpty()) {
        *error = QStringLiteral("Es ist kein Zielordner gewählt.");
        return false;
    }
    if (image.isNull()) {
        *error = QStringLiteral("Es wird kein Bild angezeigt.");
        return false;
    }
    if (!Paths::makeStorageDir(folder)) {
        *error = QStringLiteral("Der Zielordner %1 ist nicht erreichbar.").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // The temp lies in the target folder, so ablegen's typed-name branch deletes it after copying;
    // its ".jpg" suffix makes saveImage write JPEG.
    const QString temp = Paths::join(folder, QStringLiteral(".velmo-%1.jpg").arg(QUuid::createUuid().toString(QUuid::Id128)));
    return saveImage(image, temp, error) && ablegen(temp, folder, name, QStringLiteral(".jpg"), ziel, error);
}

} // namespace Employee::Scan
