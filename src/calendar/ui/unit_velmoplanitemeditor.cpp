#include "calendar/ui/unit_velmoplanitemeditor.h"

#include "base/clock.h"
#include "base/colors.h"
#include "base/gf.h"
#include "base/session.h"
#include "base/inifile.h"
#include "base/ui/dateinput.h"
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
#include <QTimeEdit>
#include <QToolButton>

namespace {
// The image of a kind: a small badge with its letter.
QIcon kindIcon(int kind) {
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
QString geometrySection() {
    return QStringLiteral("Abteilungen-") + TGF::getuserfromwindows();
}
QString geometryFile() {
    return QDir(session().programmpfad()).filePath(QStringLiteral("FORM.INI"));
}
} // namespace

TVelmoPlanItemEditor::TVelmoPlanItemEditor(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("VelmoPlanItemEditor"));
    setWindowTitle(QStringLiteral("Terminkalender"));
    auto *g = new QGridLayout(this);
    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    auto dateEdit = [this](const char *name) {
        auto *d = new DateInput(this);
        d->setObjectName(QLatin1String(name));
        d->setEmptyAllowed(false);
        return d;
    };
    auto timeEdit = [this](const char *name, const QString &format) {
        auto *t = new QTimeEdit(this);
        t->setObjectName(QLatin1String(name));
        t->setDisplayFormat(format);
        return t;
    };
    StartDateDateTimePicker = dateEdit("StartDateDateTimePicker");
    StartTimeDateTimePicker = timeEdit("StartTimeDateTimePicker", QStringLiteral("HH:mm"));
    EndDateDateTimePicker = dateEdit("EndDateDateTimePicker");
    EndTimeDateTimePicker = timeEdit("EndTimeDateTimePicker", QStringLiteral("HH:mm"));
    g->addWidget(label(QStringLiteral("&Datum von"), StartDateDateTimePicker), 0, 0);
    g->addWidget(StartDateDateTimePicker, 0, 1);
    g->addWidget(label(QStringLiteral("&von "), StartTimeDateTimePicker), 0, 2);
    g->addWidget(StartTimeDateTimePicker, 0, 3);
    g->addWidget(label(QStringLiteral("D&atum bis"), EndDateDateTimePicker), 1, 0);
    g->addWidget(EndDateDateTimePicker, 1, 1);
    g->addWidget(label(QStringLiteral("b&is"), EndTimeDateTimePicker), 1, 2);
    g->addWidget(EndTimeDateTimePicker, 1, 3);

    WarningPanel = new QLabel(QStringLiteral("Achtung! Termin liegt in Vergangenheit"), this);
    WarningPanel->setObjectName(QStringLiteral("WarningPanel"));
    WarningPanel->setStyleSheet(QStringLiteral("background: #FFE0E0; color: #B00000; font-weight: bold; padding: 3px;"));
    WarningPanel->setAlignment(Qt::AlignCenter);
    WarningPanel->hide();
    g->addWidget(WarningPanel, 2, 0, 1, 4);

    SubjectEdit = new QLineEdit(this);
    SubjectEdit->setObjectName(QStringLiteral("SubjectEdit"));
    SubjectEdit->setMaxLength(255);
    g->addWidget(label(QStringLiteral("&Betreff :"), SubjectEdit), 3, 0);
    g->addWidget(SubjectEdit, 3, 1, 1, 3);
    NotesMemo = new QPlainTextEdit(this);
    NotesMemo->setObjectName(QStringLiteral("NotesMemo"));
    NotesMemo->setTabChangesFocus(true);
    g->addWidget(label(QStringLiteral("Hi&nweis "), NotesMemo), 4, 0, Qt::AlignTop);
    g->addWidget(NotesMemo, 4, 1, 1, 3);

    ReminderCheckBox = new QCheckBox(QStringLiteral("Erinnerun&g"), this);
    ReminderCheckBox->setObjectName(QStringLiteral("ReminderCheckBox"));
    ReminderDateTimePicker = timeEdit("ReminderDateTimePicker", QStringLiteral("HH:mm:ss"));
    ReminderDateTimePicker->setToolTip(QStringLiteral("Vorlaufzeit der Erinnerung (Stunden:Minuten:Sekunden)"));
    g->addWidget(ReminderCheckBox, 5, 0);
    g->addWidget(ReminderDateTimePicker, 5, 1);
    checkAllDayEvent = new QCheckBox(QStringLiteral("Ganztägiges Ereignis "), this);
    checkAllDayEvent->setObjectName(QStringLiteral("checkAllDayEvent"));
    g->addWidget(checkAllDayEvent, 5, 2, 1, 2);

