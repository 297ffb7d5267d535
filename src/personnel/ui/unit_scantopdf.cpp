/*
 * Runs a scan window that reads pages from SANE devices on worker threads and stores each page
 * under its number. It shows the current page scaled and turns the stored pages into one PDF, or
 * the shown image into a JPEG, in a folder supplied by the caller. A series starts in scannen(),
 * which resets the count and calls seiteScannen(). That asks for device settings, scans on a
 * QThread and hands the image to seiteErhalten(). seiteErhalten() stores and shows it, then either
 * starts a one-second single-shot timer for the next page or builds the PDF. m_thread doubles as
 * the busy flag: scanning() is true while it is set, and scannen(), seiteScannen() and the timer
 * check it first.
 */
#include "personnel/ui/unit_scantopdf.h"

#include "common/ui/berichte_ui.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "personnel/scanpages.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Becomes null when the window is destroyed, so instance() then builds a new one.
QPointer<TScanToPDF> g_scan;

// German captions of SANE's usual mode and source names; others are shown as the device names them.
QString anzeige(const QString &value) {
    static const QHash<QString, QString> names{{QStringLiteral("Color"), QStringLiteral("Farbe")},
                                               {QStringLiteral("Gray"), QStringLiteral("Graustufen")},
                                               {QStringLiteral("Lineart"), QStringLiteral("Schwarzweiß")},
                                               {QStringLiteral("Halftone"), QStringLiteral("Raster")},
                                               {QStringLiteral("Flatbed"), QStringLiteral("Flachbett")},
                                               {QStringLiteral("ADF"), QStringLiteral("Einzug")},
                                               {QStringLiteral("Automatic Document Feeder"), QStringLiteral("Einzug")},
                                               {QStringLiteral("ADF Duplex"), QStringLiteral("Einzug beidseitig")}};
    return names.value(value, value);
}

// Each item shows the German caption but keeps the device's own name as data, and that data is
// what goes into Sane::Settings.
void fillChoices(QComboBox *box, const QStringList &values, const QString &current) {
    for (const QString &v : values)
        box->addItem(anzeige(v), v);
    // findData() gives -1 when the wanted value is not offered; std::max then selects the first
    // item.
    box->setCurrentIndex(std::max(0, box->findData(current)));
}
}

