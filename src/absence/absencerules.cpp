/*
 * Rule functions on Fehlzeit records that take the time, user, holidays and entitlement as
 * arguments and never touch the database. They cover the message texts, defaults for a new row,
 * type lookup, date validation, and fullRule, which recomputes the day counts and the vacation
 * deduction before a store. The multi-booking and entitlement builders produce rows with the
 * status genehmigt. fullRule calls checkDates first, so its counts always work on midnight dates
 * with the end not before the start.
 */
#include "absence/absencerules.h"

#include "base/typed.h"

#include "common/protokoll.h"

#include <QLocale>
#include <algorithm>

namespace Absence {

QString einbuchungUrlaubstage() {
    return QStringLiteral("Einbuchung Urlaubstage");
}
QString statusGenehmigt() {
    return QStringLiteral("genehmigt");
}
QString msgDatumvonFehlt() {
    return QStringLiteral("Bitte zuerst das Datum des Beginns eintragen");
}
QString msgDatumbisFehlt() {
    return QStringLiteral("Bitte zuerst das \"Datum bis\" eintragen");
}
QString msgEndeVorBeginn() {
    return QStringLiteral("DatumEnde kann nicht kleiner DatumBeginn sein");
}
QString msgFehlartFehlt() {
    return QStringLiteral("Bitte zuerst eine Fehlart aus der Liste wählen");
}

namespace {
QDateTime wholeDay(const QDate &d) {
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}
QDate firstOfMonth(const QDate &d) {
    return d.isValid() ? QDate(d.year(), d.month(), 1) : QDate();
}
} // namespace

// Datumvon is today at midnight, while Datumbis stays invalid, so checkDates asks for it before
// the row can be stored. The deduction year is the current year.
Fehlzeit newFehlzeit(const Mitarbeiter &ma, const QDateTime &now, const QString &user) {
    Fehlzeit r;
    r.personalnummer = ma.personalnummer;
    r.nachname = ma.nachname;
    r.vorname = ma.vorname;
    r.farbeMA = ma.farbe;
    r.datumvon = wholeDay(now.date());
    r.abzugUrlaubJahr = now.date().year();
    r.protokoll = Protokoll::neu(now, user);
    return r;
}

// An exact match wins. Failing that, a single case-insensitive match is used. With types "Krank"
// and "KRANK", the input "krank" matches both and gives -1, the same as no match.
int findFehlart(const QList<FehlartInfo> &types, const QString &typed) {
    for (int i = 0; i < types.size(); ++i)
        if (types.at(i).fehlart == typed)
            return i;
    int found = -1;
    for (int i = 0; i < types.size(); ++i) {
        if (types.at(i).fehlart.compare(typed, Qt::CaseInsensitive) == 0) {
            if (found >= 0)
                return -1; // ambiguous without case
            found = i;
        }
    }
    return found;
}

void applyTypeChoice(Fehlzeit &row, const FehlartInfo &type) {
    row.fehlart = type.fehlart;
    row.urlaubsberechnung = type.urlaubsberechnung;
    row.farbe = type.farbe;
}

// Only the first failure is reported. Times are cut to midnight in place before the order is
// checked, so 05.03. 14:00 to 05.03. is accepted as one day.
QString checkDates(Fehlzeit &row) {
    if (!row.datumvon.isValid())
        return msgDatumvonFehlt();
    if (!row.datumbis.isValid())
        return msgDatumbisFehlt();
    for (QDateTime *x : {&row.datumvon, &row.datumbis})
        if (x->time() != QTime(0, 0))
            *x = wholeDay(x->date());
    if (row.datumbis.date() < row.datumvon.date())
        return msgEndeVorBeginn();
    return {};
}

QString fullRule(Fehlzeit &row, const std::optional<StoredKey> &stored, const HolidayList &holidays,
                 double anspruchTage, const QDateTime &now, const QString &user) {
    const QString msg = checkDates(row);
    if (!msg.isEmpty())
        return msg;
    // Without a type there is nothing to count the days against.
    if (row.fehlart.trimmed().isEmpty())
        return msgFehlartFehlt();
    const QDate von = row.datumvon.date();
    // A new row, or a change of either date or of the type, resets the deduction to 0 so that it
    // is recomputed from the new vacation days further down.
    const bool changed = !stored || stored->datumvon != von || stored->datumbis != row.datumbis.date() ||
                         stored->fehlart != row.fehlart;
    if (changed)
        row.abzugUrlaubTage = 0;
    const bool entitlement = row.fehlart == einbuchungUrlaubstage();
    if (entitlement)
        row.datumbis = row.datumvon;
    row.monatJahr = firstOfMonth(von);
    const DayCount c = countDays(von, row.datumbis.date(), holidays);
    row.tage = c.tage;
    row.werktage = c.werktage;
    row.enthFreitage = c.freitage;
    // Types that count vacation get minus the working days, so five working days give -5. Other
    // types get 0.
    row.urlaubstage = row.urlaubsberechnung ? noNegZero(-double(c.werktage)) : 0.0;
    if (entitlement) {
        // The entitlement is always what an untouched movement proposes, never the
        // deduction of the booking day.
        row.urlaubsberechnung = true;
        row.urlaubstage = noNegZero(anspruchTage);
        row.tage = row.werktage = row.enthFreitage = 0;
    }
    // A zero deduction, whether reset above or entered as 0, takes the computed value. An
    // unchanged row keeps a deduction of its own: -3 against a computed -5 stays -3, but a new
    // Datumbis makes it -5.
    if (row.abzugUrlaubTage == 0)
        row.abzugUrlaubTage = row.urlaubstage;
    row.abzugUrlaubTage = noNegZero(row.abzugUrlaubTage);
    row.protokoll += Protokoll::zeile(now, user);
    return {};
}

void takeComputedVacation(Fehlzeit &row) {
    // This overwrites any typed deduction with the computed vacation days.
    row.abzugUrlaubTage = noNegZero(row.urlaubstage);
}

MultiCount multiCount(const QDate &von, const QDate &bis, bool urlaubsberechnung,
                      const HolidayList &holidays) {
    MultiCount m;
    m.days = countDays(von, bis, holidays);
    // This is the same formula fullRule uses for vacation days, so a multi-booking and a single
    // store of the same range agree.
    m.urlaubstage = urlaubsberechnung ? noNegZero(-double(m.days.werktage)) : 0.0;
    return m;
}

std::optional<double> multiDeduction(const QString &field, bool urlaubsberechnung, double urlaubstage) {
    // Types that do not count vacation always deduct 0, whatever the field holds.
    if (!urlaubsberechnung)
        return 0.0;
    const QString t = field.trimmed();
    // Only the exact text "0" takes the computed value, such as -5. Any other text, including
    // other spellings of zero, goes through Typed::number, and unparsable text gives nullopt.
    if (t == QLatin1String("0"))
        return noNegZero(urlaubstage);
    const std::optional<double> v = Typed::number(t);
    if (!v)
        return std::nullopt;
    return noNegZero(*v);
}

Fehlzeit multiRow(const Mitarbeiter &ma, const MultiBooking &b, const QDateTime &now, const QString &user) {
    Fehlzeit r;
    r.personalnummer = ma.personalnummer;
    r.nachname = ma.nachname;
    r.vorname = ma.vorname;
    r.datumvon = wholeDay(b.von);
    r.datumbis = wholeDay(b.bis);
    r.fehlart = b.type.fehlart;
    r.tage = b.count.days.tage;
    r.werktage = b.count.days.werktage;
    r.enthFreitage = b.count.days.freitage;
    r.urlaubstage = b.count.urlaubstage;
    r.abzugUrlaubTage = noNegZero(b.abzugUrlaubTage);
    r.abzugUrlaubJahr = b.jahr;
    r.urlaubsberechnung = b.type.urlaubsberechnung;
    r.status = statusGenehmigt();
    r.urlaubszuschlag = b.urlaubszuschlag;
    // An empty bonus date stays empty (older versions wrote 30.12.1899 here).
    r.urlaubszuschlagDatum = b.urlaubszuschlagDatum;
    r.monatJahr = firstOfMonth(b.von);
    // The change log starts with the multi-booking marker, so these rows can be told apart from
    // rows made in the form.
    r.protokoll = Protokoll::neu(now, user, QStringLiteral(" NEU aus Multi: "));
    return r;
}

Fehlzeit entitlementRow(const Mitarbeiter &ma, double anspruchTage, const QDate &today) {
    Fehlzeit r;
    r.personalnummer = ma.personalnummer;
    r.nachname = ma.nachname;
    r.vorname = ma.vorname;
    // The booking is dated 1 January of today's year, as a single day.
    r.datumvon = r.datumbis = wholeDay(QDate(today.year(), 1, 1));
    // Here Tage also holds the entitlement, whereas fullRule sets the counts of an entitlement row
    // to 0.
    r.tage = r.urlaubstage = r.abzugUrlaubTage = noNegZero(anspruchTage);
    r.urlaubsberechnung = true;
    r.abzugUrlaubJahr = today.year();
    r.urlaubGeplant = true;
    r.fehlart = einbuchungUrlaubstage();
    r.status = statusGenehmigt();
    // The month key at once, so the statistics need not wait for the next connect.
    r.monatJahr = firstOfMonth(r.datumvon.date());
    return r;
}

QList<int> jahrAuswahl(int currentYear) {
    QList<int> years;
    // For 2024 the list runs from 2000 to 2029, thirty years. If currentYear + 5 is below 2000,
    // the list is empty.
    for (int y = 2000; y <= currentYear + 5; ++y)
        years.append(y);
    return years;
}

std::optional<int> parseJahr(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Only digits are allowed, so "+2024" and "20 24" are refused before toInt is reached.
    for (const QChar ch : t)
        if (!ch.isDigit())
            return std::nullopt;
    bool ok = false;
    const int y = t.toInt(&ok);
    // Years outside 1900 to 2999 are refused: "1899" gives nullopt and "2024" gives 2024.
    if (!ok || y < 1900 || y > 2999)
        return std::nullopt;
    return y;
}

int yearViewYear(const std::optional<QDate> &latestStart, int currentYear) {
    // The year of the latest start is used, or the current year when there is none. It is clamped
    // to 1990..2100, so a start in 1985 opens 1990.
    const int y = latestStart && latestStart->isValid() ? latestStart->year() : currentYear;
    return std::clamp(y, 1990, 2100);
}

} // namespace Absence
