#include "common/ui/berichte_ui.h"

#include "base/ui/msgbox.h"
#include "common/ui/unit_druckoptionen.h"
#include "platform/ui/reportdesigner.h"
#include "platform/ui/reportpreview.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QUrl>

namespace TGF {

QWidget *UiBerichtsHost::parentWidget() const { return m_parent ? m_parent : QApplication::activeWindow(); }

QStringList UiBerichtsHost::printerNames() const { return QPrinterInfo::availablePrinterNames(); }

QString UiBerichtsHost::defaultPrinter() const { return QPrinterInfo::defaultPrinterName(); }

bool UiBerichtsHost::print(const Report::PreparedReport &r, const QString &printer, int *copies, bool dialog) {
    QPrinter p(QPrinter::HighResolution);
    if (!printer.isEmpty())
        p.setPrinterName(printer);
    p.setDocName(berichtsname);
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

void UiBerichtsHost::preview(const Report::PreparedReport &r, const QString &templateFile) {
    Report::PreviewDialog dlg(r, parentWidget());
    dlg.setWindowTitle(dlg.windowTitle() + QStringLiteral(" - ") + QFileInfo(templateFile).absoluteFilePath());
    const QString name = berichtsname;
    dlg.afterPrint = [name](int copies) { frxReport1AfterPrintReport(name, copies); };
    dlg.exportPdf = [&r, &dlg] {
        UiBerichtsHost host(&dlg);
        pdfSchreiben(host, r);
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
    if (Msg::Test::enabled()) {
        const QString f = Msg::getSaveFileName(parentWidget(), QStringLiteral("PDF-Datei"), *fileName,
                                               QStringLiteral("PDF-Datei (*.pdf)"));
        if (f.isEmpty())
            return false;
        *fileName = f;
        return true;
    }
    return Report::pdfExportDialog(parentWidget(), fileName, options);
}

void UiBerichtsHost::design(const QString &templateFile) {
    QByteArray xml;
    QFile f(templateFile);
    if (f.open(QIODevice::ReadOnly))
        xml = f.readAll();
    else
        xml = Report::writeTemplate(Report::newTemplate(berichtsname));
    Report::DesignerDialog dlg(
        templateFile, xml, [](const Report::Template &t) { return berichtVorbereiten(t); },
        [templateFile](const QByteArray &text, QString *error) { return vorlageSpeichern(templateFile, text, error); },
        parentWidget());
    dlg.exec();
}

void UiBerichtsHost::message(const QString &text) { Msg::information(parentWidget(), text); }

void UiBerichtsHost::openFile(const QString &fileName) {
    if (!Msg::Test::enabled())
        QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

void BerichtsBearbeitung() {
    UiBerichtsHost host;
    BerichtsBearbeitung(host);
}

void BerichtsVorschau() {
    UiBerichtsHost host;
    BerichtsVorschau(host);
}

void BerichtsDruck() {
    UiBerichtsHost host;
    BerichtsDruck(host);
}

void BerichtsDruckKopie() {
    UiBerichtsHost host;
    BerichtsDruckKopie(host);
}

void BerichtsExport() {
    UiBerichtsHost host;
    BerichtsExport(host);
}

} // namespace TGF
