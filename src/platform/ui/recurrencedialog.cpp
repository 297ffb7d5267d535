/*
 * Builds the dialog that edits a Recurrence::Rule: a pattern with an interval, pattern-specific
 * fields on a stacked widget, how the series ends, and a list of exception dates. setRule loads a
 * rule into the widgets, proposing values from the start date when the rule has no pattern; rule()
 * reads every widget back into a new Rule. Combo indices and button ids double as the Freq and End
 * values, so their order has to match those enums.
 */
#include "platform/ui/recurrencedialog.h"

#include "base/ui/dateinput.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Recurrence;

namespace {
// Index 0 is Monday, i.e. QDate::dayOfWeek minus one; the checkboxes, the weekday combo and the
// rule's weekday numbers 1–7 all rely on this order.
const char *const kDayNames[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
}

TRecurrenceDialog::TRecurrenceDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RecurrencyDialog"));
    setWindowTitle(QStringLiteral("Terminserie"));
    auto *lay = new QVBoxLayout(this);

    auto *pattern = new QGroupBox(QStringLiteral("Wiederholungsmuster"), this);
    auto *pf = new QFormLayout(pattern);
    cmbMuster = new QComboBox(pattern);
    cmbMuster->setObjectName(QStringLiteral("cmbMuster"));
    // The entry index is cast straight to Freq in updatePages and rule(); index 0 is Freq::None.
    cmbMuster->addItems({QStringLiteral("keine Wiederholung"), QStringLiteral("täglich"), QStringLiteral("wöchentlich"),
                         QStringLiteral("monatlich am Tag"), QStringLiteral("monatlich am Wochentag"),
                         QStringLiteral("jährlich")});
    pf->addRow(QStringLiteral("Muster:"), cmbMuster);
    spinIntervall = new QSpinBox(pattern);
    spinIntervall->setObjectName(QStringLiteral("spinIntervall"));
    spinIntervall->setRange(1, 99);
    pf->addRow(QStringLiteral("Alle:"), spinIntervall);
    m_pages = new QStackedWidget(pattern);
    // updatePages chooses among these pages: 0 empty, 1 weekdays, 2 day of month (with the month
    // for yearly), 3 nth weekday.
    m_pages->addWidget(new QWidget(m_pages)); // none, daily
    auto *week = new QWidget(m_pages);
    auto *wl = new QGridLayout(week);
    wl->setContentsMargins(0, 0, 0, 0);
    for (int d = 0; d < 7; ++d) {
        auto *c = new QCheckBox(QLatin1String(kDayNames[d]), week);
        c->setObjectName(QStringLiteral("chkTag%1").arg(d + 1));
        chkWochentage << c;
        // Four per row: Montag to Donnerstag on row 0, Freitag to Sonntag on row 1.
        wl->addWidget(c, d / 4, d % 4);
    }
    m_pages->addWidget(week);
    auto *monthDay = new QWidget(m_pages);
    auto *ml = new QHBoxLayout(monthDay);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(new QLabel(QStringLiteral("am Tag"), monthDay));
    spinMonatstag = new QSpinBox(monthDay);
    spinMonatstag->setObjectName(QStringLiteral("spinMonatstag"));
    spinMonatstag->setRange(1, 31);
    ml->addWidget(spinMonatstag);
    ml->addWidget(new QLabel(QStringLiteral("im Monat"), monthDay));
    spinMonat = new QSpinBox(monthDay);
    spinMonat->setObjectName(QStringLiteral("spinMonat"));
    spinMonat->setRange(1, 12);
    ml->addWidget(spinMonat);
    ml->addStretch();
    m_pages->addWidget(monthDay);
    auto *nth = new QWidget(m_pages);
    auto *nl = new QHBoxLayout(nth);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->addWidget(new QLabel(QStringLiteral("am"), nth));
    cmbPosition = new QComboBox(nth);
    cmbPosition->setObjectName(QStringLiteral("cmbPosition"));
    // The fifth entry (index 4) stands for position -1, the last such weekday in the month;
    // setRule and rule() convert between the two.
    cmbPosition->addItems({QStringLiteral("ersten"), QStringLiteral("zweiten"), QStringLiteral("dritten"),
                           QStringLiteral("vierten"), QStringLiteral("letzten")});
    nl->addWidget(cmbPosition);
    cmbWochentag = new QComboBox(nth);
    cmbWochentag->setObjectName(QStringLiteral("cmbWochentag"));
    for (const char *d : kDayNames)
        cmbWochentag->addItem(QLatin1String(d));
    nl->addWidget(cmbWochentag);
    nl->addStretch();
    m_pages->addWidget(nth);
    pf->addRow(m_pages);
    lay->addWidget(pattern);

