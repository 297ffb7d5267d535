#pragma once
// The report operations as the windows call them on a report run (common/berichte.h
// describes its slots), with this workstation's printers and dialogs.
#include "common/berichte.h"

class QWidget;

namespace TGF {

// Printers, preview, designer and dialogs of this workstation.
class UiBerichtsHost : public BerichtsHost {
public:
    explicit UiBerichtsHost(QWidget *parent = nullptr) : m_parent(parent) {}
    QStringList printerNames() const override;
    QString defaultPrinter() const override;
    bool print(const Berichtslauf &lauf, const Report::PreparedReport &r, const QString &printer, int *copies,
               bool dialog) override;
    void preview(const Berichtslauf &lauf, const Report::PreparedReport &r) override;
    bool printOptions(const QString &report, Berichtsettings *s) override;
    bool pdfDialog(QString *fileName, Report::PdfOptions *options) override;
    void design(const Berichtslauf &lauf) override;
    void message(const QString &text) override;
    void openFile(const QString &fileName) override;

private:
    QWidget *parentWidget() const;
    QWidget *m_parent;
};

void BerichtsBearbeitung(Berichtslauf &lauf);
void BerichtsVorschau(Berichtslauf &lauf);
void BerichtsDruck(Berichtslauf &lauf);
void BerichtsDruckKopie(Berichtslauf &lauf);
void BerichtsExport(Berichtslauf &lauf);

} // namespace TGF
