/*
 * Builds the payroll evaluation of a period. arbeitszeitErmitteln reads the selected employees
 * once, then their absence bookings that start in the period and their worked days, into one Lauf,
 * and fills in target minutes, vacation bonus and wage for each row. detailliert, nachFehlart and
 * summen turn that run into the detail order, into groups per employee and absence type, and into
 * per-employee totals with the overtime settlement of ueberstundenAbrechnen. Lohnauswertung owns
 * the named report datasets: auswerten stores the selection and rebuilds the run. Scrolling the
 * detail or per-type dataset makes mitarbeiterZahlen refill the employee's totals, bonus, overtime
 * and remaining vacation, so it relies on m_lauf and m_auswahl from the last auswerten.
 */
#include "timerecording/lohnauswertung.h"

#include "base/gridsort.h"
#include "data/db.h"

#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace TimeRecording {

namespace {

// Absence types are matched without case by gleich and ungleich. Every worked-day row gets kArbeit
// as its type, so worked days and absence bookings share one type column in all results.
const QString kArbeit = QStringLiteral("Arbeit");
const QString kUrlaub = QStringLiteral("Urlaub");
// Rows of this type keep their target minutes but get a wage of 0, and summen leaves them out of
// every total.
const QString kUnbezahlt = QStringLiteral("Urlaub(ohne Bez.)");
// Rows of this type get no target minutes and are left out of nachFehlart's groups, while
// resturlaub adds them to the vacation deductions.
const QString kEinbuchung = QStringLiteral("Einbuchung Urlaubstage");

// The employee's pay columns copied into every row of a run.
const QStringList &zahlFelder() {
    // The order is fixed. arbeitszeitFelder places these columns from index 4 on, so FaktorUG
    // lands on 7 and Stundenlohn on 8 as the Feld enum assumes, and arbeitszeitErmitteln reads the
    // employee's head row in this same order.
    static const QStringList l = {
        QStringLiteral("Stundensatz"),         QString::fromUtf8("Betriebszugehörigkeit"),
        QStringLiteral("Zahl_der_Kinder"),     QStringLiteral("FaktorUG"),
        QStringLiteral("Stundenlohn"),         QStringLiteral("VL"),
        QString::fromUtf8("Sachbezüge"),       QString::fromUtf8("Grundvergütung"),
        QStringLiteral("Arbeitskleidung"),     QString::fromUtf8("Vorschuß_Auszahlung"),
        QString::fromUtf8("Vorschuß_Abzug"),   QStringLiteral("Urlaubszulage"),
        QStringLiteral("Monatsgrundentgelt"),  QStringLiteral("Weihnachtsgeld"),
        QStringLiteral("Gratifikation"),       QStringLiteral("Pensionskasse"),
        QStringLiteral("PensionskasseAG")};
    return l;
}

// Columns of a result: the name and how its values are read ('i' whole number, 'd' float,
// 's' text, 'b' flag, 't' date-time).
struct Spalte {
    // zeilen ignores the name and reads values by position, so the order of a Spalte list must
    // match its SELECT.
    QString name;
    char art;
};

// Converts one database value to the type its column is read as. NULL or invalid input stays an
// invalid QVariant for every type, and so does a date-time that Db::toDateTime can't read; any
// letter other than i, d, b or t reads the value as text.
QVariant lesen(const QVariant &v, char art) {
    if (v.isNull() || !v.isValid())
        return QVariant();
    switch (art) {
    case 'i':
        return v.toInt();
    case 'd':
        return v.toDouble();
    case 'b':
        return v.toBool();
    case 't': {
        const QDateTime dt = Db::toDateTime(v);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    default:
        return v.toString();
    }
}

// Runs the statement with its bound parameters and converts the first spalten.size() columns of
// each result row by their type letter. Further columns of the statement are dropped, so spalten
// must list the SELECT's columns in order; nothing thrown by Db::run is caught here.
QList<QVariantList> zeilen(const QSqlDatabase &db, const QString &sql, const QVariantList &params, const QList<Spalte> &spalten) {
    QSqlQuery q = Db::run(db, sql, params);
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList row;
        row.reserve(spalten.size());
        for (int i = 0; i < spalten.size(); ++i)
            row << lesen(q.value(i), spalten.at(i).art);
        out << row;
    }
    return out;
}

// The column names of a Spalte list, used as the field names of the matching dataset.
QStringList namen(const QList<Spalte> &spalten) {
    QStringList l;
    for (const Spalte &s : spalten)
        l << s.name;
    return l;
}

// Index of a field in a list, without case.
int idx(const QStringList &fields, const QString &name) {
    // Linear scan without case. A missing name trips the assertion in debug builds and gives -1
    // otherwise, so every name asked for must be in the list.
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    Q_ASSERT_X(false, "Lohnauswertung", qPrintable(name));
    return -1;
}

// "f.Fehlart is the bound type, without case" in the form the index on the type serves
// (SQLite: NOCASE; PostgreSQL: lower()).
QString gleicheArt(const QSqlDatabase &db) {
    // Either form takes exactly one bound parameter, the absence type text, at its place in the
    // statement.
    return Db::isPostgres(db) ? QStringLiteral("lower(f.Fehlart) = lower(?)")
                              : QStringLiteral("f.Fehlart = ? COLLATE NOCASE");
}

// The positions of names in a list of fields, resolved once for every row to come.
QList<int> positionen(const QStringList &fields, const QStringList &names) {
    // Example: fields {ID, Personalnummer, Nachname} and names {Nachname, ID} give {2, 0}; callers
    // then index rows directly instead of searching per row.
    QList<int> out;
    out.reserve(names.size());
    for (const QString &n : names)
        out << idx(fields, n);
    return out;
}

// Arithmetic with SQL's NULL: an empty operand gives an empty result.
Zahl zahl(const QVariant &v) {
    // Empty for NULL or invalid input, else the value as a double, so later arithmetic can pass
    // NULL on as SQL does.
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    return v.toDouble();
}
// Turns an empty Zahl back into NULL for a result column.
QVariant wert(const Zahl &z) {
    return z ? QVariant(*z) : QVariant();
}
// For totals where NULL must count as 0, such as the inputs of ueberstundenAbrechnen.
double oderNull(const QVariant &v) {
    return zahl(v).value_or(0);
}
bool flag(const QVariant &v) { // NULL counts as false
    return !v.isNull() && v.isValid() && v.toBool();
}
// Equality without case; a NULL text is never equal.
bool gleich(const QVariant &text, const QString &what) {
    return !text.isNull() && text.toString().compare(what, Qt::CaseInsensitive) == 0;
}
// Example: NULL against Arbeit gives false, urlaub against Urlaub gives false, Urlaub against
// Arbeit gives true.
bool ungleich(const QVariant &text, const QString &what) { // SQL "<>": NULL fails
    return !text.isNull() && text.toString().compare(what, Qt::CaseInsensitive) != 0;
}

// Sums as SQL has them: NULLs are left out, a sum of none is NULL.
struct Summe {
    // Empty until the first non-empty operand arrives: adding NULL, 2 and 3 gives 5, while adding
    // only NULLs leaves it empty, which wert writes as NULL.
    Zahl z;
    void add(const Zahl &x) {
        if (x)
            z = z.value_or(0) + *x;
    }
    void add(const Feldzahl &x) { add(Zahl(x)); }
    void add(const QVariant &v) { add(zahl(v)); }
};

// Binds a date in the form Db::dateValue gives, as the inclusive lower bound of "column >= ?".
QVariant tag(const QDate &d) {
    return Db::dateValue(d);
}
// Days before the period's end, whatever their time: "< bis + 1 day".
QVariant nachEnde(const QDate &bis) {
    // Example: bis 31.01. binds 01.02., so "Datum < ?" still takes a booking of 31.01. at 23:30.
    return Db::dateValue(bis.addDays(1));
}

// The employee's pay columns with the alias p, in zahlFelder order, each name passed through
// Db::sqlName.
QString personalSpalten() {
    QStringList l;
    for (const QString &f : zahlFelder())
        l << QStringLiteral("p.") + Db::sqlName(f);
    return l.join(QStringLiteral(", "));
}

QString ausgeschlossenBedingung() {
    // One placeholder. arbeitszeitErmitteln binds false there, so employees whose flag is NULL or
    // false are evaluated and those with the flag set are left out.
    const QString k = QStringLiteral("p.") + Db::sqlName(QStringLiteral("keine Auswertung Gehalt"));
    return QStringLiteral("(%1 IS NULL OR %1 = ?)").arg(k);
}

// The rows sort as the grids do (GridSort::compareValues): NULL first, numbers and dates
// by value, texts in German order.
int compareText(const QVariant &a, const QVariant &b) {
    // Every sort in this file goes through this one comparison, so the results keep the grids'
    // order.
    return GridSort::compareValues(a, b);
}
// Numbers use the same comparison as texts, since GridSort::compareValues already orders numbers
// by value.
int compareNumber(const QVariant &a, const QVariant &b) {
    return compareText(a, b);
}

} // namespace

// Each of the tage counts 480 minutes, except the freitage among them, which count 420. Example:
// tage 5 and freitage 1 give 4 × 480 + 420 = 2340. Negative days give negative minutes.
double sollMinuten(double tage, double freitage) {
    return (tage - freitage) * 480 + freitage * 420;
}

// No entitlement gives no bonus instead of a division by zero. Example: 2340 minutes at 15 per
// hour, 30 days of entitlement and factor 1 give 39 × 15 = 585, times 169.65 / 228 ≈ 0.7441, so
// about 435.29.
double urlaubszuschlag(double minuten, double stundenlohn, double anspruchTage, double faktorUG) {
    if (anspruchTage == 0)
        return 0;
    return (minuten / 60 * stundenlohn) * (169.65 / (anspruchTage * 7.6)) * faktorUG;
}

