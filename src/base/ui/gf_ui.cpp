/*
 * Sets up the application's windows and keeps typed input from being lost. TGF::translation
 * restores a window's saved geometry once from the form ini file and attaches a GeometrySaver,
 * which fits the window to its screen when the program shows it and saves the geometry on close or
 * hide. AccentRoomStyle and applyStyle give item rows room for capital accents and cache the
 * style's icons. Alerts collect in one tool window held in g_alert. takeOverEdit hands the focused
 * field's typed text to the window; EditTakeOver runs it application-wide before focusless button
 * clicks, shortcuts and closes, and the "velmoShown" and "velmoRefused" properties carry the state
 * it shares with the field binders.
 */
#include "base/ui/gf_ui.h"

#include "base/clock.h"
#include "base/gf.h"
#include "base/session.h"
#include "base/inifile.h"
#include "base/ui/dateinput.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCloseEvent>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace {
// Marks set on a window so that repeated translation calls neither restore its geometry again nor
// stack a second GeometrySaver.
const char *kRestored = "velmoGeometryRestored";
const char *kTracked = "velmoGeometryTracked";

// Each pair of form object name and the name TGF::getuserfromwindows returns gets its own ini
// section, so users sharing the ini file keep separate geometries.
QString sectionFor(QWidget *form) { return TGF::geometrySection(form->objectName(), TGF::getuserfromwindows()); }

class GeometrySaver : public QObject {
public:
    using QObject::QObject;
    // Only a Show the program sends (not spontaneous) refits the window. A Close or Hide saves
    // only while the window is still visible. Returning false never consumes the event.
    bool eventFilter(QObject *obj, QEvent *ev) override {
        if (ev->type() == QEvent::Show && !ev->spontaneous())
            if (auto *w = qobject_cast<QWidget *>(obj); w && w->isWindow())
                TGF::fitToScreen(w);
        if (ev->type() == QEvent::Close || ev->type() == QEvent::Hide)
            if (auto *w = qobject_cast<QWidget *>(obj); w && w->isVisible())
                TGF::saveGeometry(w);
        return false;
    }
};

void restoreGeometry(QWidget *form) {
    // Without an ini file, an object name or a stored section, the window keeps its geometry as it
    // is.
    if (session().forminidatei().isEmpty() || form->objectName().isEmpty())
        return;
    IniFile ini(session().forminidatei());
    const QString sec = sectionFor(form);
    if (!ini.sectionExists(sec))
        return;
    // Each missing key falls back to the window's current value, so a partly written section
    // changes only what it holds.
    const int l = ini.readInteger(sec, QStringLiteral("Left"), form->x());
    const int t = ini.readInteger(sec, QStringLiteral("Top"), form->y());
    const int r = ini.readInteger(sec, QStringLiteral("Right"), form->x() + form->width());
    const int b = ini.readInteger(sec, QStringLiteral("Bottom"), form->y() + form->height());
    // The stored Right and Bottom are exclusive (saveGeometry writes left + width), while QRect's
    // corner constructor is inclusive: Left 100 and Right 900 give x 100..899, width 800.
    QRect rect(QPoint(l, t), QPoint(r - 1, b - 1));
    // A stored size under 50 pixels in either direction is ignored and the window keeps its
    // geometry.
    if (rect.width() < 50 || rect.height() < 50)
        return;
    // A window stored on a screen that is gone comes back onto the primary screen.
    bool onScreen = false;
    for (QScreen *s : QGuiApplication::screens())
        if (s->availableGeometry().intersects(rect))
            onScreen = true;
    if (!onScreen)
        if (QScreen *p = QGuiApplication::primaryScreen()) {
            const QRect avail = p->availableGeometry();
            // The size is capped to the primary screen's area: 2500x1200 on a 1920x1040 area
            // becomes 1920x1040, placed at the area's top left.
            rect.setSize(rect.size().boundedTo(avail.size()));
            rect.moveTopLeft(avail.topLeft());
        }
    form->setGeometry(rect);
    // Maximizing after setGeometry keeps the stored rectangle as the normal geometry the window
    // returns to when restored down.
    if (ini.readBool(sec, QStringLiteral("Maximized"), false))
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
}
} // namespace

