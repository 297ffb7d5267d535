/*
 * Line edits for typed dates and times, and a grid delegate that uses them. Each input keeps a
 * stored value beside its text: typing changes only the text, and commit (run on editingFinished)
 * parses it through Typed and then either stores it with setDate or setTime or restores the old
 * text and warns. isPending tells whether the text differs from the stored value. GridDelegate
 * chooses a date or time editor from each cell's value and disconnects the editors' own commit so
 * that setModelData parses and writes. It also shows date-times in their column's form.
 */
#include "base/ui/dateinput.h"

#include "base/gridsort.h"
#include "base/ui/msgbox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// A date-time on this day is taken as a time of day only: grid cells holding one are shown and
// edited as times.
const QDate kTimeBase(1899, 12, 30);

// The drop-down arrow: a filled triangle on a 12 × 12 pixmap in the widget's text colour.
QIcon dropIcon(const QWidget *w) {
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(w->palette().color(QPalette::WindowText));
    p.drawPolygon(QPolygonF{QPointF(2, 4), QPointF(10, 4), QPointF(6, 9)});
    return QIcon(pm);
}
} // namespace

// True only for Up, Down, PageUp or PageDown with no modifier, and only while step keys are on.
// Grid editors turn them off, so these keys then go to QLineEdit's own handling.
bool TypedInput::steps(const QKeyEvent *e) const {
    const int k = e->key();
    return m_stepKeys && e->modifiers() == Qt::NoModifier &&
           (k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp || k == Qt::Key_PageDown);
}

DateInput::DateInput(QWidget *parent, Typed::DateKind kind) : TypedInput(parent), m_kind(kind) {
    setPlaceholderText(QStringLiteral("TT.MM.JJJJ"));
    setMaxLength(10);
    // Sized for a date and the drop-down button.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 34);
    m_calendarAction = addAction(dropIcon(this), QLineEdit::TrailingPosition);
    m_calendarAction->setObjectName(QStringLiteral("actKalender"));
    m_calendarAction->setToolTip(QStringLiteral("Kalender (F4)"));
    connect(m_calendarAction, &QAction::triggered, this, &DateInput::showCalendar);
    // Connected first: every other listener of editingFinished sees the date taken over.
    connect(this, &QLineEdit::editingFinished, this, [this] { commit(); });
    // A text the window sets (not typed) is the date taken over.
    connect(this, &QLineEdit::textChanged, this, [this] {
        // setText clears the modified flag, so only text the program sets gets here. Typed text
        // waits for commit. Text that does not parse leaves m_date as it was, and no dateChanged
        // is emitted from here.
        if (isModified() || m_committing)
            return;
        if (const std::optional<QDate> d = Typed::date(text(), m_kind))
            m_date = *d;
    });
}

void DateInput::setDate(const QDate &date) {
    const QDate d = date.isValid() ? date : QDate();
    // dateChanged fires only on a real change, but the text is always rewritten in the shown form,
    // for example "5.3.26" becomes "05.03.2026".
    const bool changed = d != m_date;
    m_date = d;
    setText(Typed::dateText(d));
    if (changed)
        emit dateChanged(m_date);
}

bool DateInput::isPending() const {
    // Compares with the shown form, so "5.3.26" typed over a stored 05.03.2026 counts as pending
    // even though it is the same day.
    return text().trimmed() != Typed::dateText(m_date);
}

bool DateInput::commit() {
    // While a warning is open, a re-entered commit returns here with true instead of showing a
    // second box.
    if (m_committing)
        return true;
    const QString typed = text();
    std::optional<QDate> d = Typed::date(typed, m_kind);
    // Empty text where empty is not allowed falls back to the stored date: with 05.03.2026 stored,
    // clearing the field silently restores it; with no stored date it becomes a refusal.
    if (d && !d->isValid() && !m_emptyAllowed)
        d = m_date.isValid() ? std::optional<QDate>(m_date) : std::nullopt;
    if (!d) {
        // The guard also keeps the textChanged handler out while the old text is put back.
        m_committing = true;
        setText(Typed::dateText(m_date));
        Msg::warning(window(), Typed::dateMessage(typed, caption()));
        m_committing = false;
        selectAll();
        return false;
    }
    setDate(*d);
    return true;
}

