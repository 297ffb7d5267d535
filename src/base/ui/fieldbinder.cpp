/*
 * Binds form widgets to the fields of one row held by a FieldSource. add builds a widget for each
 * Field by its kind and connects its signals to typing (first keystroke) and take (text finished,
 * box clicked, entry picked). show and showEntry fill the widgets from the source while m_showing
 * is set and the widget's signals are blocked, so filling them never writes back. take reads a
 * widget, refuses an over-long or unreadable text with a message and shows the stored value again,
 * or writes the value through the field's own writer or the source and emits edited. takeOver runs
 * the same reading for every field still holding typed text before an action proceeds.
 */
#include "base/ui/fieldbinder.h"

#include "base/colors.h"
#include "base/ui/dateinput.h"
#include "base/ui/gf_ui.h"
#include "base/ui/listcombo.h"
#include "base/ui/msgbox.h"

#include <cmath>

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QPlainTextEdit>
#include <QTextBrowser>

namespace {
// Numbers are shown with a decimal comma and a dot as group separator, independent of the system
// locale.
const QLocale german(QLocale::German, QLocale::Germany);

// Invalid, null and an empty string all count as empty, so a NULL column and a cleared field
// compare equal; "0" is not empty.
bool isEmptyValue(const QVariant &v) {
    return !v.isValid() || v.isNull() ||
           (v.metaType() == QMetaType::fromType<QString>() && v.toString().isEmpty());
}

bool isDateValue(const QVariant &v) {
    return v.metaType() == QMetaType::fromType<QDateTime>() || v.metaType() == QMetaType::fromType<QDate>();
}

// A negative zero compares equal to 0, so the assignment replaces it with a positive zero.
// Negative decimals give up to ten significant digits; positive ones give fixed places with
// grouping (1234.5 with 2 gives "1.234,50"); zero gives a whole number without group separators
// (1234 gives "1234", not "1.234").
QString numberText(double v, int decimals) {
    if (v == 0)
        v = 0; // no "-0"
    if (decimals < 0)
        return german.toString(v, 'g', 10);
    if (decimals > 0)
        return german.toString(v, 'f', decimals);
    return german.toString(v, 'f', 0).remove(german.groupSeparator());
}

// Whether a value read from a field is the one the row holds.
bool sameValue(FieldBinder::Kind kind, const QVariant &typed, const QVariant &stored) {
    // When either side is empty they are the same only if both are: typed "" against a NULL is
    // unchanged, typed "0" against a NULL is a change. Otherwise values are compared by the
    // field's kind, so a date compares only its day and a number compares numerically.
    if (isEmptyValue(typed) || isEmptyValue(stored))
        return isEmptyValue(typed) == isEmptyValue(stored);
    switch (kind) {
    case FieldBinder::Kind::Date:
        return typed.toDate() == stored.toDate();
    case FieldBinder::Kind::Number:
        return typed.toDouble() == stored.toDouble();
    case FieldBinder::Kind::Bool:
        return typed.toBool() == stored.toBool();
    case FieldBinder::Kind::Time:
        return typed.toTime() == stored.toTime();
    default:
        return typed.toString() == stored.toString();
    }
}
} // namespace

FieldBinder::FieldBinder(FieldSource *source, QObject *parent) : QObject(parent), m_source(source) {}

