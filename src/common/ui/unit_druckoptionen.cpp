/*
 * Edits a report's print settings: the constructor copies the counts and imprint texts into spin
 * boxes and line edits and keeps the two printer names in members, and werte() reads everything
 * back into a fresh Berichtsettings. The "..." buttons open a print dialog through druckerWaehlen,
 * which stores the picked printer and calls anzeigen to refresh both printer labels. An event
 * filter on the four input fields turns Enter into a move to the next field.
 */
#include "common/ui/unit_druckoptionen.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

TDruckOptionen::TDruckOptionen(const QString &bericht, const TGF::Berichtsettings &werte, QWidget *parent)
    : QDialog(parent), m_druckerOriginale(werte.druckerOriginale), m_druckerKopien(werte.druckerKopien) {
    setObjectName(QStringLiteral("DruckOptionen"));
    setWindowTitle(QStringLiteral("DruckOptionen"));
    // Counts are limited to 0 to 100, so QSpinBox::setValue clamps a stored 150 to 100 before the
    // user sees it.
    auto spin = [this](int v, const QString &hint) {
        auto *s = new QSpinBox(this);
        s->setRange(0, 100);
        s->setSingleStep(1);
        s->setValue(v);
        s->setToolTip(hint);
        return s;
    };
    auto edit = [this](const QString &v, const QString &hint) {
        auto *e = new QLineEdit(v, this);
        e->setToolTip(hint);
        return e;
    };
    auto button = [this] {
        auto *b = new QToolButton(this);
        b->setText(QStringLiteral("..."));
        b->setToolTip(QStringLiteral("Druckerauswahl"));
        return b;
    };
    edtAnzahlOriginale = spin(werte.anzahlOriginale, QStringLiteral("Anzahl der Originale"));
    edtAnzahlKopien = spin(werte.anzahlKopien, QStringLiteral("Anzahl der Kopien"));
    edtTextOriginale = edit(werte.textOriginale, QStringLiteral("Eindruck in Originale"));
    edtTextKopien = edit(werte.textKopien, QStringLiteral("Eindruck in Kopien"));
    btnDruckerOriginale = button();
    btnDruckerKopien = button();
    lblDruckerOriginale = new QLabel(this);
    lblDruckerKopien = new QLabel(this);
    btnok = new QPushButton(QStringLiteral("ok"), this);
    btnabbrechen = new QPushButton(QStringLiteral("abbrechen"), this);
    // Without auto-default neither button is pressed by Enter; the event filter gives Enter the
    // meaning of moving to the next field instead.
    btnok->setAutoDefault(false);
    btnabbrechen->setAutoDefault(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Druckeinstellungen für den Bericht ") + bericht, this), 0, 0, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("Originale"), this), 1, 0);
    grid->addWidget(edtAnzahlOriginale, 1, 1);
    grid->addWidget(edtTextOriginale, 1, 2);
    grid->addWidget(btnDruckerOriginale, 1, 3);
    grid->addWidget(lblDruckerOriginale, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Kopien"), this), 2, 0);
    grid->addWidget(edtAnzahlKopien, 2, 1);
    grid->addWidget(edtTextKopien, 2, 2);
    grid->addWidget(btnDruckerKopien, 2, 3);
    grid->addWidget(lblDruckerKopien, 2, 4);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnok);
    buttons->addWidget(btnabbrechen);
    grid->addLayout(buttons, 3, 0, 1, 5);

    connect(btnok, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnabbrechen, &QPushButton::clicked, this, &QDialog::reject);
    // Each button passes the address of its own member, so one chooser method serves both
    // originals and copies.
    connect(btnDruckerOriginale, &QToolButton::clicked, this, [this] { druckerWaehlen(&m_druckerOriginale); });
    connect(btnDruckerKopien, &QToolButton::clicked, this, [this] { druckerWaehlen(&m_druckerKopien); });
    for (QWidget *w : {static_cast<QWidget *>(edtAnzahlOriginale), static_cast<QWidget *>(edtTextOriginale),
                       static_cast<QWidget *>(edtAnzahlKopien), static_cast<QWidget *>(edtTextKopien)})
        w->installEventFilter(this);
    // Fills the printer labels once before the dialog is shown; they change afterwards only when a
    // printer is picked.
    anzeigen();
}

// An empty printer name in the result means the default printer, as anzeigen shows it.
TGF::Berichtsettings TDruckOptionen::werte() const {
    TGF::Berichtsettings s;
    s.anzahlOriginale = edtAnzahlOriginale->value();
    s.anzahlKopien = edtAnzahlKopien->value();
    s.textOriginale = edtTextOriginale->text();
    s.textKopien = edtTextKopien->text();
    s.druckerOriginale = m_druckerOriginale;
    s.druckerKopien = m_druckerKopien;
    return s;
}

bool TDruckOptionen::eventFilter(QObject *obj, QEvent *ev) {
    // Enter moves to the next field
    if (ev->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(ev);
        // Shift+Enter is not consumed here; it goes on to the base filter and from there to the
        // field.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !(k->modifiers() & Qt::ShiftModifier)) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(obj, ev);
}

void TDruckOptionen::druckerWaehlen(QString *drucker) {
    QPrinter printer;
    // A stored name preselects that printer in the dialog; an empty one leaves QPrinter on its
    // default.
    if (!drucker->isEmpty())
        printer.setPrinterName(*drucker);
    QPrintDialog dlg(&printer, this);
    // Cancelling keeps the previous name, empty included. Accepting always stores an explicit
    // name, even when the default printer was picked, so the setting no longer follows later
    // changes of the default.
    if (dlg.exec() != QDialog::Accepted)
        return;
    *drucker = printer.printerName();
    anzeigen();
}

void TDruckOptionen::anzeigen() {
    const QString standard = QPrinterInfo::defaultPrinterName();
    auto text = [&](const QString &name) {
        // With no name stored the label reads "Standarddrucker" plus the current default printer;
        // trimmed() drops the trailing space when the system has no default printer and the name
        // is empty.
        return name.isEmpty() ? QStringLiteral("Standarddrucker %1").arg(standard).trimmed() : name;
    };
    lblDruckerOriginale->setText(text(m_druckerOriginale));
    lblDruckerKopien->setText(text(m_druckerKopien));
}
