/*
 * While this object lives, it is Qt's desktop URL handler for each given scheme, so every
 * QDesktopServices open of such a url lands in open() and is kept in urls. The destructor hands
 * the schemes back.
 */
#include "openedurls.h"

#include <QDesktopServices>

namespace VelmoTest {

OpenedUrls::OpenedUrls(const QStringList &schemes) : m_schemes(schemes) {
    for (const QString &s : m_schemes)
        QDesktopServices::setUrlHandler(s, this, "open");
}

OpenedUrls::~OpenedUrls() {
    for (const QString &s : m_schemes)
        QDesktopServices::unsetUrlHandler(s);
}

QStringList OpenedUrls::files() const {
    QStringList out;
    for (const QUrl &u : urls)
        if (u.isLocalFile())
            out << u.toLocalFile();
    return out;
}

void OpenedUrls::open(const QUrl &url) {
    urls << url;
}

} // namespace VelmoTest
