/*
 * Builds the quick-start dialog: a toolbar with close and print actions above a read-only text
 * view filled with the fixed guide from kurzanleitung(). Closing accepts the dialog. Printing
 * opens a preview that renders the text view's own document, so the printout matches what is
 * shown.
 */
#include "app/unit_ersteschritte.h"

#include "base/ui/gf_ui.h"

#include <QAction>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

TErsteSchritte::TErsteSchritte(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ErsteSchritte"));
    setWindowTitle(QStringLiteral("ErsteSchritte"));
    resize(640, 520);
    auto *lay = new QVBoxLayout(this);
    // Zero margins and spacing let the toolbar and the text view reach the dialog's edges.
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actSchliessen = ToolBar1->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                        QStringLiteral("Fenster schliessen"));
    actSchliessen->setObjectName(QStringLiteral("actSchliessen"));
    actSchliessen->setToolTip(QStringLiteral("Fenster schliessen"));
    actDrucken = ToolBar1->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                     QStringLiteral("Layout drucken"));
    actDrucken->setObjectName(QStringLiteral("actDrucken"));
    actDrucken->setToolTip(QStringLiteral("Layout drucken"));
    // Closing goes through accept(), so a caller running the dialog with exec() gets
    // QDialog::Accepted.
    connect(actSchliessen, &QAction::triggered, this, &QDialog::accept);
    connect(actDrucken, &QAction::triggered, this, &TErsteSchritte::druckvorschau);
    lay->addWidget(ToolBar1);

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    // The text is read-only and set once here; the preview prints this same document.
    RichEdit1->setHtml(kurzanleitung());
    // Stretch factor 1 gives the text view all the height the toolbar leaves.
    lay->addWidget(RichEdit1, 1);

    // Runs after every child has been created and given its object name.
    TGF::translation(this);
}

QString TErsteSchritte::kurzanleitung() {
    return QStringLiteral(
        "<h2>Kurzanleitung</h2>"
        "<p>Mit den folgenden Schritten richten Sie VelmoPersonal für Ihre Firma ein:</p>"
        "<ol>"
        "<li><b>Programm-Optionen:</b> Gehen Sie unter <i>Administration / Programm-Optionen</i> alle "
        "Einstellungen durch und hinterlegen Sie Ihre Firmendaten und Ihren Briefkopf.</li>"
        "<li><b>Grundeinstellungen:</b> Prüfen Sie die Einträge der Menüpunkte unter "
        "<i>Grundeinstellungen</i> (Abteilungen, Arbeitsgruppen, Fehlarten, Feiertage usw.) und passen Sie "
        "sie an. Löschen Sie dabei die Einträge \"[-]\" nicht: sie werden vom Programm benötigt.</li>"
        "<li><b>Mitarbeiter anlegen:</b> Legen Sie Ihre Mitarbeiter in der <i>Personalverwaltung</i> an. "
        "Die gelb hinterlegten Felder sind Pflichtfelder.</li>"
        "<li><b>Benutzerverwaltung:</b> Wenn nicht jeder Benutzer jedes Fenster öffnen darf, richten Sie die "
        "Benutzerverwaltung mit Benutzern, Gruppen und Rechten ein.</li>"
        "</ol>"
        "<p><b>Arbeiten im Netzwerk:</b> Wählen Sie unter <i>Administration / Netzwerkeinstellungen</i> an "
        "allen Arbeitsplätzen dieselbe Datenbankverbindung und in den Programm-Optionen denselben Ordner "
        "für die zentralen Berichte.</p>");
}

void TErsteSchritte::druckvorschau() {
    // HighResolution makes the printer use its device resolution rather than the screen's.
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Layout drucken"));
    // paintRequested fires on each refresh of the preview and when printing from it; each time,
    // the whole guide is printed anew into the given printer.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *p) { RichEdit1->document()->print(p); });
    // exec() blocks until the preview closes, so the stack printer outlives every paint request.
    preview.exec();
}