void TGF::fitToScreen(QWidget *form) {
    // Maximized and full-screen windows are already fitted by the window manager and are left
    // alone.
    if (!form || !form->isWindow() || form->isMaximized() || form->isFullScreen())
        return;
    QScreen *screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The geometry is the inside of the window; its frame and title bar must fit on the screen
    // too. Before the window manager has framed the window the frame is not known: assume one.
    QMargins frame(form->geometry().left() - form->frameGeometry().left(),
                   form->geometry().top() - form->frameGeometry().top(),
                   form->frameGeometry().right() - form->geometry().right(),
                   form->frameGeometry().bottom() - form->geometry().bottom());
    // An unframed window has all-zero margins. The assumed frame (4, 28 with the title bar, 4, 4)
    // keeps the title bar on the screen.
    if (frame.isNull())
        frame = QMargins(4, 28, 4, 4);
    const QRect avail = screen->availableGeometry().marginsRemoved(frame);
    QSize size = form->size();
    for (QToolBar *bar : form->findChildren<QToolBar *>()) {
        if (!bar->isVisibleTo(form) || bar->orientation() != Qt::Horizontal || bar->width() <= 0)
            continue;
        // The window must be as wide as the toolbar's preferred width plus everything beside the
        // bar. For a window 600 wide, a bar 560 wide and a hint of 700, need is 740.
        const int need = bar->sizeHint().width() + (form->width() - bar->width());
        size.setWidth(std::max(size.width(), need));
    }
    // A minimum larger than the screen would push the window off it.
    form->setMinimumSize(form->minimumSize().boundedTo(avail.size()));
    // The minimum was capped on the line before, so after this the size never exceeds the
    // available area.
    size = size.boundedTo(avail.size()).expandedTo(form->minimumSize());
    // A window nobody placed yet is left to the window manager's placement.
    if (!form->testAttribute(Qt::WA_Moved)) {
        if (size != form->size())
            form->resize(size);
        return;
    }
    // The size already fits, so these moves only shift the window. Checking left and top last
    // keeps the title bar and left edge visible.
    QRect r(form->geometry().topLeft(), size);
    if (r.right() > avail.right())
        r.moveRight(avail.right());
    if (r.bottom() > avail.bottom())
        r.moveBottom(avail.bottom());
    if (r.left() < avail.left())
        r.moveLeft(avail.left());
    if (r.top() < avail.top())
        r.moveTop(avail.top());
    if (r != form->geometry())
        form->setGeometry(r);
}

void TGF::saveGeometry(QWidget *form) {
    if (session().forminidatei().isEmpty() || form->objectName().isEmpty())
        return;
    IniFile ini(session().forminidatei());
    const QString sec = sectionFor(form);
    // A maximized window stores its normal geometry plus the Maximized flag, so restoring gives it
    // back its size for when it is restored down.
    const QRect g = form->isMaximized() ? form->normalGeometry() : form->geometry();
    ini.writeInteger(sec, QStringLiteral("Left"), g.left());
    ini.writeInteger(sec, QStringLiteral("Top"), g.top());
    ini.writeInteger(sec, QStringLiteral("Right"), g.left() + g.width());
    ini.writeInteger(sec, QStringLiteral("Bottom"), g.top() + g.height());
    ini.writeBool(sec, QStringLiteral("Maximized"), form->isMaximized());
    ini.writeBool(sec, QStringLiteral("OnMainFormScreen"), true);
}

