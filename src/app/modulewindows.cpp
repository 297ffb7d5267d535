// The windows the main window's actions open. A module makes its action available with
// one line here; the action stays disabled until then.
#include "absence/ui/unit_listeueberstunden.h"
#include "absence/ui/unit_multifehlzeiten.h"
#include "absence/ui/unit_personalzeiten.h"
#include "absence/ui/unit_planer.h"
#include "absence/ui/unit_resturlaub.h"
#include "absence/ui/unit_urlaubsplan.h"
#include "app/backupjobs.h"
#include "app/unit1.h"
#include "common/ui/unit_optionen.h"
#include "app/unit_ersteschritte.h"
#include "calendar/reminderservice.h"
#include "calendar/ui/unit_msgboard.h"
#include "calendar/ui/unit_terminkalender.h"
#include "base/ui/gf_ui.h"
#include "base/clock.h"
#include "base/gf.h"
#include "base/session.h"
#include "data/dm2.h"
#include "personnel/ui/stammliste.h"
#include "personnel/ui/stammlisten.h"
#include "personnel/ui/unit_datenexport.h"
#include "personnel/ui/unit_formularsammlung.h"
#include "personnel/ui/unit_geburtstagsliste.h"
#include "personnel/ui/unit_personalliste.h"
#include "personnel/ui/unit_serienbrieftexte.h"
#include "personnel/ui/unit_mitarbeiter.h"
#include "timerecording/ui/unit_zeiterfassung.h"

#include <memory>

