#pragma once
// Documents from the registered Word and Excel templates: the template kind, the file
// names in an employee's archive and the document run itself. Values the run cannot take
// from the employee's row are asked through a callback.
#include "personnel/employee.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

namespace Employee::Documents {

enum class Vorlagenart { Keine, Word, Excel, WordAlt, ExcelAlt };

// The kind of a template by its extension (.docx/.dotx Word, .xlsx/.xltx Excel,
// .doc/.xls the older formats that cannot be filled).
Vorlagenart vorlagenart(const QString &path);
// Extension of the result: ".docx" or ".xlsx"; empty for other kinds.
QString ergebnisEndung(Vorlagenart art);

// The path of the registered template of that name (without regard to case);
// std::nullopt when none is registered under that name.
std::optional<QString> vorlagenPfad(const QSqlDatabase &db, const QString &vorlagenName);

// The first folder/prefix + n + ext (n from 10000000 upwards) that does not exist yet.
QString nummerierterName(const QString &folder, const QString &prefix, const QString &ext);
// A text made usable as a file name: path separators and characters that file systems
// refuse become "-", control characters go, blanks and dots at the ends are cut.
QString dateinamenText(const QString &text);
// The path itself, or with " (2)", " (3)", … before the extension when it exists.
QString freierName(const QString &path);
// The name of a new document: the subject (more than five characters, its first 25)
// as name, else the numbered name; with `vorlagennameVorn` the template's name leads.
QString dokumentName(const QString &folder, const QString &vorlagenName, bool vorlagennameVorn,
                     const QString &betreff, const QString &ext);

// What a bookmark of a Word template receives.
enum class Textmarke { Fest, Betreff, Cursor, Fragen };
// The kind of a bookmark name (exact, with case) and, for Fest, the value from the row.
Textmarke textmarke(const QString &name, const Employee::Row &row, const QDate &heute, QString *wert);

struct Lauf {
    QString vorlage;       // the template file
    QString vorlagenName;  // its registered name
    QString ordner;        // the employee's archive folder
    bool vorlagennameVorn = false;
    Employee::Row row;     // the employee (AdresseBild already rebuilt)
    QDate heute;
    // Asks the value of a bookmark; std::nullopt cancels the run.
    std::function<std::optional<QString>(const QString &textmarke)> fragen;
};

struct Ergebnis {
    bool ok = false;
    bool abgebrochen = false;
    QString datei;   // the written document
    QString fehler;  // message for the user
};

// Runs the document: checks the template, fills or copies it into the archive folder.
Ergebnis erstellen(const Lauf &lauf);

} // namespace Employee::Documents