// Each lambda captures the key by value, and the entry is stored under the lower-case key, so
// every later lookup ignores case.
QWidget *FieldBinder::add(const Field &f, QWidget *parent) {
    QWidget *w = nullptr;
    const QString key = f.key;
    switch (f.kind) {
    case Kind::Bool: {
        auto *c = new QCheckBox(f.caption, parent);
        c->setEnabled(!f.readOnly);
        // clicked comes only from the user, not from setChecked, so showing a row does not take
        // the box.
        connect(c, &QCheckBox::clicked, this, [this, key] { take(key); });
        w = c;
        break;
    }
    case Kind::Combo:
    case Kind::List: {
        auto *c = new ListCombo(parent);
        // Only a Combo is editable and so has a line edit; a List takes only the entry picked.
        c->setEditable(f.kind == Kind::Combo);
        if (f.fill)
            c->setRefill(f.fill);
        connect(c, &QComboBox::activated, this, [this, key] { take(key); });
        if (QLineEdit *le = c->lineEdit()) {
            // With NoInsert a typed text never becomes an entry of the drop-down.
            c->setInsertPolicy(QComboBox::NoInsert);
            connect(le, &QLineEdit::textEdited, this, [this, key](const QString &t) { typing(key, t); });
            connect(le, &QLineEdit::editingFinished, this, [this, key] { take(key); });
        }
        w = c;
        break;
    }
    case Kind::Block:
    case Kind::Rich: {
        // Links in the text open in their program.
        auto *t = new QTextBrowser(parent);
        t->setOpenExternalLinks(true);
        t->setMaximumHeight(f.kind == Kind::Block ? 100 : 140);
        // The double click arrives at the viewport, so the column key is also set there for
        // eventFilter to find the field.
        t->viewport()->setProperty("velmoColumn", key);
        if (f.open)
            t->viewport()->installEventFilter(this);
        w = t;
        break;
    }
    case Kind::Time: {
        // A format holding an 's' makes the time input show seconds.
        auto *t = new TimeInput(parent, f.format.contains(u's'));
        t->setCaption(f.caption);
        t->setReadOnly(f.readOnly);
        // Rules that hang on a time (an end after the start) see every step and every
        // typed time taken over.
        connect(t, &QLineEdit::textEdited, this, [this, key](const QString &text) { typing(key, text); });
        connect(t, &TimeInput::timeChanged, this, [this, key] { take(key); });
        w = t;
        break;
    }
    case Kind::Memo: {
        auto *t = new QPlainTextEdit(parent);
        t->setReadOnly(f.readOnly);
        // A memo is taken at every change of its text; showEntry sets its text only when it
        // differs, with the signals blocked.
        connect(t, &QPlainTextEdit::textChanged, this, [this, key] { take(key); });
        w = t;
        break;
    }
    case Kind::Color: {
        auto *b = new QPushButton(parent);
        b->setToolTip(QStringLiteral("Farbe wählen"));
        b->setMinimumWidth(80);
        connect(b, &QPushButton::clicked, this, [this, key] { pickColor(key); });
        w = b;
        break;
    }
    default: {
        QLineEdit *e = nullptr;
        // A date that is not live is taken only through editingFinished below, after DateInput has
        // read its text.
        if (f.kind == Kind::Date) {
            auto *d = new DateInput(parent, f.dateKind);
            d->setCaption(f.caption);
            // A live date is taken at every step of the keys and every pick.
            if (f.live)
                connect(d, &DateInput::dateChanged, this, [this, key] { take(key); });
            e = d;
        } else {
            e = new QLineEdit(parent);
        }
        if (f.kind == Kind::Secret || f.kind == Kind::Password)
            e->setEchoMode(QLineEdit::Password);
        // Both Display fields and read-only fields are shown read-only, with the window colour as
        // their background.
        if (f.kind == Kind::Display || f.readOnly) {
            e->setReadOnly(true);
            // A field that takes nothing typed does not look like one that does.
            QPalette p = e->palette();
            p.setColor(QPalette::Base, p.color(QPalette::Window));
            e->setPalette(p);
        }
        if (f.kind == Kind::Number) {
            e->setAlignment(Qt::AlignRight);
            e->setMinimumWidth(90);
        } else if (f.kind == Kind::Display && f.decimals != 0) {
            e->setAlignment(Qt::AlignRight);
        }
        // A read-only line gets no connections, so it never reaches typing or take.
        if (!e->isReadOnly()) {
            // The row counts as changed from the first keystroke.
            connect(e, &QLineEdit::textEdited, this, [this, key](const QString &t) { typing(key, t); });
            connect(e, &QLineEdit::editingFinished, this, [this, key] { take(key); });
        }
        w = e;
        break;
    }
    }
    // Without a name of its own the widget is named "edt" followed by the key.
    w->setObjectName(f.name.isEmpty() ? QStringLiteral("edt") + key : f.name);
    w->setProperty("velmoColumn", key);
    if (!f.tip.isEmpty())
        w->setToolTip(f.tip);
    // The first parent given becomes the scope that takeOver hands to TGF::takeOverEdit.
    if (!m_scope && parent)
        m_scope = parent;
    m_entries.insert(key.toLower(), Entry{f, w});
    m_order << key;
    return w;
}

