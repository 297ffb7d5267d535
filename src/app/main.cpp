/*
 * Starts the program. It sets up the time zone, the German locale, Qt's German texts and the
 * style, then lets only one copy run per user. The main window and the data module live on main's
 * stack for the whole run. Other code reaches them through the globals Form1 and DM2, which are
 * cleared before the objects are destroyed.
 */
#include "app/unit1.h"
#include "base/gf.h"
#include "base/localzone.h"
#include "base/paths.h"
#include "common/singleinstance.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "data/dm2.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[]) {
    LocalZone::settle();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VelmoPersonal"));
    QApplication::setApplicationVersion(QStringLiteral(VELMO_VERSION));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QTranslator qtGerman;
    // The translator is installed only when its file loads; otherwise Qt's own texts stay in
    // English.
    if (qtGerman.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);
    TGF::applyStyle(&app);

    // One copy per user, decided before any window exists.
    SingleInstance guard(SingleInstance::defaultName());
    if (!guard.start()) {
        Msg::information(nullptr, QStringLiteral("VelmoPersonal wurde bereits gestartet"));
        // A refused start ends with exit code 0, before any paths or windows are set up.
        return 0;
    }

    Paths::initProgramPaths();
    // The long-lived windows and modules, in this order.
    TForm1 form1;
    Form1 = &form1;
    TDM2 dm2;
    DM2 = &dm2;
    // Optionen (program options) is created here.
    TGF::FormCreate();
    // DatabaseChecker, Terminkalender, ListeUeberstunden and ScanToPDF are created here.

    QObject::connect(&guard, &SingleInstance::activationRequested, &form1, [&form1] {
        if (form1.isMinimized())
            form1.showNormal();
        form1.raise();
        form1.activateWindow();
    });
    // The queued connection makes app.exit run from the event loop once the emitting close handler
    // has returned.
    QObject::connect(
        &form1, &TForm1::endRequested, &app, [&app](int code) { app.exit(code); }, Qt::QueuedConnection);
    form1.show();
    const int rc = app.exec();
    // The globals are cleared before dm2 and then form1 are destroyed as main returns.
    DM2 = nullptr;
    Form1 = nullptr;
    return rc;
}