    ShapeComboBox = new QComboBox(this);
    ShapeComboBox->setObjectName(QStringLiteral("ShapeComboBox"));
    ShapeComboBox->addItems({QStringLiteral("Rectangular"), QStringLiteral("Rounded"), QStringLiteral("Hexagon"),
                             QStringLiteral("Custom")});
    g->addWidget(label(QStringLiteral("&Form"), ShapeComboBox), 6, 0);
    g->addWidget(ShapeComboBox, 6, 1);
    BaseColorPanel = new QPushButton(this);
    BaseColorPanel->setObjectName(QStringLiteral("BaseColorPanel"));
    BaseColorPanel->setMinimumWidth(80);
    g->addWidget(label(QStringLiteral("Farb&e"), BaseColorPanel), 6, 2);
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
    connect(StartTimeDateTimePicker, &QTimeEdit::timeChanged, this, [this] { startTimeChanged(); });
    connect(EndTimeDateTimePicker, &QTimeEdit::timeChanged, this, [this] { endTimeChanged(); });
    connect(StartDateDateTimePicker, &DateInput::dateChanged, this, [this] {
        if (!m_loading)
            UpdateWarning();
    });
    connect(ReminderCheckBox, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(checkAllDayEvent, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(BaseColorPanel, &QPushButton::clicked, this, [this] {
        const QColor c = Msg::getColor(this, winColorToQColor(m_color));
        if (c.isValid())
            setColor(int(qColorToWinColor(c)));
    });
    connect(btn3set, &QToolButton::clicked, this, [this] {
        const int kind = lblTag->text().toInt();
        if (kind == 0 && !lblURL->text().isEmpty())
            setKind(3);
        else if (kind == 3)
            setKind(0);
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { editRecurrence(); });
    resize(560, 420);
}

TVelmoPlanItemEditor::~TVelmoPlanItemEditor() = default;

void TVelmoPlanItemEditor::setColor(int bgr) {
    m_color = bgr;
    BaseColorPanel->setStyleSheet(QStringLiteral("background: %1;").arg(winColorToQColor(bgr).name()));
}

void TVelmoPlanItemEditor::setKind(int kind) {
    lblTag->setText(QString::number(kind));
    lblArt->setText(Kalender::kindCaption(kind));
    btn3set->setIcon(kindIcon(kind));
}

QDateTime TVelmoPlanItemEditor::startTime() const {
    return QDateTime(StartDateDateTimePicker->date(), StartTimeDateTimePicker->time());
}

QDateTime TVelmoPlanItemEditor::endTime() const {
    return QDateTime(EndDateDateTimePicker->date(), EndTimeDateTimePicker->time());
}

void TVelmoPlanItemEditor::ItemToForm(const PlannerItem &item) {
    m_loading = true;
    SubjectEdit->setText(item.subject);
    StartDateDateTimePicker->setDate(item.start.date());
    StartTimeDateTimePicker->setTime(item.start.time());
    EndDateDateTimePicker->setDate(item.end.date());
    EndTimeDateTimePicker->setTime(item.end.time());
    NotesMemo->setPlainText(item.text.trimmed().isEmpty() ? QString() : item.text);
    ShapeComboBox->setCurrentIndex(qBound(0, item.shape, 3));
    ReminderCheckBox->setChecked(item.reminder);
    m_lead = item.reminderMinutes;
    ReminderDateTimePicker->setTime(Kalender::leadTime(item.reminderMinutes));
    setColor(item.color);
    checkAllDayEvent->setChecked(item.inHeader);
    lblURL->setText(item.url);
    lblAttach->setText(item.attachment);
    m_recurrency = item.recurrency;
    const std::optional<Recurrence::Rule> rule = Recurrence::fromText(m_recurrency);
    lblSerie->setText(rule ? Recurrence::describe(*rule)
                           : (m_recurrency.isEmpty() ? QString() : QStringLiteral("Serie (unbekanntes Muster)")));
    setKind(item.tag);
    m_loading = false;
}

void TVelmoPlanItemEditor::FormToItem(PlannerItem &item) const {
    item.subject = SubjectEdit->text();
    item.start = startTime();
    item.end = endTime();
    item.text = NotesMemo->toPlainText();
    item.shape = ShapeComboBox->currentIndex();
    item.reminder = ReminderCheckBox->isChecked();
    // A lead of a day or more stays as stored unless the user changed the picker.
    const QTime shown = ReminderDateTimePicker->time();
    item.reminderMinutes = shown == Kalender::leadTime(m_lead) ? m_lead : Kalender::leadMinutes(shown);
    item.color = m_color;
    item.inHeader = checkAllDayEvent->isChecked();
    item.url = lblURL->text();
    item.attachment = lblAttach->text();
    item.tag = lblTag->text().toInt();
    item.recurrency = m_recurrency;
}

void TVelmoPlanItemEditor::UpdateControls() {
    ReminderDateTimePicker->setEnabled(ReminderCheckBox->isChecked());
}

void TVelmoPlanItemEditor::UpdateWarning() {
    WarningPanel->setVisible(Kalender::inPast(startTime(), Clock::now()));
}

void TVelmoPlanItemEditor::startTimeChanged() {
    if (m_loading)
        return;
    const Kalender::Times t = Kalender::startChanged({startTime(), endTime()});
    m_loading = true;
    StartTimeDateTimePicker->setTime(t.start.time());
    EndDateDateTimePicker->setDate(t.end.date());
    EndTimeDateTimePicker->setTime(t.end.time());
    m_loading = false;
    UpdateWarning();
}

void TVelmoPlanItemEditor::endTimeChanged() {
    if (m_loading)
        return;
    const Kalender::Times t = Kalender::endChanged({startTime(), endTime()});
    m_loading = true;
    StartDateDateTimePicker->setDate(t.start.date());
    StartTimeDateTimePicker->setTime(t.start.time());
    m_loading = false;
    UpdateWarning();
}

void TVelmoPlanItemEditor::editRecurrence() {
    TRecurrenceDialog d(this);
    d.setRule(Recurrence::fromText(m_recurrency).value_or(Recurrence::Rule{}), StartDateDateTimePicker->date());
    if (d.exec() != QDialog::Accepted)
        return;
    const Recurrence::Rule rule = d.rule();
    m_recurrency = Recurrence::toText(rule);
    lblSerie->setText(rule.freq == Recurrence::Freq::None ? QString() : Recurrence::describe(rule));
}

void TVelmoPlanItemEditor::accept() {
    const QString problem = Kalender::checkTimes(startTime(), endTime());
    if (!problem.isEmpty()) {
        Msg::warning(this, problem);
        return;
    }
    QDialog::accept();
}

void TVelmoPlanItemEditor::done(int r) {
    saveGeometryIni();
    QDialog::done(r);
}

void TVelmoPlanItemEditor::saveGeometryIni() const {
    IniFile ini(geometryFile());
    const QRect g = geometry();
    ini.replaceSection(geometrySection(), {{QStringLiteral("Left"), QString::number(g.left())},
                                           {QStringLiteral("Top"), QString::number(g.top())},
                                           {QStringLiteral("Right"), QString::number(g.right() + 1)},
                                           {QStringLiteral("Bottom"), QString::number(g.bottom() + 1)},
                                           {QStringLiteral("Maximized"), QStringLiteral("0")}});
}

void TVelmoPlanItemEditor::restoreGeometryIni() {
    const IniFile ini(geometryFile());
    const QString sec = geometrySection();
    if (!ini.valueExists(sec, QStringLiteral("Left"))) {
        if (QScreen *s = screen())
            move(s->availableGeometry().center() - rect().center());
        return;
    }
    const int l = ini.readInteger(sec, QStringLiteral("Left"));
    const int t = ini.readInteger(sec, QStringLiteral("Top"));
    const int r = ini.readInteger(sec, QStringLiteral("Right"));
    const int b = ini.readInteger(sec, QStringLiteral("Bottom"));
    if (r - l >= 200 && b - t >= 150)
        setGeometry(l, t, r - l, b - t);
}

bool TVelmoPlanItemEditor::edit(QWidget *parent, PlannerItem &item, bool typing) {
    TVelmoPlanItemEditor d(parent);
    d.ItemToForm(item);
    d.UpdateControls();
    d.restoreGeometryIni();
    if (typing) {
        d.NotesMemo->setFocus();
        d.NotesMemo->moveCursor(QTextCursor::End);
    }
    if (d.exec() != QDialog::Accepted)
        return false;
    d.FormToItem(item);
    return true;
}