namespace {
// The bonus with NULL operands as SQL has them, and no bonus without an entitlement.
Zahl zuschlagBetrag(const Zahl &minuten, const QVariant &stundenlohn, const QVariant &anspruch, const QVariant &faktor) {
    // Order of checks: a missing or zero entitlement gives 0 even when minutes, wage or factor are
    // NULL. Only after that does a NULL among those three give NULL.
    const Zahl a = zahl(anspruch);
    if (!a || *a == 0)
        return 0.0;
    const Zahl l = zahl(stundenlohn), f = zahl(faktor);
    if (!minuten || !l || !f)
        return std::nullopt;
    return urlaubszuschlag(*minuten, *l, *a, *f);
}
} // namespace

Ueberstundenabrechnung ueberstundenAbrechnen(const UeberstundenKonto &k, double zuschlag25Stunden,
                                             double adn3Minuten, double stundenlohn) {
    // Example: vortrag 5, gutschrift 2, auszahlung -10, zuschlag25Stunden 4, adn3Minuten 9600 and
    // stundenlohn 15 give auszahlung 10, verrechnung 8 and zuschlag25NachVerrechnung 12. regelNeu
    // is (160 + 8) × 120 / 22.8 / 100 ≈ 8.842, regelMaxNeu is the same, restNeu ≈ 3.158,
    // regelBetrag ≈ 132.63, verguetung ≈ 47.37 and zuschlag ≈ 11.84.
    Ueberstundenabrechnung r;
    r.saldoVortrag = k.vortrag;
    r.gutschrift = k.gutschrift;
    r.freizeit = k.freizeit;
    // Paid-out hours are stored negative. The sign flips here so that verrechnung is the paid-out
    // hours minus the credited ones.
    r.auszahlung = k.auszahlung * -1;
    r.endsaldo = k.endsaldo;
    r.verrechnung = r.auszahlung - r.gutschrift;
    r.zuschlag25NachVerrechnung = r.verrechnung + zuschlag25Stunden;
    r.regelNeu = (adn3Minuten / 60 + r.verrechnung) * 120 / 22.8 / 100;
    // regelMaxNeu is the smaller of the two, so restNeu can't be negative.
    r.regelMaxNeu = r.zuschlag25NachVerrechnung < r.regelNeu ? r.zuschlag25NachVerrechnung : r.regelNeu;
    r.restNeu = r.zuschlag25NachVerrechnung - r.regelMaxNeu;
    r.regelBetrag = stundenlohn * r.regelMaxNeu;
    r.verguetung = stundenlohn * r.restNeu;
    r.zuschlag = stundenlohn * r.restNeu / 4;
    return r;
}

QHash<int, UeberstundenKonto> ueberstundenKonten(const QSqlDatabase &db, const QDate &von, const QDate &bis,
                                                  std::optional<int> personalnummer) {
    // All bookings up to the period's end. Those before von make the carried balance; those inside
    // the period are split by sign and by the payout flag.
    QString sql = QStringLiteral("SELECT Personalnummer, Datum, Stunden, Auszahlung FROM PersonalUeberstunden "
                                 "WHERE Datum < ?");
    QVariantList params{nachEnde(bis)};
    if (personalnummer) {
        sql += QStringLiteral(" AND Personalnummer = ?");
        params << *personalnummer;
    }
    QHash<int, UeberstundenKonto> out;
    // Columns are number, date-time, hours and payout flag. A row without employee or hours is
    // skipped entirely, so it is missing from endsaldo as well.
    for (const QVariantList &r : zeilen(db, sql, params, {{{}, 'i'}, {{}, 't'}, {{}, 'd'}, {{}, 'b'}})) {
        if (r.at(0).isNull() || r.at(2).isNull())
            continue;
        // operator[] creates the employee's account on the first booking read for them.
        UeberstundenKonto &k = out[r.at(0).toInt()];
        const QDate d = r.at(1).toDateTime().date();
        const double h = r.at(2).toDouble();
        // endsaldo takes every booking read; a booking of zero hours inside the period counts only
        // here.
        k.endsaldo += h;
        if (d < von) {
            k.vortrag += h;
        } else if (h > 0) {
            k.gutschrift += h;
        } else if (h < 0) {
            // A NULL payout flag counts as false through flag, so such withdrawals go to freizeit.
            if (flag(r.at(3)))
                k.auszahlung += h;
            else
                k.freizeit += h;
        }
    }
    return out;
}

int urlaubszuschlagDatumBereinigen(const QSqlDatabase &db) {
    // Day number 1 of the stored form is 31.12.1899; everything before it is the zero day.
    QSqlQuery q = Db::run(db, QStringLiteral("UPDATE Fehlzeiten SET UrlaubszuschlagDatum = NULL WHERE UrlaubszuschlagDatum < ?"),
                          {tag(QDate(1899, 12, 31))});
    // Returns how many rows were cleared. auswerten runs this before every run, so the cleared
    // dates, now NULL, fail every ">= von" bound of a bonus-date range.
    return q.numRowsAffected();
}

const QStringList &arbeitszeitFelder() {
    // The list must match the Feld enum place by place, 50 names up to fAnzahl.
    // arbeitszeitErmitteln asserts the count and four places, and Lauf::feldwert resolves fields
    // by these places.
    static const QStringList l = [] {
        QStringList f{QStringLiteral("ID"), QStringLiteral("Personalnummer"), QStringLiteral("Nachname"),
                      QStringLiteral("Vorname")};
        f += zahlFelder();
        f += {QStringLiteral("aktiv"),
              QStringLiteral("Zeitarbeiter"),
              QStringLiteral("Mitarbeiterkreis"),
              QStringLiteral("Fehlart"),
              QStringLiteral("Tage"),
              QStringLiteral("enthFreitage"),
              QStringLiteral("Datumvon"),
              QStringLiteral("Datumbis"),
              QStringLiteral("Urlaubszuschlag"),
              QStringLiteral("UrlaubszuschlagDatum"),
              QStringLiteral("UrlaubsanspruchTage"),
              QStringLiteral("Wochentag"),
              QStringLiteral("Datum"),
              QStringLiteral("Arbeitsbeginn"),
              QStringLiteral("Arbeitsende"),
              QStringLiteral("ABR"),
              QStringLiteral("AER"),
              QStringLiteral("ADBrutto"),
              QStringLiteral("Mittagspause"),
              QStringLiteral("PauseDauer"),
              QStringLiteral("UnterbrechungDauer"),
              QStringLiteral("ADNetto"),
              QStringLiteral("ADN2"),
              QStringLiteral("Zuschlag25"),
              QStringLiteral("Zuschlag50"),
              QStringLiteral("ADN3"),
              QStringLiteral("UrlaubszuschlagZeit"),
              QStringLiteral("UrlaubszuschlagBetrag"),
              QStringLiteral("Lohn")};
        return f;
    }();
    return l;
}

const QStringList &nachFehlartFelder() {
    static const QStringList l = [] {
        // Columns of this list that nachFehlart doesn't sum take the values of the group's first
        // row; the summed ones hold sums.
        QStringList f{QStringLiteral("Personalnummer"), QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                      QStringLiteral("aktiv"), QStringLiteral("Mitarbeiterkreis"), QStringLiteral("Zeitarbeiter")};
        f += zahlFelder();
        f += {QStringLiteral("Fehlart"),    QStringLiteral("ADBrutto"),   QStringLiteral("PauseDauer"),
              QStringLiteral("UnterbrechungDauer"), QStringLiteral("ADNetto"), QStringLiteral("Zuschlag25"),
              QStringLiteral("Zuschlag50"), QStringLiteral("ADN2"),       QStringLiteral("Tage"),
              QStringLiteral("enthalteneFreitage"), QStringLiteral("ADN3"), QStringLiteral("Stunden"),
              QStringLiteral("Lohn")};
        return f;
    }();
    return l;
}

const QStringList &summenFelder() {
    // summen fills Personalnummer to Stundenlohn from the employee's first row and the rest from
    // the sums and from ueberstundenAbrechnen. Its sort reads places 0 to 2, so these columns must
    // stay first.
    static const QStringList l = {
        QStringLiteral("Personalnummer"),  QStringLiteral("Nachname"),
        QStringLiteral("Vorname"),         QStringLiteral("Stundenlohn"),
        QStringLiteral("Tage"),            QStringLiteral("ADBrutto"),
        QStringLiteral("PauseDauer"),      QStringLiteral("UnterbrechungDauer"),
        QStringLiteral("ADNetto"),         QStringLiteral("Zuschlag25"),
        QStringLiteral("Zuschlag50"),      QStringLiteral("ADN2"),
        QStringLiteral("ADN3"),            QStringLiteral("Regelueberstunden"),
        QStringLiteral("Lohn"),            QStringLiteral("UeberstundenSaldoVortrag"),
        QStringLiteral("UeberstundenGutschrift"), QStringLiteral("UeberstundenEndsaldo"),
        QStringLiteral("UeberstundenAuszahlung"), QStringLiteral("UeberstundenFreizeit"),
        QStringLiteral("UeberstundenVerrechnung"), QStringLiteral("Zuschlag25NachVerrechnung"),
        QStringLiteral("RegelueberstundenNEU"), QStringLiteral("RegelueberstundenMaxNeu"),
        QStringLiteral("RestUeberstundenNeu"), QStringLiteral("RegelueberstundenBetrag"),
        QStringLiteral("Ueberstundenverguetung"), QStringLiteral("Ueberstundenzuschlag"),
        QStringLiteral("RegelueberstundenMax"), QStringLiteral("RestUeberstunden")};
    return l;
}

