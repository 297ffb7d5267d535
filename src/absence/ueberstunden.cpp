/*
 * Builds, prepares and sums overtime rows. Each save appends one log line to the row's protocol,
 * and the sum is read from the database.
 */
#include "absence/ueberstunden.h"

#include "absence/absencerules.h"
#include "common/protokoll.h"
#include "data/db.h"


namespace Absence {

Ueberstunde newUeberstunde(int personalnummer, const QDateTime &now, const QString &user) {
    Ueberstunde r;
    r.personalnummer = personalnummer;
    r.datum = now.date();
    r.stunden = 1.0;
    r.protokoll = Protokoll::neu(now, user);
    return r;
}

void beforeSaveUeberstunde(Ueberstunde &row, const QDateTime &now, const QString &user) {
    // A payout of 3 hours is stored as -3; a payout already negative stays as it is.
    if (row.auszahlung && row.stunden > 0)
        row.stunden = -row.stunden;
    row.stunden = noNegZero(row.stunden);
    row.protokoll += Protokoll::zeile(now, user);
}

double ueberstundenSumme(const QSqlDatabase &db, int personalnummer) {
    const QVariant v = Db::scalar(
        db, QStringLiteral("SELECT SUM(Stunden) AS S1 FROM PersonalUeberstunden WHERE Personalnummer = ?"),
        {personalnummer});
    return noNegZero(v.toDouble());
}

} // namespace Absence
