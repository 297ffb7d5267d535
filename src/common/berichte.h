#pragma once
// Report helpers: the report name, the twelve dataset slots, the report variables,
// the template lookup and the print settings in Aktualisierung.INI, and the five report
// operations. The operations reach printers and dialogs only through a BerichtsHost,
// which the windows give (common/ui/berichte_ui.h) and tests record.
#include "base/options.h"
#include "platform/reportengine.h"
#include "platform/reportpainter.h"

#include <QSqlDatabase>
#include <array>

// The report's name: the template's file name without ".vrt"; set before each call.
extern QString berichtsname;
// The resolved template file (may name a file that does not exist).
extern QString berichtsdatei;
// Slots 1 … 12 (index 0 unused): 1 tablesysdat, 2 … 10 the caller's datasets, 11 the
// signature dataset (filled by the helper), 12 the payroll reports' extra dataset
// (cleared after every report operation).
extern std::array<Report::DataSetPtr, 13> berichtsdaten;
extern QString berichtsvariable01;
extern QString berichtsvariable02;
extern QString berichtsvariable05; // imprint of originals and copies while they print
extern QString pdfdateiname;
extern QString berichtsunterzeichner;

namespace TGF {

// A report's print of originals and copies, as kept in Aktualisierung.INI.
using Berichtsettings = Options::Druckkopien;

class BerichtsHost {
public:
    virtual ~BerichtsHost() = default;
    virtual QStringList printerNames() const = 0;
    virtual QString defaultPrinter() const = 0;
    // Prints on the named printer (empty = default). With dialog the user may change the
    // printer and *copies; false when cancelled or failed.
    virtual bool print(const Report::PreparedReport &r, const QString &printer, int *copies, bool dialog) = 0;
    virtual void preview(const Report::PreparedReport &r, const QString &templateFile) = 0;
    // The dialog "DruckOptionen"; false on "abbrechen".
    virtual bool printOptions(const QString &report, Berichtsettings *s) = 0;
    // The PDF file dialog with the options; false when cancelled.
    virtual bool pdfDialog(QString *fileName, Report::PdfOptions *options) = 0;
    virtual void design(const QString &templateFile) = 0;
    virtual void message(const QString &text) = 0;
    virtual void openFile(const QString &fileName) = 0;
};

// berichtsname := the argument.
// Binds the slots (fills slot 11) and resolves berichtsdatei.
void fastreportsettings();
// Template file of a report in a folder.
QString berichtsVorlage(const QString &folder, const QString &name);
// Where a report's template is found: central folder, EigeneBerichte, program folder,
// shipped templates. Empty when none has it.
QString findeBerichtsvorlage(const QString &name);
// The designer's file: the target folder (central when `zentral`, else EigeneBerichte),
// copied there first from the next folder down when missing (made writable).
QString designVorlage(const QString &name, bool zentral);
// Saves a template through a temporary file. False and *error on failure.
bool vorlageSpeichern(const QString &fileName, const QByteArray &xml, QString *error);

// Report variables that the helper answers.
std::optional<QVariant> frxReport1GetValue(const QString &name);
// The datasets of the filled slots, in slot order.
QList<Report::DataSetPtr> gebundeneDaten();
// Prepares a template with the bound datasets and variables.
Report::PreparedReport berichtVorbereiten(const Report::Template &t);
// Loads berichtsdatei and prepares it; std::nullopt and *error when it cannot be read.
std::optional<Report::PreparedReport> berichtLaden(QString *error);

Berichtsettings readberichtsettings(const QString &name);
void writeberichtsettings(const QString &name, const Berichtsettings &s);
Report::PdfOptions readPdfOptions();
void writePdfOptions(const Report::PdfOptions &o);
// After every print: the copy count into section KOPIEN.
void frxReport1AfterPrintReport(const QString &name, int copies);
// A stored printer that this workstation has, else the default printer (*missing set).
QString druckerOderStandard(const BerichtsHost &host, const QString &stored, bool *missing);

// Asks for the PDF file (berichtsname + ".pdf" in the folder of the last PDF, else the
// program folder) and options and writes the prepared report: "Datei wurde erstellt."
// with the file, or "Datei konnte nicht erstellt werden." with the reason; a cancelled
// dialog says nothing. The [PDF] options are stored only after a written file.
void pdfSchreiben(BerichtsHost &host, const Report::PreparedReport &r);

// The operations in the order the report toolbars show them.
enum class Berichtsart { Bearbeitung, Vorschau, Druck, Export, DruckKopie };
// berichtsname := name; slot 1 tablesysdat (the data module's, else sysdat of `db`), slots
// 2 … 10 the given datasets in their order, the rest of them cleared.
void berichtsdatenBelegen(const QString &name, const QList<Report::DataSetPtr> &datasets, const QSqlDatabase &db);
// Runs one of the five operations on the bound slots.
void berichtAusfuehren(BerichtsHost &host, Berichtsart art);

void BerichtsBearbeitung(BerichtsHost &host);
void BerichtsVorschau(BerichtsHost &host);
void BerichtsDruck(BerichtsHost &host);
void BerichtsDruckKopie(BerichtsHost &host);
void BerichtsExport(BerichtsHost &host);

} // namespace TGF