    auto *end = new QGroupBox(QStringLiteral("Ende der Serie"), this);
    auto *el = new QGridLayout(end);
    grpEnde = new QButtonGroup(this);
    auto *never = new QRadioButton(QStringLiteral("kein Enddatum"), end);
    never->setObjectName(QStringLiteral("rbNie"));
    auto *after = new QRadioButton(QStringLiteral("endet nach"), end);
    after->setObjectName(QStringLiteral("rbAnzahl"));
    auto *until = new QRadioButton(QStringLiteral("endet am"), end);
    until->setObjectName(QStringLiteral("rbBis"));
    // The ids are the End values, so rule() converts checkedId back and setRule finds the button
    // with button(int(rule.end)).
    grpEnde->addButton(never, int(End::Never));
    grpEnde->addButton(after, int(End::Count));
    grpEnde->addButton(until, int(End::Until));
    spinAnzahl = new QSpinBox(end);
    spinAnzahl->setObjectName(QStringLiteral("spinAnzahl"));
    spinAnzahl->setRange(1, 999);
    spinAnzahl->setSuffix(QStringLiteral(" Terminen"));
    pickBis = new DateInput(end);
    pickBis->setObjectName(QStringLiteral("pickBis"));
    pickBis->setEmptyAllowed(false);
    el->addWidget(never, 0, 0);
    el->addWidget(after, 1, 0);
    el->addWidget(spinAnzahl, 1, 1);
    el->addWidget(until, 2, 0);
    el->addWidget(pickBis, 2, 1);
    lay->addWidget(end);

