#pragma once
// The report operations as the windows call them: set berichtsname and the slots of
// berichtsdaten, then call one of these (common/berichte.h describes the slots).
#include "common/berichte.h"

class QSqlDatabase;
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

// The start of every report of a window: berichtsname := name, slots 1 ... 10 cleared,
// slot 1 := the shared tablesysdat (read on `db` when the data module has none).
void berichtBinden(const QString &name, const QSqlDatabase &db);
// One operation of a report toolbar: 0 design, 1 preview, 2 print, 3 PDF, 4 print with copy.
void berichtAusfuehren(int operation);

void BerichtsBearbeitung();
void BerichtsVorschau();
void BerichtsDruck();
void BerichtsDruckKopie();
void BerichtsExport();

} // namespace TGF