// A widget set beside a field shares its row in a layout without margins, the field taking the
// spare width. A check box carries its own caption, so its row has no label.
void FieldBinder::addRows(QFormLayout *form, const QList<Field> &fields) {
    QWidget *parent = form->parentWidget();
    for (const Field &f : fields) {
        QWidget *w = add(f, parent);
        QWidget *cell = w;
        if (f.beside) {
            cell = new QWidget(parent);
            auto *h = new QHBoxLayout(cell);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(w, 1);
            h->addWidget(f.beside);
            cell->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); // one line high
        }
        if (f.kind == Kind::Bool)
            form->addRow(QString(), cell);
        else
            form->addRow(f.caption, cell);
    }
}

QWidget *FieldBinder::widget(const QString &key) const {
    const auto it = m_entries.constFind(key.toLower());
    return it == m_entries.cend() ? nullptr : it->widget.data();
}

const FieldBinder::Field *FieldBinder::field(const QString &key) const {
    const auto it = m_entries.constFind(key.toLower());
    return it == m_entries.cend() ? nullptr : &it->field;
}

void FieldBinder::show() {
    for (const QString &key : std::as_const(m_order))
        show(key);
}

// The previous flag is restored rather than cleared, so a show run from inside take or another
// show leaves the caller's state as it was.
void FieldBinder::show(const QString &key) {
    const auto it = m_entries.constFind(key.toLower());
    if (it == m_entries.cend() || !it->widget)
        return;
    const bool wasShowing = m_showing;
    m_showing = true;
    showEntry(*it);
    m_showing = wasShowing;
}