void TForm1::registerModuleWindows() {
    registerWindow(QStringLiteral("actErsteSchritte"), [](QWidget *p) { return new TErsteSchritte(p); });
    // The employee record is made once; the quick search locates the chosen employee in it.
    registerWindow(
        QStringLiteral("ActPersonalverwaltung"), [](QWidget *) { return TMitarbeiter::instance(); },
        OpenStyle::Kept,
        [](QWidget *w, int nr) { return static_cast<TMitarbeiter *>(w)->locatePersonalnummer(nr); });
    // Kept: the window is made once and shown again.
    registerWindow(
        QStringLiteral("ActFehlzeitenBearbeiten"),
        [](QWidget *p) { return new TPersonalZeiten(DM2->ADOConnection1(), p); }, OpenStyle::Kept,
        [](QWidget *w, int nr) { return static_cast<TPersonalZeiten *>(w)->locate(nr); });
    // Bookings for many employees and the lists over all of them: modal, one window per use.
    registerWindow(
        QStringLiteral("ActMultiFehlzeiten"),
        [](QWidget *p) { return new TMultiFehlzeiten(DM2->ADOConnection1(), p); }, OpenStyle::Modal);
    registerWindow(
        QStringLiteral("ActEinbuchungUrlaub"),
        [](QWidget *p) { return new TEinbuchungUrlaub(DM2->ADOConnection1(), p); }, OpenStyle::Modal);
    registerWindow(
        QStringLiteral("actResturlaub"), [](QWidget *p) { return new TResturlaub(DM2->ADOConnection1(), p); },
        OpenStyle::Modal);
    registerWindow(
        QStringLiteral("actStatistik"), [](QWidget *p) { return new TStatistik(DM2->ADOConnection1(), p); },
        OpenStyle::Modal);
    // The overtime list is made once and shown again; each showing reads it afresh.
    registerWindow(
        QStringLiteral("ActListeUeberstunden"),
        [](QWidget *p) { return new TListeUeberstunden(DM2->ADOConnection1(), p); }, OpenStyle::Kept);
    // The month planner: a new window at every call; the vacation plan: made once.
    registerWindow(
        QStringLiteral("ActPlaner"),
        [](QWidget *p) {
            return new TPlaner(DM2->ADOConnection1(), DM2->localconnect(), p);
        },
        OpenStyle::New);
    registerWindow(
        QStringLiteral("ActUrlaubsplan"),
        [](QWidget *p) {
            return new TUrlaubsplan(DM2->ADOConnection1(), session().einstellungenini().file(), p);
        },
        OpenStyle::Kept);

    // The appointment calendar: one window for the run; its reminders run from the start
    // of the program, whether or not the window is open.
    auto *alarme = new Calendar::ReminderService(QLatin1String(TDM2::kShared), this);
    alarme->setCaptionType(Calendar::readSettings(Calendar::settingsFile(), Clock::today()).captionType);
    connect(alarme, &Calendar::ReminderService::alarm, this, [alarme](const PlannerItem &item) {
        TGF::showAlert(QStringLiteral("Terminerinnerung"),
                       Calendar::alertLines(item, alarme->captionType()).join(u'\n'));
    });
    auto kalender = [alarme] {
        TTerminkalender *k = TTerminkalender::instance();
        QObject::connect(k, &TTerminkalender::settingsApplied, alarme, &Calendar::ReminderService::setCaptionType,
                         Qt::UniqueConnection);
        // No reminders while a synchronisation rewrites the entries.
        if (!k->property("alarmeVerbunden").toBool()) {
            k->setProperty("alarmeVerbunden", true);
            auto wasActive = std::make_shared<bool>(false);
            QObject::connect(k, &TTerminkalender::synchronising, alarme, [alarme, wasActive](bool running) {
                if (running) {
                    *wasActive = alarme->isActive();
                    alarme->stop();
                } else if (*wasActive) {
                    alarme->start();
                }
            });
        }
        return k;
    };
    registerWindow(QStringLiteral("actKalender"), [kalender](QWidget *) { return kalender(); }, OpenStyle::Kept);
    connect(this, &TForm1::calendarDayChosen, this,
            [kalender](const QDate &day, bool firstPage) { kalender()->showDay(day, firstPage); });
    connect(this, &TForm1::started, alarme, [alarme] {
        alarme->start();
        if (TTerminkalender *k = TTerminkalender::existing())
            k->showDay(Clock::today(), false);
    });
    // Internal messages: kept; marking one as read refreshes the unread count at once.
    registerWindow(
        QStringLiteral("actinternemitteilungen"),
        [this](QWidget *p) {
            auto *w = new TMSGBoard(DM2->ADOConnection1(), p);
            connect(w, &TMSGBoard::messagesRead, this, [this] {
                try {
                    kalkwiedervorlagen();
                } catch (const Db::Error &e) {
                    TGF::writelogentry(QStringLiteral("Fehler bei Berechnung Wiedervorlagen: ") + e.message());
                }
            });
            return w;
        },
        OpenStyle::Kept);
    registerWindow(
        QStringLiteral("actzeiterfassung"), [](QWidget *) { return TZeiterfassung::instance(); }, OpenStyle::Kept);
    // The staff list is made once; its links open the employee record and the absences.
    registerWindow(
        QStringLiteral("ActPersonalliste"),
        [this](QWidget *p) {
            auto *w = new TPersonalliste(DM2->ADOConnection1(), p);
            TPersonalliste::Links links;
            links.absences = action(QStringLiteral("ActFehlzeitenBearbeiten"));
            links.employee = action(QStringLiteral("ActPersonalverwaltung"));
            links.templates = action(QStringLiteral("actserienbriefvorlagen"));
            links.openAbsences = [this](int nr) {
                if (auto *z = static_cast<TPersonalZeiten *>(openWindow(QStringLiteral("ActFehlzeitenBearbeiten"))))
                    z->locate(nr);
            };
            links.openEmployee = [](int nr) { TMitarbeiter::showEmployee(nr); };
            links.newEmployee = [] { TMitarbeiter::showEmployee()->appendEmployee(); };
            links.openTemplates = [this] {
                if (QAction *a = action(QStringLiteral("actserienbriefvorlagen")))
                    a->trigger();
            };
            w->setLinks(links);
            return w;
        },
        OpenStyle::Kept);

    // Form-letter texts: kept; the lists open them from their button "Serienbriefvorlagen".
    registerWindow(
        QStringLiteral("actserienbriefvorlagen"),
        [](QWidget *p) { return new TSerienbrieftexte(DM2->ADOConnection1(), p); }, OpenStyle::Kept);
    registerWindow(
        QStringLiteral("actgeburtstagsliste"),
        [this](QWidget *p) {
            auto *w = new TGeburtstagsliste(DM2->ADOConnection1(), p);
            w->setTemplatesAction(action(QStringLiteral("actserienbriefvorlagen")), [this] {
                if (QAction *a = action(QStringLiteral("actserienbriefvorlagen")))
                    a->trigger();
            });
            return w;
        },
        OpenStyle::Modal);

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
                return MasterLists::create(name, DM2->ADOConnection1(), p);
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
            hooks.userPages = action(QStringLiteral("ActEinstellungen"));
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