namespace {
// The places of arbeitszeitFelder(); the employee's columns (Personalnummer to
// Mitarbeiterkreis) are Lauf::koepfe in the same order.
enum Feld {
    fID,
    fPersonalnummer,
    // The explicit values follow zahlFelder: the pay columns start at 4, after ID and the three
    // name columns, so FaktorUG is 7 and Stundenlohn 8. fMitarbeiterkreis = 23 resumes after the
    // three flags, and the rest count on to fAnzahl = 50. Reordering zahlFelder means changing
    // these numbers.
    fStundenlohn = 8, // in the pay columns
    fFaktorUG = 7,
    fMitarbeiterkreis = 23,
    fFehlart,
    fTage,
    fEnthFreitage,
    fDatumvon,
    fDatumbis,
    fUrlaubszuschlag,
    fUrlaubszuschlagDatum,
    fUrlaubsanspruchTage,
    fWochentag,
    fDatum,
    fArbeitsbeginn,
    fArbeitsende,
    fABR,
    fAER,
    fADBrutto,
    fMittagspause,
    fPauseDauer,
    fUnterbrechungDauer,
    fADNetto,
    fADN2,
    fZuschlag25,
    fZuschlag50,
    fADN3,
    fUrlaubszuschlagZeit,
    fUrlaubszuschlagBetrag,
    fLohn,
    fAnzahl
};

// A stored date-time as the wall clock shows it: the stored text read as it stands,
// without asking the time zone for every row; NULL for NULL or a text that is no date.
Wandzeit gelesen(const QVariant &v) {
    // Milliseconds counted from Julian day 0 (Julian day × 86400000 plus the milliseconds of the
    // day), so comparing ms compares date and time at once.
    if (v.isNull() || !v.isValid())
        return {};
    // Fast path for a text of 19 characters with a space at 10 and colons at 13 and 16. The date
    // goes through Db::toDate and the time is parsed from its digits, so no time zone is
    // consulted.
    if (v.metaType() == QMetaType::fromType<QString>()) {
        const QString s = v.toString();
        if (s.size() == 19 && s.at(10) == u' ' && s.at(13) == u':' && s.at(16) == u':') {
            const QDate d = Db::toDate(v);
            bool h = false, m = false, sec = false;
            const QTime t(QStringView(s).mid(11, 2).toInt(&h), QStringView(s).mid(14, 2).toInt(&m),
                          QStringView(s).mid(17, 2).toInt(&sec));
            if (d.isValid() && h && m && sec && t.isValid())
                return {d.toJulianDay() * 86400000 + t.msecsSinceStartOfDay()};
        }
    }
    // Any other form, and a fast-path text that fails to parse, goes through Db::toDateTime.
    const QDateTime t = Db::toDateTime(v);
    if (!t.isValid())
        return {};
    return {t.date().toJulianDay() * 86400000 + t.time().msecsSinceStartOfDay()};
}

QVariant alsDatum(const Wandzeit &w) {
    if (w.isNull())
        return {};
    // Inverse of gelesen: ms / 86400000 is the Julian day and the remainder the time of day, so
    // day 2460000 with 30600000 left over is that day at 08:30.
    return QDateTime(QDate::fromJulianDay(w.ms / 86400000), QTime::fromMSecsSinceStartOfDay(int(w.ms % 86400000)));
}

// A column of the employee of a row (its place in arbeitszeitFelder()).
const QVariant &kopfwert(const Lauf &lauf, const ArbeitszeitZeile &z, int feld) {
    // Static because the function returns a reference, and a row without head row (kopf -1) has
    // nothing in koepfe to refer to.
    static const QVariant leer;
    // Head rows start at Personalnummer, so feld 8 (Stundenlohn) is head column 7.
    return z.kopf >= 0 ? lauf.koepfe.at(z.kopf).at(feld - fPersonalnummer) : leer;
}
// A row whose employee has a head row takes the number from it; otherwise it falls back to the
// number read with the row, or NULL.
QVariant nummerVon(const Lauf &lauf, const ArbeitszeitZeile &z) {
    if (z.kopf >= 0)
        return kopfwert(lauf, z, fPersonalnummer);
    return z.personalnummer ? QVariant(*z.personalnummer) : QVariant();
}
} // namespace

// Places 1 to 23 come from the head row, the rest from the row's typed members, with empty numbers
// and times turned back to NULL; any other place gives NULL.
QVariant Lauf::feldwert(int zeile, int feld) const {
    const ArbeitszeitZeile &z = arbeitszeit.at(zeile);
    if (feld == fPersonalnummer)
        return nummerVon(*this, z);
    if (feld > fPersonalnummer && feld <= fMitarbeiterkreis)
        return kopfwert(*this, z, feld);
    switch (feld) {
    case fID: return z.id;
    case fFehlart: return z.fehlart;
    case fTage: return wert(z.tage);
    case fEnthFreitage: return wert(z.enthFreitage);
    case fDatumvon: return alsDatum(z.datumvon);
    case fDatumbis: return alsDatum(z.datumbis);
    case fUrlaubszuschlag: return z.urlaubszuschlag;
    case fUrlaubszuschlagDatum: return alsDatum(z.urlaubszuschlagDatum);
    case fUrlaubsanspruchTage: return wert(z.urlaubsanspruchTage);
    case fWochentag: return z.wochentag;
    case fDatum: return alsDatum(z.datum);
    case fArbeitsbeginn: return alsDatum(z.arbeitsbeginn);
    case fArbeitsende: return alsDatum(z.arbeitsende);
    case fABR: return alsDatum(z.abr);
    case fAER: return alsDatum(z.aer);
    case fADBrutto: return wert(z.adBrutto);
    case fMittagspause: return z.mittagspause;
    case fPauseDauer: return wert(z.pauseDauer);
    case fUnterbrechungDauer: return wert(z.unterbrechungDauer);
    case fADNetto: return wert(z.adNetto);
    case fADN2: return wert(z.adn2);
    case fZuschlag25: return wert(z.zuschlag25);
    case fZuschlag50: return wert(z.zuschlag50);
    case fADN3: return wert(z.adn3);
    case fUrlaubszuschlagZeit: return wert(z.urlaubszuschlagZeit);
    case fUrlaubszuschlagBetrag: return wert(z.urlaubszuschlagBetrag);
    case fLohn: return wert(z.lohn);
    default: return {};
    }
}

