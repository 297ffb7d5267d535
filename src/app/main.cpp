#include "app/unit1.h"
#include "common/gf.h"
#include "common/paths.h"
#include "common/ui/gf_ui.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VelmoPersonal"));
    QApplication::setApplicationVersion(QStringLiteral(VELMO_VERSION));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QTranslator qtGerman;
    if (qtGerman.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);
    TGF::applyStyle(&app);

    Paths::initProgramPaths();
    TForm1 form1;
    Form1 = &form1;
    TGF::FormCreate();
    form1.show();
    return app.exec();
}
