// The windows the main window's actions open. A module makes its action available with
// one line here; the action stays disabled until then.
#include "absence/ui/unit_personalzeiten.h"
#include "app/unit1.h"
#include "app/unit_ersteschritte.h"
#include "data/dm2.h"
#include "personnel/ui/stammliste.h"
#include "personnel/ui/unit_mitarbeiter.h"

void TForm1::registerModuleWindows() {
    registerWindow(QStringLiteral("actErsteSchritte"), [](QWidget *p) { return new TErsteSchritte(p); });
    // The employee record is made once; the quick search locates the chosen employee in it.
    registerWindow(
        QStringLiteral("ActPersonalverwaltung"), [](QWidget *) { return TMitarbeiter::instance(); },
        OpenStyle::Kept,
        [](QWidget *w, int nr) { return static_cast<TMitarbeiter *>(w)->locatePersonalnummer(nr); });
    // Kept: the window is made once and shown again.
    registerHandler(QStringLiteral("ActFehlzeitenBearbeiten"),
                    [] { TPersonalZeiten::showWindow(DM2->ADOConnection1()); });

    // Master-data lists: modal, one window per use.
    for (const char *name :
         {"ActAbteilungen", "ActArbeitsgruppen", "ActArbeitsplan", "ActBetriebsstaetten", "ActFamilienstand",
          "ActFehlarten", "ActFeiertage", "actgeschlecht", "ActLaender", "ActPostleitzahlen", "ActStatus"})
        registerHandler(QLatin1String(name), [this, name] {
            TStammliste::execForAction(QLatin1String(name), DM2->ADOConnection1(), this);
        });
}