void TGF::translation(QWidget *formname) {
    if (!formname)
        return;
    // Idempotent: only the first call in the application installs the filter.
    installEditTakeOver();
    if (!formname->property(kRestored).toBool()) {
        formname->setProperty(kRestored, true);
        restoreGeometry(formname);
    }
    if (!formname->property(kTracked).toBool()) {
        formname->setProperty(kTracked, true);
        formname->installEventFilter(new GeometrySaver(formname));
    }
    const auto views = formname->findChildren<QTableView *>();
    // A grid with a custom or action context menu gets the hint tool tip and blue header texts;
    // any other grid loses both, which matters when a window calls this again after changing a
    // policy.
    for (QTableView *grid : views) {
        const bool hasMenu = grid->contextMenuPolicy() == Qt::CustomContextMenu ||
                             grid->contextMenuPolicy() == Qt::ActionsContextMenu;
        if (hasMenu) {
            grid->setToolTip(QStringLiteral("Hier finden Sie spezielle Funktionen über re.Maustaste (Kontextmenü)"));
            grid->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { color: #0066CC; }"));
        } else {
            grid->setToolTip(QString());
            grid->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { color: black; }"));
        }
    }
}

namespace {
// Rows of item views (lists, trees, combo lists) one font height tall cut the dots of
// capital umlauts: every row gets room for them.
class AccentRoomStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget) const override {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        // Only item-view rows are raised, to at least itemRowHeight; every other size is the base
        // style's.
        if (type == CT_ItemViewItem && option)
            size.setHeight(std::max(size.height(), TGF::itemRowHeight(option->fontMetrics)));
        return size;
    }
    // The style's own icons are decoded from image files on every call; the calendar
    // widget asks for its two arrows each time one is made. They stay as they are while
    // the style lives.
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override {
        // An icon asked for with a style option may depend on it, so it is not cached.
        if (option)
            return QProxyStyle::standardIcon(which, option, widget);
        const Qt::LayoutDirection direction = widget ? widget->layoutDirection() : QGuiApplication::layoutDirection();
        // One cache slot per icon and layout direction: pixmap 5 in right-to-left is key 11, in
        // left-to-right 10.
        const int key = int(which) * 2 + (direction == Qt::RightToLeft ? 1 : 0);
        auto it = m_icons.constFind(key);
        if (it == m_icons.cend())
            it = m_icons.insert(key, QProxyStyle::standardIcon(which, option, widget));
        return *it;
    }

private:
    mutable QHash<int, QIcon> m_icons;
};
} // namespace

int TGF::accentRoom(const QFontMetrics &fm) {
    // boundingRect's top is negative above the baseline. With top -14 and ascent 12 the capitals
    // rise 2 pixels above the ascent. When they stay within the ascent the result is 0.
    return std::max(0, -fm.boundingRect(QStringLiteral("ÄÖÜÉ")).top() - fm.ascent());
}

int TGF::itemRowHeight(const QFontMetrics &fm) {
    // Room is added above and below because the text is centred: height 16 with room 2 gives 20.
    return fm.height() + 2 * accentRoom(fm);
}

void TGF::applyStyle(QApplication *app) {
    // The style object is set only once per application; the style sheet is set again on each
    // call.
    if (!app->property("velmoStyle").toBool()) {
        app->setStyle(new AccentRoomStyle);
        app->setProperty("velmoStyle", true);
    }
    app->setStyleSheet(QStringLiteral(
        "QToolTip { background-color: #EBEBEB; color: black; border: 1px solid #A0A0A0; }"
        "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F5F8FC, stop:1 #DCE6F4);"
        " border: 1px solid #B6C8E0; spacing: 3px; }"
        "QFrame[velmoPanel=\"true\"] { background: #EEF3FA; border: 1px solid #B6C8E0; border-radius: 3px; }"
        "QStatusBar { background: #DCE6F4; }"));
}

namespace {
// The QPointer becomes null once the window is deleted on close, so the next alert builds a new
// window with an empty list.
QPointer<QWidget> g_alert;
} // namespace

QWidget *TGF::alertWindow() {
    return g_alert;
}

QStringList TGF::alertMessages() {
    // Each entry reads "HH:mm  text".
    QStringList out;
    if (g_alert)
        if (auto *list = g_alert->findChild<QListWidget *>(QStringLiteral("lstMeldungen")))
            for (int i = 0; i < list->count(); ++i)
                out << list->item(i)->text();
    return out;
}

