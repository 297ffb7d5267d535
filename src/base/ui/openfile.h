#pragma once
// Opening a written file with the desktop's program for its type.
#include <QString>

class QUrl;
class QWidget;

namespace Msg {
// Opens the file (or folder) with the desktop's program for its type. When none opens it,
// says so with the file's path, so that the user can open it himself; false then.
// `failure`: a window's own text for that case. Tests catch what is opened with
// QDesktopServices::setUrlHandler.
bool openFile(QWidget *parent, const QString &file, const QString &failure = {});
// The same for a link (mailto:, https:); `failure` is said when nothing takes it.
bool openUrl(QWidget *parent, const QUrl &url, const QString &failure);
// A mailto: link, with the address in the message when no mail program takes it.
bool openMail(QWidget *parent, const QUrl &mailto);
} // namespace Msg
