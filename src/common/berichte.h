#pragma once
// Report helpers: the report run (name, the twelve dataset slots, the report variables),
// the template lookup and the print settings in Aktualisierung.INI, and the five report
// operations. The operations reach printers and dialogs only through a BerichtsHost,
// which the windows give (common/ui/berichte_ui.h) and tests record.
#include "base/options.h"
#include "platform/reportengine.h"
#include "platform/reportpainter.h"

#include <QSqlDatabase>
#include <array>

namespace TGF {

// One report run: what a window hands over and what the helper resolves for it. Each
// operation works on the run it is given; nothing outlives it.
struct Berichtslauf {
    // The report's name: the template's file name without ".vrt".
    QString name;
    // The resolved template file (may name a file that does not exist).
    QString datei;
    // Slots 1 … 12 (index 0 unused): 1 tablesysdat, 2 … 10 the caller's datasets, 11 the
    // signature dataset (filled by the helper), 12 the payroll reports' extra dataset.
    std::array<Report::DataSetPtr, 13> daten;
    // First and last day of the report's period (report variables 01 and 02).
    QString variable01;
    QString variable02;
    // Imprint of originals and copies while they print (report variable 05).
    QString variable05;
    // The proposed PDF file: the name + ".pdf".
    QString pdfdateiname;
    // Filter text of the signature dataset while it is read.
    QString unterzeichner;
};

// A report's print of originals and copies, as kept in Aktualisierung.INI.
using Berichtsettings = Options::Druckkopien;

class BerichtsHost {
public:
    virtual ~BerichtsHost() = default;
    virtual QStringList printerNames() const = 0;
    virtual QString defaultPrinter() const = 0;
    // Prints on the named printer (empty = default). With dialog the user may change the
    // printer and *copies; false when cancelled or failed.
    virtual bool print(const Berichtslauf &lauf, const Report::PreparedReport &r, const QString &printer, int *copies,
                       bool dialog) = 0;
    virtual void preview(const Berichtslauf &lauf, const Report::PreparedReport &r) = 0;
    // The dialog "DruckOptionen"; false on "abbrechen".
    virtual bool printOptions(const QString &report, Berichtsettings *s) = 0;
    // The PDF file dialog with the options; false when cancelled.
    virtual bool pdfDialog(QString *fileName, Report::PdfOptions *options) = 0;
    // Opens lauf.datei in the designer.
    virtual void design(const Berichtslauf &lauf) = 0;
    virtual void message(const QString &text) = 0;
    virtual void openFile(const QString &fileName) = 0;
};

// Binds the slots (fills slot 11) and resolves the template file of the run.
void fastreportsettings(Berichtslauf &lauf);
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
std::optional<QVariant> frxReport1GetValue(const Berichtslauf &lauf, const QString &name);
// The datasets of the filled slots, in slot order, as reports may see them (shownToReports).
QList<Report::DataSetPtr> gebundeneDaten(const Berichtslauf &lauf);
// Prepares a template with the run's datasets and variables.
Report::PreparedReport berichtVorbereiten(const Berichtslauf &lauf, const Report::Template &t);
// Loads the run's template file and prepares it; std::nullopt and *error when it cannot be read.
std::optional<Report::PreparedReport> berichtLaden(const Berichtslauf &lauf, QString *error);

Berichtsettings readberichtsettings(const QString &name);
void writeberichtsettings(const QString &name, const Berichtsettings &s);
Report::PdfOptions readPdfOptions();
void writePdfOptions(const Report::PdfOptions &o);
// After every print: the copy count into section KOPIEN.
void frxReport1AfterPrintReport(const QString &name, int copies);
// A stored printer that this workstation has, else the default printer (*missing set).
QString druckerOderStandard(const BerichtsHost &host, const QString &stored, bool *missing);

// Asks for the PDF file (the report's name + ".pdf" in the folder of the last PDF, else the
// program folder) and options and writes the prepared report: "Datei wurde erstellt."
// with the file, or "Datei konnte nicht erstellt werden." with the reason; a cancelled
// dialog says nothing. The [PDF] options are stored only after a written file.
void pdfSchreiben(BerichtsHost &host, Berichtslauf &lauf, const Report::PreparedReport &r);

// The operations in the order the report toolbars show them.
enum class Berichtsart { Bearbeitung, Vorschau, Druck, Export, DruckKopie };
// A run of the report `name`: slot 1 tablesysdat (the data module's, else sysdat of `db`),
// slots 2 … 10 the given datasets in their order.
Berichtslauf berichtsdatenBelegen(const QString &name, const QList<Report::DataSetPtr> &datasets,
                                  const QSqlDatabase &db);
// Runs one of the five operations on the run.
void berichtAusfuehren(BerichtsHost &host, Berichtslauf &lauf, Berichtsart art);

void BerichtsBearbeitung(BerichtsHost &host, Berichtslauf &lauf);
void BerichtsVorschau(BerichtsHost &host, Berichtslauf &lauf);
void BerichtsDruck(BerichtsHost &host, Berichtslauf &lauf);
void BerichtsDruckKopie(BerichtsHost &host, Berichtslauf &lauf);
void BerichtsExport(BerichtsHost &host, Berichtslauf &lauf);

} // namespace TGF