void TGF::showAlert(const QString &caption, const QString &text, int seconds) {
    if (!g_alert) {
        // A tool window of its own: it does not take the focus from the work in hand and
        // stays on top until someone closes it.
        auto *w = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
        w->setObjectName(QStringLiteral("AlertWindow1"));
        // Closing deletes the window, which also clears g_alert.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setAttribute(Qt::WA_ShowWithoutActivating);
        w->setWindowTitle(caption);
        w->setStyleSheet(QStringLiteral("QWidget#AlertWindow1 { background: #FFF8DC; }"));
        auto *lay = new QVBoxLayout(w);
        auto *head = new QLabel(w);
        head->setObjectName(QStringLiteral("lblAlertTitel"));
        lay->addWidget(head);
        auto *list = new QListWidget(w);
        list->setObjectName(QStringLiteral("lstMeldungen"));
        list->setWordWrap(true);
        list->setAlternatingRowColors(true);
        lay->addWidget(list);
        auto *close = new QPushButton(QStringLiteral("Schließen"), w);
        close->setObjectName(QStringLiteral("btnAlertSchliessen"));
        QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(close);
        lay->addLayout(row);
        w->resize(360, 220);
        if (QScreen *s = QGuiApplication::primaryScreen()) {
            const QRect a = s->availableGeometry();
            // Placed 10 pixels from the right and 40 from the bottom of the primary screen's
            // available area.
            w->move(a.right() - w->width() - 10, a.bottom() - w->height() - 40);
        }
        g_alert = w;
    }
    auto *list = g_alert->findChild<QListWidget *>(QStringLiteral("lstMeldungen"));
    list->addItem(Clock::now().toString(QStringLiteral("HH:mm")) + QStringLiteral("  ") + text);
    list->scrollToBottom();
    const int n = list->count();
    g_alert->findChild<QLabel *>(QStringLiteral("lblAlertTitel"))
        ->setText(QStringLiteral("<b>%1</b>").arg((n == 1 ? caption : QStringLiteral("%1 (%2)").arg(caption).arg(n)).toHtmlEscaped()));
    g_alert->show();
    g_alert->raise();
    // The timer closes the whole window, together with any messages added after it was started.
    // Its context object cancels it when the window is already gone.
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, g_alert.data(), &QWidget::close);
}

namespace {
class EnterMovesFocus : public QObject {
public:
    // Parented to the window, so it is deleted together with it.
    explicit EnterMovesFocus(QWidget *window) : QObject(window), m_window(window) { cover(); }

    bool eventFilter(QObject *watched, QEvent *e) override {
        // Covering again on every Show reaches widgets created after the filter was made.
        if (watched == m_window && e->type() == QEvent::Show)
            cover();
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        auto *w = qobject_cast<QWidget *>(watched);
        // Shift+Enter, other keys and objects that are not widgets keep their normal handling.
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || (k->modifiers() & Qt::ShiftModifier) || !w)
            return false;
        // Inside an item view anywhere below the window Enter keeps its own meaning.
        for (QWidget *p = w; p && p != m_window; p = p->parentWidget())
            if (qobject_cast<QAbstractItemView *>(p))
                return false;
        // The Tab goes to the focused widget, which moves the focus on; returning true swallows
        // the Enter itself.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(w, &tab);
        return true;
    }

private:
    void cover() {
        m_window->installEventFilter(this);
        const auto children = m_window->findChildren<QWidget *>();
        for (QWidget *c : children)
            c->installEventFilter(this); // installing twice keeps one filter
    }
    QWidget *m_window;
};
} // namespace

void TGF::repaintWithoutInput() {
    // User input stays queued until the next pass of the event loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TGF::enterMovesFocus(QWidget *window) {
    new EnterMovesFocus(window);
}

