/*
 * Builds a small titled dialog without window buttons, holding a headline, a 0 to 100 bar and a
 * wrapping detail label; setPosition clamps the value and paints the bar at once.
 */
#include "common/ui/unit_progressform.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

Tprogressform::Tprogressform(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("progressform"));
    setWindowTitle(QStringLiteral("Bearbeitungsfortschritt"));
    auto *lay = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Bearbeitung läuft...."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    AdvProgressBar1 = new QProgressBar(this);
    AdvProgressBar1->setObjectName(QStringLiteral("AdvProgressBar1"));
    AdvProgressBar1->setRange(0, 100);
    AdvProgressBar1->setValue(0);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    lay->addWidget(Label1);
    lay->addWidget(AdvProgressBar1);
    lay->addWidget(Label2);
    setMinimumWidth(420);
}

void Tprogressform::setPosition(int percent) {
    // Out-of-range values are clamped: 130 shows as 100 and -5 as 0; repaint() paints now, without
    // waiting for the event loop.
    AdvProgressBar1->setValue(qBound(0, percent, 100));
    AdvProgressBar1->repaint();
}
