/*
 * Works out an employee's service figures (months of service, vacation days, a factor, monthly
 * base pay and Christmas bonus) and stores them in the Personal table. serviceFactors is a pure
 * computation from entry and exit dates, pay and Mitarbeiterkreis; recalcAllEmployees reads every
 * Personal row first, computes its figures and writes only the rows whose stored figures differ.
 */
#include "timerecording/dienstzeit.h"

#include "data/db.h"
#include "personnel/employee.h"

#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace TimeRecording {

namespace {
// A first year counts at most this many months, so that an earlier entry, whose
// service is no longer a first year, never gets less than a later one.
constexpr int kFirstYearCap = 13;

// Whole months (30.4375 days) from the start of `from` to the last millisecond of `to`.
int monthsToEndOfDay(const QDate &from, const QDate &to) {
    // Example: 2024-01-15 to 2024-12-31 is 351 days, 30,412,799,999 ms, which gives 11 whole
    // months.
    const qint64 ms = qint64(from.daysTo(to)) * 86400000 + 86399999;
    return int(std::llabs(ms) / 2629800000LL);
}
} // namespace

ServiceFactors serviceFactors(const ServiceInput &in, const QDate &today) {
    ServiceFactors f;
    QDate end = in.austrittsdatum.isValid() ? in.austrittsdatum : today;
    int m = Employee::monthsOfService(in.eintrittsdatum, end);
    // Less than a month still counts 1; this value is stored as Betriebszugehörigkeit before the
    // first-year adjustment below.
    if (m == 0)
        m = 1;
    f.betriebszugehoerigkeit = m;
    if (m < 13) {
        // Without an exit date, or exiting today, the first year is counted to 31 December of that
        // year.
        if (end == today) {
            end = QDate(end.year(), 12, 31);
            m = monthsToEndOfDay(in.eintrittsdatum, end);
        } else {
            m = Employee::monthsOfService(in.eintrittsdatum, end);
        }
        // Example: entry 15 January 2024 counted to 31 December gives 11, plus 1 for day 15, so 12
        // months and floor(12 * 2.0833 + 0.5) = 25 days.
        if (in.eintrittsdatum.day() <= 20)
            ++m;
        if (end.day() <= 10)
            --m;
        if (m == 0)
            m = 1;
        m = std::min(m, kFirstYearCap);
        f.urlaubsanspruchTage = std::floor(m * 2.08333333333333 + 0.5);
        f.faktorUG = 0.25;
    }
    // The cap of 13 leaves a first year here with 27 days and 0.3; the tiers below use the
    // adjusted months.
    if (m > 12) {
        f.urlaubsanspruchTage = 27;
        f.faktorUG = 0.3;
    }
    if (m > 24) {
        f.urlaubsanspruchTage = 28;
        f.faktorUG = 0.4;
    }
    if (m > 48) {
        f.urlaubsanspruchTage = 30;
        f.faktorUG = 0.5;
    }
    f.monate = m;
    f.monatsgrundentgelt = in.grundverguetung == 0 ? in.stundenlohn * 169.65 : in.grundverguetung;
    int p = 0;
    // Mitarbeiterkreis 2 gets the full base pay whatever the months.
    if (in.mitarbeiterkreis == 2)
        p = 100;
    else if (m >= 36)
        p = 50;
    else if (m >= 24)
        p = 40;
    else if (m >= 12)
        p = 30;
    else if (m >= 6)
        p = 25;
    f.weihnachtsgeld = f.monatsgrundentgelt * p / 100.0;
    return f;
}

QString recalcAllEmployees(const QSqlDatabase &db, const QDate &today, int *written) {
    static const QStringList out = {QStringLiteral("Stundensatz"),        QStringLiteral("Betriebszugehörigkeit"),
                                    QStringLiteral("UrlaubsanspruchTage"), QStringLiteral("FaktorUG"),
                                    QStringLiteral("Monatsgrundentgelt"), QStringLiteral("Weihnachtsgeld")};
    QStringList cols = {QStringLiteral("Personalnummer"), QStringLiteral("Eintrittsdatum"),
                        QStringLiteral("Austrittsdatum"), QStringLiteral("Mitarbeiterkreis"),
                        QStringLiteral("Stundenlohn"),    QStringLiteral("Grundvergütung")};
    cols += out;
    QStringList sqlCols;
    for (const QString &c : std::as_const(cols))
        sqlCols << Db::sqlName(c);
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT ") + sqlCols.join(QStringLiteral(", ")) +
                                  QStringLiteral(" FROM Personal ORDER BY Personalnummer"));
    QStringList sets;
    for (const QString &c : out)
        sets << Db::sqlName(c) + QStringLiteral(" = ?");
    const QString upSql =
        QStringLiteral("UPDATE Personal SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE Personalnummer = ?");
    // All rows first: the server driver drops a result that another statement interrupts.
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList r;
        for (int i = 0; i < cols.size(); ++i)
            r << q.value(i);
        rows.append(r);
    }
    int n = 0;
    if (written)
        *written = 0;
    for (const QVariantList &row : std::as_const(rows)) {
        const auto value = [&row](int i) { return row.at(i); };
        ServiceInput in;
        in.eintrittsdatum = Db::toDate(value(1));
        // Stops at the first row without a valid entry date; *written then holds only the rows
        // updated before it.
        if (!in.eintrittsdatum.isValid())
            return QString::fromUtf8(kEintrittFehlt);
        in.austrittsdatum = Db::toDate(value(2));
        in.mitarbeiterkreis = value(3).toInt();
        in.stundenlohn = value(4).toDouble();
        in.grundverguetung = value(5).toDouble();
        const ServiceFactors f = serviceFactors(in, today);
        // Stundensatz mirrors Stundenlohn and stays empty when that is empty.
        const QVariant stundensatz = value(4).isNull() ? QVariant() : QVariant(in.stundenlohn);
        const QVariantList values = {stundensatz,   f.betriebszugehoerigkeit, f.urlaubsanspruchTage,
                                     f.faktorUG,    f.monatsgrundentgelt,     f.weihnachtsgeld};
        bool changed = false;
        for (int i = 0; i < values.size(); ++i) {
            const QVariant before = value(6 + i), after = values.at(i);
            // A NULL on one side only, or a difference above 1e-6, makes the row be written.
            if (before.isNull() != after.isNull() ||
                (!after.isNull() && std::abs(before.toDouble() - after.toDouble()) > 1e-6))
                changed = true;
        }
        if (!changed)
            continue;
        QVariantList params = values;
        // An empty Stundensatz is bound as a NULL of type double.
        if (params[0].isNull())
            params[0] = QVariant(QMetaType::fromType<double>());
        params << value(0);
        Db::run(db, upSql, params);
        ++n;
        if (written)
            *written = n;
    }
    return {};
}

} // namespace TimeRecording
