/*
 * Shows the postcode table as a master-data list and adds a second tool bar from which a country
 * is chosen and its postcodes are downloaded, deleted or, after a double-click on either bar,
 * packaged. A download runs through the Loader. download() starts it and opens a window-modal
 * progress dialog. The loader's progress signal feeds that dialog in kilobytes. Its finished
 * signal reaches loaded(), which removes the dialog and refreshes the dataset. Each action first
 * goes through chosenCode(), which turns the combo's text into a country code. runAndSayOk() turns
 * a database error into a message and success into "ok".
 */
#include "personnel/ui/unit_plz.h"

#include "base/guid.h"
#include "base/ui/msgbox.h"
#include "common/updatecheck.h"

#include "common/ui/dbgrid.h"
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QProgressDialog>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Describes the list for TStammliste: the table, its captions, and each column as a field name
// paired with a number.
Employee::MasterData::Liste plzListe() {
    Employee::MasterData::Liste l{QStringLiteral("TPostleitzahlen"),
                                  QStringLiteral("Postleitzahlen"),
                                  QStringLiteral("Postleitzahlen"),
                                  QStringLiteral("PLZ"),
                                  QStringLiteral("tablePlz"),
                                  {{QStringLiteral("Laenderkuerzel"), 5},
                                   {QStringLiteral("PLZ"), 10},
                                   {QStringLiteral("Ort"), 46},
                                   {QStringLiteral("Region"), 30},
                                   {QStringLiteral("RegionKurz"), 5},
                                   {QStringLiteral("Ortsklasse"), 1},
                                   {QStringLiteral("PLZGUID"), 38}}};
    // The saved layout is in place before the (large) table is read.
    l.layoutBeforeOpen = true;
    return l;
}
} // namespace

TPostleitzahlen::TPostleitzahlen(const QSqlDatabase &db, QWidget *parent)
    : TStammliste(db, plzListe(),
                  {QStringLiteral("close"), QStringLiteral("append"), QStringLiteral("first"),
                   QStringLiteral("prior"), QStringLiteral("next"), QStringLiteral("last"),
                   QStringLiteral("delete"), QStringLiteral("post"), QStringLiteral("cancel")},
                  parent),
      m_baseUrl(UpdateCheck::baseUrl()) {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    grid()->setAlternatingRowColors(true);
    // A new postcode needs its key.
    dataset()->addNewRowHook([](DatasetRow &row) { row.setValue(QStringLiteral("PLZGUID"), newGuid()); });

    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("comboPLZ"));
    // Editable, so the text may match no choice; chosenCode() checks it through countryCode()
    // before any action uses it.
    m_combo->setEditable(true);
    m_combo->addItems(Employee::PostCodes::countryChoices());
    m_combo->setCurrentText(Employee::PostCodes::defaultChoice());
    m_combo->setMinimumContentsLength(22);
    // The country choice and its buttons get a row of their own below the record buttons:
    // in one row they would not fit a small screen, and the choice would go behind "»".
    m_countryBar = new QToolBar(this);
    m_countryBar->setObjectName(QStringLiteral("ToolBar2"));
    m_countryBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mainLayout()->insertWidget(mainLayout()->indexOf(toolBar()) + 1, m_countryBar);
    m_countryBar->addWidget(m_combo);
    // Each country button gets its caption as tooltip; the action is returned so the caller can
    // wire it.
    const auto add = [this](const QString &text) {
        QAction *a = m_countryBar->addAction(text);
        a->setToolTip(text);
        return a;
    };
    m_download = add(QStringLiteral("Download"));
    connect(m_download, &QAction::triggered, this, &TPostleitzahlen::download);
    connect(add(QStringLiteral("Löschen")), &QAction::triggered, this, &TPostleitzahlen::loeschen);
    m_cab = add(QStringLiteral(".CAB"));
    // Hidden until eventFilter() sees a double-click on either bar; nothing here hides it again.
    m_cab->setVisible(false);
    connect(m_cab, &QAction::triggered, this, &TPostleitzahlen::paketErstellen);
    toolBar()->installEventFilter(this);
    m_countryBar->installEventFilter(this);
    // Widens the window to at least the record bar's preferred width plus 20 pixels.
    resize(qMax(width(), toolBar()->sizeHint().width() + 20), height());

    m_loader = new Employee::PostCodes::Loader(db, this);
    connect(m_loader, &Employee::PostCodes::Loader::finished, this, &TPostleitzahlen::loaded);
    connect(m_loader, &Employee::PostCodes::Loader::progress, this, [this](qint64 received, qint64 total) {
        // Reports that arrive after loaded() has removed the dialog are dropped.
        if (!m_progress)
            return;
        // Shown in kilobytes: 2,560,000 of 5,120,000 bytes gives 2500 of 5000. An unknown total
        // (zero or less) sets the maximum to 0, which makes QProgressDialog show a busy indicator.
        m_progress->setMaximum(total > 0 ? int(total / 1024) : 0);
        m_progress->setValue(int(received / 1024));
    });
}

