#include "base/ui/openfile.h"

#include "base/ui/msgbox.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace {
QStringList g_opened;
bool g_openFails = false;
} // namespace

namespace Msg {

bool openFile(QWidget *parent, const QString &file, const QString &failure, const Opener &open) {
    bool opened = false;
    if (open) {
        opened = open(QUrl::fromLocalFile(file));
    } else if (Test::enabled()) {
        g_opened << file;
        opened = !g_openFails;
    } else {
        opened = QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    }
    if (!opened)
        warning(parent, !failure.isEmpty()
                            ? failure
                            : QStringLiteral("Für die Datei ist kein Programm eingerichtet, das sie öffnet. Bitte "
                                             "öffnen Sie die Datei selbst:\n%1")
                                  .arg(QDir::toNativeSeparators(file)));
    return opened;
}

namespace Test {
QStringList openedFiles() {
    return g_opened;
}
void setOpenFails(bool fails) {
    g_openFails = fails;
    g_opened.clear();
}
} // namespace Test

} // namespace Msg