Lauf arbeitszeitErmitteln(const QSqlDatabase &db, const Auswahl &a) {
    const QStringList &F = arbeitszeitFelder();
    // In debug builds this guards the hand-numbered Feld enum against changes to the field lists.
    Q_ASSERT(F.size() == fAnzahl && idx(F, QStringLiteral("Fehlart")) == fFehlart &&
             idx(F, QStringLiteral("Lohn")) == fLohn && idx(F, QStringLiteral("Stundenlohn")) == fStundenlohn &&
             idx(F, QStringLiteral("FaktorUG")) == fFaktorUG);
    // Types of the head columns in SELECT order: number, two names, the pay columns as floats, two
    // flags and Mitarbeiterkreis.
    QList<Spalte> kopf{{QStringLiteral("Personalnummer"), 'i'}, {QStringLiteral("Nachname"), 's'},
                       {QStringLiteral("Vorname"), 's'}};
    for (const QString &f : zahlFelder())
        kopf << Spalte{f, 'd'};
    kopf << Spalte{QStringLiteral("aktiv"), 'b'} << Spalte{QStringLiteral("Zeitarbeiter"), 'b'}
         << Spalte{QStringLiteral("Mitarbeiterkreis"), 'i'};
    const QString kopfSql = QStringLiteral("p.Personalnummer, p.Nachname, p.Vorname, ") + personalSpalten() +
                            QStringLiteral(", p.aktiv, p.Zeitarbeiter, p.Mitarbeiterkreis");

    // Every statement here ends with ausgeschlossenBedingung, so false is bound for its
    // placeholder first, and params must already hold every earlier placeholder. Only when not all
    // employees are chosen do the number and its AND clause follow.
    const auto wahl = [&a](const QString &spalte, QVariantList *params) {
        *params << false;
        if (a.alle)
            return QString();
        *params << a.personalnummer;
        return QStringLiteral(" AND %1 = ?").arg(spalte);
    };

    Lauf lauf;
    // The employee's own columns, read once per employee rather than with every row.
    QHash<int, int> kopfVon;
    {
        QVariantList params;
        QString sql = QStringLiteral("SELECT ") + kopfSql + QStringLiteral(" FROM Personal p WHERE ") +
                      ausgeschlossenBedingung();
        sql += wahl(QStringLiteral("p.Personalnummer"), &params);
        for (const QVariantList &r : zeilen(db, sql, params, kopf)) {
            kopfVon.insert(r.at(0).toInt(), int(lauf.koepfe.size()));
            lauf.koepfe << r;
        }
    }

    // Row ids run 1, 2, … over both statements, so each row of a run has its own ID.
    int id = 0;
    // Each row of a statement straight into its typed fields; the first column is the
    // employee's number.
    const auto lesenIn = [&](const QString &sql, const QVariantList &params, const auto &felder) {
        QSqlQuery q = Db::run(db, sql, params);
        // QSqlQuery::size is -1 where the driver can't report it, so memory is reserved only for a
        // known count.
        if (q.size() > 0)
            lauf.arbeitszeit.reserve(lauf.arbeitszeit.size() + q.size());
        while (q.next()) {
            ArbeitszeitZeile z;
            z.id = ++id;
            if (const QVariant n = q.value(0); !n.isNull() && n.isValid()) {
                z.personalnummer = n.toInt();
                // A number without head row keeps kopf at -1, which leaves the head columns NULL
                // in every result.
                z.kopf = kopfVon.value(*z.personalnummer, -1);
            }
            felder(q, z);
            lauf.arbeitszeit << std::move(z);
        }
    };
    // These keep NULL as an invalid QVariant instead of an empty text or false, so the checks of
    // the compute loop and the sorts see it as empty.
    const auto text = [](const QVariant &v) { return v.isNull() || !v.isValid() ? QVariant() : QVariant(v.toString()); };
    const auto wahrheit = [](const QVariant &v) { return v.isNull() || !v.isValid() ? QVariant() : QVariant(v.toBool()); };

    // Absence bookings that start in the period, taken whole.
    {
        // Bound in placeholder order: start bound, end bound, then wahl's false and, where chosen,
        // the number.
        QVariantList params{tag(a.von), nachEnde(a.bis)};
        QString sql = QStringLiteral("SELECT p.Personalnummer") +
                      QStringLiteral(", f.Fehlart, f.Werktage, f.enthFreitage, f.Datumvon, f.Datumbis, f.Urlaubszuschlag, "
                                     "f.UrlaubszuschlagDatum, p.UrlaubsanspruchTage "
                                     "FROM Personal p INNER JOIN Fehlzeiten f ON p.Personalnummer = f.Personalnummer "
                                     "WHERE f.Datumvon >= ? AND f.Datumvon < ? AND ") +
                      ausgeschlossenBedingung();
        sql += wahl(QStringLiteral("p.Personalnummer"), &params) + QStringLiteral(" ORDER BY f.ID");
        lesenIn(sql, params, [&](const QSqlQuery &q, ArbeitszeitZeile &z) {
            // Column 2 is Werktage, kept as the row's Tage.
            z.fehlart = text(q.value(1));
            z.tage = zahl(q.value(2));
            z.enthFreitage = zahl(q.value(3));
            z.datumvon = gelesen(q.value(4));
            z.datumbis = gelesen(q.value(5));
            z.urlaubszuschlag = wahrheit(q.value(6));
            z.urlaubszuschlagDatum = gelesen(q.value(7));
            z.urlaubsanspruchTage = zahl(q.value(8));
            // datum copies the start, so absence rows sort by date among the worked days in
            // detailliert.
            z.datum = z.datumvon;
        });
    }
    // Worked days of the period.
    {
        QVariantList params{tag(a.von), nachEnde(a.bis)};
        QString sql = QStringLiteral("SELECT p.Personalnummer") +
                      QStringLiteral(", e.Wochentag, e.Datum, e.Arbeitsbeginn, e.Arbeitsende, e.ADBrutto, e.ABR, e.AER, "
                                     "e.Mittagspause, e.PauseDauer, e.UnterbrechungDauer, e.ADNetto, e.Zuschlag25, "
                                     "e.Zuschlag50, e.ADN2 "
                                     "FROM Personal p INNER JOIN Einzelzeit e ON p.Personalnummer = e.Personalnummer "
                                     "WHERE e.Datum >= ? AND e.Datum < ? AND ") +
                      ausgeschlossenBedingung();
        sql += wahl(QStringLiteral("p.Personalnummer"), &params) + QStringLiteral(" ORDER BY e.ID");
        // One shared QVariant for every worked day, so their type texts share one string, which
        // nachFehlart's pointer check relies on.
        const QVariant arbeit(kArbeit);
        lesenIn(sql, params, [&](const QSqlQuery &q, ArbeitszeitZeile &z) {
            z.wochentag = text(q.value(1));
            z.datum = gelesen(q.value(2));
            z.arbeitsbeginn = gelesen(q.value(3));
            z.arbeitsende = gelesen(q.value(4));
            z.adBrutto = zahl(q.value(5));
            z.abr = gelesen(q.value(6));
            z.aer = gelesen(q.value(7));
            z.mittagspause = wahrheit(q.value(8));
            z.pauseDauer = zahl(q.value(9));
            z.unterbrechungDauer = zahl(q.value(10));
            z.adNetto = zahl(q.value(11));
            z.zuschlag25 = zahl(q.value(12));
            z.zuschlag50 = zahl(q.value(13));
            z.adn2 = zahl(q.value(14));
            z.fehlart = arbeit;
            // Each worked-day row counts as one day.
            z.tage = 1.0;
        });
    }
    // Target minutes, bonus and wage of each row.
    for (ArbeitszeitZeile &z : lauf.arbeitszeit) {
        const QVariant &fehlart = z.fehlart;
        // Rows of any type but Arbeit and Einbuchung get their target minutes in all three minute
        // columns, replacing whatever was there; a NULL type fails both tests and keeps its
        // values.
        if (ungleich(fehlart, kArbeit) && ungleich(fehlart, kEinbuchung)) {
            // A missing day count or freitage count makes all three columns NULL.
            const Zahl soll = (z.tage && z.enthFreitage) ? Zahl(sollMinuten(*z.tage, *z.enthFreitage)) : std::nullopt;
            z.adn2 = soll;
            z.adNetto = soll;
            z.adBrutto = soll;
        }
        // Only worked days carry ADN3; it stays NULL for every other type.
        if (gleich(fehlart, kArbeit))
            z.adn3 = z.adn2;
        const QVariant &stundenlohn = kopfwert(lauf, z, fStundenlohn);
        // Only Urlaub bookings with the bonus flag set get a bonus, and its minutes are the
        // booking's target minutes.
        if (gleich(fehlart, kUrlaub) && flag(z.urlaubszuschlag)) {
            z.urlaubszuschlagZeit = z.adn2;
            z.urlaubszuschlagBetrag =
                zuschlagBetrag(z.adn2, stundenlohn, wert(z.urlaubsanspruchTage), kopfwert(lauf, z, fFaktorUG));
        }
        const Zahl lohn = zahl(stundenlohn);
        // Example: 2340 minutes at 15 per hour give 585. NULL minutes or a NULL wage give NULL,
        // except that unpaid leave always gets 0.
        z.lohn = (z.adn2 && lohn) ? Zahl(*z.adn2 / 60 * *lohn) : std::nullopt;
        if (gleich(fehlart, kUnbezahlt))
            z.lohn = 0.0;
    }

    // Vacation bonus per booking of every employee whose bonus date lies in the period.
    {
        const QList<Spalte> sp{{QStringLiteral("Personalnummer"), 'i'},     {QStringLiteral("AbzugUrlaubTage"), 'd'},
                               {QStringLiteral("enthFreitage"), 'd'},       {QStringLiteral("Stundenlohn"), 'd'},
                               {QStringLiteral("UrlaubsanspruchTage"), 'd'}, {QStringLiteral("FaktorUG"), 'd'},
                               {QStringLiteral("Mitarbeiterkreis"), 'i'},   {QString::fromUtf8("Grundvergütung"), 'd'},
                               {QStringLiteral("UrlaubsgeldMK2"), 'd'}};
        // Placeholder order: the type for gleicheArt, then the bonus flag, then the bonus-date
        // bounds.
        const QString sql =
            QStringLiteral("SELECT p.Personalnummer, f.AbzugUrlaubTage, f.enthFreitage, p.Stundenlohn, "
                           "p.UrlaubsanspruchTage, p.FaktorUG, p.Mitarbeiterkreis, p.") +
            Db::sqlName(QString::fromUtf8("Grundvergütung")) +
            QStringLiteral(", p.UrlaubsgeldMK2 FROM Personal p INNER JOIN Fehlzeiten f ON p.Personalnummer = f.Personalnummer "
                           "WHERE ") +
            gleicheArt(db) +
            QStringLiteral(" AND f.Urlaubszuschlag = ? AND f.UrlaubszuschlagDatum >= ? "
                           "AND f.UrlaubszuschlagDatum < ? ORDER BY p.Personalnummer, f.ID");
        for (const QVariantList &r : zeilen(db, sql, {kUrlaub, true, tag(a.von), nachEnde(a.bis)}, sp)) {
            const Zahl abzug = zahl(r.at(1)), fr = zahl(r.at(2));
            // AbzugUrlaubTage is negated before sollMinuten, so -5 with 1 freitag gives 2340
            // minutes.
            const Zahl minuten = (abzug && fr) ? Zahl(sollMinuten(-*abzug, *fr)) : std::nullopt;
            // Entries hold number, minutes, amount, Mitarbeiterkreis and Grundvergütung;
            // mitarbeiterZahlen sums the amount at index 2 per employee.
            QVariantList u{r.at(0), wert(minuten), wert(zuschlagBetrag(minuten, r.at(3), r.at(4), r.at(5))), r.at(6),
                           r.at(7)};
            // A salaried employee gets the fixed amount on each booking instead.
            if (const Zahl grund = zahl(r.at(7)); grund && *grund != 0) {
                // The minutes become 0 and the amount becomes UrlaubsgeldMK2, whatever bonus was
                // computed.
                u[1] = 0.0;
                u[2] = r.at(8);
            }
            lauf.urlaubTemp << u;
        }
    }
    return lauf;
}

namespace {
// The place of each absence type in the grids' order (equal texts share one), to sort by
// numbers: a run has a handful of absence types and many rows.
QHash<QString, int> textRang(const Lauf &lauf) {
    QList<QVariant> texte;
    QSet<QString> gesehen;
    for (const ArbeitszeitZeile &z : lauf.arbeitszeit) {
        const QVariant &v = z.fehlart;
        // Distinct by exact text; NULL types get no rank.
        if (!v.isNull() && v.isValid() && !gesehen.contains(v.toString())) {
            gesehen.insert(v.toString());
            texte << v;
        }
    }
    std::sort(texte.begin(), texte.end(), [](const QVariant &x, const QVariant &y) { return compareText(x, y) < 0; });
    QHash<QString, int> rang;
    for (int i = 0; i < texte.size(); ++i)
        rang.insert(texte.at(i).toString(), i > 0 && compareText(texte.at(i - 1), texte.at(i)) == 0
                                                ? rang.value(texte.at(i - 1).toString())
                                                : i);
    return rang;
}
} // namespace

