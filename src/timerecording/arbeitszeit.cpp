/*
 * Computes, checks and stores the computed columns of the day records, and keeps stored records in
 * line with one rule. A post from the day page runs beforePostDayPage: it derives the weekday,
 * validates with checkDayRecord, refuses a second record of the employee on that day, and then
 * fills the columns through dayRecordRule with the minutes breakMinutes picks from the employee's
 * break settings. datenueberpruefung applies the same rule to stored records in one transaction.
 * differingRecordsSql restates the rule in SQL so the database can preselect the differing
 * records; when the settings are in a form that statement cannot match, every record is read
 * instead.
 */
#include "timerecording/arbeitszeit.h"

#include "base/gf.h"
#include "data/db.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <algorithm>
#include <cmath>

namespace TimeRecording {

namespace {
// The day that stored times of day carry, as timeOfDay builds them.
const QDate kTimeBase(1899, 12, 30);

// NULL reads as 0, so a missing number adds nothing to a sum or difference.
double number(const QVariant &v) {
    return v.isNull() ? 0.0 : v.toDouble();
}
bool flag(const QVariant &v) {
    // NULL counts as false; older rows may hold the text "1"/"0".
    return !v.isNull() && v.toBool();
}
// Position in the Monday-to-Friday order of BreakSetting::minutes (0 = Montag); Samstag, Sonntag
// and any other text give -1, which breakMinutes turns into nullopt.
int weekdayIndex(const QString &wochentag) {
    static const char *const names[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag"};
    for (int i = 0; i < 5; ++i)
        if (wochentag == QLatin1String(names[i]))
            return i;
    return -1;
}
} // namespace

// An invalid time gives an invalid QDateTime, so an empty time stays empty.
QDateTime timeOfDay(const QTime &t) {
    return t.isValid() ? QDateTime(kTimeBase, t) : QDateTime();
}

QString weekdayName(const QDate &day) {
    // wochentagnamen: 1 = Sunday ... 7 = Saturday
    static const char *const wochentagnamen[] = {"", "Sonntag", "Montag", "Dienstag", "Mittwoch",
                                                 "Donnerstag", "Freitag", "Samstag"};
    // QDate::dayOfWeek counts Monday 1 to Sunday 7; % 7 + 1 maps that onto the table, e.g. Monday
    // 1 -> 2 "Montag" and Sunday 7 -> 1 "Sonntag".
    return QString::fromLatin1(wochentagnamen[day.dayOfWeek() % 7 + 1]);
}

std::optional<double> targetMinutes(const QString &w) {
    // Indices 0 to 3 are Montag to Donnerstag, 480 minutes each; Freitag has its own target below.
    if (weekdayIndex(w) >= 0 && weekdayIndex(w) <= 3)
        return 480.0;
    if (w == QLatin1String("Freitag"))
        return 420.0;
    if (w == QLatin1String("Samstag") || w == QLatin1String("Sonntag"))
        return 0.0;
    return std::nullopt;
}

QTime roundBegin(const QTime &t) {
    if (!t.isValid())
        return t;
    // Minute 0 keeps the hour, 1 to 30 go to half past, 31 to 59 go to the next full hour, e.g.
    // 07:31 -> 08:00; building a new QTime drops the seconds.
    const int m = t.minute();
    if (m == 0)
        return QTime(t.hour(), 0);
    if (m <= 30)
        return QTime(t.hour(), 30);
    // The next hour would be 24, which QTime cannot hold, so 23:31 to 23:59 give 23:59.
    if (t.hour() == 23)
        return QTime(23, 59);
    return QTime(t.hour() + 1, 0);
}

QTime roundEnd(const QTime &t, const QString &wochentag) {
    if (!t.isValid())
        return t;
    const int h = t.hour(), m = t.minute();
    const bool lateWeek = wochentag == QLatin1String("Freitag") || wochentag == QLatin1String("Samstag") ||
                          wochentag == QLatin1String("Sonntag");
    // Minutes 16 to 44 become a quarter past and all others stay unrounded, e.g. Friday 14:20 ->
    // 14:15 but Friday 14:50 stays 14:50.
    if (lateWeek && h < 15)
        return QTime(h, (m >= 16 && m <= 44) ? 15 : m);
    // Every other case rounds down to the half hour, e.g. Monday 16:47 -> 16:30 and Friday 15:20
    // -> 15:00.
    return QTime(h, m >= 30 ? 30 : 0);
}

std::optional<double> breakMinutes(const QList<BreakSetting> &settings, const QDate &day, const QString &wochentag) {
    const int wd = weekdayIndex(wochentag);
    if (wd < 0 || !day.isValid())
        return std::nullopt;
    const BreakSetting *best = nullptr;
    // The latest GiltAb not after the day wins; settings without a valid GiltAb are skipped, and
    // of two with the same GiltAb the first in the list stays because the comparison is strict.
    for (const BreakSetting &s : settings)
        if (s.giltAb.isValid() && s.giltAb <= day && (!best || s.giltAb > best->giltAb))
            best = &s;
    if (!best)
        return std::nullopt;
    // The stored minutes as they are, which is 0 when the column was NULL (number).
    return best->minutes[wd];
}

QList<BreakSetting> loadBreakSettings(const QSqlDatabase &db, int personalnummer) {
    QSqlQuery q = Db::run(db,
                          QStringLiteral("SELECT GiltAb, PDMontag, PDDienstag, PDMittwoch, PDDonnerstag, "
                                         "PDFreitag FROM EinzelzeitPausen WHERE Personalnummer = ?"),
                          {personalnummer});
    QList<BreakSetting> out;
    while (q.next()) {
        BreakSetting s;
        s.giltAb = Db::toDate(q.value(0));
        for (int i = 0; i < 5; ++i)
            s.minutes[i] = number(q.value(1 + i));
        out.append(s);
    }
    return out;
}

// Wochentag must already be in the row: it picks the target minutes and whether the surplus goes
// to Zuschlag50.
void dayRecordRule(DatasetRow &row, std::optional<double> settingMinutes) {
    const QString wochentag = row.value(QStringLiteral("Wochentag")).toString();
    const bool lunch = flag(row.value(QStringLiteral("Mittagspause")));
    // Without lunch the break is a fixed 15 minutes; with lunch it is the setting's minutes, or 60
    // when breakMinutes found no setting.
    const double pause = lunch ? settingMinutes.value_or(60.0) : 15.0;
    row.setValue(QStringLiteral("PauseDauer"), pause);

    // Empty times count as midnight; seconds take part as the fraction of a minute.
    auto seconds = [&](const char *f) {
        const QTime t = Db::toTime(row.value(QLatin1String(f)));
        return t.isValid() ? t.msecsSinceStartOfDay() / 1000 : 0;
    };
    // Works in seconds, so 07:00:30 to 16:00:00 gives 539.5 minutes before rounding to whole
    // minutes; ABR 07:00 and AER 16:00 give 540.
    const double brutto = TGF::roundkfm((seconds("AER") - seconds("ABR")) / 60.0, 0);
    row.setValue(QStringLiteral("ADBrutto"), brutto);
    // A presence shorter than its break and interruptions is no negative work time.
    const double netto = std::max(0.0, brutto - pause - number(row.value(QStringLiteral("UnterbrechungDauer"))));
    row.setValue(QStringLiteral("ADNetto"), netto);

    // For a text that is no weekday ADN2 keeps its stored value and the surplus below is computed
    // against that.
    if (const auto target = targetMinutes(wochentag))
        row.setValue(QStringLiteral("ADN2"), *target);
    // Example: Friday, netto 480 against 420 gives 60 in Zuschlag25; a surplus of 20 is dropped to
    // 0, while a shortfall stays negative.
    double z25 = TGF::roundkfm(netto - number(row.value(QStringLiteral("ADN2"))), 0);
    if (z25 > 0 && z25 < 30)
        z25 = 0;
    double z50 = 0;
    // Sunday's target is 0, so its whole netto goes to Zuschlag50 and Zuschlag25 stays 0.
    if (wochentag == QLatin1String("Sonntag")) {
        z50 = z25;
        z25 = 0;
    }
    row.setValue(QStringLiteral("Zuschlag25"), z25);
    row.setValue(QStringLiteral("Zuschlag50"), z50);
}

QString checkDayRecord(const DatasetRow &row) {
    if (!Db::toDate(row.value(QStringLiteral("Datum"))).isValid())
        return QStringLiteral("Bitte ein Datum eintragen");
    auto secs = [&](const char *f) {
        const QTime t = Db::toTime(row.value(QLatin1String(f)));
        return t.isValid() ? t.msecsSinceStartOfDay() : 0;
    };
    const bool rawGiven = !row.value(QStringLiteral("Arbeitsbeginn")).isNull() &&
                          !row.value(QStringLiteral("Arbeitsende")).isNull();
    // Empty ABR and AER both read as 0, so such a record is refused; Arbeitsbeginn and Arbeitsende
    // are compared only when both are filled.
    if (secs("AER") <= secs("ABR") || (rawGiven && secs("Arbeitsende") <= secs("Arbeitsbeginn")))
        return QStringLiteral("Arbeitsende muss nach Arbeitsbeginn liegen");
    return {};
}

void beforePostDayPage(const QSqlDatabase &db, DatasetRow &row) {
    const QDate day = Db::toDate(row.value(QStringLiteral("Datum")));
    // Datum is rewritten as midnight of its day, so any time part is dropped before the duplicate
    // query and the rule.
    if (day.isValid())
        row.setValue(QStringLiteral("Datum"), QDateTime(day, QTime(0, 0)));
    // Set before the check and the rule, which both read it; an invalid day leaves it empty, and
    // checkDayRecord then refuses the row for its missing date.
    row.setValue(QStringLiteral("Wochentag"), day.isValid() ? weekdayName(day) : QString());
    const QString msg = checkDayRecord(row);
    if (!msg.isEmpty())
        throw DatasetRefused(msg);
    const int pnr = row.value(QStringLiteral("Personalnummer")).toInt();
    QString sql = QStringLiteral("SELECT COUNT(*) FROM Einzelzeit WHERE Personalnummer = ? AND Datum = ?");
    QVariantList params{pnr, Db::dateValue(day)};
    // When editing, the record's own stored ID is excluded so it does not count as its own
    // duplicate; a new row has none.
    if (!row.isNew() && !row.oldValue(QStringLiteral("ID")).isNull()) {
        sql += QStringLiteral(" AND ID <> ?");
        params << row.oldValue(QStringLiteral("ID"));
    }
    if (Db::scalar(db, sql, params).toInt() > 0)
        throw DatasetRefused(QStringLiteral("Für den %1 gibt es bereits eine Arbeitszeit dieses Mitarbeiters")
                                 .arg(day.toString(QStringLiteral("dd.MM.yyyy"))));
    // Runs last, so only a row that passed every check gets its computed columns.
    dayRecordRule(row, breakMinutes(loadBreakSettings(db, pnr), day, row.value(QStringLiteral("Wochentag")).toString()));
}

// The computed columns start at 0; beforePostDayPage fills them when the row is posted.
void newDayDefaults(DatasetRow &row, int personalnummer, const QDate &today) {
    row.setValue(QStringLiteral("Personalnummer"), personalnummer);
    row.setValue(QStringLiteral("Datum"), QDateTime(today, QTime(0, 0)));
    for (const char *f : {"Arbeitsbeginn", "ABR"})
        row.setValue(QLatin1String(f), timeOfDay(QTime(7, 0)));
    for (const char *f : {"Arbeitsende", "AER"})
        row.setValue(QLatin1String(f), timeOfDay(QTime(16, 0)));
    row.setValue(QStringLiteral("Mittagspause"), true);
    row.setValue(QStringLiteral("PauseDauer"), 60.0);
    for (const char *f : {"ADBrutto", "UnterbrechungDauer", "ADNetto", "Zuschlag25", "Zuschlag50", "ADN2"})
        row.setValue(QLatin1String(f), 0.0);
}

void newBreakSettingDefaults(DatasetRow &row, const QDate &today) {
    row.setValue(QStringLiteral("GiltAb"), QDateTime(today, QTime(0, 0)));
    for (const char *f : {"PDMontag", "PDDienstag", "PDMittwoch", "PDDonnerstag", "PDFreitag"})
        row.setValue(QLatin1String(f), 60.0);
}

namespace {

// A setting's day in the stored form of the program (SQLite text "yyyy-MM-dd 00:00:00").
bool plainDay(const QVariant &v) {
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} 00:00:00$"));
    // A value of another type than text passes; only text must match the form exactly.
    return v.userType() != QMetaType::QString || form.match(v.toString()).hasMatch();
}

// The IDs of the day records that do not hold what the rule gives them: the rule of
// dayRecordRule, breakMinutes and checkDayRecord's reading of empty values, worked out
// in SQL. A value the statement cannot read as the program does (a time or day in another
// form, a flag or number stored as text) counts as differing, so the program decides.
QString differingRecordsSql(bool pg) {
    // Seconds of the day of a time column; empty counts as midnight.
    const auto secs = [pg](const char *c) {
        const QString col = QLatin1String(c);
        if (pg)
            return QStringLiteral("COALESCE(CAST(EXTRACT(HOUR FROM %1) * 3600 + EXTRACT(MINUTE FROM %1) * 60 + "
                                  "FLOOR(EXTRACT(SECOND FROM %1)) AS double precision), 0)")
                .arg(col);
        // SQLite: only 19-character text on 1899-12-30 with hh:mm:ss and an hour up to 23 yields
        // seconds; any other text gives NULL, which carries through the comparisons and makes the
        // record count as differing.
        return QStringLiteral("CASE WHEN %1 IS NULL THEN 0 WHEN length(%1) = 19 AND substr(%1, 1, 11) = "
                              "'1899-12-30 ' AND %1 GLOB '* [0-2][0-9]:[0-5][0-9]:[0-5][0-9]' AND "
                              "substr(%1, 12, 2) <= '23' THEN CAST(substr(%1, 12, 2) AS INTEGER) * 3600 + "
                              "CAST(substr(%1, 15, 2) AS INTEGER) * 60 + CAST(substr(%1, 18, 2) AS INTEGER) END")
            .arg(col);
    };
    // A NULL lunch flag counts as false in both dialects, as flag() reads it.
    const QString lunch = pg ? QStringLiteral("COALESCE(e.Mittagspause, false)")
                             : QStringLiteral("COALESCE(e.Mittagspause, 0) <> 0");
    const QString dayOf = pg ? QStringLiteral("CAST(%1 AS date)") : QStringLiteral("substr(%1, 1, 10)");
    // Flags and numbers stored as text: left to the program.
    QString odd = QStringLiteral("false");
    if (!pg) {
        // On SQLite a flag or number stored as text, or as any type outside those listed, marks
        // the record as odd.
        odd = QStringLiteral("typeof(e.Mittagspause) NOT IN ('integer', 'null')");
        for (const char *c : {"UnterbrechungDauer", "PauseDauer", "ADBrutto", "ADNetto", "ADN2", "Zuschlag25",
                              "Zuschlag50"})
            odd += QStringLiteral(" OR typeof(e.%1) NOT IN ('integer', 'real', 'null')").arg(QLatin1String(c));
        odd = QLatin1Char('(') + odd + QLatin1Char(')');
    }
    // The break a record should hold; the settings are looked up only for lunch days
    // Monday to Friday.
    const QString setting =
        QStringLiteral("(SELECT CASE e.Wochentag WHEN 'Montag' THEN p.PDMontag WHEN 'Dienstag' THEN p.PDDienstag "
                       "WHEN 'Mittwoch' THEN p.PDMittwoch WHEN 'Donnerstag' THEN p.PDDonnerstag WHEN 'Freitag' "
                       "THEN p.PDFreitag END FROM EinzelzeitPausen p WHERE p.Personalnummer = e.Personalnummer AND "
                       "%1 <= %2 ORDER BY p.GiltAb DESC LIMIT 1)")
            .arg(dayOf.arg(QStringLiteral("p.GiltAb")), dayOf.arg(QStringLiteral("e.Datum")));
    // A day in another form than the program writes is left to the program.
    const QString oddDay = pg ? QStringLiteral("false")
                              : QStringLiteral("NOT (e.Datum GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] 00:00:00' "
                                               "AND date(substr(e.Datum, 1, 10)) = substr(e.Datum, 1, 10))");
    // Mirrors dayRecordRule with breakMinutes: 15 without lunch, 60 when the day or weekday yields
    // no setting, NULL for a day text SQLite cannot compare (so the record differs), else the
    // latest setting's minutes or 60.
    const QString pause = QStringLiteral("CASE WHEN NOT (%1) THEN 15 WHEN e.Datum IS NULL OR e.Wochentag NOT IN "
                                         "('Montag', 'Dienstag', 'Mittwoch', 'Donnerstag', 'Freitag') THEN 60 "
                                         "WHEN %3 THEN NULL ELSE COALESCE(%2, 60) END")
                              .arg(lunch, setting, oddDay);
    // TGF::roundkfm to whole minutes: from half a minute on away from 0.
    const auto roundSql = [pg](const QString &x) {
        // Adds half a minute and a hair more toward the sign, then truncates toward zero: 2.5 ->
        // 3, -2.5 -> -3, 2.49 -> 2.
        return (pg ? QStringLiteral("trunc((%1) + 0.50001 * sign(%1))")
                   : QStringLiteral("CAST((%1) + 0.50001 * sign(%1) AS INTEGER)"))
            .arg(x);
    };
    const QString brutto = roundSql(QStringLiteral("(%1 - %2) / 60.0").arg(secs("e.AER"), secs("e.ABR")));
    const QString greatest = pg ? QStringLiteral("GREATEST") : QStringLiteral("max");
    // Uses the stored ADNetto and ADN2; each of these is itself checked against its own inputs
    // below, so the chain of checks amounts to recomputing the record.
    const QString over = roundSql(QStringLiteral("e.ADNetto - COALESCE(e.ADN2, 0)"));
    const QString overKept = QStringLiteral("(CASE WHEN %1 > 0 AND %1 < 30 THEN 0 ELSE %1 END)").arg(over);
    // Each computed column against the stored columns it is computed from: when all hold,
    // the stored record is what the rule gives; exact comparisons, the program judges the
    // rest with its tolerance.
    const QString holds =
        QStringLiteral("NOT %1 AND e.PauseDauer = (%2) AND e.ADBrutto = %3 AND e.ADNetto = %4(0, e.ADBrutto - "
                       "e.PauseDauer - COALESCE(e.UnterbrechungDauer, 0)) AND (CASE WHEN e.Wochentag IN ('Montag', "
                       "'Dienstag', 'Mittwoch', 'Donnerstag') THEN e.ADN2 = 480 WHEN e.Wochentag = 'Freitag' THEN "
                       "e.ADN2 = 420 WHEN e.Wochentag IN ('Samstag', 'Sonntag') THEN e.ADN2 = 0 ELSE %5 END) AND "
                       "(CASE WHEN e.Wochentag = 'Sonntag' THEN e.Zuschlag25 = 0 AND e.Zuschlag50 = %6 ELSE "
                       "e.Zuschlag25 = %6 AND e.Zuschlag50 = 0 END)")
            .arg(odd, pause, brutto, greatest, pg ? QStringLiteral("true") : QStringLiteral("1"), overKept);
    // A NULL anywhere in the conditions makes COALESCE give false, so NOT selects that record as
    // differing.
    return QStringLiteral("SELECT e.ID FROM Einzelzeit e WHERE NOT COALESCE(%1, %2)")
        .arg(holds, pg ? QStringLiteral("false") : QStringLiteral("0"));
}

} // namespace

QList<int> differingDayRecords(const QSqlDatabase &db) {
    QSqlQuery q = Db::run(db, differingRecordsSql(Db::isPostgres(db)) + QStringLiteral(" ORDER BY e.ID"));
    QList<int> out;
    while (q.next())
        out << q.value(0).toInt();
    return out;
}

int datenueberpruefung(const QSqlDatabase &db, Umfang umfang) {
    static const QStringList computed = {QStringLiteral("PauseDauer"), QStringLiteral("ADBrutto"),
                                         QStringLiteral("ADNetto"),    QStringLiteral("ADN2"),
                                         QStringLiteral("Zuschlag25"), QStringLiteral("Zuschlag50")};
    const QStringList fields = QStringList{QStringLiteral("ID"),
                                           QStringLiteral("Personalnummer"),
                                           QStringLiteral("Wochentag"),
                                           QStringLiteral("Datum"),
                                           QStringLiteral("ABR"),
                                           QStringLiteral("AER"),
                                           QStringLiteral("Mittagspause"),
                                           QStringLiteral("UnterbrechungDauer")} +
                               computed;
    // The settings read, the record read and every update share this transaction; an exception
    // before commit leaves nothing committed.
    Db::Transaction tx(db);
    // Settings of all employees, then the rows (locked on the server against a
    // workstation that posts a day record meanwhile).
    QHash<int, QList<BreakSetting>> settings;
    // The statement finds the differing records when every setting's day is as the program
    // writes it and no employee has two settings on one day.
    bool bySql = umfang == Umfang::Abweichende;
    {
        QSqlQuery q = Db::run(db, QStringLiteral("SELECT Personalnummer, GiltAb, PDMontag, PDDienstag, PDMittwoch, "
                                                 "PDDonnerstag, PDFreitag FROM EinzelzeitPausen"));
        while (q.next()) {
            BreakSetting s;
            s.giltAb = Db::toDate(q.value(1));
            for (int i = 0; i < 5; ++i) {
                s.minutes[i] = number(q.value(2 + i));
                // Minutes stored as text would be compared as text by the statement, so the
                // database preselection is dropped.
                if (q.value(2 + i).userType() == QMetaType::QString)
                    bySql = false;
            }
            QList<BreakSetting> &own = settings[q.value(0).toInt()];
            // With two settings on one day the program keeps the first in list order, while the
            // statement's ORDER BY GiltAb DESC LIMIT 1 has no fixed choice among them, so the
            // statement is not used.
            if (!plainDay(q.value(1)) || !s.giltAb.isValid() ||
                std::any_of(own.cbegin(), own.cend(), [&](const BreakSetting &o) { return o.giltAb == s.giltAb; }))
                bySql = false;
            own.append(s);
        }
    }
    QString sel = QStringLiteral("SELECT ") + fields.join(QStringLiteral(", ")) + QStringLiteral(" FROM Einzelzeit");
    // With Alle or any unmatched setting the WHERE clause is left out and every record goes
    // through dayRecordRule.
    if (bySql)
        sel += QStringLiteral(" WHERE ID IN (") + differingRecordsSql(Db::isPostgres(db)) + QLatin1Char(')');
    if (Db::isPostgres(db))
        sel += QStringLiteral(" FOR UPDATE");
    QSqlQuery q = Db::run(db, sel);
    QList<QPair<QVariant, QVariantList>> changes;
    while (q.next()) {
        QVariantList values;
        for (int i = 0; i < fields.size(); ++i)
            values << q.value(i);
        // The read values serve as the old values, so after the rule oldValue gives the stored
        // column and value the computed one.
        DatasetRow row(fields, values, values, false);
        const QDate day = Db::toDate(row.value(QStringLiteral("Datum")));
        const QString w = row.value(QStringLiteral("Wochentag")).toString();
        dayRecordRule(row, breakMinutes(settings.value(row.value(QStringLiteral("Personalnummer")).toInt()), day, w));
        QVariantList newValues;
        bool changed = false;
        for (const QString &c : computed) {
            const QVariant before = row.oldValue(c), after = row.value(c);
            // Empty before and after stays empty and is no change.
            if (after.isNull() && before.isNull()) {
                newValues << QVariant();
                continue;
            }
            // A NULL on one side only, or a difference above 1e-9, marks the row to be written;
            // smaller differences keep the stored value.
            if (before.isNull() || after.isNull() || std::abs(before.toDouble() - after.toDouble()) > 1e-9)
                changed = true;
            newValues << after;
        }
        if (changed)
            changes.append({row.value(QStringLiteral("ID")), newValues});
    }
    // Updates start only after the select has been read to the end.
    if (!changes.isEmpty()) {
        QSqlQuery up(db);
        Db::prepare(up, QStringLiteral("UPDATE Einzelzeit SET PauseDauer = ?, ADBrutto = ?, ADNetto = ?, ADN2 = ?, "
                                       "Zuschlag25 = ?, Zuschlag50 = ? WHERE ID = ?"));
        for (const auto &c : std::as_const(changes)) {
            for (int i = 0; i < c.second.size(); ++i)
                up.bindValue(i, c.second.at(i).isNull() ? QVariant(QMetaType::fromType<double>()) : c.second.at(i));
            up.bindValue(c.second.size(), c.first);
            if (!up.exec())
                throw Db::Error(up.lastError().text());
        }
    }
    tx.commit();
    // Counts the rows written, not the rows read.
    return int(changes.size());
}

} // namespace TimeRecording
