#pragma once
// Opening a written file with the desktop's program for its type.
#include <QString>
#include <QStringList>

class QWidget;

namespace Msg {
// Opens the file with the desktop's program for its type. When none opens it, says so with
// the file's path, so that the user can open it himself; false then.
bool openFile(QWidget *parent, const QString &file);

namespace Test {
// While message tests are enabled openFile starts nothing: it records the file and
// succeeds unless told to fail; setOpenFails also starts the record afresh.
QStringList openedFiles();
void setOpenFails(bool fails);
} // namespace Test
} // namespace Msg