QList<int> detailliert(const Lauf &lauf) {
    // Sort keys worked out once per row; empty values first, as the grids have them.
    struct Schluessel {
        bool nrDa;
        qint64 nr;
        int art; // -1: empty
        bool datumDa;
        qint64 datum;
        int zeile;
    };
    const QHash<QString, int> rang = textRang(lauf);
    QList<Schluessel> keys;
    keys.reserve(lauf.arbeitszeit.size());
    for (int i = 0; i < lauf.arbeitszeit.size(); ++i) {
        const ArbeitszeitZeile &z = lauf.arbeitszeit.at(i);
        const QVariant n = nummerVon(lauf, z);
        const QVariant &a = z.fehlart;
        const Wandzeit &d = z.datum;
        const bool artDa = !a.isNull() && a.isValid();
        // A missing value gets its flag false and a value of 0, so the comparator decides on the
        // flag before the value.
        keys.append({!n.isNull() && n.isValid(), n.toLongLong(), artDa ? rang.value(a.toString()) : -1, !d.isNull(),
                     d.isNull() ? 0 : d.ms, i});
    }
    // Rows without number come first, then rows by number. Within an employee, types run
    // descending, which puts rows without type (-1) last; then rows without date come first, then
    // the rest by date. Full ties keep the read order: absences by f.ID, then worked days by e.ID.
    std::stable_sort(keys.begin(), keys.end(), [](const Schluessel &x, const Schluessel &y) {
        if (x.nrDa != y.nrDa)
            return !x.nrDa;
        if (x.nr != y.nr)
            return x.nr < y.nr;
        if (x.art != y.art)
            return x.art > y.art; // absence type descending
        if (x.datumDa != y.datumDa)
            return !x.datumDa;
        return x.datum < y.datum;
    });
    QList<int> order;
    order.reserve(keys.size());
    for (const Schluessel &k : std::as_const(keys))
        order << k.zeile;
    // Run row indices in display order; Detailliert maps its rows through them.
    return order;
}

QList<QVariantList> nachFehlart(const Lauf &lauf) {
    const QStringList &F = arbeitszeitFelder();
    const QStringList &G = nachFehlartFelder();
    // Summed columns of the group, each from its field of a row ("Stunden" is ADN2 / 60).
    using Quelle = Feldzahl ArbeitszeitZeile::*;
    // A nullptr source marks the derived Stunden column; every other entry names a member of the
    // row.
    const std::pair<const char *, Quelle> summiert[] = {
        {"ADBrutto", &ArbeitszeitZeile::adBrutto},
        {"PauseDauer", &ArbeitszeitZeile::pauseDauer},
        {"UnterbrechungDauer", &ArbeitszeitZeile::unterbrechungDauer},
        {"ADNetto", &ArbeitszeitZeile::adNetto},
        {"Zuschlag25", &ArbeitszeitZeile::zuschlag25},
        {"Zuschlag50", &ArbeitszeitZeile::zuschlag50},
        {"ADN2", &ArbeitszeitZeile::adn2},
        {"Tage", &ArbeitszeitZeile::tage},
        {"enthalteneFreitage", &ArbeitszeitZeile::enthFreitage},
        {"ADN3", &ArbeitszeitZeile::adn3},
        {"Stunden", nullptr},
        {"Lohn", &ArbeitszeitZeile::lohn}};
    constexpr int kSummen = int(std::size(summiert));
    QStringList summenNamen;
    for (const auto &[name, quelle] : summiert)
        summenNamen << QLatin1String(name);
    struct Gruppe {
        QVariantList row;
        std::array<Summe, kSummen> sums;
    };
    QList<Gruppe> gruppen;
    // Groups are keyed by (employee number, type id); rows without number share the smallest
    // qint64 as their number.
    QHash<std::pair<qint64, int>, int> index;
    QHash<QString, int> artIds;
    QStringList kleineArten;
    QString letzteArt;
    int letzteId = -1;
    // The group's own columns: (place in G, place in F).
    QList<std::pair<int, int>> kopf;
    for (int i = 0; i < G.size(); ++i)
        if (!summenNamen.contains(G.at(i)))
            kopf << std::pair{i, idx(F, G.at(i))};
    for (int zi = 0; zi < lauf.arbeitszeit.size(); ++zi) {
        const ArbeitszeitZeile &z = lauf.arbeitszeit.at(zi);
        // Skips Einbuchung rows and rows without type, since ungleich is false for both.
        if (!ungleich(z.fehlart, kEinbuchung))
            continue;
        // Employee and type without case, without building a text per row; the worked days
        // share one text.
        const QString art = z.fehlart.toString();
        // The same string data and length as the last row means the same type without a hash
        // lookup. Worked-day rows share one string, so a run of them reuses letzteId.
        if (!(art.constData() == letzteArt.constData() && art.size() == letzteArt.size())) {
            letzteArt = art;
            letzteId = -1;
        }
        auto ai = letzteId >= 0 ? artIds.cend() : artIds.constFind(art);
        if (letzteId < 0 && ai == artIds.cend()) {
            const QString lower = art.toLower();
            // The id is the place of the lower-cased text in kleineArten, appended when new, so
            // Urlaub and urlaub get the same id and one group.
            ai = artIds.insert(art, int(std::find(kleineArten.cbegin(), kleineArten.cend(), lower) -
                                        kleineArten.cbegin()));
            if (*ai == kleineArten.size())
                kleineArten << lower;
        }
        if (letzteId < 0)
            letzteId = *ai;
        const QVariant n = nummerVon(lauf, z);
        const std::pair<qint64, int> key{n.isNull() || !n.isValid() ? std::numeric_limits<qint64>::min()
                                                                    : n.toLongLong(),
                                         letzteId};
        auto it = index.constFind(key);
        if (it == index.cend()) {
            Gruppe g;
            g.row = QVariantList(G.size());
            // Head columns are taken from the first row of the group through feldwert.
            for (const auto &[gi, fi] : std::as_const(kopf))
                g.row[gi] = lauf.feldwert(zi, fi);
            it = index.insert(key, int(gruppen.size()));
            gruppen << g;
        }
        Gruppe &g = gruppen[*it];
        for (int i = 0; i < kSummen; ++i) {
            const Quelle q = summiert[i].second;
            // Each row adds its field, and for Stunden it adds ADN2 / 60, so 480 minutes add 8
            // hours; NULLs add nothing.
            g.sums[i].add(q ? Zahl(z.*q) : (z.adn2 ? Zahl(*z.adn2 / 60) : std::nullopt));
        }
    }
    QList<QVariantList> out;
    for (Gruppe &g : gruppen) {
        for (int i = 0; i < kSummen; ++i)
            g.row[idx(G, summenNamen.at(i))] = wert(g.sums.at(i).z);
        out << g.row;
    }
    const int nr = idx(G, QStringLiteral("Personalnummer")), gf = idx(G, QStringLiteral("Fehlart"));
    // By employee number, then type descending as in detailliert; stable_sort keeps the first-seen
    // order for ties.
    std::stable_sort(out.begin(), out.end(), [&](const QVariantList &x, const QVariantList &y) {
        if (int c = compareNumber(x.at(nr), y.at(nr)))
            return c < 0;
        return compareText(x.at(gf), y.at(gf)) > 0;
    });
    return out;
}

QList<QVariantList> summen(const QSqlDatabase &db, const Lauf &lauf, const QDate &von, const QDate &bis,
                           std::optional<int> personalnummer) {
    const QStringList &F = arbeitszeitFelder();
    const QStringList &S = summenFelder();
    // Minute columns summed per employee and written as hours; stundenQuelle names their sources
    // in the same order.
    const QStringList stunden = {QStringLiteral("ADBrutto"),   QStringLiteral("PauseDauer"),
                                 QStringLiteral("UnterbrechungDauer"), QStringLiteral("ADNetto"),
                                 QStringLiteral("Zuschlag25"), QStringLiteral("Zuschlag50"),
                                 QStringLiteral("ADN2")};
    using Quelle = Feldzahl ArbeitszeitZeile::*;
    const Quelle stundenQuelle[] = {&ArbeitszeitZeile::adBrutto, &ArbeitszeitZeile::pauseDauer,
                                    &ArbeitszeitZeile::unterbrechungDauer, &ArbeitszeitZeile::adNetto,
                                    &ArbeitszeitZeile::zuschlag25, &ArbeitszeitZeile::zuschlag50,
                                    &ArbeitszeitZeile::adn2};
    struct Gruppe {
        QVariantList row;
        Summe tage, adn3, lohn;
        QList<Summe> h;
    };
    QList<Gruppe> gruppen;
    QHash<int, int> index;
    const QStringList kopf = {QStringLiteral("Personalnummer"), QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                              QStringLiteral("Stundenlohn")};
    const QList<int> kopfS = positionen(S, kopf), kopfF = positionen(F, kopf);
    for (int zi = 0; zi < lauf.arbeitszeit.size(); ++zi) {
        const ArbeitszeitZeile &z = lauf.arbeitszeit.at(zi);
        // toInt gives 0 for a row without number, so such rows gather in a group 0.
        const int key = nummerVon(lauf, z).toInt();
        if (personalnummer && key != *personalnummer)
            continue;
        // Unpaid leave and rows without type are left out of every total.
        if (!ungleich(z.fehlart, kUnbezahlt))
            continue;
        auto it = index.constFind(key);
        if (it == index.cend()) {
            Gruppe g;
            g.row = QVariantList(S.size());
            for (int i = 0; i < kopf.size(); ++i)
                g.row[kopfS.at(i)] = lauf.feldwert(zi, kopfF.at(i));
            g.h = QList<Summe>(stunden.size());
            it = index.insert(key, int(gruppen.size()));
            gruppen << g;
        }
        Gruppe &g = gruppen[*it];
        g.tage.add(z.tage);
        g.adn3.add(z.adn3);
        g.lohn.add(z.lohn);
        for (int i = 0; i < stunden.size(); ++i)
            g.h[i].add(z.*stundenQuelle[i]);
    }
    // The overtime accounts are read only when some employee has rows, with the same employee
    // filter.
    const QHash<int, UeberstundenKonto> konten =
        gruppen.isEmpty() ? QHash<int, UeberstundenKonto>() : ueberstundenKonten(db, von, bis, personalnummer);
    QList<QVariantList> out;
    for (Gruppe &g : gruppen) {
        QVariantList &r = g.row;
        r[idx(S, QStringLiteral("Tage"))] = wert(g.tage.z);
        for (int i = 0; i < stunden.size(); ++i)
            r[idx(S, stunden.at(i))] = g.h.at(i).z ? QVariant(*g.h.at(i).z / 60) : QVariant();
        // ADN3 stays in minutes, the unit ueberstundenAbrechnen expects.
        r[idx(S, QStringLiteral("ADN3"))] = wert(g.adn3.z);
        r[idx(S, QStringLiteral("Regelueberstunden"))] =
            g.adn3.z ? QVariant(*g.adn3.z / 60 * 120 / 22.8 / 100) : QVariant();
        r[idx(S, QStringLiteral("Lohn"))] = wert(g.lohn.z);
        const int n = r.at(0).toInt();
        // An employee without overtime bookings gets konten.value's default account, and NULL
        // totals count as 0. Zuschlag25 goes in as hours, ADN3 as minutes.
        const Ueberstundenabrechnung u =
            ueberstundenAbrechnen(konten.value(n), oderNull(r.at(idx(S, QStringLiteral("Zuschlag25")))),
                                  oderNull(r.at(idx(S, QStringLiteral("ADN3")))),
                                  oderNull(r.at(idx(S, QStringLiteral("Stundenlohn")))));
        const std::pair<const char *, double> calc[] = {
            {"UeberstundenSaldoVortrag", u.saldoVortrag}, {"UeberstundenGutschrift", u.gutschrift},
            {"UeberstundenEndsaldo", u.endsaldo},         {"UeberstundenAuszahlung", u.auszahlung},
            {"UeberstundenFreizeit", u.freizeit},         {"UeberstundenVerrechnung", u.verrechnung},
            {"Zuschlag25NachVerrechnung", u.zuschlag25NachVerrechnung},
            {"RegelueberstundenNEU", u.regelNeu},         {"RegelueberstundenMaxNeu", u.regelMaxNeu},
            {"RestUeberstundenNeu", u.restNeu},           {"RegelueberstundenBetrag", u.regelBetrag},
            {"Ueberstundenverguetung", u.verguetung},     {"Ueberstundenzuschlag", u.zuschlag}};
        for (const auto &[f, v] : calc)
            r[idx(S, QLatin1String(f))] = v;
        out << r;
    }
    // By number, then last name, then first name, which are the first three columns of a row in
    // summenFelder.
    std::stable_sort(out.begin(), out.end(), [](const QVariantList &x, const QVariantList &y) {
        if (int c = compareNumber(x.at(0), y.at(0)))
            return c < 0;
        if (int c = compareText(x.at(1), y.at(1)))
            return c < 0;
        return compareText(x.at(2), y.at(2)) < 0;
    });
    return out;
}

