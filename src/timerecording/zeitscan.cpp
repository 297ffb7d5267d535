#include "timerecording/zeitscan.h"

#include "data/dataset.h"
#include "data/db.h"
#include "timerecording/arbeitszeit.h"

#include <algorithm>

namespace Zeiterfassung {

namespace {
Scan scanFrom(const QSqlQuery &q) {
    Scan s;
    s.id = q.value(0);
    s.personalnummer = q.value(1).toInt();
    s.prozessId = q.value(2).toInt();
    s.funktion = q.value(3).toInt();
    s.datum = Db::toDate(q.value(4));
    s.uhrzeit = Db::toTime(q.value(5));
    s.verarbeitet = !q.value(6).isNull() && q.value(6).toBool();
    return s;
}
int secondsOf(const QTime &t) {
    return t.isValid() ? t.msecsSinceStartOfDay() / 1000 : 0;
}
// Whole minutes from a to b, a part minute dropped.
int wholeMinutes(const QTime &a, const QTime &b) {
    return (secondsOf(b) - secondsOf(a)) / 60;
}
// Locks the day's latest sign-off for this transaction, so that a second workstation
// working on the same day waits for this one. False when the scan is gone.
bool lockSignOff(const QSqlDatabase &db, const QVariant &id, bool markProcessed) {
    QSqlQuery q = markProcessed
                      ? Db::run(db, QStringLiteral("UPDATE ZeitenScan SET verarbeitet = ? WHERE ID = ?"), {true, id})
                      : Db::run(db, QStringLiteral("UPDATE ZeitenScan SET Funktion = Funktion WHERE ID = ?"), {id});
    return q.numRowsAffected() == 1;
}
} // namespace

bool scanBefore(const Scan &a, const Scan &b) {
    if (a.uhrzeit != b.uhrzeit)
        return a.uhrzeit > b.uhrzeit;
    if (a.funktion != b.funktion)
        return a.funktion > b.funktion;
    // A scan not stored yet counts as the newest.
    if (!a.id.isValid() || !b.id.isValid())
        return !a.id.isValid() && b.id.isValid();
    return a.id.toLongLong() > b.id.toLongLong();
}

QList<Scan> loadDayScans(const QSqlDatabase &db, int personalnummer, const QDate &day) {
    QSqlQuery q = Db::run(db,
                          QStringLiteral("SELECT ID, Personalnummer, ProzessID, Funktion, Datum, Uhrzeit, verarbeitet "
                                         "FROM ZeitenScan WHERE Personalnummer = ? AND Datum = ?"),
                          {personalnummer, Db::dateValue(day)});
    QList<Scan> out;
    while (q.next())
        out.append(scanFrom(q));
    std::sort(out.begin(), out.end(), scanBefore);
    return out;
}

void insertScan(const QSqlDatabase &db, const Scan &s) {
    Db::run(db,
            QStringLiteral("INSERT INTO ZeitenScan (Personalnummer, ProzessID, Funktion, Datum, Uhrzeit, verarbeitet) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {s.personalnummer, s.prozessId, s.funktion, Db::dateValue(s.datum), Db::timeValue(s.uhrzeit),
             s.verarbeitet});
}

QList<Scan> automaticBreaks(const QList<Scan> &scans) {
    if (scans.isEmpty() || scans.first().funktion != Abmeldung)
        return {};
    const Scan &off = scans.first();
    const QTime end = off.uhrzeit;
    const auto has = [&](std::initializer_list<int> codes) {
        return std::any_of(scans.begin(), scans.end(), [&](const Scan &s) {
            return std::find(codes.begin(), codes.end(), s.funktion) != codes.end();
        });
    };
    QList<Scan> work = scans;
    QList<Scan> added;
    const auto add = [&](int code, const QTime &at, const QTime &resumeAt) {
        if (at > end)
            return;
        Scan brk;
        brk.personalnummer = off.personalnummer;
        brk.funktion = code;
        brk.datum = off.datum;
        brk.uhrzeit = at;
        // The scan just before the break in the day's order: the step it interrupts.
        const Scan *before = nullptr;
        for (const Scan &s : std::as_const(work))
            if (scanBefore(brk, s) && (!before || scanBefore(s, *before)))
                before = &s;
        added.append(brk);
        Scan resume;
        const bool resumes = before && before->funktion == Prozess && resumeAt <= end;
        if (resumes) {
            resume = brk;
            resume.funktion = Prozess;
            resume.prozessId = before->prozessId;
            resume.uhrzeit = resumeAt;
            added.append(resume);
        }
        work.append(brk);
        if (resumes)
            work.append(resume);
    };
    if (!has({Fruehstueck}))
        add(Fruehstueck, QTime(9, 0), QTime(9, 15));
    if (!has({Mittag, KeinePause}) && end > QTime(11, 59, 59)) {
        const bool weekend = off.datum.dayOfWeek() >= 6;
        add(weekend ? KeinePause : Mittag, QTime(12, 0), weekend ? QTime(12, 0, 1) : QTime(12, 45));
    }
    return added;
}

int addAutomaticBreaks(const QSqlDatabase &db, int personalnummer, const QDate &day) {
    const QList<Scan> before = loadDayScans(db, personalnummer, day);
    if (before.isEmpty() || before.first().funktion != Abmeldung)
        return 0;
    Db::Transaction tx(db);
    if (!lockSignOff(db, before.first().id, false))
        return 0;
    const QList<Scan> add = automaticBreaks(loadDayScans(db, personalnummer, day));
    for (const Scan &s : add)
        insertScan(db, s);
    tx.commit();
    return int(add.size());
}

namespace {
const char *const kListSelect =
    "SELECT ZeitenScan.Datum, MAX(ZeitenScan.Uhrzeit) AS Uhrzeit, ZeitenScan.Personalnummer, Personal.Nachname, "
    "Personal.Vorname%1 FROM Personal INNER JOIN ZeitenScan ON Personal.Personalnummer = ZeitenScan.Personalnummer "
    "WHERE %2 GROUP BY ZeitenScan.Datum, ZeitenScan.Personalnummer, Personal.Nachname, Personal.Vorname%3 "
    "ORDER BY ZeitenScan.Datum, Personal.Nachname, Personal.Vorname";
const char *const kUnprocessed = "(ZeitenScan.verarbeitet IS NULL OR ZeitenScan.verarbeitet = ?)";
} // namespace

ListSql daysToEvaluateSql(const QDate &today) {
    return {QString::fromLatin1(kListSelect)
                .arg(QString(), QStringLiteral("ZeitenScan.Datum < ? AND ") + QLatin1String(kUnprocessed), QString()),
            {Db::dateValue(today), false}};
}

ListSql signedInSql() {
    return {QString::fromLatin1(kListSelect).arg(QString(), QLatin1String(kUnprocessed), QString()), {false}};
}

ListSql protocolSql(const QDate &day) {
    const QString state = QStringLiteral("COALESCE(ZeitenScan.verarbeitet, ?)");
    return {QString::fromLatin1(kListSelect)
                .arg(QStringLiteral(", ") + state + QStringLiteral(" AS verarbeitet"), QStringLiteral("ZeitenScan.Datum = ?"),
                     QStringLiteral(", ") + state),
            {false, Db::dateValue(day), false}};
}

QList<DayToEvaluate> daysToEvaluate(const QSqlDatabase &db, const QDate &today) {
    const ListSql l = daysToEvaluateSql(today);
    QSqlQuery q = Db::run(db, l.sql, l.params);
    QList<DayToEvaluate> out;
    while (q.next()) {
        DayToEvaluate d;
        d.datum = Db::toDate(q.value(0));
        d.uhrzeit = Db::toTime(q.value(1));
        d.personalnummer = q.value(2).toInt();
        d.nachname = q.value(3).toString();
        d.vorname = q.value(4).toString();
        out.append(d);
    }
    return out;
}

DayResult evaluateDay(const QSqlDatabase &db, int personalnummer, const QDate &day) {
    const QList<Scan> first = loadDayScans(db, personalnummer, day);
    if (first.isEmpty() || first.first().funktion != Abmeldung)
        return DayResult::NotComplete;
    Db::Transaction tx(db);
    // Claim the day before anything else is read or written.
    if (!lockSignOff(db, first.first().id, true))
        return DayResult::Taken;
    const QList<Scan> breaks = automaticBreaks(loadDayScans(db, personalnummer, day));
    for (const Scan &s : breaks)
        insertScan(db, s);
    const QList<Scan> scans = loadDayScans(db, personalnummer, day);
    if (scans.isEmpty() || scans.first().funktion != Abmeldung || scans.first().id != first.first().id)
        return DayResult::Taken;
    if (std::none_of(scans.begin(), scans.end(), [](const Scan &s) { return s.funktion == Anmeldung; }))
        return DayResult::NoSignIn;

    const QTime end = scans.first().uhrzeit;
    bool lunch = false;
    int unterbrechung = 0;
    QVariantList mark;
    std::optional<DatasetRow> record;
    for (qsizetype i = 0; i < scans.size(); ++i) {
        const Scan &s = scans.at(i);
        const Scan &next = scans.at(i > 0 ? i - 1 : 0);
        switch (s.funktion) {
        case Prozess:
            if (!s.verarbeitet) {
                Db::run(db,
                        QStringLiteral("INSERT INTO ProzessZeiten (ProzessID, Personalnummer, Beginn, Ende, Minuten) "
                                       "VALUES (?, ?, ?, ?, ?)"),
                        {s.prozessId, personalnummer, Db::dateTimeValue(day, s.uhrzeit),
                         Db::dateTimeValue(day, next.uhrzeit), wholeMinutes(s.uhrzeit, next.uhrzeit)});
                mark << s.id;
            }
            break;
        case Mittag:
            lunch = true;
            mark << s.id;
            break;
        case Abwesenheit:
            unterbrechung += wholeMinutes(s.uhrzeit, next.uhrzeit);
            mark << s.id;
            break;
        case Anmeldung: {
            const QString w = weekdayName(s.datum);
            const QStringList f = {QStringLiteral("Personalnummer"), QStringLiteral("Datum"),
                                   QStringLiteral("Wochentag"),      QStringLiteral("Arbeitsbeginn"),
                                   QStringLiteral("Arbeitsende"),    QStringLiteral("ABR"),
                                   QStringLiteral("AER"),            QStringLiteral("Mittagspause"),
                                   QStringLiteral("UnterbrechungDauer"), QStringLiteral("PauseDauer"),
                                   QStringLiteral("ADBrutto"),       QStringLiteral("ADNetto"),
                                   QStringLiteral("ADN2"),           QStringLiteral("Zuschlag25"),
                                   QStringLiteral("Zuschlag50")};
            const QVariantList v = {personalnummer,
                                    QDateTime(s.datum, QTime(0, 0)),
                                    w,
                                    timeOfDay(s.uhrzeit),
                                    timeOfDay(end),
                                    timeOfDay(roundBegin(s.uhrzeit)),
                                    timeOfDay(roundEnd(end, w)),
                                    lunch,
                                    double(unterbrechung),
                                    0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
            record = DatasetRow(f, v, {}, true);
            mark << s.id;
            break;
        }
        case Abmeldung:
        case KeinePause:
        case Fruehstueck:
            mark << s.id;
            break;
        default:
            break;
        }
    }
    // The earliest sign-in writes the day's record.
    DatasetRow &r = *record;
    dayRecordRule(r, breakMinutes(loadBreakSettings(db, personalnummer), day, r.value(QStringLiteral("Wochentag")).toString()));
    Db::run(db, QStringLiteral("DELETE FROM Einzelzeit WHERE Personalnummer = ? AND Datum = ?"),
            {personalnummer, Db::dateValue(day)});
    QStringList marks;
    QVariantList params;
    for (const QString &f : r.fields()) {
        marks << QStringLiteral("?");
        const QVariant v = r.value(f);
        if (v.metaType() == QMetaType::fromType<QDateTime>())
            params << Db::dateTimeValue(v.toDateTime());
        else
            params << v;
    }
    Db::run(db,
            QStringLiteral("INSERT INTO Einzelzeit (") + r.fields().join(QStringLiteral(", ")) +
                QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')',
            params);
    for (const QVariant &id : std::as_const(mark))
        Db::run(db, QStringLiteral("UPDATE ZeitenScan SET verarbeitet = ? WHERE ID = ?"), {true, id});
    tx.commit();
    return DayResult::Evaluated;
}

QString addSignOff(const QSqlDatabase &db, int personalnummer, const QDate &day, const QTime &time) {
    const QList<Scan> scans = loadDayScans(db, personalnummer, day);
    if (!scans.isEmpty() && scans.first().funktion == Abmeldung)
        return QStringLiteral("Der Mitarbeiter ist bereits abgemeldet");
    if (!time.isValid() || QTime(time.hour(), time.minute()) == QTime(0, 0))
        return QStringLiteral("Bitte erst eine Zeit für die Abmeldung eintragen");
    if (!scans.isEmpty() && time < scans.first().uhrzeit)
        return QStringLiteral("Die Abmeldung darf nicht vor der letzten Buchung des Tages (%1 Uhr) liegen")
            .arg(scans.first().uhrzeit.toString(QStringLiteral("HH:mm")));
    Scan s;
    s.personalnummer = personalnummer;
    s.funktion = Abmeldung;
    s.datum = day;
    s.uhrzeit = QTime(time.hour(), time.minute());
    insertScan(db, s);
    return {};
}

} // namespace Zeiterfassung