bool TPostleitzahlen::eventFilter(QObject *watched, QEvent *e) {
    if ((watched == toolBar() || watched == m_countryBar) && e->type() == QEvent::MouseButtonDblClick) {
        m_cab->setVisible(true);
        // The double-click is consumed, so the bar itself never sees it.
        return true;
    }
    return TStammliste::eventFilter(watched, e);
}

QString TPostleitzahlen::chosenCode(bool postPending) {
    QString error;
    const QString code = Employee::PostCodes::countryCode(m_combo->currentText(), &error);
    if (code.isEmpty()) {
        Msg::warning(this, error);
        return {};
    }
    if (postPending) {
        // The grid's open editor is committed first, so its value is part of the post; a failed
        // post returns empty and the action stops.
        commitEditor();
        if (dataset()->isEditing() && !dataset()->post())
            return {};
    }
    return code;
}

void TPostleitzahlen::runAndSayOk(const std::function<void()> &step) {
    try {
        step();
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
        return;
    }
    Msg::information(this, QStringLiteral("ok"));
}

void TPostleitzahlen::download() {
    // A second click while loading is ignored; the action is also disabled until loaded().
    if (m_loader->isRunning())
        return;
    const QString code = chosenCode(true);
    if (code.isEmpty())
        return;
    QString error;
    if (!m_loader->start(code, m_baseUrl, &error)) {
        Msg::warning(this, error);
        return;
    }
    if (!m_loader->isRunning())
        return; // finished at once (the result was shown)
    m_download->setEnabled(false);
    m_progress = new QProgressDialog(QStringLiteral("Downloading ") + Employee::PostCodes::packageFileName(code),
                                     QStringLiteral("Abbrechen"), 0, 0, this);
    m_progress->setWindowTitle(QStringLiteral("Downloading"));
    m_progress->setWindowModality(Qt::WindowModal);
    // Shown at once; with autoClose and autoReset off, reaching the maximum neither hides nor
    // resets it, and only loaded() removes it.
    m_progress->setMinimumDuration(0);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    // Cancel goes to the loader; the outcome still arrives through finished and loaded().
    connect(m_progress, &QProgressDialog::canceled, m_loader, &Employee::PostCodes::Loader::cancel);
    m_progress->show();
}

void TPostleitzahlen::loaded(bool ok, const QString &error) {
    if (m_progress) {
        m_progress->hide();
        // Deleted later by the event loop; the null pointer makes the progress lambda ignore late
        // reports.
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    m_download->setEnabled(true);
    if (!ok) {
        // A loader error equal to "Abgebrochen" passes without a message; any other is shown.
        if (error != QLatin1String("Abgebrochen"))
            Msg::error(this, error);
        return;
    }
    runAndSayOk([this] { dataset()->refresh(); });
}

// Deletes without asking. Deletion and refresh share one runAndSayOk(), so a failure in either
// shows the error and no "ok".
void TPostleitzahlen::loeschen() {
    const QString code = chosenCode(true);
    if (code.isEmpty())
        return;
    runAndSayOk([this, code] {
        Employee::PostCodes::deleteCountry(dataset()->database(), code);
        dataset()->refresh();
    });
}

void TPostleitzahlen::paketErstellen() {
    // chosenCode(false): building the package does not touch the dataset, so a pending row is left
    // as it is.
    const QString code = chosenCode(false);
    if (!code.isEmpty())
        runAndSayOk([code] { Employee::PostCodes::buildPackage(code); });
}