// ---- the evaluation with its datasets ---------------------------------------------------

namespace {
// The two columns shared by all five overtime datasets: employee number and hour sum.
const QStringList kUeberstundenFelder = {QStringLiteral("Personalnummer"), QStringLiteral("Ueberstunden")};

// Each list gives the columns of its SELECT in order; zeilen reads by position, and the dataset
// takes the names.
const QList<Spalte> &resturlaubSpalten() {
    static const QList<Spalte> l{{QStringLiteral("aktiv"), 'b'},
                                 {QStringLiteral("Nachname"), 's'},
                                 {QStringLiteral("Personalnummer"), 'i'},
                                 {QStringLiteral("SummevonAbzugUrlaubTage"), 'd'}};
    return l;
}
const QList<Spalte> &urlaubzuschlagSpalten() {
    static const QList<Spalte> l{
        {QStringLiteral("aktiv"), 'b'},           {QStringLiteral("Nachname"), 's'},
        {QStringLiteral("Vorname"), 's'},         {QStringLiteral("Personalnummer"), 'i'},
        {QStringLiteral("Stundenlohn"), 'd'},     {QStringLiteral("Datumvon"), 't'},
        {QStringLiteral("Datumbis"), 't'},        {QStringLiteral("Fehlart"), 's'},
        {QStringLiteral("Tage"), 'd'},            {QStringLiteral("AbzugUrlaubTage"), 'd'},
        {QStringLiteral("enthFreitage"), 'd'},    {QStringLiteral("Urlaubszuschlag"), 'b'},
        {QStringLiteral("UrlaubszuschlagDatum"), 't'}, {QStringLiteral("Zuschlagzeit"), 'd'},
        {QStringLiteral("Urlaubzuschlag"), 'd'},  {QStringLiteral("FaktorUG"), 'd'}};
    return l;
}
const QList<Spalte> &fehlzeitenKomprimiertSpalten() {
    static const QList<Spalte> l{{QStringLiteral("Personalnummer"), 'i'}, {QStringLiteral("Nachname"), 's'},
                                 {QStringLiteral("Vorname"), 's'},        {QStringLiteral("Fehlart"), 's'},
                                 {QStringLiteral("Tage"), 'd'},           {QStringLiteral("EnthalteneFreitage"), 'd'}};
    return l;
}
const QList<Spalte> &fehlzeitenDetailliertSpalten() {
    static const QList<Spalte> l{{QStringLiteral("Personalnummer"), 'i'}, {QStringLiteral("Nachname"), 's'},
                                 {QStringLiteral("Vorname"), 's'},        {QStringLiteral("Datumvon"), 't'},
                                 {QStringLiteral("Datumbis"), 't'},       {QStringLiteral("Fehlart"), 's'},
                                 {QStringLiteral("Tage"), 'd'},           {QStringLiteral("enthFreitage"), 'd'}};
    return l;
}
const QList<Spalte> &stundenlohnSpalten() {
    static const QList<Spalte> l{{QStringLiteral("Personalnummer"), 'i'}, {QStringLiteral("Nachname"), 's'},
                                 {QStringLiteral("Vorname"), 's'},        {QStringLiteral("StundensatzIntern"), 'd'},
                                 {QStringLiteral("Stundenlohn"), 'd'},    {QStringLiteral("VL"), 'd'},
                                 {QStringLiteral("aktiv"), 'b'},          {QStringLiteral("Mitarbeiterkreis"), 'i'},
                                 {QStringLiteral("Zeitarbeiter"), 'b'}};
    return l;
}
const QList<Spalte> &weihnachtsgeldSpalten() {
    static const QList<Spalte> l{
        {QStringLiteral("aktiv"), 'b'},          {QStringLiteral("Personalnummer"), 'i'},
        {QStringLiteral("Nachname"), 's'},       {QStringLiteral("Vorname"), 's'},
        {QStringLiteral("Stundensatz"), 'd'},    {QStringLiteral("Mitarbeiterkreis"), 'i'},
        {QStringLiteral("Zeitarbeiter"), 'b'},   {QStringLiteral("Stundenlohn"), 'd'},
        {QStringLiteral("VL"), 'd'},             {QString::fromUtf8("Sachbezüge"), 'd'},
        {QString::fromUtf8("Grundvergütung"), 'd'}, {QStringLiteral("Arbeitskleidung"), 'd'},
        {QString::fromUtf8("Vorschuß_Auszahlung"), 'd'}, {QString::fromUtf8("Vorschuß_Abzug"), 'd'},
        {QStringLiteral("Urlaubszulage"), 'd'},  {QStringLiteral("Eintrittsdatum"), 't'},
        {QStringLiteral("Austrittsdatum"), 't'}, {QString::fromUtf8("Betriebszugehörigkeit"), 'd'},
        {QStringLiteral("Monatsgrundentgelt"), 'd'}, {QStringLiteral("Weihnachtsgeld"), 'd'},
        {QStringLiteral("Gratifikation"), 'd'}};
    return l;
}
const QList<Spalte> &samstageSpalten() {
    static const QList<Spalte> l{{QStringLiteral("Personalnummer"), 'i'}, {QStringLiteral("Nachname"), 's'},
                                 {QStringLiteral("Vorname"), 's'},        {QStringLiteral("Datum"), 't'},
                                 {QStringLiteral("Wochentag"), 's'}};
    return l;
}
const QList<Spalte> &ueberstundenTageSpalten() {
    static const QList<Spalte> l{{QStringLiteral("Personalnummer"), 'i'}, {QStringLiteral("Nachname"), 's'},
                                 {QStringLiteral("Vorname"), 's'},        {QStringLiteral("Datum"), 't'},
                                 {QStringLiteral("Wochentag"), 's'},      {QStringLiteral("Zuschlag25"), 'd'},
                                 {QStringLiteral("Zuschlag50"), 'd'}};
    return l;
}

// Column list for a SELECT, made from the Spalte names through Db::sqlName, with an optional table
// alias.
QString selectListe(const QList<Spalte> &spalten, const QString &alias) {
    QStringList l;
    for (const Spalte &s : spalten)
        l << (alias.isEmpty() ? QString() : alias + u'.') + Db::sqlName(s.name);
    return l.join(QStringLiteral(", "));
}
} // namespace

// queryArbeitszeitDetailliert: the rows of the run in their order, each value read from
// the row when it is asked for (a run of a company's month has hundreds of thousands).
class Lohnauswertung::Detailliert : public Report::DataSet {
public:
    Detailliert() { setName(QStringLiteral("queryArbeitszeitDetailliert")); }
    // The shared pointer keeps the run alive as long as this dataset shows it, even after
    // Lohnauswertung has moved on to a new run; order maps display rows to run rows.
    void setRows(std::shared_ptr<const Lauf> lauf, QList<int> order) {
        m_lauf = std::move(lauf);
        m_order = std::move(order);
    }
    int rowCount() const override { return int(m_order.size()); }
    QStringList fieldNames() const override { return arbeitszeitFelder(); }
    // A dataset without run and rows out of range give NULL; otherwise the value is worked out
    // from the run row each time it is asked for.
    QVariant value(int row, int field) const override {
        if (!m_lauf || row < 0 || row >= m_order.size())
            return {};
        return m_lauf->feldwert(m_order.at(row), field);
    }

private:
    std::shared_ptr<const Lauf> m_lauf;
    QList<int> m_order;
};