TScanToPDF::TScanToPDF(const QSqlDatabase &db, QWidget *parent) : QWidget(parent, Qt::Window), m_db(db) {
    setObjectName(QStringLiteral("ScanToPDF"));
    setWindowTitle(QStringLiteral("ScanToPDF"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    m_bar = new QToolBar(this);
    m_bar->setObjectName(QStringLiteral("ToolBar1"));
    m_bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The object name lets action() find the button; the slot may be any callable.
    const auto add = [this](const char *name, const QString &text, const QString &hint, auto slot) {
        QAction *a = m_bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Kept so the button can be disabled while a page is being scanned.
    m_scan = add("btnScannen", QStringLiteral("Scannen"), QStringLiteral("Scannersoftware starten"),
                 [this] { scannen(); });
    add("btnSchliessen", QStringLiteral("Schließen"), QStringLiteral("dieses Fenster schließen"), [this] { close(); });
    m_bar->addSeparator();
    add("btnDesign", QStringLiteral("Layout"), QStringLiteral("Drucklayout öffnen und bearbeiten"), [this] {
        // The report is bound anew on each click, so it reads the current database state.
        TGF::Berichtslauf lauf = Employee::Scan::berichtBinden(m_db);
        TGF::BerichtsBearbeitung(lauf);
    });
    add("btnVorschau", QStringLiteral("Vorschau"), QStringLiteral("Drucklayout in Vorschau öffnen"), [this] {
        TGF::Berichtslauf lauf = Employee::Scan::berichtBinden(m_db);
        TGF::BerichtsVorschau(lauf);
    });
    add("btnPDF", QStringLiteral("PDF"), QStringLiteral("PDF aus den Seiten erstellen und ablegen"),
        [this] { pdfErstellen(); });
    m_bar->addSeparator();
    add("btnVertikal", QStringLiteral("vertikal"), QStringLiteral("Bild vertikal spiegeln"), [this] { spiegeln(true); });
    add("btnHorizontal", QStringLiteral("horizontal"), QStringLiteral("Bild horizontal spiegeln"),
        [this] { spiegeln(false); });
    add("btnJPG", QStringLiteral(".jpg"), QStringLiteral("als Grafik im JPEG-Format speichern"),
        [this] { jpegSpeichern(); });
    lay->addWidget(m_bar);

    auto *row = new QHBoxLayout;
    m_sources = new QComboBox(this);
    m_sources->setObjectName(QStringLiteral("ListSources"));
    m_sources->setPlaceholderText(QStringLiteral("Scanner auswählen / select Scanner"));
    m_sources->setToolTip(QStringLiteral("Scanner auswählen / select Scanner"));
    m_sources->setMinimumWidth(260);
    row->addWidget(m_sources);
    m_dateiname = new QLineEdit(this);
    m_dateiname->setObjectName(QStringLiteral("edtdateiname"));
    m_dateiname->setPlaceholderText(QStringLiteral("Dateiname"));
    m_dateiname->setToolTip(QStringLiteral("Dateiname"));
    row->addWidget(m_dateiname, 1);
    m_zielordnerEdit = new QLineEdit(this);
    m_zielordnerEdit->setObjectName(QStringLiteral("edtzielordner"));
    m_zielordnerEdit->setPlaceholderText(QStringLiteral("Zielordner"));
    m_zielordnerEdit->setToolTip(QStringLiteral("Zielordner"));
    // Read-only: zielordner() fills it from the caller's callback.
    m_zielordnerEdit->setReadOnly(true);
    row->addWidget(m_zielordnerEdit, 1);
    lay->addLayout(row);

    auto *pages = new QHBoxLayout;
    pages->addWidget(new QLabel(QStringLiteral("Seite:"), this));
    // One button per page number up to maxSeiten; each loads that page's ".bmp" file, and
    // seitenKnoepfe() enables only pages that exist.
    for (int k = 1; k <= Employee::Scan::maxSeiten; ++k) {
        auto *b = new QPushButton(QString::number(k), this);
        b->setObjectName(QStringLiteral("btnSeite%1").arg(k));
        // Every button is as wide as the text "100" plus 16 pixels, so all are the same size.
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("100")) + 16);
        connect(b, &QPushButton::clicked, this,
                [this, k] { seiteZeigen(Employee::Scan::seitenDatei(k, QStringLiteral(".bmp"))); });
        pages->addWidget(b);
        m_pages << b;
    }
    m_label1 = new QLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setCursor(Qt::PointingHandCursor);
    m_label1->setToolTip(QStringLiteral("Klicken lädt die Seite neu"));
    // Holds the file name of the shown page; eventFilter() reloads it on click.
    m_label1->installEventFilter(this);
    pages->addWidget(m_label1, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    pages->addWidget(m_status);
    lay->addLayout(pages);

    m_view = new QLabel(this);
    m_view->setObjectName(QStringLiteral("Image1"));
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setMinimumSize(200, 200);
    // With the Ignored policy the pixmap cannot set the label's size, so the window does not grow
    // with the image. bildAnzeigen() scales the image to the label on each resize instead.
    m_view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_view->setStyleSheet(QStringLiteral("background: #808080"));
    m_view->installEventFilter(this);
    lay->addWidget(m_view, 1);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    // Spaces pages one second apart; a scan that is already running makes the timeout do nothing.
    m_timer1->setSingleShot(true);
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, [this] {
        if (!scanning())
            seiteScannen();
    });

    resize(900, 700);
    TGF::translation(this);
}

// A running scan is asked to stop through the shared flag, and the destructor blocks until that
// worker ends.
TScanToPDF::~TScanToPDF() {
    if (m_thread) {
        m_cancel->store(true);
        m_thread->wait();
    }
}

// db is used only when the window is first created; later calls return the existing window
// whatever db they pass.
TScanToPDF *TScanToPDF::instance(const QSqlDatabase &db) {
    if (!g_scan)
        g_scan = new TScanToPDF(db);
    return g_scan;
}

TScanToPDF *TScanToPDF::showFor(const QSqlDatabase &db, std::function<QString()> zielordner) {
    TScanToPDF *w = instance(db);
    // The folder callback is replaced on every call, so files go to the latest caller's folder.
    w->setZielordner(std::move(zielordner));
    if (w->isMinimized())
        w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

// Linear search over the tool bar's actions by object name; nullptr when none matches.
QAction *TScanToPDF::action(const QString &objectName) const {
    for (QAction *a : m_bar->actions())
        if (a->objectName() == objectName)
            return a;
    return nullptr;
}

void TScanToPDF::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Each show refreshes the page buttons and the folder field. The device search runs only on
    // the first show of this window.
    seitenKnoepfe();
    zielordner();
    if (!m_devicesSearched) {
        m_devicesSearched = true;
        geraeteSuchen();
    }
}

void TScanToPDF::closeEvent(QCloseEvent *e) {
    TGF::saveGeometry(this);
    QWidget::closeEvent(e);
}

void TScanToPDF::keyPressEvent(QKeyEvent *e) {
    // Return or Enter without Shift moves focus to the next field; with Shift the key goes to the
    // default handling.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier)) {
        focusNextChild();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TScanToPDF::eventFilter(QObject *obj, QEvent *ev) {
    if (obj == m_label1 && ev->type() == QEvent::MouseButtonRelease) {
        if (!m_label1->text().isEmpty())
            seiteZeigen(m_label1->text());
        // The click is consumed even when no page is named.
        return true;
    }
    // The resize still passes on; the image is only rescaled to the new size.
    if (obj == m_view && ev->type() == QEvent::Resize)
        bildAnzeigen();
    return QWidget::eventFilter(obj, ev);
}

QString TScanToPDF::zielordner() const {
    // Without a callback the folder is empty. The field is updated on every call, though the
    // method is const.
    const QString folder = m_zielordner ? m_zielordner() : QString();
    m_zielordnerEdit->setText(QDir::toNativeSeparators(folder));
    return folder;
}

void TScanToPDF::geraeteSuchen() {
    // Looking for scanners can take seconds (network backends): off the window's thread.
    m_sources->clear();
    m_status->setText(QStringLiteral("Scanner werden gesucht …"));
    // Held by shared pointer, so the list written on the worker thread outlives the thread's
    // lambda and is copied to m_devices on the window's thread in the finished handler.
    auto found = std::make_shared<QList<Sane::Device>>();
    QThread *t = QThread::create([found] { *found = Sane::devices(); });
    connect(t, &QThread::finished, this, [this, t, found] {
        t->deleteLater();
        m_devices = *found;
        m_sources->clear();
        for (const Sane::Device &d : m_devices)
            m_sources->addItem(d.label, d.name);
        if (m_sources->count() > 0)
            m_sources->setCurrentIndex(0);
        m_status->clear();
    });
    t->start();
}

void TScanToPDF::seitenKnoepfe() {
    // Button k shows page k and sits at index k - 1.
    for (int k = 1; k <= m_pages.size(); ++k)
        m_pages[k - 1]->setEnabled(Employee::Scan::seiteVorhanden(k));
}

void TScanToPDF::scannen() {
    if (scanning())
        return;
    // A pending next-page timer is stopped so it cannot start a page of the old series.
    m_timer1->stop();
    Employee::Scan::serieBeginnen();
    // The next stored page becomes page 1; the page buttons are refreshed after the old pages are
    // removed.
    m_seiten = 0;
    seitenKnoepfe();
    seiteScannen();
}

bool TScanToPDF::einstellungenFragen(Sane::Settings *s) {
    s->device = m_sources->currentData().toString();
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("ScanEinstellungen"));
    dlg.setWindowTitle(QStringLiteral("Seite scannen"));
    auto *form = new QFormLayout(&dlg);
    auto *device = new QComboBox(&dlg);
    device->setObjectName(QStringLiteral("cbGeraet"));
    for (const Sane::Device &d : m_devices)
        device->addItem(d.label, d.name);
    // Both boxes are filled from m_devices in the same order, so the index carries over.
    device->setCurrentIndex(m_sources->currentIndex());
    auto *mode = new QComboBox(&dlg);
    mode->setObjectName(QStringLiteral("cbModus"));
    auto *res = new QComboBox(&dlg);
    res->setObjectName(QStringLiteral("cbAufloesung"));
    auto *source = new QComboBox(&dlg);
    source->setObjectName(QStringLiteral("cbQuelle"));
    form->addRow(QStringLiteral("Scanner:"), device);
    form->addRow(QStringLiteral("Modus:"), mode);
    form->addRow(QStringLiteral("Auflösung (dpi):"), res);
    form->addRow(QStringLiteral("Vorlage:"), source);
    // Runs again on every device change. If the device's choices cannot be read, the error is
    // shown and the three boxes stay empty.
    const auto fill = [&] {
        Sane::Choices c;
        QString error;
        mode->clear();
        res->clear();
        source->clear();
        if (!Sane::choices(device->currentData().toString(), &c, &error)) {
            Msg::error(&dlg, error);
            return;
        }
        // The last accepted choices are reused only for the same device; any other device starts
        // from its own defaults.
        const QString wantMode = m_last.device == device->currentData().toString() ? m_last.mode : c.mode;
        fillChoices(mode, c.modes, wantMode);
        for (int r : c.resolutions)
            res->addItem(QString::number(r), r);
        // For the same device with a last resolution of 300, 300 is chosen. Another device
        // offering 75, 150, 200 and 600 gets 200. One offering 100 and 300 gets its own default.
        const int wantRes = m_last.device == device->currentData().toString() && m_last.resolution > 0
                                ? m_last.resolution
                                : (c.resolutions.contains(200) ? 200 : c.resolution);
        res->setCurrentIndex(std::max(0, res->findData(wantRes)));
        fillChoices(source, c.sources, m_last.device == device->currentData().toString() ? m_last.source : c.source);
        mode->setEnabled(mode->count() > 0);
        res->setEnabled(res->count() > 0);
        source->setEnabled(source->count() > 0);
    };
    fill();
    connect(device, &QComboBox::currentIndexChanged, &dlg, fill);
    auto *buttons = new QDialogButtonBox(&dlg);
    buttons->addButton(QStringLiteral("Scannen"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    // A cancelled dialog leaves m_last and the window's scanner choice untouched.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    s->device = device->currentData().toString();
    s->mode = mode->currentData().toString();
    s->resolution = res->currentData().toInt();
    s->source = source->currentData().toString();
    // The window's scanner choice follows the dialog's, and m_last presets the next page.
    m_sources->setCurrentIndex(device->currentIndex());
    m_last = *s;
    return true;
}

void TScanToPDF::seiteScannen() {
    if (scanning())
        return;
    if (m_devices.isEmpty() && m_devicesSearched && m_sources->count() == 0) {
        // The search may still be running; look once more, now.
        m_devices = Sane::devices();
        for (const Sane::Device &d : m_devices)
            m_sources->addItem(d.label, d.name);
    }
    if (m_sources->count() == 0 || m_sources->currentIndex() < 0) {
        Msg::warning(this, QStringLiteral("Kein Scanner gefunden"));
        return;
    }
    Sane::Settings s;
    if (!einstellungenFragen(&s))
        return;
    // Each scan gets a fresh cancel flag. The worker holds its own copies of the settings and
    // shared pointers, so its results are still there when finished is handled.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    auto result = std::make_shared<QImage>();
    auto error = std::make_shared<QString>();
    auto cancel = m_cancel;
    m_thread = QThread::create([s, result, error, cancel] { *result = Sane::scanPage(s, error.get(), cancel.get()); });
    m_scan->setEnabled(false);
    m_status->setText(QStringLiteral("Seite %1 wird gescannt …").arg(m_seiten + 1));
    connect(m_thread, &QThread::finished, this, [this, result, error] {
        m_thread->deleteLater();
        // Cleared before seiteErhalten(), so scanning() is false when the next page or the PDF is
        // started from there.
        m_thread = nullptr;
        m_scan->setEnabled(true);
        m_status->clear();
        seiteErhalten(*result, *error);
    });
    m_thread->start();
}

void TScanToPDF::seiteErhalten(const QImage &image, const QString &error) {
    // A null image means the scan failed or was cancelled; a message appears only when an error
    // text came with it.
    if (image.isNull()) {
        if (!error.isEmpty())
            Msg::error(this, error);
        emit scanBeendet();
        return;
    }
    // After two stored pages this is page 3. m_seiten advances only when storing succeeds, so a
    // failed page's number is used again.
    const int k = m_seiten + 1;
    QString message;
    if (!Employee::Scan::seiteSpeichern(image, k, &message)) {
        Msg::error(this, message);
        emit scanBeendet();
        return;
    }
    m_seiten = k;
    m_image = image;
    m_label1->setText(Employee::Scan::seitenDatei(k, QStringLiteral(".bmp")));
    bildAnzeigen();
    seitenKnoepfe();
    emit seiteGelesen(k);
    // The user is asked for another page only below maxSeiten; a yes restarts through the timer,
    // and seiteScannen() asks for settings again.
    if (k < Employee::Scan::maxSeiten &&
        Msg::question(this, QStringLiteral("Wollen Sie eine weitere Seite scannen Ja/Nein?"))) {
        m_timer1->start();
        return;
    }
    // The last page of a series leads straight to the PDF, then to scanBeendet.
    pdfErstellen();
    emit scanBeendet();
}

void TScanToPDF::pdfErstellen() {
    QString ziel, error;
    // The folder is read from the callback at this moment; the file name comes from the edit
    // field.
    if (!Employee::Scan::pdfErstellen(m_db, zielordner(), m_dateiname->text(), &ziel, &error)) {
        Msg::error(this, error);
        return;
    }
    Msg::information(this, QStringLiteral("Datei wurde erstellt"));
}

void TScanToPDF::jpegSpeichern() {
    QString ziel, error;
    // Stores whichever page is shown, not necessarily the last one scanned.
    if (!Employee::Scan::jpegSpeichern(m_image, zielordner(), m_dateiname->text(), &ziel, &error)) {
        Msg::error(this, error);
        return;
    }
    Msg::information(this, QStringLiteral("Datei wurde erstellt"));
}

void TScanToPDF::spiegeln(bool vertikal) {
    if (m_image.isNull() || m_label1->text().isEmpty())
        return;
    QString error;
    // m_image is mirrored in place; the view is redrawn before any error is shown.
    const bool ok = Employee::Scan::spiegeln(&m_image, vertikal, m_label1->text(), &error);
    bildAnzeigen();
    if (!ok)
        Msg::error(this, error);
}

void TScanToPDF::seiteZeigen(const QString &file) {
    // The name is set even if loading fails, so a click on the label retries it; on failure the
    // previous image stays.
    m_label1->setText(file);
    QImage img;
    if (!img.load(file)) {
        Msg::error(this, QStringLiteral("Datei nicht vorhanden / File not found"));
        return;
    }
    m_image = img;
    bildAnzeigen();
}

void TScanToPDF::bildAnzeigen() {
    if (m_image.isNull()) {
        m_view->clear();
        return;
    }
    // Always scaled from the kept original, so repeated resizing does not lose quality.
    m_view->setPixmap(QPixmap::fromImage(
        m_image.scaled(m_view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
