#pragma once
// The one date input of the program: a line edit with a calendar drop-down that reads
// what is typed through Typed::date ("16.11.2026", "16.11.26", "16112026" ...), shows
// four-digit years, refuses anything else with a message and keeps its old date. A click
// into the field selects its text, so typing replaces it.
//
//   auto *von = new DateInput(this);          // other dates: the 100 years around today
//   von->setCaption(QStringLiteral("Datum VON"));
//   connect(von, &DateInput::dateChanged, ...);
//
// GridDelegate is the grids' default delegate: date cells are shown with four-digit
// years and edited in a DateInput.
#include "base/typed.h"

#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

class QCalendarWidget;
class QKeyEvent;
class TimeInput;
class QFrame;

// A line edit that reads its typed text itself (a date, a time): commit takes it over or
// refuses it with its message; isPending tells a typed text not yet taken over. The
// take-over of every action (TGF::takeOverEdit) commits it first.
class TypedInput : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    virtual bool commit() = 0;
    virtual bool isPending() const = 0;
    // The field's name in the message for a refused text.
    void setCaption(const QString &caption) { m_caption = caption; }
    QString caption() const { return m_caption; }
    // Up/Down and the page keys step the value (default). In a grid cell they are the
    // grid's: it takes the cell over and moves to another row, as in every spreadsheet.
    void setStepKeys(bool on) { m_stepKeys = on; }

protected:
    // Whether the key is one of the step keys and they step here.
    bool steps(const QKeyEvent *e) const;

private:
    QString m_caption;
    bool m_stepKeys = true;
};

class DateInput : public TypedInput {
    Q_OBJECT
public:
    explicit DateInput(QWidget *parent = nullptr, Typed::DateKind kind = Typed::DateKind::Other);

    // The date taken over last; invalid when the field is empty.
    QDate date() const { return m_date; }
    // Shows the date; dateChanged when it differs from the one shown before.
    void setDate(const QDate &date);
    Typed::DateKind kind() const { return m_kind; }
    void setKind(Typed::DateKind kind) { m_kind = kind; }
    // Whether an emptied field means "no date" (default); otherwise it gets its date back.
    void setEmptyAllowed(bool on) { m_emptyAllowed = on; }
    bool emptyAllowed() const { return m_emptyAllowed; }
    // Takes over the typed text (also run by Enter and on leaving the field): false when
    // it is refused; then the message is shown and the old date is shown again.
    bool commit() override;
    // Whether the text shown is other than the date taken over.
    bool isPending() const override;

    // Up/Down step a day, PgUp/PgDn a month.
    // The drop-down (F4 or Alt+Down, or the field's button).
    void showCalendar();
    QCalendarWidget *calendar() const { return m_calendar; }
    QAction *calendarAction() const { return m_calendarAction; }

signals:
    void dateChanged(const QDate &date);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void pick(const QDate &date);
    QDate m_date;
    Typed::DateKind m_kind;
    bool m_emptyAllowed = true;
    bool m_committing = false;
    QAction *m_calendarAction = nullptr;
    QPointer<QFrame> m_popup;
    QCalendarWidget *m_calendar = nullptr;
};

// The one time input: a line edit that reads what is typed through Typed::time ("04:20",
// "4:20", "420", "0420"), shows "09:30", refuses anything else with a message naming the
// field and keeps its old time. Up/Down step a minute, PgUp/PgDn an hour.
class TimeInput : public TypedInput {
    Q_OBJECT
public:
    explicit TimeInput(QWidget *parent = nullptr, bool seconds = false);
    // The time taken over last; invalid when the field is empty.
    QTime time() const { return m_time; }
    // Shows the time; timeChanged when it differs from the one shown before.
    void setTime(const QTime &time);
    // Whether an emptied field means "no time"; otherwise (default) it gets its time back.
    void setEmptyAllowed(bool on) { m_emptyAllowed = on; }
    bool commit() override;
    bool isPending() const override;

signals:
    void timeChanged(const QTime &time);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QTime m_time;
    bool m_seconds;
    bool m_emptyAllowed = false;
    bool m_committing = false;
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override;
    // A cell showing only a check box has its focus frame around the box, not around the
    // empty text beside it (which looks like an empty input field).
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // A cell that holds a date (or a NULL of a date column).
    static bool isDateCell(const QModelIndex &index);
    // A cell that holds a time of day (a QTime, or a date-time on 30.12.1899).
    static bool isTimeCell(const QModelIndex &index);
    // The editor of a time cell: a TimeInput whose typed time the grid takes.
    static TimeInput *timeEditor(QWidget *parent);
    // Called at the first keystroke in a cell editor: the row counts as changed from then.
    void setOnTyping(std::function<void()> onTyping) { m_onTyping = std::move(onTyping); }
    // The text a date value is shown with: dd.MM.yyyy, a time of day alone as HH:mm.
    static QString dateText(const QVariant &value);

protected:
    // Up/Down and the page keys in a list cell go to the grid (another row), not to the
    // list's entries: the typed text is taken over, never replaced by an entry.
    bool eventFilter(QObject *editor, QEvent *event) override;

private:
    std::function<void()> m_onTyping;
};