Lohnauswertung::Lohnauswertung(const QSqlDatabase &db)
    : m_db(db), m_lauf(std::make_shared<Lauf>()), m_detailliert(std::make_shared<Detailliert>()) {
    // Each TableDataSet is registered under the name that reports look it up by.
    const auto add = [this](const char *name, const QStringList &fields) {
        m_sets.insert(QLatin1String(name), std::make_shared<Report::TableDataSet>(QLatin1String(name), fields));
    };
    add("queryArbeitszeitNachFehlart", nachFehlartFelder());
    add("queryArbeitszeitSummen", summenFelder());
    add("queryResturlaubBis", namen(resturlaubSpalten()));
    for (const char *n : {"queryUeberstd0", "queryUeberStd1", "queryUeberStd1a", "queryUeberStdAusz", "queryUeberStd2"})
        add(n, kUeberstundenFelder);
    add("queryUrlaubzuschlag", namen(urlaubzuschlagSpalten()));
    add("queryUrlaubsgeld", {QStringLiteral("UrlaubszuschlagBetrag")});
    add("queryFehlzeitenKomprimiert", namen(fehlzeitenKomprimiertSpalten()));
    add("queryFehlzeitenDetailliert", namen(fehlzeitenDetailliertSpalten()));
    add("queryStundenlohn", namen(stundenlohnSpalten()));
    add("queryWeihnachtsgeld", namen(weihnachtsgeldSpalten()));
    add("querySamstage", namen(samstageSpalten()));
    add("queryUeberstunden", namen(ueberstundenTageSpalten()));
    // A report that runs through the detail rows or the rows per type gets the figures of
    // each row's employee.
    m_detailliert->setAfterScroll([this](int row) {
        detailliertGewechselt(row);
    });
    m_sets.value(QStringLiteral("queryArbeitszeitNachFehlart"))->setAfterScroll([this](int row) {
        nachFehlartGewechselt(row);
    });
}

Report::DataSetPtr Lohnauswertung::dataset(const QString &name) const {
    // The detail dataset is checked first; an unknown name yields an empty pointer from
    // QHash::value.
    if (name == m_detailliert->name())
        return m_detailliert;
    return m_sets.value(name);
}

QStringList Lohnauswertung::datasetNames() const {
    // All registered names plus the detail dataset's name, sorted.
    QStringList l = m_sets.keys();
    l << m_detailliert->name();
    l.sort();
    return l;
}

void Lohnauswertung::fillDetailliert(std::shared_ptr<const Lauf> lauf, QList<int> order) {
    m_detailliert->setRows(std::move(lauf), std::move(order));
    // Keeps the current row in range: once the old position is past the new end, it goes back to
    // 0.
    if (m_detailliert->currentRow() >= m_detailliert->rowCount())
        m_detailliert->setCurrentRow(0);
    // When set, m_refilled is told the dataset's name after each refill.
    if (m_refilled)
        m_refilled(m_detailliert->name());
}

void Lohnauswertung::fill(const QString &name, const QList<QVariantList> &rows) {
    const auto &ds = m_sets.value(name);
    // Only names registered in the constructor can be filled.
    Q_ASSERT(ds);
    ds->clear();
    for (const QVariantList &r : rows)
        ds->appendRow(r);
    if (ds->currentRow() >= rows.size())
        ds->setCurrentRow(0);
    if (m_refilled)
        m_refilled(name);
}

// Overtime hours per employee of the bookings that meet a condition.
QList<QVariantList> Lohnauswertung::ueberstundenSumme(const QString &where, const QVariantList &params) const {
    // where comes without WHERE, and an empty one sums all bookings. Its placeholders must match
    // params in order.
    const QString sql = QStringLiteral("SELECT Personalnummer, SUM(Stunden) FROM PersonalUeberstunden ") +
                        (where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where) +
                        QStringLiteral(" GROUP BY Personalnummer ORDER BY Personalnummer");
    return zeilen(m_db, sql, params, {{QStringLiteral("Personalnummer"), 'i'}, {QStringLiteral("Ueberstunden"), 'd'}});
}

void Lohnauswertung::ueberstundenAlle() {
    // All employees: before the period, inside it, and over all time. 1a and Ausz are filled only
    // per employee, by mitarbeiterZahlen.
    fill(QStringLiteral("queryUeberstd0"), ueberstundenSumme(QStringLiteral("Datum < ?"), {tag(m_auswahl.von)}));
    fill(QStringLiteral("queryUeberStd1"), ueberstundenSumme(QStringLiteral("Datum >= ? AND Datum < ?"),
                                                             {tag(m_auswahl.von), nachEnde(m_auswahl.bis)}));
    fill(QStringLiteral("queryUeberStd2"), ueberstundenSumme(QString(), {}));
}

void Lohnauswertung::resturlaub(const QDate &bis, std::optional<int> personalnummer) {
    // "+f.Personalnummer": SQLite would otherwise walk every employee's absences by their
    // end (ix_fehlzeiten_datumbis) rather than the few of these types by the type.
    QString sql = QStringLiteral("SELECT p.aktiv, p.Nachname, p.Personalnummer, SUM(f.AbzugUrlaubTage) "
                                 "FROM Personal p INNER JOIN Fehlzeiten f ON p.Personalnummer = +f.Personalnummer "
                                 "WHERE f.Datumbis < ? AND (") +
                  gleicheArt(m_db) + QStringLiteral(" OR ") + gleicheArt(m_db) + QStringLiteral(")");
    // Bound in placeholder order: the end bound, then the two types for the two gleicheArt
    // conditions. The result sums AbzugUrlaubTage of Urlaub and Einbuchung bookings that end up to
    // and including bis.
    QVariantList params{nachEnde(bis), kUrlaub, kEinbuchung};
    if (personalnummer) {
        sql += QStringLiteral(" AND p.Personalnummer = ?");
        params << *personalnummer;
    }
    sql += QStringLiteral(" GROUP BY p.aktiv, p.Nachname, p.Personalnummer");
    // The rows are sorted here rather than in SQL, so the order follows compareText.
    QList<QVariantList> rows = zeilen(m_db, sql, params, resturlaubSpalten());
    // Active employees first (the flag's true sorted before false), then by name.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantList &x, const QVariantList &y) {
        if (flag(x.at(0)) != flag(y.at(0)))
            return flag(x.at(0));
        if (int c = compareText(x.at(1), y.at(1)))
            return c < 0;
        return compareNumber(x.at(2), y.at(2)) < 0;
    });
    fill(QStringLiteral("queryResturlaubBis"), rows);
}

void Lohnauswertung::resturlaubAbrufen(const QDate &bis) {
    resturlaub(bis, std::nullopt);
}

void Lohnauswertung::mitarbeiterZahlen(int e, bool mitUrlaubsgeld) {
    const Auswahl &a = m_auswahl;
    // Totals for employee e only, from the last run and the stored selection.
    fill(QStringLiteral("queryArbeitszeitSummen"), summen(m_db, *m_lauf, a.von, a.bis, e));
    if (mitUrlaubsgeld) {
        QList<QVariantList> rows;
        const QList<Spalte> &sp = urlaubzuschlagSpalten();
        const QString sql =
            QStringLiteral("SELECT p.aktiv, p.Nachname, p.Vorname, p.Personalnummer, p.Stundenlohn, f.Datumvon, "
                           "f.Datumbis, f.Fehlart, f.Tage, f.AbzugUrlaubTage, f.enthFreitage, f.Urlaubszuschlag, "
                           "f.UrlaubszuschlagDatum, p.UrlaubsanspruchTage, p.FaktorUG "
                           "FROM Personal p INNER JOIN Fehlzeiten f ON p.Personalnummer = f.Personalnummer "
                           "WHERE p.aktiv = ? AND ") +
            gleicheArt(m_db) +
            QStringLiteral(" AND f.Urlaubszuschlag = ? "
                           "AND f.Personalnummer = ? AND f.UrlaubszuschlagDatum >= ? AND f.UrlaubszuschlagDatum < ? "
                           "ORDER BY f.Datumvon, f.ID");
        // Reads the first 13 columns with their result types and the last two
        // (UrlaubsanspruchTage, FaktorUG) as floats, 15 in all, as selected.
        const QList<Spalte> gelesen = sp.mid(0, 13) + QList<Spalte>{{QString(), 'd'}, {QString(), 'd'}};
        // Bound in order: aktiv true, the Urlaub type, the bonus flag true, the employee, then the
        // bonus-date bounds.
        for (const QVariantList &r : zeilen(m_db, sql, {true, kUrlaub, true, e, tag(a.von), nachEnde(a.bis)}, gelesen)) {
            const Zahl abzug = zahl(r.at(9)), fr = zahl(r.at(10));
            // The days are the negated deduction: AbzugUrlaubTage -5 gives 5 days, and with 1
            // freitag 2340 minutes.
            const Zahl tage = abzug ? Zahl(-*abzug) : std::nullopt;
            const Zahl minuten = (tage && fr) ? Zahl(sollMinuten(*tage, *fr)) : std::nullopt;
            // Keeps the first 13 columns with AbzugUrlaubTage replaced by the days, then adds
            // minutes, bonus and FaktorUG, which makes the 16 columns of urlaubzuschlagSpalten.
            // UrlaubsanspruchTage only feeds the bonus.
            QVariantList z = r.mid(0, 13);
            z[9] = wert(tage);
            z << wert(minuten) << wert(zuschlagBetrag(minuten, r.at(4), r.at(13), r.at(14))) << r.at(14);
            rows << z;
        }
        fill(QStringLiteral("queryUrlaubzuschlag"), rows);
        // Sums the employee's bonus amounts from urlaubTemp of the last run into a single row,
        // which is NULL when there are none.
        Summe s;
        for (const QVariantList &u : std::as_const(m_lauf->urlaubTemp))
            if (u.at(0).toInt() == e)
                s.add(u.at(2));
        fill(QStringLiteral("queryUrlaubsgeld"), {{wert(s.z)}});
    }
    // Overtime bookings of employee e: before the period, then inside it credits, withdrawals not
    // paid out (a NULL flag counts as not paid out) and paid-out ones, then all time.
    const QString periode = QStringLiteral("Datum >= ? AND Datum < ? AND Personalnummer = ?");
    const QVariantList pp{tag(a.von), nachEnde(a.bis), e};
    fill(QStringLiteral("queryUeberstd0"),
         ueberstundenSumme(QStringLiteral("Datum < ? AND Personalnummer = ?"), {tag(a.von), e}));
    fill(QStringLiteral("queryUeberStd1"), ueberstundenSumme(periode + QStringLiteral(" AND Stunden > 0"), pp));
    fill(QStringLiteral("queryUeberStd1a"),
         ueberstundenSumme(periode + QStringLiteral(" AND Stunden < 0 AND (Auszahlung IS NULL OR Auszahlung = ?)"),
                           pp + QVariantList{false}));
    fill(QStringLiteral("queryUeberStdAusz"),
         ueberstundenSumme(periode + QStringLiteral(" AND Stunden < 0 AND Auszahlung = ?"), pp + QVariantList{true}));
    fill(QStringLiteral("queryUeberStd2"), ueberstundenSumme(QStringLiteral("Personalnummer = ?"), {e}));
    // Remaining vacation for e alone, up to the period's end.
    resturlaub(a.bis, e);
}