void DateInput::showCalendar() {
    if (!m_popup) {
        // Built once on first use and kept. As a Qt::Popup it closes on a click outside it.
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setObjectName(QStringLiteral("KalenderPopup"));
        m_popup->setFrameShape(QFrame::StyledPanel);
        auto *lay = new QVBoxLayout(m_popup);
        lay->setContentsMargins(1, 1, 1, 1);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setObjectName(QStringLiteral("Kalender"));
        m_calendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
        m_calendar->setFirstDayOfWeek(Qt::Monday);
        m_calendar->setGridVisible(true);
        lay->addWidget(m_calendar);
        connect(m_calendar, &QCalendarWidget::clicked, this, &DateInput::pick);
        connect(m_calendar, &QCalendarWidget::activated, this, &DateInput::pick);
    }
    // A typed date not yet taken over opens the calendar on that day.
    const std::optional<QDate> typed = Typed::date(text(), m_kind);
    // The shown day is the typed date if it parses, else the stored one, else today.
    const QDate shown = typed && typed->isValid() ? *typed : m_date.isValid() ? m_date : Clock::today();
    m_calendar->setSelectedDate(shown);
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    m_calendar->setFocus();
}

void DateInput::pick(const QDate &date) {
    if (m_popup)
        m_popup->hide();
    setFocus();
    // The date is stored before the signals, so handlers of textEdited and editingFinished read
    // the picked day. The commit that editingFinished starts finds nothing pending.
    setDate(date);
    // The window takes the picked date as a typed one.
    emit textEdited(text());
    emit editingFinished();
}

void DateInput::mouseReleaseEvent(QMouseEvent *e) {
    QLineEdit::mouseReleaseEvent(e);
    // A click on the date shown selects it, so that typing replaces it; in a date being
    // typed the click places the cursor.
    if (e->button() == Qt::LeftButton && !hasSelectedText() && !isPending())
        selectAll();
}