    auto *ex = new QGroupBox(QStringLiteral("Ausnahmen"), this);
    auto *xl = new QGridLayout(ex);
    pickAusnahme = new DateInput(ex);
    pickAusnahme->setObjectName(QStringLiteral("pickAusnahme"));
    pickAusnahme->setEmptyAllowed(false);
    auto *add = new QPushButton(QStringLiteral("Hinzufügen"), ex);
    add->setObjectName(QStringLiteral("btnAusnahmeNeu"));
    auto *del = new QPushButton(QStringLiteral("Entfernen"), ex);
    del->setObjectName(QStringLiteral("btnAusnahmeWeg"));
    lstAusnahmen = new QListWidget(ex);
    lstAusnahmen->setObjectName(QStringLiteral("lstAusnahmen"));
    lstAusnahmen->setMaximumHeight(90);
    xl->addWidget(pickAusnahme, 0, 0);
    xl->addWidget(add, 0, 1);
    xl->addWidget(del, 0, 2);
    xl->addWidget(lstAusnahmen, 1, 0, 1, 3);
    lay->addWidget(ex);
    // Exceptions are kept as dd.MM.yyyy text, the format rule() parses back; an exact text match
    // skips a date that is already listed.
    connect(add, &QPushButton::clicked, this, [this] {
        const QString text = pickAusnahme->date().toString(QStringLiteral("dd.MM.yyyy"));
        if (lstAusnahmen->findItems(text, Qt::MatchExactly).isEmpty())
            lstAusnahmen->addItem(text);
    });
    // Deleting the item also takes it out of the list; with no current item this deletes a null
    // pointer, which does nothing.
    connect(del, &QPushButton::clicked, this, [this] { delete lstAusnahmen->currentItem(); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    connect(cmbMuster, &QComboBox::currentIndexChanged, this, [this] { updatePages(); });
    never->setChecked(true);
    // The combo was already at index 0 before the connection was made, so the first page setup is
    // done here by hand.
    updatePages();
}

void TRecurrenceDialog::updatePages() {
    // None and daily need no extra fields and share the empty page 0; yearly reuses the
    // day-of-month page and only adds the month spin box.
    const auto f = Freq(cmbMuster->currentIndex());
    int page = 0;
    if (f == Freq::Weekly)
        page = 1;
    else if (f == Freq::MonthlyByDay || f == Freq::Yearly)
        page = 2;
    else if (f == Freq::MonthlyByWeekday)
        page = 3;
    m_pages->setCurrentIndex(page);
    spinMonat->setVisible(f == Freq::Yearly);
    // An interval has no meaning without repetition.
    spinIntervall->setEnabled(f != Freq::None);
}

void TRecurrenceDialog::setRule(const Rule &r, const QDate &start) {
    Rule rule = r;
    // Values are proposed from the start date so that choosing a pattern in the dialog shows
    // fields that already fit the appointment.
    if (rule.freq == Freq::None) {
        // Sensible proposals from the appointment's day.
        rule.weekdays = {start.dayOfWeek()};
        rule.monthDay = start.day();
        rule.month = start.month();
        rule.weekday = start.dayOfWeek();
        // Week of the month: day 23 gives 22 / 7 + 1 = 4; day 29 would give 5 and is capped at 4
        // ("vierten"), since the combo has no fifth ordinal.
        rule.position = qMin(4, (start.day() - 1) / 7 + 1);
        rule.until = start.addMonths(3);
    }
    cmbMuster->setCurrentIndex(int(rule.freq));
    spinIntervall->setValue(rule.interval);
    for (int d = 0; d < 7; ++d)
        chkWochentage[d]->setChecked(rule.weekdays.contains(d + 1));
    spinMonatstag->setValue(rule.monthDay);
    spinMonat->setValue(rule.month);
    // -1 selects "letzten" (index 4); other positions map to indices 0–3, with out-of-range values
    // clamped.
    cmbPosition->setCurrentIndex(rule.position < 0 ? 4 : qBound(0, rule.position - 1, 3));
    cmbWochentag->setCurrentIndex(qBound(0, rule.weekday - 1, 6));
    grpEnde->button(int(rule.end))->setChecked(true);
    spinAnzahl->setValue(rule.count);
    // The until picker never stays empty: without a valid date it proposes three months after the
    // start.
    pickBis->setDate(rule.until.isValid() ? rule.until : start.addMonths(3));
    pickAusnahme->setDate(start);
    lstAusnahmen->clear();
    for (const QDate &d : rule.exceptions)
        lstAusnahmen->addItem(d.toString(QStringLiteral("dd.MM.yyyy")));
    // setCurrentIndex emits no change when the index stays the same, so the pages are refreshed
    // explicitly.
    updatePages();
}

Rule TRecurrenceDialog::rule() const {
    Rule r;
    r.freq = Freq(cmbMuster->currentIndex());
    r.interval = spinIntervall->value();
    for (int d = 0; d < 7; ++d)
        if (chkWochentage[d]->isChecked())
            r.weekdays << d + 1;
    r.monthDay = spinMonatstag->value();
    r.month = spinMonat->value();
    // Inverse of setRule's mapping: index 4 becomes -1, and any other index becomes index + 1.
    r.position = cmbPosition->currentIndex() == 4 ? -1 : cmbPosition->currentIndex() + 1;
    r.weekday = cmbWochentag->currentIndex() + 1;
    r.end = End(grpEnde->checkedId());
    r.count = spinAnzahl->value();
    r.until = pickBis->date();
    for (int i = 0; i < lstAusnahmen->count(); ++i)
        r.exceptions << QDate::fromString(lstAusnahmen->item(i)->text(), QStringLiteral("dd.MM.yyyy"));
    // Only a series that ends on a date keeps that date, while count is kept in every case.
    if (r.end != End::Until)
        r.until = {};
    return r;
}
