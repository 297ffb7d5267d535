/*
 * Turns the time-clock scans in ZeitenScan into day records (Einzelzeit), process times
 * (ProzessZeiten) and processed marks, and adds automatic breaks and late sign-offs.
 * daysToEvaluate lists the unprocessed days before today per employee. evaluateDays groups them by
 * employee and, for each employee, opens a transaction, claims the employee row, loads the scans
 * of those days, works out each day in workOutDay without touching the database, and lets Writer
 * store the results before committing. Every scan list is sorted newest first by scanBefore, so
 * first() is the day's latest scan and the evaluation walks the day backwards. evaluationMessage
 * turns the outcomes into the German report for the clerk.
 */
#include "timerecording/zeitscan.h"

#include "data/dataset.h"
#include "data/db.h"
#include "base/gf.h"
#include "timerecording/arbeitszeit.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <algorithm>

namespace TimeRecording {

namespace {
// The column order here is the order of the indexes scanFrom reads; callers append the condition
// after WHERE.
const char *const kScanSelect =
    "SELECT ID, Personalnummer, ProzessID, Funktion, Datum, Uhrzeit, verarbeitet FROM ZeitenScan WHERE ";

// A NULL Funktion reads as 0 and a NULL verarbeitet as false, i.e. not processed yet.
Scan scanFrom(const QSqlQuery &q) {
    Scan s;
    s.id = q.value(0);
    s.personalnummer = q.value(1).toInt();
    s.prozessId = q.value(2).toInt();
    s.funktion = q.value(3).isNull() ? 0 : q.value(3).toInt();
    s.datum = Db::toDate(q.value(4));
    s.uhrzeit = scanTime(q.value(5));
    s.verarbeitet = !q.value(6).isNull() && q.value(6).toBool();
    return s;
}
// The end-of-day marker counts as 86400 seconds, so a span ending there reaches midnight:
// wholeMinutes(23:30, kTagesende) = (86400 - 84600) / 60 = 30. An invalid time counts as 0.
int secondsOf(const QTime &t) {
    if (t == kTagesende)
        return 24 * 3600;
    return t.isValid() ? t.msecsSinceStartOfDay() / 1000 : 0;
}
// A day as the bound of a range over Datum: every stored form of the day (the bare day, the
// day at midnight, a day with a time part) sorts at or after it and before the next day's,
// as text on SQLite and as a timestamp on PostgreSQL.
QString dayBound(const QDate &d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}
// The scan's time as a moment of its day: the end of the day stays on the day.
QVariant momentValue(const QDate &day, const QTime &t) {
    // For a step that ends at the end of the day, the moment becomes midnight at the start of the
    // following day, not a time on the day itself.
    return t == kTagesende ? Db::dateValue(day.addDays(1)) : Db::dateTimeValue(day, t);
}
// A day record holds times of day; the end of the day is its last minute, as a counted
// begin past 23:30 is.
QTime recordTime(const QTime &t) {
    return t == kTagesende ? QTime(23, 59) : t;
}
// Whole minutes from a to b, a part minute dropped.
int wholeMinutes(const QTime &a, const QTime &b) {
    // Integer division drops the remainder: 08:00:30 to 08:02:10 is 100 seconds, so 1 minute.
    return (secondsOf(b) - secondsOf(a)) / 60;
}
// Keeps the input order, so a list sorted by scanBefore stays sorted.
QList<Scan> knownOnly(const QList<Scan> &scans) {
    QList<Scan> out;
    out.reserve(scans.size());
    for (const Scan &s : scans)
        if (knownCode(s.funktion))
            out.append(s);
    return out;
}
// An unreadable or missing Uhrzeit leaves an invalid QTime, which is what this test finds.
bool lacksTime(const QList<Scan> &scans) {
    return std::any_of(scans.begin(), scans.end(), [](const Scan &s) { return !s.uhrzeit.isValid(); });
}
// Takes the employee for this transaction, so that a second workstation evaluating or
// adding breaks for the same employee waits for this one and then reads what it wrote.
// False when the employee is gone.
bool claimEmployee(const QSqlDatabase &db, int personalnummer) {
    if (Db::isPostgres(db))
        // Not FOR UPDATE: the terminal's new scans (their key check) need not wait.
        return Db::run(db,
                       QStringLiteral("SELECT Personalnummer FROM Personal WHERE Personalnummer = ? FOR NO KEY UPDATE"),
                       {personalnummer})
            .next();
    // SQLite: the first write of the transaction takes the database's write lock before
    // anything is read.
    return Db::run(db, QStringLiteral("UPDATE Personal SET aktiv = aktiv WHERE Personalnummer = ?"), {personalnummer})
               .numRowsAffected() == 1;
}
} // namespace

// Reads the value as a date-time first and falls back to text. Milliseconds are dropped, and text
// that is neither 24:00 nor HH:mm:ss gives an invalid time, which the evaluation later reports as
// a scan without a time.
QTime scanTime(const QVariant &v) {
    const QDateTime dt = Db::toDateTime(v);
    if (dt.isValid()) {
        // 24:00:00 on the base day reads (and is stored by PostgreSQL) as midnight of the next.
        if (dt.date() == QDate(1899, 12, 31) && dt.time() == QTime(0, 0))
            return kTagesende;
        const QTime t = dt.time();
        return QTime(t.hour(), t.minute(), t.second());
    }
    const QString text = v.toString().trimmed();
    if (text == QLatin1String("24:00:00") || text == QLatin1String("24:00"))
        return kTagesende;
    return QTime::fromString(text, QStringLiteral("HH:mm:ss"));
}

// These seven codes are the only ones the evaluation counts. Scans with any other code are left
// out of the count and, if unprocessed, are marked processed as unknown.
bool knownCode(int funktion) {
    switch (funktion) {
    case Anmeldung:
    case Prozess:
    case Mittag:
    case Abwesenheit:
    case KeinePause:
    case Fruehstueck:
    case Abmeldung:
        return true;
    default:
        return false;
    }
}

// Sorting with this order puts the latest scan first. Ties on the time go to the higher code, then
// to an unstored scan, then to the higher ID. For example, a sign-off at 17:00 comes before a
// Prozess scan at 16:00.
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

// An invalid day selects the scans whose Datum is NULL; a valid day uses a half-open range from
// the day's bound to the next day's.
ListSql dayScansWhere(int personalnummer, const QDate &day) {
    if (!day.isValid())
        return {QStringLiteral("Personalnummer = ? AND Datum IS NULL"), {personalnummer}};
    // By the day: the terminal may write a Datum with a time part.
    return {QStringLiteral("Personalnummer = ? AND Datum >= ? AND Datum < ?"),
            {personalnummer, dayBound(day), dayBound(day.addDays(1))}};
}

// Unknown codes are included; the result is newest first.
QList<Scan> loadDayScans(const QSqlDatabase &db, int personalnummer, const QDate &day) {
    const ListSql w = dayScansWhere(personalnummer, day);
    QSqlQuery q = Db::run(db, QLatin1String(kScanSelect) + w.sql, w.params);
    QList<Scan> out;
    while (q.next())
        out.append(scanFrom(q));
    std::sort(out.begin(), out.end(), scanBefore);
    return out;
}

// Stores one scan without an ID; the database assigns it.
void insertScan(const QSqlDatabase &db, const Scan &s) {
    Db::run(db,
            QStringLiteral("INSERT INTO ZeitenScan (Personalnummer, ProzessID, Funktion, Datum, Uhrzeit, verarbeitet) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {s.personalnummer, s.prozessId, s.funktion, Db::dateValue(s.datum), Db::timeValue(s.uhrzeit),
             s.verarbeitet});
}

// Works only on a day whose latest known scan is a sign-off and whose known scans all have a time.
// It returns only the new, unstored scans. A Fruehstueck goes in at 9:00 unless the day has one. A
// Mittag goes in at 12:00 when the day has neither Mittag nor KeinePause and ends after 11:59:59;
// on Saturday and Sunday a KeinePause goes in instead.
QList<Scan> automaticBreaks(const QList<Scan> &all) {
    const QList<Scan> scans = knownOnly(all);
    if (scans.isEmpty() || scans.first().funktion != Abmeldung || lacksTime(scans))
        return {};
    const Scan &off = scans.first();
    const QTime end = off.uhrzeit;
    const auto has = [&](std::initializer_list<int> codes) {
        return std::any_of(scans.begin(), scans.end(), [&](const Scan &s) {
            return std::find(codes.begin(), codes.end(), s.funktion) != codes.end();
        });
    };
    // The added scans join the working list, so a later break finds the resume of an earlier one
    // as the step it interrupts.
    QList<Scan> work = scans;
    QList<Scan> added;
    // A break after the sign-off is skipped. When the scan just before it is a Prozess scan, a
    // Prozess scan with the same ProzessID is added at resumeAt, as long as that time is not after
    // the sign-off.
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
        // On the weekend the resume comes one second after the KeinePause, so almost no work time
        // is lost; on weekdays the lunch break lasts 45 minutes.
        add(weekend ? KeinePause : Mittag, QTime(12, 0), weekend ? QTime(12, 0, 1) : QTime(12, 45));
    }
    return added;
}

