#pragma once
// Opening a written file with the desktop's program for its type.
#include <QString>
#include <QStringList>
#include <functional>

class QUrl;
class QWidget;

namespace Msg {
// Opens the file (or folder) with the desktop's program for its type. When none opens it,
// says so with the file's path, so that the user can open it himself; false then.
// `failure`: a window's own text for that case; `open`: a window's own opener (a test's).
using Opener = std::function<bool(const QUrl &url)>;
bool openFile(QWidget *parent, const QString &file, const QString &failure = {}, const Opener &open = {});

namespace Test {
// While message tests are enabled openFile starts nothing: it records the file and
// succeeds unless told to fail; setOpenFails also starts the record afresh.
QStringList openedFiles();
void setOpenFails(bool fails);
} // namespace Test
} // namespace Msg