// Without a row every field that takes input is disabled (when m_disableWithoutRow is set) and
// shown empty.
void FieldBinder::showEntry(const Entry &e) {
    const Field &f = e.field;
    QWidget *w = e.widget;
    const bool has = m_source->hasRow();
    if (m_disableWithoutRow && !f.readOnly && f.kind != Kind::Display)
        w->setEnabled(has);
    const QVariant v = has ? m_source->value(f.key) : QVariant();
    // A field being typed into keeps its text while the row is being edited.
    auto *line = qobject_cast<QLineEdit *>(w);
    auto *combo = qobject_cast<QComboBox *>(w);
    if (combo)
        line = combo->lineEdit();
    // A focused field with typed text is left alone while the source is editing, so refreshing the
    // form does not wipe what the user is typing.
    if (line && TGF::typedIn(line) && (w->hasFocus() || line->hasFocus()) && m_source->isEditing())
        return;
    // The blocker covers only the widget itself, not a combo's inner line edit; that one is held
    // off by m_showing, which makes typing and take return at once.
    QSignalBlocker block(w);
    // What the field shows now: a text other than this is typed, whatever the flags say.
    const auto marked = qScopeGuard([line] {
        if (line)
            TGF::markShown(line);
    });
    switch (f.kind) {
    case Kind::Bool:
        static_cast<QCheckBox *>(w)->setChecked(v.toBool());
        break;
    case Kind::Combo:
    case Kind::List: {
        // A field bound by data is refilled first and then matched by the item data as text; no
        // match or an empty value gives index -1, which clears the selection.
        if (f.byData) {
            if (f.fill)
                f.fill();
            int i = -1;
            for (int r = 0; r < combo->count() && i < 0 && !isEmptyValue(v); ++r)
                if (combo->itemData(r).toString() == v.toString())
                    i = r;
            combo->setCurrentIndex(i);
            break;
        }
        const QString s = isEmptyValue(v) ? QString() : v.toString();
        // MatchFixedString matches without regard to case. A list that lacks the stored text gets
        // it as a new entry so it can still be shown; an editable combo shows the text as it is.
        int i = combo->findText(s, Qt::MatchFixedString);
        if (i < 0 && !s.isEmpty() && !combo->isEditable()) { // a list shows only its entries
            combo->addItem(s);
            i = combo->count() - 1;
        }
        combo->setCurrentIndex(i);
        if (combo->isEditable()) {
            combo->setEditText(s);
            combo->lineEdit()->setModified(false);
        }
        break;
    }
    case Kind::Block:
    case Kind::Rich: {
        auto *t = static_cast<QTextEdit *>(w);
        const QString s = v.toString();
        if (f.kind == Kind::Rich && Qt::mightBeRichText(s))
            t->setHtml(s);
        else
            t->setPlainText(s);
        break;
    }
    case Kind::Color: {
        auto *b = static_cast<QPushButton *>(w);
        if (isEmptyValue(v)) {
            b->setStyleSheet(QString());
            b->setText(QStringLiteral("(keine)"));
        } else {
            b->setText(QString());
            b->setStyleSheet(
                QStringLiteral("background-color: %1").arg(winColorToQColor(v.toLongLong()).name()));
        }
        break;
    }
    case Kind::Time:
        // A NULL time is shown as 00:00.
        static_cast<TimeInput *>(line)->setTime(v.toTime().isValid() ? v.toTime() : QTime(0, 0));
        line->setModified(false);
        break;
    case Kind::Memo: {
        auto *t = static_cast<QPlainTextEdit *>(w);
        if (t->toPlainText() != v.toString())
            t->setPlainText(v.toString());
        break;
    }
    // A stored password is never shown: the field is cleared and its placeholder only tells that
    // one exists.
    case Kind::Password:
        line->clear();
        line->setPlaceholderText(v.toString().isEmpty() ? QString() : QStringLiteral("(gespeichert)"));
        line->setModified(false);
        break;
    case Kind::Date:
        static_cast<DateInput *>(line)->setDate(isEmptyValue(v) ? QDate() : v.toDate());
        line->setModified(false);
        break;
    // A date in a Display field shows its time of day as well when it is not midnight (16.11.2026
    // 14:30); other dates show the day only.
    default: {
        QString s;
        if (!isEmptyValue(v)) {
            if (isDateValue(v)) {
                const QDateTime dt = v.toDateTime();
                s = f.kind == Kind::Display && dt.isValid() && dt.time() != QTime(0, 0)
                        ? dt.toString(QStringLiteral("dd.MM.yyyy hh:mm"))
                        : Typed::dateText(v.toDate());
            } else if (f.kind == Kind::Number || (f.kind == Kind::Display && f.decimals != 0)) {
                s = numberText(v.toDouble(), f.decimals);
            } else {
                s = v.toString();
            }
        }
        line->setText(s);
        line->setModified(false);
        break;
    }
    }
}

// While a row is being shown nothing typed counts as typed.
void FieldBinder::typing(const QString &key, const QString &text) {
    if (m_showing)
        return;
    const auto it = m_entries.constFind(key.toLower());
    if (it == m_entries.cend())
        return;
    const Field f = it->field;
    // A live date is written by its steps and picks; its text is read when it is left.
    if (f.live && f.kind != Kind::Date) {
        // A text past the field's length waits for the field to be left, and its refusal.
        const int max = f.maxLength > 0 ? f.maxLength : m_source->maxLength(key);
        if (f.kind != Kind::Text || max <= 0 || text.size() <= max) {
            write(*it, text);
            return;
        }
    }
    m_source->beginEdit();
}

// A field's own writer, when it has one, replaces the source's setValue.
bool FieldBinder::write(const Entry &e, const QVariant &value) {
    return e.field.write ? e.field.write(value) : m_source->setValue(e.field.key, value);
}

