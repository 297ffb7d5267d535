#pragma once
// Length of service, vacation entitlement and bonus factors of an employee (columns of
// Personal derived from the entry and leaving dates, the staff group and the pay).
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace TimeRecording {

struct ServiceInput {
    QDate eintrittsdatum; // required
    QDate austrittsdatum; // invalid while employed
    int mitarbeiterkreis = 0;
    double stundenlohn = 0;
    double grundverguetung = 0;
};

struct ServiceFactors {
    int betriebszugehoerigkeit = 0; // stored months of service
    int monate = 0;                 // the months that decide entitlement and bonus
    double urlaubsanspruchTage = 0;
    double faktorUG = 0;
    double monatsgrundentgelt = 0;
    double weihnachtsgeld = 0;
};

inline constexpr const char *kEintrittFehlt = "Sie müssen ein Eintrittsdatum festlegen";

ServiceFactors serviceFactors(const ServiceInput &in, const QDate &today);

// Recomputes Stundensatz and the derived columns of every employee in personnel-number
// order, writing only rows whose values change and adding no change-log line. Stops at
// the first employee without entry date: returns the message then (the employees before
// it stay written), else an empty text. Throws Db::Error.
QString recalcAllEmployees(const QSqlDatabase &db, const QDate &today, int *written = nullptr);

} // namespace TimeRecording
