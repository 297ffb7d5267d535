#include "calendar/kalendersync.h"

#include "base/clock.h"
#include "base/gf.h"
#include "calendar/kalender.h"

#include <QHash>
#include <QUuid>

namespace KalenderSync {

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

// An item of the collection as the run knows it.
struct Remote {
    CalDav::Resource resource;
    std::optional<ICalendar::Event> event;
};

// UID and modification time of every linked row, by link (case-blind), from the whole table.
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

// Imports one item; answers whether a row was inserted (1), updated (2) or left (0).
int importItem(const QSqlDatabase &db, const Remote &r, const QHash<QString, QString> &links) {
    const ICalendar::Event &e = *r.event;
    const QDateTime itemTime = e.lastModified.isValid() ? e.lastModified : nowSeconds();
    QString uid = links.value(CalDav::Client::linkKey(r.resource.href));
    bool relink = false;
    if (uid.isEmpty() && !e.uid.isEmpty()) {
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
        // The key follows from the item's address, so two workstations importing the same
        // item at once cannot both insert it.
        t.uid = QUuid::createUuidV5(kImportKeys, CalDav::Client::linkKey(r.resource.href))
                    .toString(QUuid::WithBraces)
                    .toUpper();
        t.shape = 0;
        t.color = Termine::kYellow;
        t.terminArt = Termine::KindTermin;
        t.quelle = QLatin1String(kQuelle);
        t.guidOutlook = r.resource.href;
        t.lastModified = itemTime;
        try {
            Kalender::saveTermin(db, t, true, {.keepModified = true});
        } catch (const Db::Error &) {
            if (!Termine::find(db, t.uid).uid.isEmpty())
                return 0; // imported meanwhile by another workstation
            throw;
        }
        return 1;
    }
    Termine::Termin t = Termine::find(db, uid);
    if (t.uid.isEmpty())
        return 0; // deleted meanwhile
    const bool newer = !t.lastModified.isValid() || itemTime > t.lastModified;
    if (!newer && !relink)
        return 0;
    if (newer) {
        fromEvent(e, t);
        t.guidOutlook = r.resource.href;
        // Stored under the check against the time the row was read with; then it carries
        // the item's time, so the export leaves the item alone.
        Db::Transaction tx(db);
        Kalender::saveTermin(db, t, false, {.keepModified = true});
        Db::run(db, QStringLiteral("UPDATE TermineNeu SET LastModificationTime = ? WHERE UID = ?"),
                {Db::dateTimeValue(itemTime), t.uid});
        tx.commit();
        return 2;
    }
    t.guidOutlook = r.resource.href;
    Kalender::saveTermin(db, t, false, {.keepModified = true});
    return 0;
}

// Writes the row's link after a successful send, keeping its modification time.
void storeLink(const QSqlDatabase &db, Termine::Termin &t, const QString &href) {
    t.guidOutlook = href;
    Kalender::saveTermin(db, t, false, {.keepModified = true});
}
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

Result run(const QSqlDatabase &db, CalDav::Client &client, const QDate &from, const Observer &o) {
    Result res;
    const QDateTime first(from, QTime(0, 0));
    QList<Remote> remote;
    for (const CalDav::Resource &r : client.fetchAll())
        remote.append({r, ICalendar::fromIcs(r.data)});
    say(o, QStringLiteral("Verbindung zum Kalenderserver hergestellt"));

    // Import.
    if (!remote.isEmpty() && o.range)
        o.range(0, int(remote.size()));
    const QHash<QString, QString> links = linkedRows(db);
    QHash<QString, int> byLink; // link -> index in remote
    for (int i = 0; i < remote.size(); ++i) {
        const Remote &r = remote[i];
        byLink.insert(CalDav::Client::linkKey(r.resource.href), i);
        if (!r.event) {
            ++res.failures;
            log(QStringLiteral("%1 ist kein lesbarer Termin").arg(r.resource.href));
        } else if (r.event->start >= first) {
            if (o.subject)
                o.subject(r.event->summary);
            try {
                const int done = importItem(db, r, links);
                res.imported += done == 1;
                res.updatedRows += done == 2;
            } catch (const Db::Error &e) {
                ++res.failures;
                log(QStringLiteral("%1 nicht übernommen: %2").arg(r.resource.href, e.message()));
            }
        }
        if (o.step)
            o.step(i + 1);
    }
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
        if (o.subject)
            o.subject(t.betreff);
        try {
            if (t.guidOutlook.size() < 3 || !client.owns(t.guidOutlook)) {
                const QString href = client.hrefFor(t.uid);
                try {
                    client.put(href, ICalendar::toIcs(toEvent(t), stamp), QString());
                } catch (const CalDav::Error &e) {
                    // Already there from a run that ended before it stored the link: it
                    // is this row's own item, the next run compares their times.
                    if (e.kind() != CalDav::Error::Changed)
                        throw;
                }
                storeLink(db, t, href);
                ++res.exported;
            } else if (!byLink.contains(CalDav::Client::linkKey(t.guidOutlook))) {
                ++res.gone;
                log(QStringLiteral("%1 ist auf dem Kalenderserver gelöscht; der Termin bleibt im Kalender").arg(named(t)));
            } else {
                const Remote &r = remote[byLink.value(CalDav::Client::linkKey(t.guidOutlook))];
                const QDateTime itemTime = r.event ? r.event->lastModified : QDateTime();
                if (r.event && t.lastModified.isValid() && (!itemTime.isValid() || t.lastModified > itemTime)) {
                    // The item keeps its own UID: other programs know it by that.
                    ICalendar::Event e = toEvent(t);
                    if (!r.event->uid.isEmpty())
                        e.uid = r.event->uid;
                    client.put(r.resource.href, ICalendar::toIcs(e, stamp), r.resource.etag);
                    ++res.updatedItems;
                }
            }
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

QString doneText(const Result &r) {
    QString text = QStringLiteral("Import und Export von Terminen erledigt");
    if (r.failures == 1)
        text += QStringLiteral(", 1 Termin mit Fehler (siehe Protokoll)");
    else if (r.failures > 1)
        text += QStringLiteral(", %1 Termine mit Fehlern (siehe Protokoll)").arg(r.failures);
    return text;
}

void transfer(const QSqlDatabase &db, CalDav::Client &client, Termine::Termin &t) {
    QString href = t.guidOutlook.size() >= 3 && client.owns(t.guidOutlook) ? t.guidOutlook : client.hrefFor(t.uid);
    ICalendar::Event e = toEvent(t);
    QString etag;
    try {
        const CalDav::Resource there = client.get(href);
        etag = there.etag;
        // The item keeps its own UID.
        if (const auto old = ICalendar::fromIcs(there.data); old && !old->uid.isEmpty())
            e.uid = old->uid;
    } catch (const CalDav::Error &err) {
        if (err.kind() != CalDav::Error::NotFound)
            throw;
    }
    client.put(href, ICalendar::toIcs(e, nowSeconds()), etag);
    t.quelle = QLatin1String(kQuelle);
    storeLink(db, t, href);
}

} // namespace KalenderSync