void Lohnauswertung::detailliertGewechselt(int row) {
    const auto &ds = m_detailliert;
    // Reads the employee number of the new row; a row without number gives employee 0.
    if (row < 0 || row >= ds->rowCount())
        return;
    mitarbeiterZahlen(ds->value(row, ds->fieldIndex(QStringLiteral("Personalnummer"))).toInt(), false);
}

void Lohnauswertung::nachFehlartGewechselt(int row) {
    const auto &ds = m_sets.value(QStringLiteral("queryArbeitszeitNachFehlart"));
    if (row < 0 || row >= ds->rowCount())
        return;
    // Same for a per-type row, but with the vacation bonus datasets filled as well.
    mitarbeiterZahlen(ds->value(row, ds->fieldIndex(QStringLiteral("Personalnummer"))).toInt(), true);
}

void Lohnauswertung::periodenliste(int unterseite) {
    const Auswahl &a = m_auswahl;
    // Period pages bind von and bis first, and wahl appends the employee when not all are chosen.
    QVariantList params{tag(a.von), nachEnde(a.bis)};
    // Unlike the wahl of arbeitszeitErmitteln, this binds no false, since these statements have no
    // exclusion condition.
    const auto wahl = [&](const char *spalte) {
        if (a.alle)
            return QString();
        params << a.personalnummer;
        return QStringLiteral(" AND %1 = ?").arg(QLatin1String(spalte));
    };
    const QString fz = QStringLiteral(" FROM Personal p INNER JOIN Fehlzeiten f ON p.Personalnummer = f.Personalnummer "
                                      "WHERE f.Datumvon >= ? AND f.Datumvon < ?");
    const QString ez = QStringLiteral(" FROM Einzelzeit e INNER JOIN Personal p ON e.Personalnummer = p.Personalnummer ");
    switch (unterseite) {
    case SeiteFehlzeitenKomprimiert: {
        const QString sql = QStringLiteral("SELECT p.Personalnummer, p.Nachname, p.Vorname, f.Fehlart, SUM(f.Werktage), "
                                           "SUM(f.enthFreitage)") +
                            fz + wahl("f.Personalnummer") +
                            QStringLiteral(" GROUP BY p.Personalnummer, p.Nachname, p.Vorname, f.Fehlart ORDER BY ") +
                            Db::germanOrder(m_db, QStringLiteral("p.Nachname, f.Fehlart")) +
                            QStringLiteral(", p.Personalnummer");
        // Per employee and type with summed days, ordered in SQL through Db::germanOrder.
        fill(QStringLiteral("queryFehlzeitenKomprimiert"), zeilen(m_db, sql, params, fehlzeitenKomprimiertSpalten()));
        break;
    }
    case SeiteFehlzeitenDetailliert: {
        const QString sql = QStringLiteral("SELECT p.Personalnummer, p.Nachname, p.Vorname, f.Datumvon, f.Datumbis, "
                                           "f.Fehlart, f.Werktage, f.enthFreitage") +
                            fz + wahl("f.Personalnummer") +
                            QStringLiteral(" ORDER BY p.Personalnummer, f.Fehlart") + Db::collateGerman(m_db) +
                            QStringLiteral(", f.Datumvon, f.ID");
        fill(QStringLiteral("queryFehlzeitenDetailliert"), zeilen(m_db, sql, params, fehlzeitenDetailliertSpalten()));
        break;
    }
    // Active employees only; neither selection nor period applies, so params goes unused.
    case SeiteStundenloehne:
        fill(QStringLiteral("queryStundenlohn"),
             zeilen(m_db,
                    QStringLiteral("SELECT ") + selectListe(stundenlohnSpalten(), QString()) +
                        QStringLiteral(" FROM Personal WHERE aktiv = ? ORDER BY Nachname") +
                        Db::collateGerman(m_db) + QStringLiteral(", Personalnummer"),
                    {true}, stundenlohnSpalten()));
        break;
    case SeiteWeihnachtsgeld:
        fill(QStringLiteral("queryWeihnachtsgeld"),
             zeilen(m_db,
                    QStringLiteral("SELECT ") + selectListe(weihnachtsgeldSpalten(), QString()) +
                        QStringLiteral(" FROM Personal WHERE aktiv = ? ORDER BY Nachname") +
                        Db::collateGerman(m_db) + QStringLiteral(", Personalnummer"),
                    {true}, weihnachtsgeldSpalten()));
        break;
    case SeiteSamstage: {
        // The Saturday placeholder comes before the date bounds in the statement, so its text goes
        // to the front of params.
        params.prepend(QStringLiteral("Samstag"));
        const QString sql = QStringLiteral("SELECT e.Personalnummer, p.Nachname, p.Vorname, e.Datum, e.Wochentag") + ez +
                            QStringLiteral("WHERE lower(e.Wochentag) = lower(?) AND e.Datum >= ? AND e.Datum < ?") +
                            wahl("e.Personalnummer") + QStringLiteral(" ORDER BY p.Nachname") + Db::collateGerman(m_db) +
                            QStringLiteral(", e.Datum, e.ID");
        fill(QStringLiteral("querySamstage"), zeilen(m_db, sql, params, samstageSpalten()));
        break;
    }
    case SeiteUeberstunden: {
        const QString sql =
            QStringLiteral("SELECT e.Personalnummer, p.Nachname, p.Vorname, e.Datum, e.Wochentag, e.Zuschlag25, "
                           "e.Zuschlag50") +
            ez + QStringLiteral("WHERE (e.Zuschlag25 <> 0 OR e.Zuschlag50 <> 0) AND e.Datum >= ? AND e.Datum < ?") +
            wahl("e.Personalnummer") + QStringLiteral(" ORDER BY p.Nachname") + Db::collateGerman(m_db) +
                            QStringLiteral(", e.Datum, e.ID");
        fill(QStringLiteral("queryUeberstunden"), zeilen(m_db, sql, params, ueberstundenTageSpalten()));
        break;
    }
    // Any other page fills nothing here.
    default:
        break;
    }
}

void Lohnauswertung::auswerten(int unterseite, const Auswahl &a) {
    m_auswahl = a;
    // The overtime sums of all employees are refreshed for every page.
    ueberstundenAlle();
    // Pages from SeiteSteuerberater to SeiteArbeitszeitDetailliert rest on the run; every other
    // page is a plain list from periodenliste.
    if (unterseite >= SeiteSteuerberater && unterseite <= SeiteArbeitszeitDetailliert) {
        urlaubszuschlagDatumBereinigen(m_db);
        // The last run's rows go first: the new ones take their memory instead of more.
        m_lauf = std::make_shared<Lauf>();
        // Empties both run datasets, which drops the detail dataset's reference to the old run and
        // sends their notifications with no rows.
        fillDetailliert(m_lauf, {});
        fill(QStringLiteral("queryArbeitszeitNachFehlart"), {});
        m_lauf = std::make_shared<const Lauf>(arbeitszeitErmitteln(m_db, a));
        fillDetailliert(m_lauf, detailliert(*m_lauf));
        fill(QStringLiteral("queryArbeitszeitNachFehlart"), nachFehlart(*m_lauf));
        const auto &det = m_detailliert;
        const auto &nf = m_sets.value(QStringLiteral("queryArbeitszeitNachFehlart"));
        // Both datasets start at their first row. The per-type row is handled last, so the
        // employee figures shown belong to its employee and include vacation money.
        det->setCurrentRow(0);
        nf->setCurrentRow(0);
        if (det->rowCount() > 0)
            detailliertGewechselt(0);
        if (nf->rowCount() > 0)
            nachFehlartGewechselt(0);
        if (det->rowCount() == 0 && nf->rowCount() == 0) {
            // No figures of an earlier period stay behind for this one.
            for (const char *n : {"queryArbeitszeitSummen", "queryUrlaubzuschlag", "queryUrlaubsgeld",
                                  "queryUeberStd1a", "queryUeberStdAusz"})
                fill(QLatin1String(n), {});
        }
        // Remaining vacation of all employees replaces the per-employee list that the row changes
        // just filled.
        resturlaub(a.bis, std::nullopt);
        // On this page the first per-type row's employee is applied again, so the vacation list
        // narrows back to that employee.
        if (unterseite == SeiteSteuerberater && nf->rowCount() > 0)
            nachFehlartGewechselt(0);
        // On this page the totals of all selected employees replace those of the single employee.
        if (unterseite == SeiteArbeitszeitKomprimiert)
            fill(QStringLiteral("queryArbeitszeitSummen"),
                 summen(m_db, *m_lauf, a.von, a.bis, a.alle ? std::nullopt : std::optional<int>(a.personalnummer)));
        return;
    }
    periodenliste(unterseite);
}

} // namespace TimeRecording
