#pragma once
// The postcode list: one country's postcodes loaded from the server's package, deleted,
// and the package tool behind a double click on the tool bar.
#include "personnel/plz.h"
#include "personnel/ui/stammliste.h"

#include <functional>

class QComboBox;
class QProgressDialog;

class TPostleitzahlen : public TStammliste {
    Q_OBJECT
public:
    explicit TPostleitzahlen(const QSqlDatabase &db, QWidget *parent = nullptr);
    QComboBox *comboPLZ() const { return m_combo; }
    // The row of the country choice with "Download", "Löschen" and ".CAB".
    QToolBar *countryBar() const { return m_countryBar; }
    // The server address of downloads (default: the setting).
    void setServerBaseUrl(const QString &url) { m_baseUrl = url; }
    // "Download": starts the download with its progress window; the result arrives
    // through Employee::PostCodes::Loader::finished.
    void download();
    // "Löschen": the chosen country's postcodes, without asking.
    void loeschen();
    // ".CAB": the package of the chosen country from the package tool's folder.
    void paketErstellen();
    Employee::PostCodes::Loader *loader() const { return m_loader; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // The chosen country's code (a wrong one is said); with postPending a pending row is
    // stored first. Empty: nothing to do.
    QString chosenCode(bool postPending);
    // Runs a step and says "ok", or shows why it failed.
    void runAndSayOk(const std::function<void()> &step);
    void loaded(bool ok, const QString &error);
    QComboBox *m_combo;
    QToolBar *m_countryBar;
    QAction *m_cab;
    QAction *m_download;
    Employee::PostCodes::Loader *m_loader;
    QProgressDialog *m_progress = nullptr;
    QString m_baseUrl;
};