// The first check runs without a transaction, so a day that needs nothing takes no lock. Returns
// the number of scans inserted, 0 when the day is invalid, nothing is due or the employee is gone.
int addAutomaticBreaks(const QSqlDatabase &db, int personalnummer, const QDate &day) {
    if (!day.isValid() || automaticBreaks(loadDayScans(db, personalnummer, day)).isEmpty())
        return 0;
    Db::Transaction tx(db);
    if (!claimEmployee(db, personalnummer))
        return 0;
    // Read again under the claim: another workstation may have added them meanwhile.
    const QList<Scan> add = automaticBreaks(loadDayScans(db, personalnummer, day));
    for (const Scan &s : add)
        insertScan(db, s);
    tx.commit();
    return int(add.size());
}

namespace {
// %1 adds columns, %2 is the condition and %3 adds grouping columns. Each row is one day and
// employee with the latest Uhrzeit of the matching scans.
const char *const kListSelect =
    "SELECT ZeitenScan.Datum, MAX(ZeitenScan.Uhrzeit) AS Uhrzeit, ZeitenScan.Personalnummer, Personal.Nachname, "
    "Personal.Vorname%1 FROM Personal INNER JOIN ZeitenScan ON Personal.Personalnummer = ZeitenScan.Personalnummer "
    "WHERE %2 GROUP BY ZeitenScan.Datum, ZeitenScan.Personalnummer, Personal.Nachname, Personal.Vorname%3 "
    "ORDER BY ZeitenScan.Datum, Personal.Nachname, Personal.Vorname";
// The ? is bound to false, so NULL and false both count as unprocessed.
const char *const kUnprocessed = "(ZeitenScan.verarbeitet IS NULL OR ZeitenScan.verarbeitet = ?)";

// "Not processed" (NULL counts as not processed) in the words of the index that holds
// the unprocessed scans only.
QString unprocessedScans(bool pg) {
    return pg ? QStringLiteral("(verarbeitet IS NULL OR verarbeitet = false)")
              : QStringLiteral("(verarbeitet IS NULL OR verarbeitet = 0)");
}
} // namespace

