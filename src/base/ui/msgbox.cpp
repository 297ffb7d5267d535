/*
 * Routes every modal message box and standard dialog through one switch. Normally it builds and
 * runs a QMessageBox or calls the Qt standard dialog. In test mode it shows nothing: it records
 * each message text and takes answers from one shared queue, first in, first out. Notices,
 * questions and choices all end in ask() or choose(), which use setUpBox() for the title, buttons,
 * icon and width. A test enables the mode, queues answers in the order the dialogs will come, runs
 * the code, then reads shown().
 */
#include "base/ui/msgbox.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QPushButton>
#include <QQueue>

namespace {
// Set only through Test::enable(); every dialog function checks it first.
bool g_test = false;
// One queue serves every dialog kind. A queued button, index, path, colour or text is taken
// strictly in call order, so an answer meant for a later question is used up by any dialog that
// comes first.
QQueue<QVariant> g_answers;
QStringList g_shown;

// An empty title falls back to the program's fixed name.
QString titleOr(const QString &t) { return t.isEmpty() ? QStringLiteral("VelmoPersonal") : t; }

// A notice with OK; never an empty box.
void notice(QWidget *parent, const QString &text, const QString &title) {
    // Whitespace alone counts as empty here and is replaced by a fixed failure sentence.
    Msg::ask(parent,
             text.trimmed().isEmpty() ? QStringLiteral("Der Vorgang ist fehlgeschlagen; es liegt keine Begründung vor.")
                                      : text,
             QMessageBox::Ok, QMessageBox::Ok, title);
}

// Leaves *out untouched and returns false when nothing is queued, so each caller picks its own
// default.
bool takeAnswer(QVariant *out) {
    if (g_answers.isEmpty())
        return false;
    *out = g_answers.dequeue();
    return true;
}
} // namespace

namespace Msg {

QMessageBox::StandardButton ask(QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton, const QString &title) {
    if (g_test) {
        g_shown << text;
        QVariant a;
        if (takeAnswer(&a))
            return static_cast<QMessageBox::StandardButton>(a.toInt());
        // Without a queued answer a test gets the default button, or Ok when none is set, as if
        // Enter was pressed.
        return defaultButton == QMessageBox::NoButton ? QMessageBox::Ok : defaultButton;
    }
    QMessageBox box(parent);
    setUpBox(box, text, buttons, defaultButton, title);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

int choose(QWidget *parent, const QString &text, const QStringList &buttons, int defaultIndex, const QString &title) {
    if (g_test) {
        g_shown << text;
        QVariant a;
        return takeAnswer(&a) ? a.toInt() : defaultIndex;
    }
    QMessageBox box(parent);
    setUpBox(box, text, QMessageBox::NoButton, QMessageBox::NoButton, title);
    box.setIcon(QMessageBox::Question);
    QList<QAbstractButton *> made;
    for (int i = 0; i < buttons.size(); ++i) {
        // The last button cancels when there are several.
        const auto role = i == buttons.size() - 1 && i > 0 ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        made << box.addButton(buttons.at(i), role);
    }
    // An out-of-range default index leaves the box without a default button.
    if (defaultIndex >= 0 && defaultIndex < made.size())
        box.setDefaultButton(qobject_cast<QPushButton *>(made.at(defaultIndex)));
    box.exec();
    // indexOf gives -1 when the box closed without a click on one of the added buttons.
    return int(made.indexOf(box.clickedButton()));
}

void setUpBox(QMessageBox &box, const QString &text, QMessageBox::StandardButtons buttons,
              QMessageBox::StandardButton defaultButton, const QString &title) {
    box.setWindowTitle(titleOr(title));
    box.setText(text);
    box.setStandardButtons(buttons);
    box.setDefaultButton(defaultButton);
    // Only a box that offers Yes gets the question icon.
    if (buttons & QMessageBox::Yes)
        box.setIcon(QMessageBox::Question);
    // The title bar holds the window icon and its buttons beside the title: a short text
    // must not leave the title cut ("Velm… sonal"). The last call above built the layout.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        font.setBold(true);
        // A title 200 pixels wide in the bold title-bar font gives a 350-pixel spacer, so the box
        // cannot get narrower than that.
        const int room = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kTitleBarExtras;
        grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
}

void information(QWidget *parent, const QString &text, const QString &title) {
    notice(parent, text, title);
}

void warning(QWidget *parent, const QString &text, const QString &title) {
    notice(parent, text, title);
}

void error(QWidget *parent, const QString &text, const QString &title) {
    notice(parent, text, title);
}

bool question(QWidget *parent, const QString &text, const QString &title,
              QMessageBox::StandardButton defaultButton) {
    return ask(parent, text, QMessageBox::Yes | QMessageBox::No, defaultButton, title) == QMessageBox::Yes;
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter) {
    // In tests an empty queue returns an empty path, which callers read as cancelled.
    if (g_test) {
        QVariant a;
        return takeAnswer(&a) ? a.toString() : QString();
    }
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
    if (g_test) {
        QVariant a;
        return takeAnswer(&a) ? a.toString() : QString();
    }
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir) {
    if (g_test) {
        QVariant a;
        return takeAnswer(&a) ? a.toString() : QString();
    }
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QColor getColor(QWidget *parent, const QColor &initial) {
    if (g_test) {
        QVariant a;
        // A missing answer gives an invalid colour, the same as a cancelled dialog.
        return takeAnswer(&a) ? a.value<QColor>() : QColor();
    }
    return QColorDialog::getColor(initial, parent);
}

bool getText(QWidget *parent, const QString &title, const QString &label, QString *value) {
    if (g_test) {
        QVariant a;
        // A queued null variant stands for Cancel; any other value becomes the entered text.
        if (!takeAnswer(&a) || a.isNull())
            return false;
        *value = a.toString();
        return true;
    }
    bool ok = false;
    // The field opens with the caller's current text, and *value changes only when OK was pressed.
    const QString v = QInputDialog::getText(parent, title, label, QLineEdit::Normal, *value, &ok);
    if (ok)
        *value = v;
    return ok;
}

namespace Test {
// Switching either way empties the queue and the record, so answers left over from one test never
// reach the next.
void enable(bool on) {
    g_test = on;
    g_answers.clear();
    g_shown.clear();
}
bool enabled() { return g_test; }
void queue(const QVariant &answer) { g_answers.enqueue(answer); }
QStringList shown() { return g_shown; }
void clear() {
    g_shown.clear();
    g_answers.clear();
}
} // namespace Test

} // namespace Msg