void FieldBinder::take(const QString &key) {
    if (m_showing)
        return;
    const auto it = m_entries.constFind(key.toLower());
    if (it == m_entries.cend() || !it->widget)
        return;
    // The entry is copied, and its widget is held by a guarded pointer, because the message box
    // runs an event loop in which the widget may be destroyed; the check after the box relies on
    // that.
    const Entry e = *it;
    const Field &f = e.field;
    QVariant value;
    auto *line = qobject_cast<QLineEdit *>(e.widget);
    if (auto *c = qobject_cast<QComboBox *>(e.widget))
        line = c->lineEdit();
    // The message box takes the focus from the field, which then ends its editing once
    // more: the text being refused is not read again.
    if (e.widget->property("velmoTelling").toBool())
        return;
    // A refusal stops the action that took the field over (TGF::takeOverEdit reads it).
    if (line)
        line->setProperty("velmoRefused", false);
    // A refusal marks the line for takeOver and shows the stored value again, dropping the typed
    // text.
    const auto refused = [&] {
        if (line)
            line->setProperty("velmoRefused", true);
        show(key);
    };
    const auto tell = [&](const std::function<void()> &box) {
        e.widget->setProperty("velmoTelling", true);
        box();
        if (e.widget)
            e.widget->setProperty("velmoTelling", false);
    };
    auto refuse = [&](const QString &message) {
        tell([&] { Msg::warning(e.widget, message); });
        refused();
    };
    // Read from here on: shown again below, whatever becomes of it. A one-line field
    // holds one line, whatever was pasted into it.
    const QString typed = line ? Typed::oneLine(line->text()) : QString();
    if (line) {
        line->setModified(false);
        TGF::markShown(line);
    }
    // A text longer than the field takes is refused, never cut (a cut text would be
    // stored without a word).
    if ((f.kind == Kind::Text || f.kind == Kind::Combo) && line) {
        const int max = f.maxLength > 0 ? f.maxLength : m_source->maxLength(key);
        if (max > 0 && typed.size() > max) {
            refuse(Typed::textLengthMessage(f.caption, typed.size(), max));
            return;
        }
    }
    switch (f.kind) {
    case Kind::Bool:
        value = static_cast<QCheckBox *>(e.widget.data())->isChecked();
        break;
    case Kind::Combo:
    case Kind::List: {
        auto *c = static_cast<QComboBox *>(e.widget.data());
        if (f.byData) {
            value = c->currentData();
        } else if (f.parse) {
            const std::optional<QVariant> parsed = f.parse((line ? typed : c->currentText()).trimmed());
            if (!parsed) {
                refuse(f.refused);
                return;
            }
            value = *parsed;
        } else {
            value = line ? typed : c->currentText();
        }
        break;
    }
    case Kind::Date:
        // DateInput has read (or refused) the typed text already.
        if (const QDate d = static_cast<DateInput *>(line)->date(); d.isValid())
            value = QDateTime(d, QTime(0, 0));
        break;
    case Kind::Number: {
        // The column's range; a field shown without places takes whole numbers only.
        Typed::NumberRange range = f.range ? *f.range : m_source->numberRange(f.key);
        // A field shown without places gets a whole-number range, so typed 2,5 is refused rather
        // than rounded.
        if (f.decimals == 0 && !range.whole)
            range = Typed::wholeRange(range.min, range.max);
        // What the field shows is what is stored: no more places than it shows.
        if (f.decimals > 0)
            range.decimals = f.decimals;
        QString message;
        const std::optional<QVariant> d = Typed::number(typed, range, f.caption, &message);
        if (!d) {
            tell([&] { Msg::error(e.widget, message); });
            refused();
            return;
        }
        value = *d;
        break;
    }
    case Kind::Time:
        // TimeInput has read (or refused) the typed text already.
        value = static_cast<TimeInput *>(line)->time();
        break;
    case Kind::Memo:
        value = static_cast<QPlainTextEdit *>(e.widget.data())->toPlainText();
        break;
    // An empty password field leaves the value invalid, so changed is false and the stored
    // password is kept.
    case Kind::Password:
        if (!typed.isEmpty())
            value = line->text();
        break;
    case Kind::Text:
    case Kind::Secret:
        if (f.parse) {
            const std::optional<QVariant> parsed = f.parse(typed.trimmed());
            if (!parsed) {
                refuse(f.refused);
                return;
            }
            value = *parsed;
        } else {
            value = typed;
        }
        break;
    // Display, Block, Rich and Color fields are never written here.
    default:
        return;
    }
    // A password counts as changed whenever one was typed; any other value is compared with the
    // row's value, or with empty when there is no row.
    const bool changed =
        f.kind == Kind::Password
            ? !isEmptyValue(value)
            : !sameValue(f.kind, value, m_source->hasRow() ? m_source->value(f.key) : QVariant());
    bool written = true;
    // Writing runs under the telling flag because the source may show its own refusal, which takes
    // the focus and would otherwise end the editing again.
    if (changed)
        tell([&] { written = write(e, value); }); // a refusal is told by the source
    if (!written) {
        refused();
        return;
    }
    // The field is shown again when its text may differ from the stored form: typed 1234,5 in a
    // field with two places is shown as "1.234,50", and pasted lines joined into one are shown
    // joined.
    if (changed || f.kind == Kind::Password || f.kind == Kind::Combo || f.kind == Kind::List ||
        (line && line->text() != typed))
        show(key); // in the form the row holds it ("1.234,50", a list entry's spelling)
    // edited is emitted on every take that is not refused, with changed telling whether anything
    // was written.
    emit edited(f.key, changed);
}

