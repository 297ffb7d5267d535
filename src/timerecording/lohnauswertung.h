#pragma once
// The payroll evaluation of a period ("Personalauswertungen"): worked days and absence
// bookings of the period with target minutes and wages, their sums per employee and per
// absence type, the vacation bonus, the overtime account and its settlement, and the
// period lists of the sub-pages. One run's rows live in memory, so evaluations of several
// workstations never mix. Windows and reports read the results as in-memory datasets
// under the names the report templates use.
#include "data/connectionuser.h"
#include "platform/reportdata.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace TimeRecording {

// The period (first and last day, both included) and the employee choice.
struct Auswahl {
    QDate von;
    QDate bis;
    bool alle = true;
    int personalnummer = -1; // the chosen employee when `alle` is off
};

// The sub-pages of "Personalauswertungen".
enum Unterseite {
    SeiteSteuerberater,
    SeiteArbeitszeitKomprimiert,
    SeiteArbeitszeitDetailliert,
    SeiteFehlzeitenKomprimiert,
    SeiteFehlzeitenDetailliert,
    SeiteStundenloehne,
    SeiteWeihnachtsgeld,
    SeiteResturlaub,
    SeiteSamstage,
    SeiteUeberstunden,
};

// Target minutes of an absence: 480 per working day Monday to Thursday, 420 per Friday.
double sollMinuten(double tage, double freitage);
// Vacation bonus of a booking's minutes; no bonus (0) without an entitlement.
double urlaubszuschlag(double minuten, double stundenlohn, double anspruchTage, double faktorUG);

// The overtime account of one employee around a period (hours).
struct UeberstundenKonto {
    double vortrag = 0;    // dated before the period
    double gutschrift = 0; // positive, in the period
    double freizeit = 0;   // negative and not paid out, in the period
    double auszahlung = 0; // negative and paid out, in the period (as stored, <= 0)
    double endsaldo = 0;   // up to the period's end
};

// The settlement of the overtime account of a sums row.
struct Ueberstundenabrechnung {
    double saldoVortrag = 0, gutschrift = 0, freizeit = 0, auszahlung = 0, endsaldo = 0;
    double verrechnung = 0, zuschlag25NachVerrechnung = 0;
    double regelNeu = 0, regelMaxNeu = 0, restNeu = 0;
    double regelBetrag = 0, verguetung = 0, zuschlag = 0;
};
// `zuschlag25Stunden` the row's 25 % surcharge hours, `adn3Minuten` the target minutes of
// its worked days.
Ueberstundenabrechnung ueberstundenAbrechnen(const UeberstundenKonto &konto, double zuschlag25Stunden,
                                             double adn3Minuten, double stundenlohn);
// The accounts of all employees (or one) for a period, by personnel number.
QHash<int, UeberstundenKonto> ueberstundenKonten(const QSqlDatabase &db, const QDate &von, const QDate &bis,
                                                  std::optional<int> personalnummer = std::nullopt);

// Vacation-bonus dates stored as the zero day (30.12.1899 or earlier) become empty.
// Returns the number of rows changed.
int urlaubszuschlagDatumBereinigen(const QSqlDatabase &db);

// Field lists of the datasets (their order is the order of the values in a row).
const QStringList &arbeitszeitFelder();    // the rows of a run (ZQTARBTEMP)
const QStringList &nachFehlartFelder();    // queryArbeitszeitNachFehlart
const QStringList &summenFelder();         // queryArbeitszeitSummen with its settlement fields

// A number that may be NULL, with SQL's arithmetic (an empty operand, an empty result).
using Zahl = std::optional<double>;

// The same in eight bytes, for the many rows of a run: NaN marks NULL (the number parser
// lets no NaN into the database).
class Feldzahl {
public:
    Feldzahl() = default;
    Feldzahl(std::nullopt_t) {}
    Feldzahl(double v) : m_v(v) {}
    Feldzahl(const Zahl &z) : m_v(z ? *z : kLeer) {}
    explicit operator bool() const { return !std::isnan(m_v); }
    double operator*() const { return m_v; }
    operator Zahl() const { return *this ? Zahl(m_v) : std::nullopt; }

private:
    static constexpr double kLeer = std::numeric_limits<double>::quiet_NaN();
    double m_v = kLeer;
};

// A date-time as the wall clock shows it, in milliseconds counted from the first Julian
// day, or NULL.
struct Wandzeit {
    static constexpr qint64 kLeer = std::numeric_limits<qint64>::min();
    qint64 ms = kLeer;
    bool isNull() const { return ms == kLeer; }
};

