/*
 * Builds and runs the appointment editor dialog. A FieldBinder ties each input widget to a key
 * whose accessor reads or writes one part of the working copy m_item. ItemToForm loads that copy
 * and pushes it to the widgets, takeOver pulls edits back into it, and FormToItem copies the
 * editable members out to the caller's item. Time pickers trigger the Calendar start and end
 * rules, which rewrite m_item and push it back to the widgets. edit() fills, sizes and runs the
 * dialog on the stack, and every close stores the window rectangle for the current user in
 * FORM.INI.
 */
#include "calendar/ui/unit_velmoplanitemeditor.h"

#include "base/clock.h"
#include "base/colors.h"
#include "base/gf.h"
#include "base/session.h"
#include "base/inifile.h"
#include "base/localzone.h"
#include "base/ui/dateinput.h"
#include "base/ui/fieldbinder.h"
#include "base/ui/msgbox.h"
#include "calendar/kalender.h"
#include "platform/recurrence.h"
#include "platform/ui/recurrencedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

namespace {
// The image of a kind: a small badge with its letter.
QIcon kindIcon(int kind) {
    // Kind 3 gets a green badge with "A" and every other kind a blue one with "T". The 20-pixel
    // image is drawn again on each call.
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(kind == 3 ? QColor(0, 140, 70) : QColor(40, 90, 180));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 18, 18);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, kind == 3 ? QStringLiteral("A") : QStringLiteral("T"));
    return QIcon(pm);
}
// The section name includes the user name from TGF::getuserfromwindows, so each user keeps their
// own editor rectangle in the shared file.
QString geometrySection() {
    return QStringLiteral("Abteilungen-") + TGF::getuserfromwindows();
}
// FORM.INI lies in the session's program directory.
QString geometryFile() {
    return QDir(session().programmpfad()).filePath(QStringLiteral("FORM.INI"));
}
} // namespace