void DateInput::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier))) {
        showCalendar();
        return;
    }
    // Arrow keys step a day, page keys a month (from the date typed, if any).
    const int days = e->key() == Qt::Key_Up ? 1 : e->key() == Qt::Key_Down ? -1 : 0;
    const int months = e->key() == Qt::Key_PageUp ? 1 : e->key() == Qt::Key_PageDown ? -1 : 0;
    if ((days || months) && steps(e)) {
        const std::optional<QDate> typed = Typed::date(text(), m_kind);
        const QDate from = typed && typed->isValid() ? *typed : m_date.isValid() ? m_date : Clock::today();
        // Days first, then months. PageUp on 31.01.2026 gives 28.02.2026, because addMonths keeps
        // to the month's last day.
        setDate(from.addDays(days).addMonths(months));
        // Set after setDate, whose setText clears the flag, so the window can tell the step from a
        // date it set itself.
        setModified(true);
        emit textEdited(text());
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------- times

TimeInput::TimeInput(QWidget *parent, bool seconds) : TypedInput(parent), m_seconds(seconds) {
    setPlaceholderText(seconds ? QStringLiteral("HH:MM:SS") : QStringLiteral("HH:MM"));
    setMaxLength(8);
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00:00:000")) + 12);
    // Connected first: every other listener of editingFinished sees the time taken over.
    connect(this, &QLineEdit::editingFinished, this, [this] { commit(); });
}

void TimeInput::setTime(const QTime &time) {
    const QTime t = time.isValid() ? time : QTime();
    const bool changed = t != m_time;
    m_time = t;
    setText(Typed::timeText(t, m_seconds));
    if (changed)
        emit timeChanged(m_time);
}

bool TimeInput::isPending() const {
    return text().trimmed() != Typed::timeText(m_time, m_seconds);
}

bool TimeInput::commit() {
    if (m_committing)
        return true;
    const QString typed = text();
    std::optional<QTime> t = Typed::time(typed);
    if (t && !t->isValid() && !m_emptyAllowed)
        t = m_time.isValid() ? std::optional<QTime>(m_time) : std::nullopt;
    if (!t) {
        m_committing = true;
        setText(Typed::timeText(m_time, m_seconds));
        Msg::warning(window(), Typed::timeMessage(typed, caption()));
        m_committing = false;
        selectAll();
        return false;
    }
    setTime(*t);
    return true;
}

void TimeInput::mouseReleaseEvent(QMouseEvent *e) {
    QLineEdit::mouseReleaseEvent(e);
    // A click on the time shown selects it, so that typing replaces it.
    if (e->button() == Qt::LeftButton && !hasSelectedText() && !isPending())
        selectAll();
}

void TimeInput::keyPressEvent(QKeyEvent *e) {
    const int minutes = e->key() == Qt::Key_Up         ? 1
                        : e->key() == Qt::Key_Down     ? -1
                        : e->key() == Qt::Key_PageUp   ? 60
                        : e->key() == Qt::Key_PageDown ? -60
                                                       : 0;
    if (minutes && steps(e)) {
        // From the time typed, if any; the day wraps round.
        const std::optional<QTime> typed = Typed::time(text());
        // Steps from the typed time if it parses, else the stored one, else midnight.
        const QTime from = typed && typed->isValid() ? *typed : m_time.isValid() ? m_time : QTime(0, 0);
        setModified(true);
        emit textEdited(text());
        // Up and Down step one minute, page keys 60. addSecs wraps past midnight: PageUp on 23:30
        // gives 00:30.
        setTime(from.addSecs(minutes * 60));
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------- grids

QString GridDelegate::dateText(const QVariant &value) {
    // 30.12.1899 09:30 shows "09:30", 05.03.2026 00:00 shows "05.03.2026", and 05.03.2026 14:15
    // shows "05.03.2026 14:15". A null or invalid value shows nothing.
    if (value.typeId() == QMetaType::QDate)
        return Typed::dateText(value.toDate());
    const QDateTime dt = value.toDateTime();
    if (!dt.isValid())
        return {};
    if (dt.date() == kTimeBase)
        return dt.time().toString(QStringLiteral("HH:mm"));
    if (dt.time() == QTime(0, 0))
        return Typed::dateText(dt.date());
    return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString GridDelegate::displayText(const QVariant &value, const QLocale &locale) const {
    const int type = value.typeId();
    if (type == QMetaType::QDate || type == QMetaType::QDateTime)
        return dateText(value);
    return QStyledItemDelegate::displayText(value, locale);
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Only a focused check-box cell without text is drawn by hand; every other cell is painted the
    // default way.
    if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator) || !opt.text.isEmpty() ||
        !(opt.state & QStyle::State_HasFocus)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The focus frame is taken off the whole cell and drawn around the check box alone, one pixel
    // larger on each side, on the cell's selected or base colour.
    opt.state &= ~QStyle::State_HasFocus;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(opt);
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    focus.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget).adjusted(-1, -1, 1, 1);
    focus.backgroundColor = opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Base);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
}

bool GridDelegate::isDateCell(const QModelIndex &index) {
    const QVariant v = index.data(Qt::EditRole);
    if (v.typeId() == QMetaType::QDate)
        return true;
    if (v.typeId() == QMetaType::QDateTime)
        return !v.isNull() && v.toDateTime().time() == QTime(0, 0) && v.toDateTime().date() != kTimeBase;
    // A date-time counts as a date only at midnight and off the time base; one with a time of day
    // gets the default editor. An empty cell is a date cell only when the proxy marks its field as
    // a date.
    return (!v.isValid() || v.isNull()) && index.data(GridProxy::DateFieldRole).toBool();
}

bool GridDelegate::isTimeCell(const QModelIndex &index) {
    const QVariant v = index.data(Qt::EditRole);
    if (v.typeId() == QMetaType::QTime)
        return true;
    return v.typeId() == QMetaType::QDateTime && !v.isNull() && v.toDateTime().date() == kTimeBase;
}

TimeInput *GridDelegate::timeEditor(QWidget *parent) {
    auto *t = new TimeInput(parent);
    t->setObjectName(QStringLiteral("GridTimeInput"));
    t->setFrame(false);
    t->setStepKeys(false);
    // The grid takes the value: no message of the field's own on leaving.
    QObject::disconnect(t, &QLineEdit::editingFinished, t, nullptr);
    return t;
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const {
    QWidget *editor = nullptr;
    // Time comes first. A date-time on the time base could not pass isDateCell anyway, since that
    // also needs midnight.
    if (isTimeCell(index)) {
        editor = timeEditor(parent);
    } else if (isDateCell(index)) {
        auto *d = new DateInput(parent);
        d->setObjectName(QStringLiteral("GridDateInput"));
        d->setFrame(false);
        d->setStepKeys(false);
        // The grid takes the value: no message of the field's own on leaving.
        QObject::disconnect(d, &QLineEdit::editingFinished, d, nullptr);
        editor = d;
    } else {
        editor = QStyledItemDelegate::createEditor(parent, option, index);
    }
    if (editor && m_onTyping) {
        // A default editor may be a line edit itself or hold one, as an editable combo box does.
        // Either way m_onTyping runs on each keystroke. The function is copied into the lambda, so
        // the connection does not refer back to the delegate.
        QLineEdit *line = qobject_cast<QLineEdit *>(editor);
        if (!line)
            line = editor->findChild<QLineEdit *>();
        if (line) {
            const std::function<void()> onTyping = m_onTyping;
            connect(line, &QLineEdit::textEdited, editor, [onTyping] { onTyping(); });
        }
    }
    return editor;
}

bool GridDelegate::eventFilter(QObject *editor, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const int key = k->key();
        auto *list = qobject_cast<QComboBox *>(editor);
        // Only while the drop-down list is closed; with it open, these keys move within the list.
        if (list && k->modifiers() == Qt::NoModifier && !list->view()->isVisible() &&
            (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
            // Not the list's: the key goes on to the grid.
            k->ignore();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(editor, event);
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    if (auto *t = qobject_cast<TimeInput *>(editor)) {
        const QVariant v = index.data(Qt::EditRole);
        // Blocks timeChanged and textChanged while the cell's value is loaded, so loading reads as
        // no change.
        const QSignalBlocker block(t);
        t->setTime(v.typeId() == QMetaType::QTime ? v.toTime() : v.toDateTime().time());
        return;
    }
    if (auto *d = qobject_cast<DateInput *>(editor)) {
        const QVariant v = index.data(Qt::EditRole);
        // A date-time cell gives only its date part to the editor.
        const QDate date = v.typeId() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
        const QSignalBlocker block(d);
        d->setDate(date);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const {
    if (auto *t = qobject_cast<TimeInput *>(editor)) {
        // An untouched editor writes nothing, so the cell keeps its stored value and type.
        if (!t->isPending())
            return;
        const QString typed = t->text();
        const std::optional<QTime> time = Typed::time(typed);
        if (!time) {
            // Told once the editor is closed; the cell keeps its value.
            QPointer<QWidget> window = editor->window();
            const QString caption = model->headerData(index.column(), Qt::Horizontal).toString();
            // The warning runs after the editor has closed, with the window as the timer's
            // context, so it is dropped if the window is gone by then.
            QTimer::singleShot(0, window, [window, typed, caption] {
                Msg::warning(window, Typed::timeMessage(typed, caption));
            });
            return;
        }
        // A time column keeps its form: a time of day, or a date-time on 30.12.1899.
        QVariant value;
        // Empty text writes an invalid QVariant. A QTime column gets a QTime; any other gets a
        // date-time on the time base, so "930" becomes 30.12.1899 09:30.
        if (time->isValid())
            value = index.data(Qt::EditRole).typeId() == QMetaType::QTime ? QVariant(*time)
                                                                            : QVariant(QDateTime(kTimeBase, *time));
        model->setData(index, value, Qt::EditRole);
        return;
    }
    auto *d = qobject_cast<DateInput *>(editor);
    if (!d) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (!d->isPending())
        return;
    const QString typed = d->text();
    // The editor's kind picks the century rule for a two-digit year.
    const std::optional<QDate> date = Typed::date(typed, d->kind());
    if (!date) {
        // Told once the editor is closed; the cell keeps its value.
        QPointer<QWidget> window = editor->window();
        QTimer::singleShot(0, window, [window, typed] { Msg::warning(window, Typed::dateMessage(typed)); });
        return;
    }
    // Empty text stores an invalid QVariant, that is an empty cell.
    model->setData(index, date->isValid() ? QVariant(*date) : QVariant(), Qt::EditRole);
}
