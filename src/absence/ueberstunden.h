#pragma once
// The overtime account of an employee (table PersonalUeberstunden): positive hours are
// credited, negative hours are time off or payouts; a payout is stored negative.
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace Absence {

struct Ueberstunde {
    QVariant id; // null while not stored
    int personalnummer = 0;
    QDate datum;
    double stunden = 0;
    QString bemerkung;
    bool auszahlung = false;
    QString protokoll;

    bool isNew() const { return id.isNull() || !id.isValid(); }
};

// New row: today, 1 hour, no payout, the " NEU: " log line.
Ueberstunde newUeberstunde(int personalnummer, const QDateTime &now, const QString &user);
// Before a save: a payout with positive hours turns negative; the log line is appended.
void beforeSaveUeberstunde(Ueberstunde &row, const QDateTime &now, const QString &user);

// The account: the sum of the employee's hours (0 without rows).
double ueberstundenSumme(const QSqlDatabase &db, int personalnummer);

} // namespace Absence
