#include "calendar/kalendersync.h"

#include "base/clock.h"
#include "base/gf.h"
#include "calendar/kalender.h"
#include "platform/recurrence.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QUuid>

namespace Kalender::Sync {

namespace {
// Name space of the keys of imported rows.
const QUuid kImportKeys(QStringLiteral("{5B0F7C1E-3A4D-4E8B-9C21-7D6E2F1A0B3C}"));

void say(const Observer &o, const QString &text) {
    if (o.status)
        o.status(text);
}

void log(const QString &text) {
    TGF::writelogentry(QStringLiteral("Kalenderabgleich: ") + text);
}

QDateTime nowSeconds() {
    const QDateTime now = Clock::now();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

// The item's modification time as this run takes it: another machine's clock may run
// ahead, and a time after now counts as now, not as newer than every later edit.
QDateTime itemTime(const ICalendar::Event &e) {
    const QDateTime now = nowSeconds();
    return e.lastModified.isValid() && e.lastModified <= now ? e.lastModified : now;
}

// A row shown for a changed occurrence of a series is linked as "<item>#<RECURRENCE-ID>".
QString itemOf(const QString &link) {
    const qsizetype hash = link.indexOf(u'#');
    return hash < 0 ? link : link.left(hash);
}
QString occurrenceOf(const QString &link) {
    const qsizetype hash = link.indexOf(u'#');
    return hash < 0 ? QString() : link.mid(hash + 1);
}

// What the last run left of a linked row.
struct State {
    QString etag;
    QString stand; // fingerprint of the row's exchanged fields
};

// The fields a run exchanges, as one value: the row changed here since the last run when
// it differs from the stored one.
QString fingerprint(const Termine::Termin &t) {
    const ICalendar::Event e = toEvent(t);
    QCryptographicHash h(QCryptographicHash::Sha1);
    const QString iso = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
    const QStringList parts{e.start.toString(iso),
                            e.end.toString(iso),
                            e.allDay ? QStringLiteral("1") : QStringLiteral("0"),
                            e.summary.left(255),
                            e.description.trimmed(),
                            e.alarm ? QString::number(e.alarmMinutes) : QStringLiteral("-"),
                            e.recurrence};
    h.addData(parts.join(QChar(0x1f)).toUtf8());
    return QString::fromLatin1(h.result().toHex());
}

// The sync state table and its copy in memory.
class States {
public:
    explicit States(const QSqlDatabase &db) : m_db(db) {
        QSqlQuery q = Db::run(db, QStringLiteral("SELECT UID, ETag, Stand FROM TermineCalDav"));
        while (q.next())
            m_states.insert(q.value(0).toString(), State{q.value(1).toString(), q.value(2).toString()});
    }
    const State *find(const QString &uid) const {
        const auto it = m_states.constFind(uid);
        return it == m_states.constEnd() ? nullptr : &*it;
    }
    void store(const QString &uid, const QString &etag, const QByteArray &data, const QString &stand) {
        const QVariant text = data.isEmpty() ? Db::nullText() : QVariant(QString::fromUtf8(data));
        QSqlQuery q = Db::run(m_db, QStringLiteral("UPDATE TermineCalDav SET ETag = ?, Daten = ?, Stand = ? WHERE UID = ?"),
                              {etag, text, stand, uid});
        if (q.numRowsAffected() == 0)
            Db::run(m_db, QStringLiteral("INSERT INTO TermineCalDav (UID, ETag, Daten, Stand) VALUES (?, ?, ?, ?)"),
                    {uid, etag, text, stand});
        m_states.insert(uid, State{etag, stand});
    }
    // After a write of the item, the rows of it that were in step stay in step.
    void moved(const QStringList &uids, const QString &from, const QString &to, const QByteArray &data) {
        for (const QString &uid : uids) {
            auto it = m_states.find(uid);
            if (it == m_states.end() || it->etag != from)
                continue;
            Db::run(m_db, QStringLiteral("UPDATE TermineCalDav SET ETag = ?, Daten = ? WHERE UID = ?"),
                    {to, QString::fromUtf8(data), uid});
            it->etag = to;
        }
    }

private:
    QSqlDatabase m_db;
    QHash<QString, State> m_states;
};

// An item of the collection as the run knows it; its text is read only when it changed.
struct Remote {
    explicit Remote(const CalDav::Resource &r) : resource(r) {}
    CalDav::Resource resource;
    bool parsed = false;
    std::optional<ICalendar::Event> event;
    QList<ICalendar::Override> overrides;
    void parse() {
        if (std::exchange(parsed, true))
            return;
        event = ICalendar::fromIcs(resource.data);
        overrides = ICalendar::overrides(resource.data);
    }
    QList<QDate> overrideDays() const {
        QList<QDate> days;
        for (const ICalendar::Override &o : overrides)
            days << o.originalStart.date();
        return days;
    }
};

// A stored rule with exception days added or taken away.
QString withExdates(const QString &recurrence, const QList<QDate> &add, const QList<QDate> &remove) {
    if (!Recurrence::recurs(recurrence) || (add.isEmpty() && remove.isEmpty()))
        return recurrence;
    const Recurrence::Parsed p = Recurrence::split(recurrence);
    QList<QDate> days;
    for (const QDate &d : p.exdates)
        if (!remove.contains(d))
            days << d;
    for (const QDate &d : add)
        if (!days.contains(d))
            days << d;
    // The rule's other lines (its zone) stay.
    return Recurrence::withExdates(recurrence, days);
}

// Link (case-blind) -> UID of every linked row, from the whole table.
QHash<QString, QString> linkedRows(const QSqlDatabase &db) {
    QHash<QString, QString> out;
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT UID, GUIDOutlook FROM TermineNeu WHERE GUIDOutlook IS NOT NULL"));
    while (q.next()) {
        const QString link = q.value(1).toString();
        if (link.size() >= 3)
            out.insert(CalDav::Client::linkKey(link), q.value(0).toString());
    }
    return out;
}

QString named(const Termine::Termin &t) {
    return QStringLiteral("\"%1\" (%2)").arg(t.betreff.trimmed(), t.beginn.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

struct Run {
    const QSqlDatabase &db;
    QHash<QString, QString> links;         // link -> UID
    QHash<QString, QStringList> rowsOfItem; // item link -> UIDs of its rows
    States states;
    QSet<QString> imported; // rows written from the server in this run

    Run(const QSqlDatabase &d) : db(d), links(linkedRows(d)), states(d) {
        for (auto it = links.cbegin(); it != links.cend(); ++it)
            rowsOfItem[itemOf(it.key())] << it.value();
    }

    // Nothing changed on the server since the last run for any row of the item.
    bool unchanged(const CalDav::Resource &r) const {
        const QStringList uids = rowsOfItem.value(CalDav::Client::linkKey(r.href));
        if (uids.isEmpty())
            return false;
        for (const QString &uid : uids) {
            const State *st = states.find(uid);
            if (!st || st->etag != r.etag)
                return false;
        }
        return true;
    }

    // Imports one appointment of an item (the series or a changed occurrence); answers
    // whether a row was inserted (1), updated (2) or left (0).
    int importOne(const CalDav::Resource &r, const QString &link, const ICalendar::Event &e, bool series) {
        QString uid = links.value(CalDav::Client::linkKey(link));
        bool relink = false;
        if (uid.isEmpty() && series && !e.uid.isEmpty()) {
            // Sent by an earlier run that ended before it could store the link.
            const Termine::Termin own = Termine::find(db, e.uid);
            if (!own.uid.isEmpty() && own.guidOutlook.size() < 3) {
                uid = own.uid;
                relink = true;
            }
        }
        if (uid.isEmpty()) {
            Termine::Termin t;
            fromEvent(e, t);
            // The key follows from the item's address, so two workstations importing the
            // same item at once cannot both insert it.
            t.uid = QUuid::createUuidV5(kImportKeys, CalDav::Client::linkKey(link)).toString(QUuid::WithBraces).toUpper();
            t.shape = 0;
            t.color = Termine::kYellow;
            t.terminArt = Termine::KindTermin;
            t.quelle = QLatin1String(kQuelle);
            t.guidOutlook = link;
            t.lastModified = itemTime(e);
            if (!Termine::find(db, t.uid).uid.isEmpty())
                return 0; // imported meanwhile by another workstation
            Db::Transaction tx(db);
            try {
                Kalender::saveTermin(db, t, true, {.keepModified = true});
                states.store(t.uid, r.etag, r.data, fingerprint(t));
                tx.commit();
            } catch (const Db::Error &) {
                tx.rollback();
                if (!Termine::find(db, t.uid).uid.isEmpty())
                    return 0; // imported meanwhile by another workstation
                throw;
            }
            imported.insert(t.uid);
            return 1;
        }
        Termine::Termin t = Termine::find(db, uid);
        if (t.uid.isEmpty())
            return 0; // deleted meanwhile
        const State *st = states.find(uid);
        if (st && st->etag == r.etag)
            return 0;
        // Changed on the server. The server wins unless the row changed here too and is
        // the later of the two; without a state of the last run (linked by an older
        // version) the times decide.
        const bool changedHere = st ? fingerprint(t) != st->stand : true;
        const bool serverWins = !changedHere || !t.lastModified.isValid() || itemTime(e) > t.lastModified;
        if (!serverWins) {
            if (relink) {
                t.guidOutlook = link;
                Kalender::saveTermin(db, t, false, {.keepModified = true});
            }
            return 0; // the export sends the row
        }
        fromEvent(e, t);
        t.guidOutlook = link;
        // It carries the item's time, so the export leaves the item alone.
        t.lastModified = itemTime(e);
        Kalender::saveTermin(db, t, false, {.keepModified = true});
        states.store(t.uid, r.etag, r.data, fingerprint(t));
        imported.insert(t.uid);
        return 2;
    }
};
} // namespace

CalDav::Account account(const LocalSettings::Row &row) {
    CalDav::Account a;
    a.collection = QUrl(row.calDavAdresse.trimmed());
    a.user = row.calDavBenutzer.trimmed();
    a.password = row.calDavPasswort;
    return a;
}

ICalendar::Event toEvent(const Termine::Termin &t) {
    ICalendar::Event e;
    e.uid = t.uid;
    e.start = t.beginn;
    e.end = t.ende.isValid() ? t.ende : t.beginn;
    e.allDay = t.allDay;
    e.summary = t.betreff;
    e.description = t.notiz.trimmed().isEmpty() ? QString() : t.notiz;
    e.alarm = t.alarm;
    const int lead = t.alarmBefore.toInt();
    e.alarmMinutes = lead > 0 ? lead : Kalender::kDefaultLead;
    e.recurrence = t.recurrency;
    e.lastModified = t.lastModified;
    return e;
}

void fromEvent(const ICalendar::Event &e, Termine::Termin &t) {
    t.beginn = e.start;
    t.ende = e.end;
    t.betreff = e.summary.left(255);
    t.notiz = e.description;
    t.allDay = e.allDay;
    t.alarm = e.alarm;
    t.alarmBefore = e.alarm ? QVariant(e.alarmMinutes) : t.alarmBefore;
    t.recurrency = e.recurrence;
}

namespace {
Result runOnce(const QSqlDatabase &db, CalDav::Client &client, const QDate &from, const Observer &o) {
    Result res;
    const QDateTime first(from, QTime(0, 0));
    // One request brings every item of the period with its text and ETag.
    QList<Remote> remote;
    for (const CalDav::Resource &r : client.fetchAll(first))
        remote.append(Remote(r));
    say(o, QStringLiteral("Verbindung zum Kalenderserver hergestellt"));

    // Import: only items whose ETag moved since the last run are read, all in one transaction.
    if (!remote.isEmpty() && o.range)
        o.range(0, int(remote.size()));
    Run run(db);
    QHash<QString, int> byLink; // item link -> index in remote
    std::optional<Db::Transaction> tx;
    for (int i = 0; i < remote.size(); ++i) {
        Remote &r = remote[i];
        const QString href = r.resource.href;
        byLink.insert(CalDav::Client::linkKey(href), i);
        if (!r.resource.problem.isEmpty()) {
            ++res.failures;
            log(QStringLiteral("%1 %2").arg(href, r.resource.problem));
        } else if (!run.unchanged(r.resource)) {
            r.parse();
            Termine::Termin probe;
            if (r.event)
                fromEvent(*r.event, probe);
            if (!r.event) {
                ++res.failures;
                log(QStringLiteral("%1 ist kein lesbarer Termin").arg(href));
            } else if (!Kalender::acceptImportedRule(probe)) {
                // The reason is in the daily log; the server's item stays as it is.
                ++res.failures;
            } else {
                if (o.subject)
                    o.subject(r.event->summary);
                if (!tx)
                    tx.emplace(db);
                // The series with its changed occurrences left out: they show as single rows.
                ICalendar::Event series = *r.event;
                series.recurrence = withExdates(series.recurrence, r.overrideDays(), {});
                QList<std::pair<QString, ICalendar::Event>> parts;
                if (series.start >= first)
                    parts.append({href, series});
                for (const ICalendar::Override &ov : r.overrides)
                    if (ov.event.start >= first)
                        parts.append({href + u'#' + ov.recurrenceId, ov.event});
                for (const auto &[link, event] : parts) {
                    Db::Transaction one(db);
                    try {
                        const int done = run.importOne(r.resource, link, event, link == href);
                        one.commit();
                        res.imported += done == 1;
                        res.updatedRows += done == 2;
                    } catch (const Db::Error &e) {
                        one.rollback();
                        ++res.failures;
                        log(QStringLiteral("%1 nicht übernommen: %2").arg(link, e.message()));
                    }
                }
            }
        }
        if (o.step)
            o.step(i + 1);
    }
    if (tx)
        tx->commit();
    say(o, QStringLiteral("Import von Terminen ist abgeschlossen"));
    say(o, QStringLiteral("Export von Terminen beginnt"));

    // Export: every row from the first day on that is not a birthday.
    const QList<Termine::Termin> rows =
        Termine::select(db, QStringLiteral("Beginn >= ? AND (Geburtstag IS NULL OR Geburtstag = ?)"),
                        {Db::dateTimeValue(first), false});
    if (!rows.isEmpty() && o.range)
        o.range(1, int(rows.size()));
    int n = 0;
    const QDateTime stamp = nowSeconds();
    for (Termine::Termin t : rows) {
        try {
            [&] {
                if (t.guidOutlook.size() < 3 || !client.owns(t.guidOutlook)) {
                    if (o.subject)
                        o.subject(t.betreff);
                    const QString href = client.hrefFor(t.uid);
                    const QByteArray ics = ICalendar::toIcs(toEvent(t), stamp);
                    QString etag;
                    try {
                        etag = client.put(href, ics, QString());
                    } catch (const CalDav::Error &e) {
                        // Already there from a run that ended before it stored the link: it
                        // is this row's own item, the next run compares their times.
                        if (e.kind() != CalDav::Error::Changed)
                            throw;
                        t.guidOutlook = href;
                        Kalender::saveTermin(db, t, false, {.keepModified = true});
                        ++res.exported;
                        return;
                    }
                    Db::Transaction one(db);
                    t.guidOutlook = href;
                    Kalender::saveTermin(db, t, false, {.keepModified = true});
                    run.states.store(t.uid, etag, ics, fingerprint(t));
                    one.commit();
                    ++res.exported;
                    return;
                }
                const QString itemKey = CalDav::Client::linkKey(itemOf(t.guidOutlook));
                if (!byLink.contains(itemKey)) {
                    ++res.gone;
                    log(QStringLiteral("%1 ist auf dem Kalenderserver gelöscht oder liegt nicht mehr im Zeitraum; "
                                       "der Termin bleibt im Kalender")
                            .arg(named(t)));
                    return;
                }
                Remote &r = remote[byLink.value(itemKey)];
                if (!r.resource.problem.isEmpty() || run.imported.contains(t.uid))
                    return;
                const State *st = run.states.find(t.uid);
                const QString fp = fingerprint(t);
                bool changedHere = false;
                if (st) {
                    changedHere = fp != st->stand;
                } else {
                    // Linked by an older version: the later time wins once, then the state decides.
                    r.parse();
                    if (!r.event)
                        return;
                    changedHere = t.lastModified.isValid() && t.lastModified > itemTime(*r.event);
                    if (!changedHere) {
                        run.states.store(t.uid, r.resource.etag, r.resource.data, fp);
                        return;
                    }
                }
                if (!changedHere)
                    return;
                if (o.subject)
                    o.subject(t.betreff);
                r.parse();
                const QString occurrence = occurrenceOf(t.guidOutlook);
                ICalendar::Event e = toEvent(t);
                if (occurrence.isEmpty())
                    e.recurrence = withExdates(e.recurrence, {}, r.overrideDays());
                else
                    e.recurrence.clear();
                const QByteArray text = ICalendar::merge(r.resource.data, e, occurrence, stamp);
                if (text.isEmpty()) {
                    ++res.failures;
                    log(QStringLiteral("%1: der geänderte Einzeltermin der Serie fehlt auf dem Kalenderserver").arg(named(t)));
                    return;
                }
                const QString before = r.resource.etag;
                const QString etag = client.put(r.resource.href, text, before);
                Db::Transaction one(db);
                run.states.moved(run.rowsOfItem.value(itemKey), before, etag, text);
                run.states.store(t.uid, etag, text, fp);
                one.commit();
                r.resource.etag = etag;
                r.resource.data = text;
                r.parsed = false;
                ++res.updatedItems;
            }();
        } catch (const CalDav::Error &e) {
            if (e.kind() == CalDav::Error::Unreachable || e.kind() == CalDav::Error::Login)
                throw;
            ++res.failures;
            log(QStringLiteral("%1 nicht gesendet: %2").arg(named(t), e.message()));
        } catch (const Db::Error &e) {
            ++res.failures;
            log(QStringLiteral("Verknüpfung von %1 nicht gespeichert: %2").arg(named(t), e.message()));
        }
        if (o.step)
            o.step(++n);
    }
    say(o, QStringLiteral("Export von Terminen ist abgeschlossen"));
    log(QStringLiteral("%1 neu, %2 aktualisiert übernommen; %3 neu, %4 aktualisiert gesendet; %5 Fehler")
            .arg(res.imported)
            .arg(res.updatedRows)
            .arg(res.exported)
            .arg(res.updatedItems)
            .arg(res.failures));
    return res;
}
} // namespace

Result run(const QSqlDatabase &db, CalDav::Client &client, const QDate &from, const Observer &o) {
    try {
        return runOnce(db, client, from, o);
    } catch (const std::bad_alloc &) {
        log(QStringLiteral("zu wenig Arbeitsspeicher"));
        throw CalDav::Error(CalDav::Error::Refused,
                            QStringLiteral("Für den Abgleich mit dem Kalenderserver reicht der Arbeitsspeicher nicht. "
                                           "Der Abgleich wurde abgebrochen."));
    }
}

QString doneText(const Result &r) {
    QString text = QStringLiteral("Import und Export von Terminen erledigt");
    if (r.failures == 1)
        text += QStringLiteral(", 1 Termin mit Fehler (siehe Protokoll)");
    else if (r.failures > 1)
        text += QStringLiteral(", %1 Termine mit Fehlern (siehe Protokoll)").arg(r.failures);
    return text;
}

void transfer(const QSqlDatabase &db, CalDav::Client &client, Termine::Termin &t) {
    try {
        const bool linked = t.guidOutlook.size() >= 3 && client.owns(t.guidOutlook);
        const QString href = linked ? itemOf(t.guidOutlook) : client.hrefFor(t.uid);
        const QString occurrence = linked ? occurrenceOf(t.guidOutlook) : QString();
        ICalendar::Event e = toEvent(t);
        QString etag;
        QByteArray text;
        try {
            const CalDav::Resource there = client.get(href);
            if (!there.problem.isEmpty())
                throw CalDav::Error(CalDav::Error::Refused, QStringLiteral("Der Termin %1.").arg(there.problem));
            etag = there.etag;
            // The item keeps everything other programs wrote into it, its UID included.
            Remote r(there);
            r.parse();
            if (occurrence.isEmpty())
                e.recurrence = withExdates(e.recurrence, {}, r.overrideDays());
            else
                e.recurrence.clear();
            text = ICalendar::merge(there.data, e, occurrence, nowSeconds());
            if (text.isEmpty())
                throw CalDav::Error(CalDav::Error::NotFound,
                                    QStringLiteral("Den geänderten Einzeltermin gibt es auf dem Kalenderserver nicht mehr."));
        } catch (const CalDav::Error &err) {
            if (err.kind() != CalDav::Error::NotFound || !occurrence.isEmpty())
                throw;
            text = ICalendar::toIcs(e, nowSeconds());
        }
        const QString newEtag = client.put(href, text, etag);
        t.quelle = QLatin1String(kQuelle);
        t.guidOutlook = occurrence.isEmpty() ? href : href + u'#' + occurrence;
        Db::Transaction tx(db);
        Kalender::saveTermin(db, t, false, {.keepModified = true});
        States states(db);
        states.store(t.uid, newEtag, text, fingerprint(t));
        tx.commit();
    } catch (const std::bad_alloc &) {
        throw CalDav::Error(CalDav::Error::Refused,
                            QStringLiteral("Für die Übertragung reicht der Arbeitsspeicher nicht."));
    }
}

} // namespace Kalender::Sync
