// The windows the main window's actions open. A module makes its action available with
// one line here; the action stays disabled until then.
#include "absence/ui/unit_personalzeiten.h"
#include "app/backupjobs.h"
#include "app/unit1.h"
#include "common/ui/unit_optionen.h"
#include "app/unit_ersteschritte.h"
#include "data/dm2.h"
#include "personnel/ui/stammliste.h"
#include "personnel/ui/unit_datenexport.h"
#include "personnel/ui/unit_formularsammlung.h"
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
    static const char *const lists[][2] = {{"ActAbteilungen", "Abteilungen"},
                                           {"ActArbeitsgruppen", "Arbeitsgruppen"},
                                           {"ActArbeitsplan", "Arbeitsplan"},
                                           {"ActBetriebsstaetten", "Betriebsstaetten"},
                                           {"ActFamilienstand", "Familienstand"},
                                           {"ActFehlarten", "Fehlarten"},
                                           {"ActFeiertage", "Feiertage"},
                                           {"actgeschlecht", "Geschlecht"},
                                           {"ActLaender", "Laender"},
                                           {"ActPostleitzahlen", "Postleitzahlen"},
                                           {"ActStatus", "Status"}};
    for (const auto &l : lists)
        registerWindow(
            QLatin1String(l[0]),
            [name = QString::fromLatin1(l[1])](QWidget *p) -> QWidget * {
                return TStammliste::create(name, DM2->ADOConnection1(), p);
            },
            OpenStyle::Modal);

    // Jobs on the database file; the quick backup runs at exit.
    registerHandler(QStringLiteral("ActDatensicherung"), [this] { BackupJobs::ActDatensicherungExecute(*this); });
    registerHandler(QStringLiteral("ActDatenbankreparatur"),
                    [this] { BackupJobs::ActDatenbankreparaturExecute(*this); });
    quickBackupHandler = [this](QString *error) { return BackupJobs::quickBackup(*this, error); };
    // The options; DirectSQL is governed by a right of its own.
    if (!action(QStringLiteral("actDirectSQL")))
        createAction(QStringLiteral("actDirectSQL"), QStringLiteral("DirectSQL"), true);
    registerWindow(
        QStringLiteral("ActEinstellungen"),
        [this](QWidget *p) {
            TOptionen::Hooks hooks;
            hooks.ini = &iniSettings;
            hooks.proxyPassword = &proxyPassword;
            hooks.directSql = action(QStringLiteral("actDirectSQL"));
            hooks.personalverwaltung = action(QStringLiteral("ActPersonalverwaltung"));
            hooks.governedActions = [this] { return governedActions(); };
            return new TOptionen(DM2->ADOConnection1(), hooks, p);
        },
        OpenStyle::Kept);
    registerWindow(QStringLiteral("actFormularcenter"), [](QWidget *p) { return new TFormularSammlung(p); },
                   OpenStyle::Kept);
    registerWindow(
        QStringLiteral("actdatenexport"), [](QWidget *p) { return new TDatenExport(DM2->ADOConnection1(), p); },
        OpenStyle::Modal);
}
