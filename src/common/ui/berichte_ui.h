#pragma once
// The report operations as the windows call them: set berichtsname and the slots of
// berichtsdaten, then call one of these (common/berichte.h describes the slots).
#include "common/berichte.h"

class QWidget;

namespace TGF {

// Printers, preview, designer and dialogs of this workstation.
class UiBerichtsHost : public BerichtsHost {
public:
    explicit UiBerichtsHost(QWidget *parent = nullptr) : m_parent(parent) {}
    QStringList printerNames() const override;
    QString defaultPrinter() const override;
    bool print(const Report::PreparedReport &r, const QString &printer, int *copies, bool dialog) override;
    void preview(const Report::PreparedReport &r, const QString &templateFile) override;
    bool printOptions(const QString &report, Berichtsettings *s) override;
    bool pdfDialog(QString *fileName, Report::PdfOptions *options) override;
    void design(const QString &templateFile) override;
    void message(const QString &text) override;
    void openFile(const QString &fileName) override;

private:
    QWidget *parentWidget() const;
    QWidget *m_parent;
};

void BerichtsBearbeitung();
void BerichtsVorschau();
void BerichtsDruck();
void BerichtsDruckKopie();
void BerichtsExport();

} // namespace TGF