// Only days before today (or scans without a Datum) are listed, so the current day is never
// evaluated while scans may still arrive. Hinweis carries kScanOhneDatum for a NULL Datum and
// kScanOhneUhrzeit when COUNT(Uhrzeit) is below COUNT(*), i.e. some scan lacks a time. The
// parameters follow the placeholders: the two texts, then today's bound.
ListSql daysToEvaluateSql(const QDate &today, bool pg) {
    // The unprocessed scans grouped per day and employee first, through the index that holds
    // only those (ix_zeitenscan_offen: the condition in the index's very words), then their
    // names. The days the clerk has to complete first say why.
    // Grouped by the day of Datum (in its stored form), so scans whose Datum carries a time
    // part make one day with the others.
    const QString day = pg ? QStringLiteral("date_trunc('day', Datum)")
                           : QStringLiteral("substr(Datum, 1, 10) || ' 00:00:00'");
    return {QStringLiteral("SELECT s.Datum, s.Uhrzeit, s.Personalnummer, Personal.Nachname, Personal.Vorname, "
                           "CASE WHEN s.Datum IS NULL THEN ? WHEN s.mitZeit < s.alle THEN ? ELSE NULL END AS Hinweis "
                           "FROM (SELECT %1 AS Datum, Personalnummer, MAX(Uhrzeit) AS Uhrzeit, COUNT(Uhrzeit) AS "
                           "mitZeit, COUNT(*) AS alle FROM ZeitenScan WHERE (Datum < ? OR Datum IS NULL) AND ")
                    .arg(day) +
                unprocessedScans(pg) +
                QStringLiteral(" GROUP BY %1, Personalnummer) s INNER JOIN Personal ON Personal.Personalnummer = "
                               "s.Personalnummer ORDER BY s.Datum, Personal.Nachname, Personal.Vorname")
                    .arg(day),
            {QString::fromUtf8(kScanOhneDatum), QString::fromUtf8(kScanOhneUhrzeit), dayBound(today)}};
}

// Lists the unprocessed scans of every day, grouped per day and employee.
ListSql signedInSql() {
    return {QString::fromLatin1(kListSelect).arg(QString(), QLatin1String(kUnprocessed), QString()), {false}};
}

