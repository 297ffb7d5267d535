#pragma once
// Every modal message box and standard dialog goes through here, so that tests can
// answer them in advance (Msg::Test) instead of blocking on a real dialog.
#include <QColor>
#include <QMessageBox>
#include <QStringList>
#include <QVariant>

class QWidget;

namespace Msg {
// A notice with OK; never an empty box.
void information(QWidget *parent, const QString &text, const QString &title = QString());
void warning(QWidget *parent, const QString &text, const QString &title = QString());
void error(QWidget *parent, const QString &text, const QString &title = QString());
// Yes/No confirmation; true for Yes.
bool question(QWidget *parent, const QString &text, const QString &title = QString(),
              QMessageBox::StandardButton defaultButton = QMessageBox::Yes);
QMessageBox::StandardButton ask(QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton, const QString &title = QString());
// A question with buttons of its own: the index of the chosen one (Esc chooses the last
// of several), -1 when none was. In tests the queued answer is the index.
int choose(QWidget *parent, const QString &text, const QStringList &buttons, int defaultIndex,
           const QString &title = QString());
// Fills a message box as ask() shows it, wide enough for its title.
void setUpBox(QMessageBox &box, const QString &text, QMessageBox::StandardButtons buttons,
              QMessageBox::StandardButton defaultButton, const QString &title = QString());
// Width a title bar needs beside the title: window icon, three buttons, margins.
constexpr int kTitleBarExtras = 150;

// Standard dialogs; an empty result (or invalid colour) means cancelled.
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter);
QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir);
QColor getColor(QWidget *parent, const QColor &initial);
// Returns false when cancelled.
bool getText(QWidget *parent, const QString &title, const QString &label, QString *value);

namespace Test {
// While enabled no dialog is shown: answers come from the queue, in order; a question
// without a queued answer takes its default button, a file dialog returns empty.
void enable(bool on = true);
bool enabled();
void queue(const QVariant &answer); // StandardButton (int), QString, QColor
// Texts of every message box shown since the last clear.
QStringList shown();
void clear();
} // namespace Test
} // namespace Msg
