/*
 * Two booking dialogs on a shared frame. TBuchungsfenster lays out a heading, optional fields, a
 * booking button, a ListMover of candidates and chosen employees, and a progress bar. runBooking()
 * wraps a booking call with the button disabled, a wait cursor and progress, and shows any
 * database failure. TMultiFehlzeiten books one absence over a period for every chosen employee;
 * prepareMulti first checks the input and counts the days, which are then shown. TEinbuchungUrlaub
 * books the yearly vacation entitlement dated 1 January of the current year, asking first when
 * some chosen employees already have it.
 */
#include "absence/ui/unit_multifehlzeiten.h"

#include "base/clock.h"
#include "base/session.h"
#include "base/ui/dateinput.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "data/db.h"
#include "platform/ui/listmover.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Absence;

namespace {
// Formats with the German locale, up to 10 significant digits. For example, 2.5 becomes "2,5" and
// 3 becomes "3". The value passes through noNegZero first.
QString number(double v) {
    return QLocale(QLocale::German).toString(noNegZero(v), 'g', 10);
}
// A read-only, right-aligned field for the counted values the booking shows.
QLineEdit *display(QWidget *parent, const char *name) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    e->setMaximumWidth(90);
    return e;
}
// A date field that does not accept an empty date.
DateInput *dateField(QWidget *parent, const char *name) {
    auto *e = new DateInput(parent);
    e->setObjectName(QLatin1String(name));
    e->setEmptyAllowed(false);
    return e;
}
} // namespace

// ---------------------------------------------------------------- shared frame

TBuchungsfenster::TBuchungsfenster(const QSqlDatabase &db, const QString &name, const QString &title,
                                   QWidget *parent)
    : QDialog(parent), m_db(db) {
    setObjectName(name);
    setWindowTitle(title);
}

void TBuchungsfenster::build(const QString &heading, QWidget *fields, const QStringList &columns,
                             const QString &candidateTitle, const QString &chosenTitle) {
    auto *top = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *close = new QPushButton(QStringLiteral("Fenster schliessen"), this);
    close->setObjectName(QStringLiteral("btnBeenden"));
    close->setToolTip(QStringLiteral("Fenster schliessen"));
    // reject() ends in done(), so closing by this button also saves the geometry.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *head = new QLabel(heading, this);
    head->setObjectName(QStringLiteral("lblUeberschrift"));
    QFont f = head->font();
    // The heading is 1.4 times the normal font size, in bold.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    head->setFont(f);
    bar->addWidget(close);
    bar->addSpacing(12);
    bar->addWidget(head, 1);
    top->addLayout(bar);
    // A null fields widget leaves the heading directly above the booking button.
    if (fields)
        top->addWidget(fields);

    m_book = new QPushButton(
        QStringLiteral("Die Einbuchung jetzt für die selektierten Mitarbeiter ausführen"), this);
    m_book->setObjectName(QStringLiteral("Button2"));
    // book() is pure virtual, so the button runs the subclass's booking.
    connect(m_book, &QPushButton::clicked, this, [this] { book(); });
    auto *bookRow = new QHBoxLayout;
    bookRow->addWidget(m_book);
    bookRow->addStretch(1);
    top->addLayout(bookRow);

    m_mover = new ListMover(columns, this);
    m_mover->setObjectName(QStringLiteral("ListMover"));
    m_mover->candidateList()->setObjectName(QStringLiteral("AdvListView1"));
    m_mover->chosenList()->setObjectName(QStringLiteral("AdvListView2"));
    m_mover->setCandidateTitle(candidateTitle);
    m_mover->setChosenTitle(chosenTitle);
    top->addWidget(m_mover, 1);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setVisible(false);
    top->addWidget(m_progress);

    // Enter moves on; no button of the window books by a stray Enter.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    resize(1000, 680);
    TGF::translation(this);
}