TVelmoPlanItemEditor::TVelmoPlanItemEditor(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("VelmoPlanItemEditor"));
    setWindowTitle(QStringLiteral("Terminkalender"));

    // The item being edited: the fields write into this copy, OK hands it back.
    using Item = PlannerItem;
    using Accessor = ValueSource<Item>::Accessor;
    // Date and time pickers edit the two halves of one QDateTime. Each writer keeps the other half
    // and rebuilds the value through LocalZone::dateTime, so setting the date of a 09:30 start to
    // the 12th gives the 12th at 09:30.
    const auto datePart = [](QDateTime Item::*at) {
        return Accessor{[at](const Item &i) { return QVariant((i.*at).date()); },
                        [at](Item &i, const QVariant &v) { i.*at = LocalZone::dateTime(v.toDate(), (i.*at).time()); }};
    };
    const auto timePart = [](QDateTime Item::*at) {
        return Accessor{[at](const Item &i) { return QVariant((i.*at).time()); },
                        [at](Item &i, const QVariant &v) { i.*at = LocalZone::dateTime((i.*at).date(), v.toTime()); }};
    };
    // The source reads a copy of m_item, and its writer replaces m_item whole. Every accessor
    // below works on that copy. Notes made only of whitespace read as empty. A shape outside 0..3
    // shows clamped, so 7 shows as 3 and -2 as 0.
    m_source = std::make_unique<ValueSource<Item>>(
        [this] { return std::optional<Item>(m_item); },
        [this](const Item &i) {
            m_item = i;
            return true;
        },
        [] { return true; },
        QList<std::pair<QString, Accessor>>{
            {QStringLiteral("StartDate"), datePart(&Item::start)},
            {QStringLiteral("StartTime"), timePart(&Item::start)},
            {QStringLiteral("EndDate"), datePart(&Item::end)},
            {QStringLiteral("EndTime"), timePart(&Item::end)},
            {QStringLiteral("Subject"), member(&Item::subject)},
            {QStringLiteral("Notes"),
             {[](const Item &i) { return QVariant(i.text.trimmed().isEmpty() ? QString() : i.text); },
              [](Item &i, const QVariant &v) { i.text = v.toString(); }}},
            {QStringLiteral("Reminder"), member(&Item::reminder)},
            // A lead of a day or more stays as loaded unless the picker shows another time.
            {QStringLiteral("ReminderTime"),
             {[](const Item &i) { return QVariant(Calendar::leadTime(i.reminderMinutes)); },
              [this](Item &i, const QVariant &v) {
                  // Example: a loaded lead of 1500 minutes sets m_lead to 1500. If the picker
                  // still shows leadTime(1500) at takeover, 1500 stays; any other picked time
                  // becomes leadMinutes of that time. m_lead is set only in ItemToForm.
                  i.reminderMinutes =
                      v.toTime() == Calendar::leadTime(m_lead) ? m_lead : Calendar::leadMinutes(v.toTime());
              }}},
            {QStringLiteral("AllDay"), member(&Item::inHeader)},
            {QStringLiteral("Shape"),
             {[](const Item &i) { return QVariant(qBound(0, i.shape, 3)); },
              [](Item &i, const QVariant &v) { i.shape = v.toInt(); }}},
            {QStringLiteral("Color"), member(&Item::color)}});
    // The binder gets the source as a raw pointer, so m_source must outlive it; the destructor
    // ensures this.
    m_fields = new FieldBinder(m_source.get(), this);

    using Kind = FieldBinder::Kind;
    // Each add returns the widget it made for the field's kind, and the casts below rely on that
    // match: Date gives a DateInput, Time a TimeInput, Memo a QPlainTextEdit, Bool a QCheckBox,
    // List a QComboBox, Color a QPushButton, and no kind a QLineEdit.
    const auto field = [this](FieldBinder::Field f) { return m_fields->add(f, this); };
    StartDateDateTimePicker = static_cast<DateInput *>(field({.caption = QStringLiteral("&Datum von"),
                                                              .key = QStringLiteral("StartDate"), .kind = Kind::Date,
                                                              .name = QStringLiteral("StartDateDateTimePicker"),
                                                              .live = true}));
    StartTimeDateTimePicker = static_cast<TimeInput *>(field({.caption = QStringLiteral("&von "),
                                                              .key = QStringLiteral("StartTime"), .kind = Kind::Time,
                                                              .name = QStringLiteral("StartTimeDateTimePicker")}));
    EndDateDateTimePicker = static_cast<DateInput *>(field({.caption = QStringLiteral("D&atum bis"),
                                                            .key = QStringLiteral("EndDate"), .kind = Kind::Date,
                                                            .name = QStringLiteral("EndDateDateTimePicker"),
                                                            .live = true}));
    EndTimeDateTimePicker = static_cast<TimeInput *>(field({.caption = QStringLiteral("b&is"),
                                                            .key = QStringLiteral("EndTime"), .kind = Kind::Time,
                                                            .name = QStringLiteral("EndTimeDateTimePicker")}));
    SubjectEdit = static_cast<QLineEdit *>(field(
        {.caption = QStringLiteral("&Betreff :"), .key = QStringLiteral("Subject"), .name = QStringLiteral("SubjectEdit"),
         .maxLength = 255}));
    NotesMemo = static_cast<QPlainTextEdit *>(field({.caption = QStringLiteral("Hi&nweis "), .key = QStringLiteral("Notes"),
                                                     .kind = Kind::Memo, .name = QStringLiteral("NotesMemo")}));
    ReminderCheckBox = static_cast<QCheckBox *>(field({.caption = QStringLiteral("Erinnerun&g"),
                                                       .key = QStringLiteral("Reminder"), .kind = Kind::Bool,
                                                       .name = QStringLiteral("ReminderCheckBox")}));
    ReminderDateTimePicker = static_cast<TimeInput *>(
        field({.caption = QStringLiteral("Erinnerung"), .key = QStringLiteral("ReminderTime"), .kind = Kind::Time,
               .name = QStringLiteral("ReminderDateTimePicker"),
               .tip = QStringLiteral("Vorlaufzeit der Erinnerung (Stunden:Minuten:Sekunden)"),
               .format = QStringLiteral("HH:mm:ss")}));
    checkAllDayEvent = static_cast<QCheckBox *>(field({.caption = QStringLiteral("Ganztägiges Ereignis "),
                                                       .key = QStringLiteral("AllDay"), .kind = Kind::Bool,
                                                       .name = QStringLiteral("checkAllDayEvent")}));
    ShapeComboBox = static_cast<QComboBox *>(field({.caption = QStringLiteral("&Form"), .key = QStringLiteral("Shape"),
                                                    .kind = Kind::List, .name = QStringLiteral("ShapeComboBox"),
                                                    .byData = true}));
    BaseColorPanel = static_cast<QPushButton *>(field({.caption = QStringLiteral("Farb&e"), .key = QStringLiteral("Color"),
                                                       .kind = Kind::Color, .name = QStringLiteral("BaseColorPanel")}));
    // Both dates must hold a value. These captions omit the ampersand mnemonics the labels use.
    for (DateInput *d : {StartDateDateTimePicker, EndDateDateTimePicker}) {
        d->setEmptyAllowed(false);
        d->setCaption(d == StartDateDateTimePicker ? QStringLiteral("Datum von") : QStringLiteral("Datum bis"));
    }
    NotesMemo->setTabChangesFocus(true);
    // The combo's item data is the index 0..3. The Shape field matches by data, so the accessor
    // reads and writes that number.
    const char *const shapes[] = {"Rectangular", "Rounded", "Hexagon", "Custom"};
    for (int i = 0; i < 4; ++i)
        ShapeComboBox->addItem(QLatin1String(shapes[i]), i);

    // Layout: labels with their mnemonics beside the fields.
    auto *g = new QGridLayout(this);
    // A label takes its text from the binder field registered under the key in the widget's
    // velmoColumn property. The widget becomes its buddy, so the & mnemonic moves focus to the
    // widget.
    const auto label = [this](QWidget *buddy) {
        auto *l = new QLabel(m_fields->field(buddy->property("velmoColumn").toString())->caption, this);
        l->setBuddy(buddy);
        return l;
    };
    g->addWidget(label(StartDateDateTimePicker), 0, 0);
    g->addWidget(StartDateDateTimePicker, 0, 1);
    g->addWidget(label(StartTimeDateTimePicker), 0, 2);
    g->addWidget(StartTimeDateTimePicker, 0, 3);
    g->addWidget(label(EndDateDateTimePicker), 1, 0);
    g->addWidget(EndDateDateTimePicker, 1, 1);
    g->addWidget(label(EndTimeDateTimePicker), 1, 2);
    g->addWidget(EndTimeDateTimePicker, 1, 3);

    // Hidden until UpdateWarning finds the start in the past; it spans all four columns.
    WarningPanel = new QLabel(QStringLiteral("Achtung! Termin liegt in Vergangenheit"), this);
    WarningPanel->setObjectName(QStringLiteral("WarningPanel"));
    WarningPanel->setStyleSheet(QStringLiteral("background: #FFE0E0; color: #B00000; font-weight: bold; padding: 3px;"));
    WarningPanel->setAlignment(Qt::AlignCenter);
    WarningPanel->hide();
    g->addWidget(WarningPanel, 2, 0, 1, 4);

    g->addWidget(label(SubjectEdit), 3, 0);
    g->addWidget(SubjectEdit, 3, 1, 1, 3);
    g->addWidget(label(NotesMemo), 4, 0, Qt::AlignTop);
    g->addWidget(NotesMemo, 4, 1, 1, 3);
    g->addWidget(ReminderCheckBox, 5, 0);
    g->addWidget(ReminderDateTimePicker, 5, 1);
    g->addWidget(checkAllDayEvent, 5, 2, 1, 2);
    g->addWidget(label(ShapeComboBox), 6, 0);
    g->addWidget(ShapeComboBox, 6, 1);
    g->addWidget(label(BaseColorPanel), 6, 2);
    g->addWidget(BaseColorPanel, 6, 3);

    auto *kindRow = new QHBoxLayout;
    btn3set = new QToolButton(this);
    btn3set->setObjectName(QStringLiteral("btn3set"));
    btn3set->setToolTip(QStringLiteral("klicken & zwischen Termin & Aktivität wechseln / click for change term & activity "));
    lblArt = new QLabel(QStringLiteral("..."), this);
    lblArt->setObjectName(QStringLiteral("lblArt"));
    kindRow->addWidget(btn3set);
    kindRow->addWidget(lblArt, 1);
    g->addLayout(kindRow, 7, 0, 1, 2);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Serie..."));
    SpeedButton1->setToolTip(QStringLiteral("Terminserie festlegen"));
    lblSerie = new QLabel(this);
    lblSerie->setObjectName(QStringLiteral("lblSerie"));
    g->addWidget(SpeedButton1, 7, 2);
    g->addWidget(lblSerie, 7, 3);

    // These labels stay hidden. setKind and ItemToForm keep their text in step with m_item; lblTag
    // starts at "0".
    lblTag = new QLabel(QStringLiteral("0"), this);
    lblTag->setObjectName(QStringLiteral("lblTag"));
    lblURL = new QLabel(this);
    lblURL->setObjectName(QStringLiteral("lblURL"));
    lblAttach = new QLabel(this);
    lblAttach->setObjectName(QStringLiteral("lblAttach"));
    for (QLabel *l : {lblTag, lblURL, lblAttach})
        l->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancBtn->setObjectName(QStringLiteral("CancBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancBtn);
    g->addLayout(buttons, 8, 0, 1, 4);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The time rules run as a picker changes.
    connect(m_fields, &FieldBinder::edited, this, [this](const QString &key, bool changed) {
        // Start and end time edits run their rules only when the value really changed. A start
        // date change only rechecks the past warning. Both boxes refresh the picker's enabled
        // state on any edit, changed or not. An end date change runs nothing extra.
        if (key == QLatin1String("StartTime") && changed)
            startTimeChanged();
        else if (key == QLatin1String("EndTime") && changed)
            endTimeChanged();
        else if (key == QLatin1String("StartDate") && changed)
            UpdateWarning();
        else if (key == QLatin1String("Reminder") || key == QLatin1String("AllDay"))
            UpdateControls();
    });
    // Toggles between kind 0 and kind 3. Switching from 0 needs a URL on the item; switching back
    // from 3 always works. Any other kind is left as it is.
    connect(btn3set, &QToolButton::clicked, this, [this] {
        if (m_item.tag == 0 && !m_item.url.isEmpty())
            setKind(3);
        else if (m_item.tag == 3)
            setKind(0);
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { editRecurrence(); });
    resize(560, 420);
}

// As a Qt child the binder would otherwise be deleted in the QObject destructor, after m_source
// and m_item are already gone.
TVelmoPlanItemEditor::~TVelmoPlanItemEditor() {
    delete m_fields; // before the item it writes into
}

// Keeps m_item.tag, the hidden lblTag, the kind caption and the button icon in step, so setKind(3)
// also shows the green "A" badge.
void TVelmoPlanItemEditor::setKind(int kind) {
    m_item.tag = kind;
    lblTag->setText(QString::number(kind));
    lblArt->setText(Calendar::kindCaption(kind));
    btn3set->setIcon(kindIcon(kind));
}

QDateTime TVelmoPlanItemEditor::startTime() const {
    return m_item.start;
}

QDateTime TVelmoPlanItemEditor::endTime() const {
    return m_item.end;
}

void TVelmoPlanItemEditor::ItemToForm(const PlannerItem &item) {
    // The box states are read before loading so the code can tell whether loading flipped either
    // one.
    const bool reminder = ReminderCheckBox->isChecked(), allDay = checkAllDayEvent->isChecked();
    m_item = item;
    // m_lead keeps the loaded lead so the ReminderTime writer can restore it when the picker is
    // left alone.
    m_lead = item.reminderMinutes;
    // show pushes every field of m_item to its widget.
    m_fields->show();
    lblURL->setText(item.url);
    lblAttach->setText(item.attachment);
    const std::optional<Recurrence::Rule> rule = Recurrence::fromText(item.recurrency);
    // Recurrence text that cannot be parsed stays in m_item and is only labelled as an unknown
    // pattern. Empty text leaves the label blank.
    lblSerie->setText(rule ? Recurrence::describe(*rule)
                           : (item.recurrency.isEmpty() ? QString() : QStringLiteral("Serie (unbekanntes Muster)")));
    setKind(item.tag);
    // Loading that changes either box switches the reminder time as a click does.
    if (reminder != item.reminder || allDay != item.inHeader)
        UpdateControls();
}

void TVelmoPlanItemEditor::FormToItem(PlannerItem &item) const {
    // takeOver first pulls the widget values into m_item. This works in a const method because the
    // binder is held by pointer.
    m_fields->takeOver();
    // Only members the dialog can change are copied. Any other member of item, such as customer
    // number or object reference, keeps its value.
    item.subject = m_item.subject;
    item.start = m_item.start;
    item.end = m_item.end;
    // Notes made only of whitespace are stored as empty.
    item.text = m_item.text.trimmed().isEmpty() ? QString() : m_item.text;
    item.shape = m_item.shape;
    item.reminder = m_item.reminder;
    item.reminderMinutes = m_item.reminderMinutes;
    item.color = m_item.color;
    item.inHeader = m_item.inHeader;
    item.url = m_item.url;
    item.attachment = m_item.attachment;
    item.tag = m_item.tag;
    item.recurrency = m_item.recurrency;
}

void TVelmoPlanItemEditor::UpdateControls() {
    // Only the reminder box decides here; the all-day box triggers the call but does not enter
    // into it.
    ReminderDateTimePicker->setEnabled(ReminderCheckBox->isChecked());
}

void TVelmoPlanItemEditor::UpdateWarning() {
    // The start is compared with Clock::now() only when this runs, so the warning changes only on
    // a start edit or a load.
    WarningPanel->setVisible(Calendar::inPast(startTime(), Clock::now()));
}

void TVelmoPlanItemEditor::startTimeChanged() {
    // Only the time of the adjusted start is taken, so the start date stays as picked. The end is
    // replaced whole, date included. show then pushes the new values to the pickers.
    const Calendar::Times t = Calendar::startChanged({startTime(), endTime()});
    m_item.start.setTime(t.start.time());
    m_item.end = t.end;
    m_fields->show();
    UpdateWarning();
}

void TVelmoPlanItemEditor::endTimeChanged() {
    // Unlike the start rule, both start and end are taken whole from the result.
    const Calendar::Times t = Calendar::endChanged({startTime(), endTime()});
    m_item.start = t.start;
    m_item.end = t.end;
    m_fields->show();
    UpdateWarning();
}

void TVelmoPlanItemEditor::editRecurrence() {
    TRecurrenceDialog d(this);
    // An empty or unparseable rule opens the dialog with a default Rule. The item's start date is
    // passed along with it.
    d.setRule(Recurrence::fromText(m_item.recurrency).value_or(Recurrence::Rule{}), m_item.start.date());
    if (d.exec() != QDialog::Accepted)
        return;
    const Recurrence::Rule rule = d.rule();
    // The new rule text goes through keepZone together with the old text before replacing
    // m_item.recurrency. Cancelling leaves the text unchanged.
    m_item.recurrency = Recurrence::keepZone(m_item.recurrency, Recurrence::toText(rule));
    // A rule with Freq::None clears the label.
    lblSerie->setText(rule.freq == Recurrence::Freq::None ? QString() : Recurrence::describe(rule));
}

void TVelmoPlanItemEditor::accept() {
    // Each early return keeps the dialog open with what was typed. That happens when takeover
    // fails, when Calendar::checkTimes reports a problem (shown as a warning), or when the save
    // answers false.
    if (!m_fields->takeOver())
        return;
    const QString problem = Calendar::checkTimes(startTime(), endTime());
    if (!problem.isEmpty()) {
        Msg::warning(this, problem);
        return;
    }
    if (m_save) {
        // The save gets a copy of m_item run through FormToItem, so it sees the same values edit()
        // later writes back, trimmed notes included.
        PlannerItem typed = m_item;
        FormToItem(typed);
        if (!m_save(typed))
            return;
    }
    QDialog::accept();
}

void TVelmoPlanItemEditor::done(int r) {
    // Runs on OK, Cancel and Escape alike, so the rectangle is stored on every close.
    saveGeometryIni();
    QDialog::done(r);
}

void TVelmoPlanItemEditor::saveGeometryIni() const {
    IniFile ini(geometryFile());
    const QRect g = geometry();
    // Right and Bottom are stored one past the last pixel. Left 100 with width 560 gives right()
    // 659, stored as 660, and restoring reads 660 - 100 = 560 back. Maximized is always written as
    // 0, and the whole section is replaced.
    ini.replaceSection(geometrySection(), {{QStringLiteral("Left"), QString::number(g.left())},
                                           {QStringLiteral("Top"), QString::number(g.top())},
                                           {QStringLiteral("Right"), QString::number(g.right() + 1)},
                                           {QStringLiteral("Bottom"), QString::number(g.bottom() + 1)},
                                           {QStringLiteral("Maximized"), QStringLiteral("0")}});
}

void TVelmoPlanItemEditor::restoreGeometryIni() {
    const IniFile ini(geometryFile());
    const QString sec = geometrySection();
    // Without a stored Left, the dialog is centred on its screen at its current size.
    if (!ini.valueExists(sec, QStringLiteral("Left"))) {
        if (QScreen *s = screen())
            move(s->availableGeometry().center() - rect().center());
        return;
    }
    const int l = ini.readInteger(sec, QStringLiteral("Left"));
    const int t = ini.readInteger(sec, QStringLiteral("Top"));
    const int r = ini.readInteger(sec, QStringLiteral("Right"));
    const int b = ini.readInteger(sec, QStringLiteral("Bottom"));
    // A stored rectangle smaller than 200 by 150 is ignored, and the dialog keeps its current size
    // and position. For example, Left 100 and Right 250 give width 150.
    if (r - l >= 200 && b - t >= 150)
        setGeometry(l, t, r - l, b - t);
}

bool TVelmoPlanItemEditor::edit(QWidget *parent, PlannerItem &item, bool typing,
                                const std::function<bool(const PlannerItem &)> &save) {
    // The dialog lives on the stack for this one call only.
    TVelmoPlanItemEditor d(parent);
    // m_save is set before exec because accept reads it.
    d.m_save = save;
    d.ItemToForm(item);
    // Called unconditionally because ItemToForm only updates the picker when loading flipped a
    // box.
    d.UpdateControls();
    d.restoreGeometryIni();
    if (typing) {
        d.NotesMemo->setFocus();
        d.NotesMemo->moveCursor(QTextCursor::End);
    }
    if (d.exec() != QDialog::Accepted)
        return false;
    // item is written only on OK; Cancel leaves the caller's item untouched.
    d.FormToItem(item);
    return true;
}
