// The windows the main window's actions open. A module makes its action available with
// one line here; the action stays disabled until then.
#include "app/unit1.h"
#include "app/unit_ersteschritte.h"

void TForm1::registerModuleWindows() {
    registerWindow(QStringLiteral("actErsteSchritte"), [](QWidget *p) { return new TErsteSchritte(p); });
}