bool TGF::takeOverEdit(QWidget *scope) {
    QWidget *f = QApplication::focusWidget();
    // With nothing focused, or the focus in another window, there is nothing to take over.
    if (!f || (scope && scope->window() != f->window()))
        return true;
    // An open cell editor: its grid takes the value and closes it.
    for (QWidget *p = f->parentWidget(); p; p = p->parentWidget()) {
        auto *view = qobject_cast<QAbstractItemView *>(p);
        if (!view)
            continue;
        QWidget *editor = view->indexWidget(view->currentIndex());
        if (editor && (editor == f || editor->isAncestorOf(f))) {
            // commitData and closeEditor are protected slots of the view, so they are reached
            // through the meta-object.
            QMetaObject::invokeMethod(view, "commitData", Q_ARG(QWidget *, editor));
            QMetaObject::invokeMethod(
                view, "closeEditor", Q_ARG(QWidget *, editor),
                Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
            return true;
        }
        break;
    }
    // An editable list hands its keys to its line edit.
    if (auto *c = qobject_cast<QComboBox *>(f); c && c->lineEdit())
        f = c->lineEdit();
    if (auto *e = qobject_cast<QLineEdit *>(f); e && !e->isReadOnly()) {
        auto *d = qobject_cast<TypedInput *>(e);
        // The flag must be read before commit runs.
        const bool typed = typedIn(e) || (d && d->isPending());
        // A TypedInput that cannot commit its pending text stops the action before any window sees
        // it.
        if (d && d->isPending() && !d->commit())
            return false;
        // The window takes the typed text as when the field is left (once).
        if (typed) {
            // Reset first, so that only a refusal raised by a slot during this emit counts.
            e->setProperty("velmoRefused", false);
            emit e->editingFinished();
            // Clearing the flag and, when tracked, recording the text as shown makes the field
            // count as untyped until the next keystroke, so the same text is not taken twice.
            e->setModified(false);
            if (e->property("velmoShown").isValid())
                markShown(e);
            // The field's binder refused the text (and said why): the action stops.
            if (e->property("velmoRefused").toBool())
                return false;
        }
        return true;
    }
    // A spin box reads its text and announces the end of editing the same way; it never refuses.
    if (auto *s = qobject_cast<QAbstractSpinBox *>(f); s && !s->isReadOnly()) {
        s->interpretText();
        emit s->editingFinished();
    }
    return true;
}

bool TGF::typedIn(const QLineEdit *e) {
    const QVariant shown = e->property("velmoShown");
    // velmoShown exists only on fields that markShown has recorded; for others only the modified
    // flag counts.
    return e->isModified() || (shown.isValid() && shown.toString() != e->text());
}

void TGF::markShown(QLineEdit *e) {
    e->setProperty("velmoShown", e->text());
}

namespace {
class EditTakeOver : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *obj, QEvent *ev) override {
        switch (ev->type()) {
        case QEvent::MouseButtonPress: {
            // A button that takes the focus makes the field emit its end of editing itself.
            auto *b = qobject_cast<QAbstractButton *>(obj);
            // Only left clicks on enabled buttons that take no click focus are handled. A button
            // that takes the focus makes the field end its editing through the focus change.
            if (!b || !b->isEnabled() || (b->focusPolicy() & Qt::ClickFocus) ||
                static_cast<QMouseEvent *>(ev)->button() != Qt::LeftButton)
                return false;
            // Returning true swallows the press when the text was refused, so the button's action
            // does not run.
            return !TGF::takeOverEdit(b);
        }
        case QEvent::Shortcut:
            return !TGF::takeOverEdit(nullptr);
        case QEvent::ShortcutOverride: {
            // Outside a text of several lines being typed Strg+Pos1/Ende mean nothing more
            // than Pos1/Ende: the keys are left to the window's record steps, from every
            // kind of field (an editable list or a number box hands them to its line edit
            // without asking the application).
            auto *k = static_cast<QKeyEvent *>(ev);
            // Only Ctrl+Home and Ctrl+End with no other modifier are handled.
            if (k->modifiers() != Qt::ControlModifier || (k->key() != Qt::Key_Home && k->key() != Qt::Key_End))
                return false;
            // Returning true keeps the widget from claiming the key, so the shortcut runs. An
            // editable text of several lines keeps the keys for itself.
            if (auto *t = qobject_cast<QTextEdit *>(obj))
                return t->isReadOnly();
            if (auto *t = qobject_cast<QPlainTextEdit *>(obj))
                return t->isReadOnly();
            return qobject_cast<QLineEdit *>(obj) || qobject_cast<QComboBox *>(obj) ||
                   qobject_cast<QAbstractSpinBox *>(obj);
        }
        case QEvent::Close: {
            auto *w = qobject_cast<QWidget *>(obj);
            // Only the close of a visible window is checked. A refused take-over ignores the
            // close, so the window stays open with the field as it was typed.
            if (!w || !w->isWindow() || !w->isVisible() || TGF::takeOverEdit(w))
                return false;
            ev->ignore();
            return true;
        }
        default:
            return false;
        }
    }
};
} // namespace

void TGF::installEditTakeOver() {
    // The QPointer clears itself when the filter is deleted with the application object. Without a
    // QApplication nothing is installed.
    static QPointer<EditTakeOver> installed;
    if (installed || !qApp)
        return;
    installed = new EditTakeOver(qApp);
    qApp->installEventFilter(installed);
}
