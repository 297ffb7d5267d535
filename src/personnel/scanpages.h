#pragma once
// The pages of a scan series in the temp folder (seite1 … seite10, each as ".bmp" and
// ".jpg"), the report "PDFmehrseitig" over them, and the files the scan window stores in
// an employee's archive.
#include "common/berichte.h"
#include "platform/reportdata.h"

#include <QImage>
#include <QSqlDatabase>
#include <QString>

namespace Employee::Scan {

inline constexpr int maxSeiten = 10;
inline QString berichtPdfMehrseitig() { return QStringLiteral("PDFmehrseitig"); }

// temppfad + "seite" + k + ext (ext ".bmp" or ".jpg").
QString seitenDatei(int k, const QString &ext);
bool seiteVorhanden(int k);
// Removes the pages of an earlier series (both forms).
void serieBeginnen();
// Stores page k in both forms (written beside and renamed). False and *error on failure.
bool seiteSpeichern(const QImage &image, int k, QString *error);
// Mirrors a picture (vertical: top and bottom exchanged) and writes it back to `file` and,
// for a page of the series, to the page's other form. False and *error when a write failed.
bool spiegeln(QImage *image, bool vertikal, const QString &file, QString *error);

// The dataset "tableSeiten" of the report: one row per page on disk (fields "Seite",
// "Datei" = the picture's file name in the temp folder).
Report::DataSetPtr seitenDaten();
// The run of "PDFmehrseitig": slot 1 the settings row, slot 2 the pages.
TGF::Berichtslauf berichtBinden(const QSqlDatabase &db);

// The target in the folder: the typed name (cleaned, an older file of that name is
// replaced) or the first free number from 10000000, with the extension.
QString zielName(const QString &folder, const QString &name, const QString &ext);
// Makes the PDF of the pages and stores it in the folder; *ziel names the file.
bool pdfErstellen(const QSqlDatabase &db, const QString &folder, const QString &name, QString *ziel,
                  QString *error);
// Stores a picture as JPEG in the folder.
bool jpegSpeichern(const QImage &image, const QString &folder, const QString &name, QString *ziel,
                   QString *error);

} // namespace Employee::Scan