// Lists all scans of one day, grouped per employee and processed state. The COALESCE appears in
// the select list and in GROUP BY, each with its own false, which gives the parameter order:
// false, the two bounds, false.
ListSql protocolSql(const QDate &day) {
    const QString state = QStringLiteral("COALESCE(ZeitenScan.verarbeitet, ?)");
    return {QString::fromLatin1(kListSelect)
                .arg(QStringLiteral(", ") + state + QStringLiteral(" AS verarbeitet"),
                     QStringLiteral("ZeitenScan.Datum >= ? AND ZeitenScan.Datum < ?"), QStringLiteral(", ") + state),
            {false, dayBound(day), dayBound(day.addDays(1)), false}};
}

// Hinweis is not read into the result; the days carry date, latest time, number and names only.
QList<DayToEvaluate> daysToEvaluate(const QSqlDatabase &db, const QDate &today) {
    const ListSql l = daysToEvaluateSql(today, Db::isPostgres(db));
    QSqlQuery q = Db::run(db, l.sql, l.params);
    QList<DayToEvaluate> out;
    while (q.next()) {
        DayToEvaluate d;
        d.datum = Db::toDate(q.value(0));
        d.uhrzeit = scanTime(q.value(1));
        d.personalnummer = q.value(2).toInt();
        d.nachname = q.value(3).toString();
        d.vorname = q.value(4).toString();
        out.append(d);
    }
    return out;
}

