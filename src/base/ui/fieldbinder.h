#pragma once
// The one field binder of the form windows. A window describes its fields as a table and
// lets the binder make the widgets, show the source's current row in them and write what
// is typed back through the source (a dataset row or a value object, base/fieldsource.h):
//
//   m_fields = new FieldBinder(m_source, this);     // e.g. DatasetSource over a Dataset
//   m_fields->addRows(form, {
//       {.caption = QStringLiteral("Nachname:"), .key = QStringLiteral("Nachname")},
//       {.caption = QStringLiteral("Eintrittsdatum:"), .key = QStringLiteral("Eintrittsdatum"),
//        .kind = FieldBinder::Kind::Date},
//   });
//   connect(m_fields, &FieldBinder::edited, this, &MyWindow::fieldLeft);
//   ... after every move to another row: m_fields->show();
//
// A row counts as changed from the first keystroke in any field (the source's beginEdit);
// the typed value is read and written when the field is left, Enter is pressed or an
// action takes over the edit in progress (TGF::takeOverEdit, run by every tool button,
// shortcut and window close). Dates are read by DateInput, times by TimeInput, numbers by
// Typed::number within the column's range (the source's numberRange); a
// refused text gets its message and the stored value back.
#include "base/fieldsource.h"
#include "base/typed.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QFormLayout;
class QWidget;

class FieldBinder : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        Text,     // one line (QLineEdit); the source's maxLength holds
        Secret,   // one line shown as dots
        Password, // a new password: the stored value is never shown, only "(gespeichert)";
                  // a typed text goes to `write` (to be hashed) and the field is emptied
        Number,   // a number typed with the German comma; `decimals` places shown (-1: as
                  // many as needed), 0 stores a whole number
        Date,     // DateInput with the century rule `dateKind`; stored as a date at 00:00
        Bool,     // a check box that carries the caption
        Combo,    // an editable list (ListCombo): an entry or any typed text
        List,     // a list: entries only
        Display,  // read only: text, a date (with the time when it has one), a number
        Block,    // read-only text of several lines
        Rich,     // read-only rich text; double-click runs `open` (the editor)
        Color,    // a button in the stored colour (0x00BBGGRR); a click picks another
        Time,     // a time of day (TimeInput, "HH:mm"; with seconds when `format` has them),
                  // written at every step and every typed time taken over
        Memo      // plain text of several lines (QPlainTextEdit), written at every change
    };

    struct Field {
        QString caption{}; // the label; a check box's text; named in messages
        QString key{};     // the column or accessor
        Kind kind = Kind::Text;
        int decimals = 0; // Number, Display
        QString name{};   // object name; "edt" + key when empty
        Typed::DateKind dateKind = Typed::DateKind::Other;
        bool readOnly = false;        // shown, not typed into (a check box disabled)
        bool live = false;            // Text: written at every keystroke; Date: at every step or pick
        bool byData = false;          // List: the value is the entry's data, not its text
        int maxLength = 0;            // Text, Combo: 0 takes the source's
        QWidget *beside = nullptr;    // addRows puts it to the right of the field
        QString tip{};                // tool tip
        std::function<void()> fill{}; // Combo, List: fills the entries when the user
                                      // comes to the list (keeping the current text)
        // Reads a typed text itself (Text, Combo, List): nullopt refuses it with `refused`.
        std::function<std::optional<QVariant>(const QString &)> parse{};
        QString refused{};
        // Writes a changed value itself instead of the source; false refuses it.
        std::function<bool(const QVariant &)> write{};
        std::function<void()> open{}; // Rich: double-click
        QString format{};             // Time: display format ("HH:mm" when empty)
        // Number: what the value may be; the source's column range when not given.
        std::optional<Typed::NumberRange> range{};
    };

    // The source outlives the binder. A window deletes its binder first in its destructor:
    // its fields end their editing while the window closes.
    FieldBinder(FieldSource *source, QObject *parent);

    // Makes the field's widget (a child of `parent`) and binds it.
    QWidget *add(const Field &field, QWidget *parent);
    // Makes the fields and adds one form row each: caption and widget (a check box
    // carries its caption), with the field's `beside` button to its right.
    void addRows(QFormLayout *form, const QList<Field> &fields);

    QWidget *widget(const QString &key) const;
    const Field *field(const QString &key) const;
    QStringList keys() const { return m_order; }

    // Shows the current row in every field; a field being typed into keeps its text while
    // the row is being edited. Without a row the fields are empty and, with
    // setDisabledWithoutRow, disabled.
    void show();
    void show(const QString &key);
    void setDisabledWithoutRow(bool on) { m_disableWithoutRow = on; }

    // Takes over the field being typed in the binder's window (TGF::takeOverEdit); false
    // when the typed text was refused.
    bool takeOver();

signals:
    // A field was left (Enter, focus out, take-over, a pick in a list, a click):
    // `changed` when a new value was written.
    void edited(const QString &key, bool changed);

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    struct Entry {
        Field field;
        QPointer<QWidget> widget;
    };
    void showEntry(const Entry &e);
    void typing(const QString &key, const QString &text);
    void take(const QString &key);
    void pickColor(const QString &key);
    bool write(const Entry &e, const QVariant &value);

    FieldSource *m_source;
    QHash<QString, Entry> m_entries; // lower-case key
    QStringList m_order;
    QWidget *m_scope = nullptr;
    bool m_showing = false;
    bool m_disableWithoutRow = false;
};