// Nothing is picked without a row; the dialog starts at white for an empty value, and a cancelled
// dialog gives an invalid colour and writes nothing.
void FieldBinder::pickColor(const QString &key) {
    const auto it = m_entries.constFind(key.toLower());
    if (it == m_entries.cend() || !m_source->hasRow())
        return;
    const QVariant v = m_source->value(key);
    const QColor c =
        Msg::getColor(it->widget, isEmptyValue(v) ? QColor(Qt::white) : winColorToQColor(v.toLongLong()));
    if (!c.isValid())
        return;
    const bool written = write(*it, qColorToWinColor(c));
    show(key);
    // The field is shown again in any case, and edited carries whether the write succeeded.
    emit edited(it->field.key, written);
}

// First the scope's own take-over runs; then each editable line in the order added is committed
// when pending and taken when typed in. The first refusal stops the loop and returns false, so the
// action does not proceed.
bool FieldBinder::takeOver() {
    if (!TGF::takeOverEdit(m_scope))
        return false;
    // A field typed into while its window was not the active one has no focus to lose.
    for (const QString &key : std::as_const(m_order)) {
        const Entry e = m_entries.value(key.toLower());
        auto *line = qobject_cast<QLineEdit *>(e.widget.data());
        if (auto *combo = qobject_cast<QComboBox *>(e.widget.data()))
            line = combo->lineEdit();
        if (!line || line->isReadOnly())
            continue;
        auto *typedInput = qobject_cast<TypedInput *>(line);
        const bool pending = typedInput && typedInput->isPending();
        if (pending && !typedInput->commit())
            return false;
        if (TGF::typedIn(line) || pending) {
            take(key);
            if (line->property("velmoRefused").toBool())
                return false;
        }
    }
    return true;
}

// A double click into a text view whose field has an open action runs it and is consumed; any
// other event passes on.
bool FieldBinder::eventFilter(QObject *obj, QEvent *ev) {
    if (ev->type() == QEvent::MouseButtonDblClick) {
        const auto it = m_entries.constFind(obj->property("velmoColumn").toString().toLower());
        if (it != m_entries.cend() && it->field.open) {
            it->field.open();
            return true;
        }
    }
    return QObject::eventFilter(obj, ev);
}