// One row of a run (the work table ZQTARBTEMP): an absence booking or a worked day, the
// columns it reads as typed fields.
struct ArbeitszeitZeile {
    int id = 0;
    int kopf = -1; // the employee's columns in Lauf::koepfe, -1 without
    std::optional<int> personalnummer;
    QVariant fehlart, wochentag;             // texts
    QVariant urlaubszuschlag, mittagspause;  // flags
    Wandzeit datumvon, datumbis, urlaubszuschlagDatum, datum, arbeitsbeginn, arbeitsende, abr, aer;
    Feldzahl tage, enthFreitage, urlaubsanspruchTage, adBrutto, pauseDauer, unterbrechungDauer, adNetto, adn2,
        zuschlag25, zuschlag50, adn3, urlaubszuschlagZeit, urlaubszuschlagBetrag, lohn;
};

struct Lauf {
    // Per employee: Personalnummer, Nachname, Vorname, the pay columns, aktiv, Zeitarbeiter,
    // Mitarbeiterkreis (the fields of arbeitszeitFelder() after ID, in that order).
    QList<QVariantList> koepfe;
    QList<ArbeitszeitZeile> arbeitszeit; // in the order of the work table's rows
    QList<QVariantList> urlaubTemp;
    // The value of a row's field by its place in arbeitszeitFelder() (dates as date-times).
    QVariant feldwert(int zeile, int feld) const;
};
// One run's rows for the choice (absence bookings that start in the period, then worked
// days, of employees not excluded from the evaluation), with target minutes and wages; the
// bonus bookings of every employee whose bonus date lies in the period.
Lauf arbeitszeitErmitteln(const QSqlDatabase &db, const Auswahl &a);
// The places of the run's rows in the order "Personalnummer, Fehlart DESC, Datum".
QList<int> detailliert(const Lauf &lauf);
// Sums per employee and absence type, without entitlement bookings.
QList<QVariantList> nachFehlart(const Lauf &lauf);
// Sums per employee in hours (without unpaid vacation) with the overtime settlement;
// only the given employee when set.
QList<QVariantList> summen(const QSqlDatabase &db, const Lauf &lauf, const QDate &von, const QDate &bis,
                           std::optional<int> personalnummer);

// The evaluation with all its datasets. Throws Db::Error when a statement fails.
class Lohnauswertung {
public:
    explicit Lohnauswertung(const QSqlDatabase &db);
    Lohnauswertung(const Lohnauswertung &) = delete;
    Lohnauswertung &operator=(const Lohnauswertung &) = delete;
    void setDatabase(const QSqlDatabase &db) { m_db = db; }

    // A dataset by its name ("queryArbeitszeitSummen" ...); null for an unknown name.
    Report::DataSetPtr dataset(const QString &name) const;
    QStringList datasetNames() const;
    // Told after a dataset got new rows.
    void setRefilled(std::function<void(const QString &name)> hook) { m_refilled = std::move(hook); }

    // The evaluation for a sub-page (the work-table run for 0 to 2, then that page's list).
    void auswerten(int unterseite, const Auswahl &a);
    // "Daten abrufen": remaining vacation of every employee up to a day.
    void resturlaubAbrufen(const QDate &bis);
    // The per-employee figures for the employee of a row of queryArbeitszeitDetailliert
    // (sums, overtime account, remaining vacation) ...
    void detailliertGewechselt(int row);
    // ... and of a row of queryArbeitszeitNachFehlart (also the vacation bonus).
    void nachFehlartGewechselt(int row);

    const Auswahl &auswahl() const { return m_auswahl; }
    const Lauf &lauf() const { return *m_lauf; }

private:
    class Detailliert;
    void fillDetailliert(std::shared_ptr<const Lauf> lauf, QList<int> order);
    void fill(const QString &name, const QList<QVariantList> &rows);
    void mitarbeiterZahlen(int personalnummer, bool mitUrlaubsgeld);
    void resturlaub(const QDate &bis, std::optional<int> personalnummer);
    void ueberstundenAlle();
    QList<QVariantList> ueberstundenSumme(const QString &where, const QVariantList &params) const;
    void periodenliste(int unterseite);

    ConnectionRef m_db;
    Auswahl m_auswahl;
    std::shared_ptr<const Lauf> m_lauf;
    QHash<QString, std::shared_ptr<Report::TableDataSet>> m_sets;
    std::shared_ptr<Detailliert> m_detailliert; // queryArbeitszeitDetailliert: the run's rows themselves
    std::function<void(const QString &)> m_refilled;
};

} // namespace TimeRecording

// A run's list grows by moving its memory, not row by row (QVariant and optional move so).
Q_DECLARE_TYPEINFO(TimeRecording::ArbeitszeitZeile, Q_RELOCATABLE_TYPE);
