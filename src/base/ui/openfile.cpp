/*
 * Hands files, links and mailto: addresses to the desktop's handler; when that fails, a warning
 * tells the user what to open or write by hand.
 */
#include "base/ui/openfile.h"

#include "base/ui/msgbox.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace Msg {

bool openUrl(QWidget *parent, const QUrl &url, const QString &failure) {
    // An invalid URL is never handed to the desktop and counts as not opened.
    const bool opened = url.isValid() && QDesktopServices::openUrl(url);
    if (!opened)
        warning(parent, failure);
    return opened;
}

bool openFile(QWidget *parent, const QString &file, const QString &failure) {
    return openUrl(parent, QUrl::fromLocalFile(file),
                   !failure.isEmpty()
                       ? failure
                       : QStringLiteral("Für die Datei ist kein Programm eingerichtet, das sie öffnet. Bitte "
                                        "öffnen Sie die Datei selbst:\n%1")
                             .arg(QDir::toNativeSeparators(file)));
}

// In a mailto: link the path is the address, so the message names whom to write to.
bool openMail(QWidget *parent, const QUrl &mailto) {
    return openUrl(parent, mailto,
                   QStringLiteral("Für E-Mails ist kein Programm eingerichtet. Bitte schreiben Sie selbst an:\n%1")
                       .arg(mailto.path()));
}

} // namespace Msg
