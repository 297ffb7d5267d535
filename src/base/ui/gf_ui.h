#pragma once
// Window-side helpers of the helper form: per-form set-up, geometry, style, alerts.
#include <QString>
#include <QWidget>

class QApplication;
class QFontMetrics;
class QLineEdit;

namespace TGF {
// Per-form set-up, called while a window is created (and again by some windows):
// geometry from velmoform.ini (restored only the first time for a window; saved when
// the window closes or hides), grid hints and title colours.
void translation(QWidget *formname);
void saveGeometry(QWidget *form);
// Widens a window so that its toolbars show every button, keeps it within the available
// area of its screen and places it on it. Runs when a set-up window is shown.
void fitToScreen(QWidget *form);
// The one application style sheet in place of the shared panel and toolbar styles; rows of
// the plain lists are high enough for the accents of capitals (itemRowHeight).
void applyStyle(QApplication *app);
// How far the dots and accents of capitals ("Ä", "Ö", "Ü", "É") rise above the font's
// ascent, in pixels (0 when they fit): a line of text placed at the top of a widget or a
// row exactly one font height tall loses them.
int accentRoom(const QFontMetrics &fm);
// The least height of a list row whose text is centred: the font's height and room for
// the accents above and, as the text is centred, below.
int itemRowHeight(const QFontMetrics &fm);
// The alert window in the lower right corner (calendar reminders): it stays until it is
// dismissed ("Schließen"); every alert that comes while it is open is added to its list,
// newest last. With seconds > 0 it closes by itself after that time.
void showAlert(const QString &caption, const QString &text, int seconds = 0);
// The open alert window and the messages it lists (empty when none is open).
QWidget *alertWindow();
QStringList alertMessages();
// Lets the windows repaint and timers run while a long write goes on, without user input:
// a click or key waits until the write is done, so no save from another window lands
// inside the write's transaction.
void repaintWithoutInput();
// Enter without Shift moves to the next control of the window, except in a grid or list
// (there it keeps its meaning). Controls added later are covered from the next showing.
void enterMovesFocus(QWidget *window);

// Takes over the edit in progress in the window of `scope` (any window when null): an
// open cell editor of a grid hands its value to the grid, a focused field its text as on
// leaving it. Every save, step, close, print and report action runs it first; false when
// the typed value was refused (the action then stops).
bool takeOverEdit(QWidget *scope = nullptr);
// Whether a field shows text typed since it was last shown or taken: its modified flag, or
// a text other than the one recorded with markShown (an editable list's completion clears
// the flag, so the flag alone misses a typed entry).
bool typedIn(const QLineEdit *e);
void markShown(QLineEdit *e);
// Runs takeOverEdit before every click on a button that takes no focus (tool buttons),
// every shortcut and every window close of the application. Installed once by the
// per-form set-up.
void installEditTakeOver();
} // namespace TGF