// The range is 0 to count. The booking function receives a progress callback, and each value n it
// reports moves the bar and repaints the window without handling input.
bool TBuchungsfenster::runBooking(int count, const std::function<void(const Fortschritt &)> &book) {
    m_book->setEnabled(false);
    m_progress->setRange(0, count);
    m_progress->setValue(0);
    m_progress->setVisible(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = true;
    try {
        book([this](int n) {
            m_progress->setValue(n);
            // Repaint only: the window takes no input while the booking runs.
            TGF::repaintWithoutInput();
        });
    } catch (const Db::Error &e) {
        ok = false;
        QApplication::restoreOverrideCursor();
        m_progress->setVisible(false);
        m_book->setEnabled(true);
        Msg::error(this, msgBuchungFehlgeschlagen(e.message()));
        return false;
    }
    QApplication::restoreOverrideCursor();
    m_progress->setVisible(false);
    m_book->setEnabled(true);
    return ok;
}

void TBuchungsfenster::keyPressEvent(QKeyEvent *e) {
    // Enter without Shift moves focus rather than pressing a button; Shift+Enter goes to QDialog.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier)) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TBuchungsfenster::done(int r) {
    // Every way the dialog ends (reject, accept or a direct done) passes here, so the geometry is
    // always saved.
    TGF::saveGeometry(this);
    QDialog::done(r);
}

// ---------------------------------------------------------------- one absence for many

TMultiFehlzeiten::TMultiFehlzeiten(const QSqlDatabase &db, QWidget *parent)
    : TBuchungsfenster(db, QStringLiteral("MultiFehlzeiten"), QStringLiteral("Multi-Fehlzeiten"), parent) {
    auto *fields = new QWidget(this);
    auto *g = new QGridLayout(fields);
    g->setContentsMargins(0, 0, 0, 0);
    m_von = dateField(fields, "edtDatumvon");
    m_bis = dateField(fields, "edtDatumbis");
    m_fehlart = new QComboBox(fields);
    m_fehlart->setObjectName(QStringLiteral("edtFehlart"));
    m_fehlart->setEditable(true);
    m_fehlart->setInsertPolicy(QComboBox::NoInsert);
    m_fehlart->setMinimumWidth(180);
    m_urlaubsberechnung = new QCheckBox(QStringLiteral("Urlaubsberechnung"), fields);
    m_urlaubsberechnung->setObjectName(QStringLiteral("checkUrlaubsberechnung"));
    // Display only: typeChosen() and a booking set it from the chosen absence type.
    m_urlaubsberechnung->setEnabled(false);
    m_tage = display(fields, "edtTage");
    m_werktage = display(fields, "edtWerktage");
    m_freitage = display(fields, "edtFreitage");
    m_berechnet = display(fields, "edtberechneteUrlaubstage");
    m_abzug = new QLineEdit(fields);
    m_abzug->setObjectName(QStringLiteral("edtAbzugUrlaubstage"));
    m_abzug->setAlignment(Qt::AlignRight);
    m_abzug->setMaximumWidth(90);
    m_jahr = new QSpinBox(fields);
    m_jahr->setObjectName(QStringLiteral("edturlaubsjahr"));
    // The year spin box accepts 1990 to 2100.
    m_jahr->setRange(1990, 2100);
    m_zuschlag = new QCheckBox(fields);
    m_zuschlag->setObjectName(QStringLiteral("checkUrlaubszuschlag"));
    m_zuschlagDatum = new DateInput(fields);
    m_zuschlagDatum->setObjectName(QStringLiteral("edtUrlaubszuschlagDatum"));
    m_zuschlagDatum->setCaption(QStringLiteral("Urlaubszuschlag Datum"));
    m_von->setCaption(QStringLiteral("Datum VON"));
    m_bis->setCaption(QStringLiteral("Datum BIS"));

    // Three columns of label and field, four rows each.
    const struct {
        const char *label;
        QWidget *field;
    } grid[] = {{"Datum VON", m_von},
                {"Datum BIS", m_bis},
                {"Fehlart:", m_fehlart},
                {"", m_urlaubsberechnung},
                {"Tage", m_tage},
                {"Werktage:", m_werktage},
                {"enthaltene Freitage:", m_freitage},
                {"berechnete Urlaubstage:", m_berechnet},
                {"abzuziehende Urlaubstage", m_abzug},
                {"anrechnen auf Urlaubsjahr", m_jahr},
                {"Urlaubszuschlag:", m_zuschlag},
                {"Urlaubszuschlag Datum:", m_zuschlagDatum}};
    // Entry i goes to row i % 4, with its label in column i / 4 * 2 and the field one column to
    // its right. For example, entry 5 (Werktage) lands in row 1, label in column 2 and field in
    // column 3. Entry 3 has an empty label, so only its check box is placed.
    for (int i = 0; i < int(std::size(grid)); ++i) {
        if (*grid[i].label)
            g->addWidget(new QLabel(QString::fromUtf8(grid[i].label), fields), i % 4, i / 4 * 2);
        g->addWidget(grid[i].field, i % 4, i / 4 * 2 + 1);
    }
    // Column 6 follows the last field column (5) and takes the spare width, so the fields stay
    // packed to the left.
    g->setColumnStretch(6, 1);

    build(QStringLiteral("Fehlzeitenerfassung für ausgewählte Mitarbeiter"), fields,
          {QStringLiteral("Nummer"), QStringLiteral("Nachname"), QStringLiteral("Vorname")},
          QStringLiteral("Mitarbeiterauswahl für Zusammenstellung (ohne Ausgeschiedene)"),
          QStringLiteral("Für diese Mitarbeiter wird die Einbuchung vorgenommen"));

    // Opening: the lists, the first type, today, its year, the display fields.
    m_types = multiFehlarten(m_db);
    // The combo lists the types in the order loaded; m_types keeps their details for typeChosen()
    // and prepareMulti.
    for (const FehlartInfo &t : std::as_const(m_types))
        m_fehlart->addItem(t.fehlart);
    QList<ListMoverRow> rows;
    for (const Mitarbeiter &m : multiKandidaten(m_db)) {
        // Kept by number so the chosen keys can be turned back into employees at booking time.
        m_personal.insert(m.personalnummer, m);
        rows.append({m.personalnummer, {m.personalnummer, m.nachname, m.vorname}});
    }
    m_mover->setCandidates(rows);
    // With no types the combo has no current entry, and typeChosen() then unchecks the calculation
    // box.
    m_fehlart->setCurrentIndex(m_types.isEmpty() ? -1 : 0);
    typeChosen();
    const QDate today = Clock::today();
    m_von->setDate(today);
    m_bis->setDate(today);
    m_jahr->setValue(today.year());
    m_tage->setText(QStringLiteral("1"));
    for (QLineEdit *e : {m_werktage, m_freitage, m_berechnet})
        e->setText(QStringLiteral("0"));
    m_abzug->setText(QStringLiteral("0"));

    // A changed period or type is counted anew: a computed deduction goes back to "0"; a
    // typed one stays.
    connect(m_abzug, &QLineEdit::textEdited, this,
            [this](const QString &t) { m_abzugTyped = t.trimmed() != QLatin1String("0"); });
    connect(m_von, &DateInput::dateChanged, this, &TMultiFehlzeiten::resetDeduction);
    connect(m_bis, &DateInput::dateChanged, this, &TMultiFehlzeiten::resetDeduction);
    // currentTextChanged also fires while a type is typed into the editable combo, so the box and
    // the deduction follow each keystroke.
    connect(m_fehlart, &QComboBox::currentTextChanged, this, [this] {
        typeChosen();
        resetDeduction();
    });
}

void TMultiFehlzeiten::typeChosen() {
    // An unknown text gives -1, and the box is then unchecked.
    const int i = findFehlart(m_types, m_fehlart->currentText());
    m_urlaubsberechnung->setChecked(i >= 0 && m_types.at(i).urlaubsberechnung);
}

void TMultiFehlzeiten::resetDeduction() {
    // A deduction the user typed survives changes of period and type; only a computed one resets
    // to "0".
    if (!m_abzugTyped)
        m_abzug->setText(QStringLiteral("0"));
}

void TMultiFehlzeiten::showCount(const MultiCount &count) {
    m_tage->setText(number(count.days.tage));
    m_werktage->setText(number(count.days.werktage));
    m_freitage->setText(number(count.days.freitage));
    m_berechnet->setText(number(count.urlaubstage));
}

void TMultiFehlzeiten::book() {
    // An edit still open in a field is taken over first; if it is refused, nothing is booked.
    if (!TGF::takeOverEdit(this))
        return;
    const QVariantList keys = m_mover->chosenKeys();
    MultiEingabe in;
    // The count of chosen employees goes to prepareMulti, which may answer with a message instead
    // of a booking.
    in.anzahl = int(keys.size());
    in.von = m_von->date();
    in.bis = m_bis->date();
    in.fehlart = m_fehlart->currentText();
    in.abzug = m_abzug->text();
    in.jahr = m_jahr->value();
    in.urlaubszuschlag = m_zuschlag->isChecked();
    // A date typed and not yet taken over is read now (a refused one stops the booking).
    if (m_zuschlagDatum->isPending() && !m_zuschlagDatum->commit())
        return;
    in.urlaubszuschlagDatum = m_zuschlagDatum->date();
    MultiVorbereitung v;
    try {
        // A failure of the preparation is shown and stops the booking before anything is written.
        v = prepareMulti(m_db, in, m_types);
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
        return;
    }
    // Counts are shown even when a message follows, so the user sees the figures behind the
    // warning. The deduction field is overwritten only when the preparation raised no message.
    if (v.counted) {
        showCount(v.booking.count);
        m_urlaubsberechnung->setChecked(v.booking.type.urlaubsberechnung);
        if (v.message.isEmpty()) {
            // "0" asked for the computed deduction: the result shown is a computed one.
            if (in.abzug.trimmed() == QLatin1String("0"))
                m_abzugTyped = false;
            m_abzug->setText(number(v.booking.abzugUrlaubTage));
        }
    }
    // Any message from the preparation stops here, and nothing is booked.
    if (!v.message.isEmpty()) {
        Msg::warning(this, v.message);
        return;
    }
    QList<Mitarbeiter> set;
    for (const QVariant &k : keys)
        set.append(m_personal.value(k.toInt()));
    // One timestamp for every row of this booking.
    const QDateTime now = Clock::now();
    if (!runBooking(int(set.size()),
                    [&](const Fortschritt &p) { bookMulti(m_db, set, v.booking, now, session().anmeldename(), p); }))
        return;
    // The fields keep the booking's result for the next booking.
    Msg::information(this, msgMultiGebucht());
}

// ---------------------------------------------------------------- yearly entitlement

TEinbuchungUrlaub::TEinbuchungUrlaub(const QSqlDatabase &db, QWidget *parent)
    : TBuchungsfenster(db, QStringLiteral("EinbuchungUrlaub"), QStringLiteral("Einbuchung Urlaub"), parent) {
    auto *fields = new QWidget(this);
    auto *h = new QHBoxLayout(fields);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("Datum der Einbuchung:"), fields));
    // The booking date is 1 January of the current year, shown in the label as dd.MM.yyyy.
    m_datum = QDate(Clock::today().year(), 1, 1);
    m_label2 = new QLabel(m_datum.toString(QStringLiteral("dd.MM.yyyy")), fields);
    m_label2->setObjectName(QStringLiteral("Label2"));
    QFont f = m_label2->font();
    f.setBold(true);
    m_label2->setFont(f);
    h->addWidget(m_label2);
    h->addStretch(1);

    build(
        QStringLiteral("Einbuchung der Urlaubstage"), fields,
        {QStringLiteral("Nummer"), QStringLiteral("Nachname"), QStringLiteral("Vorname"),
         QStringLiteral("UrlaubsanspruchTage")},
        QStringLiteral("Mitarbeiterauswahl für Zusammenstellung (ohne Ausgeschiedene und nur MIT "
                       "Urlaubsanspruch und mehr als 0 Tagen Urlaubsanspruch)"),
        QStringLiteral("Für diese Mitarbeiter wird die Einbuchung für das oben angegebene Jahr vorgenommen"));

    QList<ListMoverRow> rows;
    for (const AnspruchKandidat &k : anspruchKandidaten(m_db)) {
        // The candidate is kept with its entitlement in days, which the fourth list column shows
        // through tageText().
        m_kandidaten.insert(k.ma.personalnummer, k);
        rows.append(
            {k.ma.personalnummer, {k.ma.personalnummer, k.ma.nachname, k.ma.vorname, tageText(k.tage)}});
    }
    m_mover->setCandidates(rows);
}

void TEinbuchungUrlaub::book() {
    const QVariantList keys = m_mover->chosenKeys();
    // Unlike the absence booking, an empty choice is caught here with a warning.
    if (keys.isEmpty()) {
        Msg::warning(this, msgKeineMitarbeiter());
        return;
    }
    QList<AnspruchKandidat> set;
    for (const QVariant &k : keys)
        set.append(m_kandidaten.value(k.toInt()));
    try {
        // Employees already booked for the year trigger a question that defaults to No. Declining,
        // or a failure of the check, books nobody.
        const QList<Mitarbeiter> schon = schonEingebucht(m_db, set, m_datum.year());
        if (!schon.isEmpty() &&
            !Msg::question(this, frageNochmalEinbuchen(schon, m_datum.year()), QString(), QMessageBox::No))
            return;
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
        return;
    }
    // The whole chosen set is booked on the date shown; a failure has already been reported by
    // runBooking.
    if (!runBooking(int(set.size()), [&](const Fortschritt &p) { bookAnspruch(m_db, set, m_datum, p); }))
        return;
    Msg::information(this, msgUrlaubGebucht());
}
