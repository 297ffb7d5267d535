#include "app/unit1.h"

#include "common/paths.h"
#include "common/ui/gf_ui.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("VelmoPersonal"));
    resize(1100, 750);
    TGF::translation(this);
}
