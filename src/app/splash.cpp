/*
 * Builds the frameless splash window, which deletes itself when closed. It shows the program name
 * in a bold font of double size, above a step label and a percentage label, centred on the primary
 * screen.
 */
#include "app/splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

Tsplash::Tsplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("splash"));
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("QWidget#splash { background: #EEF3FA; border: 1px solid #6F8FBF; }"));
    auto *lay = new QVBoxLayout(this);
    auto *picture = new QLabel(QStringLiteral("VelmoPersonal"), this);
    picture->setObjectName(QStringLiteral("Image1"));
    QFont f = picture->font();
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    picture->setFont(f);
    picture->setAlignment(Qt::AlignCenter);
    picture->setMinimumHeight(120);
    splashlabel = new QLabel(this);
    splashlabel->setObjectName(QStringLiteral("splashlabel"));
    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    lay->addWidget(picture);
    lay->addWidget(splashlabel);
    lay->addWidget(Label4);
    // The size must be set before the move, because the centring uses the widget's own rectangle.
    resize(420, 220);
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}
