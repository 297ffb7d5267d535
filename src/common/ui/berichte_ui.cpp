/*
 * Implements the report host with Qt printers and dialogs, each parented to the widget given at
 * construction or else to the window active at that moment. The shared report code decides what to
 * run and calls these methods; they show the dialog and report back through return values and
 * out-parameters. The free functions at the end run each report operation with a fresh host that
 * has no parent.
 */
#include "common/ui/berichte_ui.h"

#include "base/ui/msgbox.h"
#include "base/ui/openfile.h"
#include "common/ui/unit_druckoptionen.h"
#include "platform/ui/reportdesigner.h"
#include "platform/ui/reportpreview.h"

#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace TGF {

QWidget *UiBerichtsHost::parentWidget() const { return m_parent ? m_parent : QApplication::activeWindow(); }

QStringList UiBerichtsHost::printerNames() const { return QPrinterInfo::availablePrinterNames(); }

QString UiBerichtsHost::defaultPrinter() const { return QPrinterInfo::defaultPrinterName(); }

bool UiBerichtsHost::print(const Berichtslauf &lauf, const Report::PreparedReport &r, const QString &printer,
                           int *copies, bool dialog) {
    QPrinter p(QPrinter::HighResolution);
    if (!printer.isEmpty())
        p.setPrinterName(printer);
    p.setDocName(lauf.name);
    // A copy count below 1 is raised to 1; after a successful print, the count the printer holds
    // (possibly changed in the dialog) is written back through copies.
    p.setCopyCount(qMax(1, *copies));
    if (dialog) {
        QPrintDialog dlg(&p, parentWidget());
        if (dlg.exec() != QDialog::Accepted)
            return false;
    }
    QString error;
    if (!Report::printReport(r, &p, &error)) {
        Msg::error(parentWidget(), QStringLiteral("Der Bericht konnte nicht gedruckt werden. ") + error);
        return false;
    }
    *copies = p.copyCount();
    return true;
}

void UiBerichtsHost::preview(const Berichtslauf &lauf, const Report::PreparedReport &r) {
    Report::PreviewDialog dlg(r, parentWidget());
    const QString name = lauf.name;
    dlg.setWindowTitle(dlg.windowTitle() + QStringLiteral(" - ") + name);
    // The name is copied into the lambda, so the callback does not depend on lauf after this call.
    dlg.afterPrint = [name](int copies) { frxReport1AfterPrintReport(name, copies); };
    Berichtslauf pdf = lauf;
    // r, dlg and the copy pdf are captured by reference, so this export may run only while exec
    // below runs; the PDF host is parented to the preview, so its dialogs open over it.
    dlg.exportPdf = [&r, &dlg, &pdf] {
        UiBerichtsHost host(&dlg);
        pdfSchreiben(host, pdf, r);
    };
    dlg.exec();
}

bool UiBerichtsHost::printOptions(const QString &report, Berichtsettings *s) {
    TDruckOptionen dlg(report, *s, parentWidget());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    *s = dlg.werte();
    return true;
}

bool UiBerichtsHost::pdfDialog(QString *fileName, Report::PdfOptions *options) {
    return Report::pdfExportDialog(parentWidget(), fileName, options);
}

void UiBerichtsHost::design(const Berichtslauf &lauf) {
    const QString templateFile = lauf.datei;
    QByteArray xml;
    QFile f(templateFile);
    // A template file that cannot be opened starts the designer on a new template named after the
    // run; saving writes it to lauf.datei.
    if (f.open(QIODevice::ReadOnly))
        xml = f.readAll();
    else
        xml = Report::writeTemplate(Report::newTemplate(lauf.name));
    Report::DesignerDialog dlg(
        templateFile, xml, [&lauf](const Report::Template &t) { return berichtVorbereiten(lauf, t); },
        [templateFile](const QByteArray &text, QString *error) { return vorlageSpeichern(templateFile, text, error); },
        parentWidget());
    dlg.exec();
}

void UiBerichtsHost::message(const QString &text) { Msg::information(parentWidget(), text); }

void UiBerichtsHost::openFile(const QString &fileName) {
    Msg::openFile(parentWidget(), fileName);
}

// Each wrapper uses a host without a parent, so its dialogs attach to the window active when they
// open.
void BerichtsBearbeitung(Berichtslauf &lauf) {
    UiBerichtsHost host;
    BerichtsBearbeitung(host, lauf);
}

void BerichtsVorschau(Berichtslauf &lauf) {
    UiBerichtsHost host;
    BerichtsVorschau(host, lauf);
}

void BerichtsDruck(Berichtslauf &lauf) {
    UiBerichtsHost host;
    BerichtsDruck(host, lauf);
}

void BerichtsDruckKopie(Berichtslauf &lauf) {
    UiBerichtsHost host;
    BerichtsDruckKopie(host, lauf);
}

void BerichtsExport(Berichtslauf &lauf) {
    UiBerichtsHost host;
    BerichtsExport(host, lauf);
}

} // namespace TGF