namespace {

// The order of these names is the order of the values built for the Anmeldung case and of the
// placeholders in Writer's insert; the two must change together.
const QStringList &recordFields() {
    static const QStringList f = {QStringLiteral("Personalnummer"),     QStringLiteral("Datum"),
                                  QStringLiteral("Wochentag"),          QStringLiteral("Arbeitsbeginn"),
                                  QStringLiteral("Arbeitsende"),        QStringLiteral("ABR"),
                                  QStringLiteral("AER"),                QStringLiteral("Mittagspause"),
                                  QStringLiteral("UnterbrechungDauer"), QStringLiteral("PauseDauer"),
                                  QStringLiteral("ADBrutto"),           QStringLiteral("ADNetto"),
                                  QStringLiteral("ADN2"),               QStringLiteral("Zuschlag25"),
                                  QStringLiteral("Zuschlag50")};
    return f;
}

// What the evaluation of one day writes, worked out from its scans alone.
struct DayWork {
    // Stays NotComplete when the day has no known scans or its latest known scan is not a
    // sign-off.
    DayResult result = DayResult::NotComplete;
    qsizetype read = 0;      // scans of the day found
    std::optional<Scan> latest; // the latest scan with a known code
    // Set when gross time minus pause and interruption comes out below zero.
    bool nettoBegrenzt = false;
    // These are marked processed whatever the day's result, so they are reported once.
    QList<Scan> unknown;  // unprocessed scans with an unknown code
    QList<Scan> breaks;   // automatic breaks, stored as processed
    QVariantList mark;    // stored scans that become processed
    struct Step {
        // One Prozess scan's span: from its time to the time of the scan that follows it.
        int prozessId;
        QTime beginn, ende;
    };
    QList<Step> steps;
    // Set only by an Anmeldung scan; read only when the result is Evaluated.
    std::optional<DatasetRow> record;
};

// Works only from the scans given, with no database access; the caller writes the result. The
// checks run in order: unknown codes are collected first, then a missing time stops with
// MissingTime, then a day not ending in a sign-off stays NotComplete.
DayWork workOutDay(const QList<Scan> &all, const QList<BreakSetting> &settings, int personalnummer,
                   const QDate &day) {
    DayWork w;
    w.read = all.size();
    for (const Scan &s : all)
        if (!knownCode(s.funktion) && !s.verarbeitet)
            w.unknown.append(s);
    QList<Scan> scans = knownOnly(all);
    if (lacksTime(scans)) {
        w.result = DayResult::MissingTime;
        return w;
    }
    if (!scans.isEmpty())
        w.latest = scans.first();
    if (scans.isEmpty() || scans.first().funktion != Abmeldung)
        return w;
    w.breaks = automaticBreaks(scans);
    scans += w.breaks;
    std::sort(scans.begin(), scans.end(), scanBefore);
    // Without any Anmeldung no record can be built, so the added breaks are dropped again.
    if (std::none_of(scans.begin(), scans.end(), [](const Scan &s) { return s.funktion == Anmeldung; })) {
        w.breaks.clear();
        // Nothing but sign-offs and break marks: nothing to count and nothing the clerk
        // could complete, so the day is done and reported once. Work scans without a
        // sign-in wait for the clerk.
        const bool nothingToCount = std::all_of(scans.begin(), scans.end(), [](const Scan &s) {
            return s.funktion == Abmeldung || s.funktion == Mittag || s.funktion == KeinePause ||
                   s.funktion == Fruehstueck;
        });
        w.result = nothingToCount ? DayResult::OnlySignOff : DayResult::NoSignIn;
        if (nothingToCount)
            for (const Scan &s : std::as_const(scans))
                if (s.id.isValid() && !s.verarbeitet)
                    w.mark << s.id;
        return w;
    }

    // Backwards from the latest sign-off; the next scan of each is the one visited before.
    const QTime end = scans.first().uhrzeit;
    bool lunch = false;
    int unterbrechung = 0;
    const auto markDone = [&](const Scan &s) {
        // The automatic breaks are stored processed; stored scans are marked once.
        if (s.id.isValid() && !s.verarbeitet)
            w.mark << s.id;
    };
    // Index 0 is the sign-off, and next is the newer neighbour (the scan at i - 1). Example:
    // Anmeldung 7:00, Prozess 3 at 7:05, Mittag 12:00, Prozess 3 at 12:45, sign-off 16:00 gives
    // the steps 12:45–16:00 and 7:05–12:00, with lunch set.
    for (qsizetype i = 0; i < scans.size(); ++i) {
        const Scan &s = scans.at(i);
        const Scan &next = scans.at(i > 0 ? i - 1 : 0);
        switch (s.funktion) {
        case Prozess:
            // A Prozess scan already processed adds no step, so its time is not counted a second
            // time.
            if (!s.verarbeitet) {
                w.steps.append({s.prozessId, s.uhrzeit, next.uhrzeit});
                markDone(s);
            }
            break;
        case Mittag:
            lunch = true;
            markDone(s);
            break;
        case Abwesenheit:
            // The minutes from the Abwesenheit scan to the next scan add to the interruption.
            unterbrechung += wholeMinutes(s.uhrzeit, next.uhrzeit);
            markDone(s);
            break;
        // Each sign-in met overwrites the record, so the earliest one, visited last, stands with
        // lunch and interruption summed over every newer scan. Its time is the day's begin; the
        // latest sign-off is its end. The rounded end stays at the last minute when the day ends
        // at 24:00.
        case Anmeldung: {
            const QString wd = weekdayName(day);
            const QVariantList v = {personalnummer,
                                    QDateTime(day, QTime(0, 0)),
                                    wd,
                                    timeOfDay(recordTime(s.uhrzeit)),
                                    timeOfDay(recordTime(end)),
                                    timeOfDay(roundBegin(s.uhrzeit)),
                                    timeOfDay(end == kTagesende ? recordTime(end) : roundEnd(end, wd)),
                                    lunch,
                                    double(unterbrechung),
                                    0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
            w.record = DatasetRow(recordFields(), v, {}, true);
            markDone(s);
            break;
        }
        default: // sign-offs, no-break and morning-break scans
            markDone(s);
            break;
        }
    }
    // The earliest sign-in writes the day's record.
    DatasetRow &r = *w.record;
    const QString wd = r.value(QStringLiteral("Wochentag")).toString();
    // dayRecordRule fills the computed fields with the break minutes breakMinutes gives for this
    // day and weekday.
    dayRecordRule(r, breakMinutes(settings, day, wd));
    w.nettoBegrenzt = r.value(QStringLiteral("ADBrutto")).toDouble() - r.value(QStringLiteral("PauseDauer")).toDouble() -
                          r.value(QStringLiteral("UnterbrechungDauer")).toDouble() <
                      0;
    w.result = DayResult::Evaluated;
    return w;
}

// Runs `sql` with "(?, ...)" in place of %1 for the values, in parts.
void runForEach(const QSqlDatabase &db, const QString &sql, const QVariantList &head, const QVariantList &values) {
    // Example: 450 values run as 200, 200 and 50. An empty list runs no statement at all, so a
    // batch with no evaluated day deletes nothing.
    constexpr qsizetype kChunk = 200;
    for (qsizetype from = 0; from < values.size(); from += kChunk) {
        const qsizetype n = std::min(kChunk, values.size() - from);
        Db::run(db, sql.arg(QStringList(n, QStringLiteral("?")).join(QStringLiteral(", "))),
                head + values.mid(from, n));
    }
}

// The writes of an employee's days: the day records replaced with one delete, the new rows
// through statements prepared once for the whole evaluation, the marks with one update.
class Writer {
public:
    // The three inserts are prepared once and reused for every employee of one evaluateDays run.
    explicit Writer(const QSqlDatabase &db)
        : m_db(db), m_scan(prepare(QStringLiteral("INSERT INTO ZeitenScan (Personalnummer, ProzessID, Funktion, "
                                                  "Datum, Uhrzeit, verarbeitet) VALUES (?, ?, ?, ?, ?, ?)"))),
          m_step(prepare(QStringLiteral("INSERT INTO ProzessZeiten (ProzessID, Personalnummer, Beginn, Ende, "
                                        "Minuten) VALUES (?, ?, ?, ?, ?)"))),
          m_record(prepare(QStringLiteral("INSERT INTO Einzelzeit (") + recordFields().join(QStringLiteral(", ")) +
                           QStringLiteral(") VALUES (") +
                           QStringList(recordFields().size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
                           u')')) {}

    // Old records of the evaluated days are deleted first, so a new evaluation replaces them
    // rather than adding duplicates. Then the breaks (stored processed), the steps and the record
    // are inserted for each evaluated day. The marks come last: unknown codes on every day, the
    // day's own scans only for Evaluated and OnlySignOff.
    void write(const QList<std::pair<QDate, DayWork>> &days, int personalnummer) {
        QVariantList evaluated, mark;
        for (const auto &[day, w] : days) {
            for (const Scan &s : w.unknown)
                mark << s.id;
            if (w.result == DayResult::Evaluated)
                evaluated << Db::dateValue(day);
            if (w.result == DayResult::Evaluated || w.result == DayResult::OnlySignOff)
                mark += w.mark;
        }
        runForEach(m_db, QStringLiteral("DELETE FROM Einzelzeit WHERE Personalnummer = ? AND Datum IN (%1)"),
                   {personalnummer}, evaluated);
        for (const auto &[day, w] : days) {
            if (w.result != DayResult::Evaluated)
                continue;
            for (const Scan &s : w.breaks)
                Db::exec(m_scan, {s.personalnummer, s.prozessId, s.funktion, Db::dateValue(s.datum),
                                  Db::timeValue(s.uhrzeit), true});
            for (const DayWork::Step &st : w.steps)
                Db::exec(m_step, {st.prozessId, personalnummer, momentValue(day, st.beginn),
                                  momentValue(day, st.ende), wholeMinutes(st.beginn, st.ende)});
            QVariantList params;
            for (const QString &f : recordFields()) {
                const QVariant v = w.record->value(f);
                // The Datum field holds a QDateTime and goes through Db::dateTimeValue; the other
                // values are passed as they are.
                params << (v.metaType() == QMetaType::fromType<QDateTime>() ? Db::dateTimeValue(v.toDateTime()) : v);
            }
            Db::exec(m_record, params);
        }
        runForEach(m_db, QStringLiteral("UPDATE ZeitenScan SET verarbeitet = ? WHERE ID IN (%1)"), {true}, mark);
    }

private:
    QSqlQuery prepare(const QString &sql) {
        QSqlQuery q(m_db);
        Db::prepare(q, sql);
        return q;
    }
    QSqlDatabase m_db;
    QSqlQuery m_scan, m_step, m_record;
};

// The scans of an employee on the given days, by day, each in the order of scanBefore:
// one statement per employee (in parts for a very long list of days).
QHash<QDate, QList<Scan>> loadScansOfDays(const QSqlDatabase &db, int personalnummer, const QList<QDate> &days) {
    QHash<QDate, QList<Scan>> out;
    constexpr qsizetype kChunk = 200;
    for (qsizetype from = 0; from < days.size(); from += kChunk) {
        const qsizetype n = std::min(kChunk, days.size() - from);
        QVariantList params{personalnummer};
        for (qsizetype i = 0; i < n; ++i)
            params << dayBound(days.at(from + i)) << dayBound(days.at(from + i).addDays(1));
        QSqlQuery q = Db::run(db,
                              QLatin1String(kScanSelect) + QStringLiteral("Personalnummer = ? AND (") +
                                  QStringList(n, QStringLiteral("(Datum >= ? AND Datum < ?)"))
                                      .join(QStringLiteral(" OR ")) +
                                  u')',
                              params);
        while (q.next()) {
            const Scan s = scanFrom(q);
            out[s.datum].append(s);
        }
    }
    for (QList<Scan> &l : out)
        std::sort(l.begin(), l.end(), scanBefore);
    return out;
}

QString dayText(const DayToEvaluate &d) {
    QString t = d.datum.isValid() ? d.datum.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("ohne Datum");
    t += u' ' + d.nachname;
    if (!d.vorname.isEmpty())
        t += QStringLiteral(", ") + d.vorname;
    return t + QStringLiteral(" (%1)").arg(d.personalnummer);
}

} // namespace

// Repeated day and employee pairs count once, and a day without a date becomes MissingDate without
// any database access. The other days are grouped per employee in first-seen order, and each
// employee gets its own transaction. The callback runs after each employee whose claim succeeded;
// the continue on a failed claim also skips the logging.
QList<DayOutcome> evaluateDays(const QSqlDatabase &db, const QList<DayToEvaluate> &days,
                               const std::function<void()> &afterEmployee) {
    QList<DayOutcome> out;
    // Indexes into out, so the outcomes keep the order of the input days.
    QHash<int, QList<qsizetype>> byEmployee; // indexes into out
    QList<int> order;
    QSet<QPair<int, QDate>> seen;
    for (const DayToEvaluate &d : days) {
        if (seen.contains({d.personalnummer, d.datum}))
            continue;
        seen.insert({d.personalnummer, d.datum});
        DayOutcome o;
        o.day = d;
        if (!d.datum.isValid()) {
            o.result = DayResult::MissingDate;
            out.append(o);
            continue;
        }
        if (!byEmployee.contains(d.personalnummer))
            order.append(d.personalnummer);
        byEmployee[d.personalnummer].append(out.size());
        out.append(o);
    }
    if (order.isEmpty())
        return out;
    Writer writer(db);
    for (int nr : std::as_const(order)) {
        const QList<qsizetype> &mine = byEmployee[nr];
        QList<QDate> dates;
        for (qsizetype i : mine)
            dates.append(out.at(i).day.datum);
        {
            Db::Transaction tx(db);
            // The transaction ends here without a commit, and all of this employee's days are
            // reported as Taken.
            if (!claimEmployee(db, nr)) {
                for (qsizetype i : mine)
                    out[i].result = DayResult::Taken;
                continue;
            }
            const QHash<QDate, QList<Scan>> scans = loadScansOfDays(db, nr, dates);
            const QList<BreakSetting> settings = loadBreakSettings(db, nr);
            QList<std::pair<QDate, DayWork>> work;
            for (qsizetype i : mine) {
                DayOutcome &o = out[i];
                // A day with no scans found gets an empty list and stays NotComplete with gelesen
                // 0, which the message reports as an unreadable date.
                work.append({o.day.datum, workOutDay(scans.value(o.day.datum), settings, nr, o.day.datum)});
                const DayWork &w = work.last().second;
                o.result = w.result;
                o.nettoBegrenzt = w.nettoBegrenzt;
                o.gelesen = int(w.read);
                if (w.latest) {
                    o.letzterCode = w.latest->funktion;
                    o.letzteZeit = w.latest->uhrzeit;
                }
                for (const Scan &s : w.unknown)
                    o.unbekannteCodes.append(s.funktion);
            }
            writer.write(work, nr);
            tx.commit();
        }
        // Logging comes after the commit, so only marks that were stored get logged.
        for (qsizetype i : mine)
            for (int code : std::as_const(out.at(i).unbekannteCodes))
                TGF::writelogentry(QStringLiteral("Zeiterfassung: Scan mit unbekanntem Code %1 als nicht auswertbar "
                                                  "markiert, Personalnummer %2, %3")
                                       .arg(code)
                                       .arg(nr)
                                       .arg(out.at(i).day.datum.toString(QStringLiteral("dd.MM.yyyy"))));
        if (afterEmployee)
            afterEmployee();
    }
    return out;
}

// One valid or invalid day in gives exactly one outcome, so first() always exists.
DayResult evaluateDay(const QSqlDatabase &db, int personalnummer, const QDate &day) {
    DayToEvaluate d;
    d.personalnummer = personalnummer;
    d.datum = day;
    return evaluateDays(db, {d}).first().result;
}

// Sorts the outcomes into sections, each with a heading, and joins them with blank lines. An
// Evaluated day appears only when it was clamped or had unknown codes; an empty string means there
// is nothing to report.
QString evaluationMessage(const QList<DayOutcome> &outcomes) {
    QStringList noSignIn, onlySignOff, missing, clamped, unknown, open;
    for (const DayOutcome &o : outcomes) {
        switch (o.result) {
        case DayResult::NotComplete:
            // A day of only unknown codes is told below; its scans are done.
            if (o.letzterCode != 0)
                open << dayText(o.day) +
                            QStringLiteral(": letzter Scan %1 Uhr (Code %2) ist keine Abmeldung")
                                .arg(o.letzteZeit == kTagesende ? QStringLiteral("24:00")
                                                                : o.letzteZeit.toString(QStringLiteral("HH:mm")))
                                .arg(o.letzterCode);
            else if (o.gelesen == 0)
                open << dayText(o.day) + QStringLiteral(": Datum der Scans nicht lesbar");
            break;
        case DayResult::Taken:
            open << dayText(o.day) + QStringLiteral(": Mitarbeiter nicht mehr vorhanden");
            break;
        case DayResult::NoSignIn:
            noSignIn << dayText(o.day);
            break;
        case DayResult::OnlySignOff:
            onlySignOff << dayText(o.day);
            break;
        case DayResult::MissingTime:
            missing << dayText(o.day) + QStringLiteral(": ") + QString::fromUtf8(kScanOhneUhrzeit);
            break;
        case DayResult::MissingDate:
            missing << dayText(o.day) + QStringLiteral(": ") + QString::fromUtf8(kScanOhneDatum);
            break;
        default:
            break;
        }
        if (o.nettoBegrenzt)
            clamped << dayText(o.day);
        for (int code : o.unbekannteCodes)
            unknown << dayText(o.day) + QStringLiteral(": Code %1").arg(code);
    }
    QStringList parts;
    if (!open.isEmpty())
        parts << QStringLiteral("Diese Tage wurden nicht ausgewertet:\n") + open.join(u'\n');
    if (!noSignIn.isEmpty())
        parts << QStringLiteral("Diese Tage haben keine Anmeldung und wurden nicht ausgewertet:\n") +
                     noSignIn.join(u'\n');
    if (!onlySignOff.isEmpty())
        parts << QStringLiteral("Diese Tage haben nur eine Abmeldung und keine Anmeldung; sie wurden ohne "
                                "Tagesdatensatz als verarbeitet markiert:\n") +
                     onlySignOff.join(u'\n');
    if (!missing.isEmpty())
        parts << QStringLiteral("Diese Tage wurden nicht ausgewertet; bitte die Scans vervollständigen:\n") +
                     missing.join(u'\n');
    if (!clamped.isEmpty())
        parts << QStringLiteral("An diesen Tagen ist die Anwesenheit kürzer als Pause und Unterbrechung; die "
                                "Nettozeit wurde auf 0 gesetzt:\n") +
                     clamped.join(u'\n');
    if (!unknown.isEmpty())
        parts << QStringLiteral("Diese Scans haben einen unbekannten Code und wurden als nicht auswertbar markiert "
                                "(siehe Protokolldatei):\n") +
                     unknown.join(u'\n');
    return parts.join(QStringLiteral("\n\n"));
}

// Returns an empty string on success, otherwise a German message for the clerk. The checks run in
// order: the date, an existing sign-off, a usable time, and no earlier time than the latest known
// scan. For example, with the latest scan at 16:40 a sign-off at 16:30 is refused.
QString addSignOff(const QSqlDatabase &db, int personalnummer, const QDate &day, const QTime &time) {
    if (!day.isValid())
        return QStringLiteral("Bitte erst das Datum der Scans eintragen");
    const QList<Scan> scans = knownOnly(loadDayScans(db, personalnummer, day));
    if (!scans.isEmpty() && scans.first().funktion == Abmeldung)
        return QStringLiteral("Der Mitarbeiter ist bereits abgemeldet");
    // Only hours and minutes count, so any time within the minute 00:00 is refused as empty.
    if (!time.isValid() || QTime(time.hour(), time.minute()) == QTime(0, 0))
        return QStringLiteral("Bitte erst eine Zeit für die Abmeldung eintragen");
    if (!scans.isEmpty() && time < scans.first().uhrzeit)
        return QStringLiteral("Die Abmeldung darf nicht vor der letzten Buchung des Tages (%1 Uhr) liegen")
            .arg(scans.first().uhrzeit.toString(QStringLiteral("HH:mm")));
    Scan s;
    s.personalnummer = personalnummer;
    s.funktion = Abmeldung;
    s.datum = day;
    // Seconds are dropped, and the scan is stored with verarbeitet as the Scan default gives it,
    // to be counted by the next evaluation.
    s.uhrzeit = QTime(time.hour(), time.minute());
    insertScan(db, s);
    return {};
}

} // namespace TimeRecording
