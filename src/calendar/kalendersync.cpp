#include "calendar/kalendersync.h"

#include "base/clock.h"
#include "base/gf.h"
#include "calendar/kalender.h"
#include "platform/recurrence.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>

namespace Calendar::Sync {

namespace {
// How long the import writes before it commits and shows its progress.
constexpr qint64 kBatchMs = 200;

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
    QString stand;  // fingerprint of the row's exchanged fields
    QByteArray data; // the item's text then: the base of a three-way merge
};

// The fields a run exchanges, each in the form that is compared: a rule by its meaning
// (its parts in one order, its exception days as a sorted set), never by its spelling.
QStringList exchanged(const Termine::Termin &t) {
    const ICalendar::Event e = toEvent(t);
    const QString iso = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
    QStringList days;
    for (const QDate &d : Recurrence::exceptionDays(e.recurrence))
        days << d.toString(QStringLiteral("yyyyMMdd"));
    return {e.start.toString(iso),
            e.end.toString(iso),
            e.allDay ? QStringLiteral("1") : QStringLiteral("0"),
            e.summary.left(255),
            e.description.trimmed(),
            e.alarm ? QString::number(e.alarmMinutes) : QStringLiteral("-"),
            Recurrence::ruleKey(e.recurrence),
            days.join(u',')};
}

// The row changed here since the last run when it differs from the stored one.
QString fingerprint(const Termine::Termin &t) {
    QStringList parts = exchanged(t);
    // The rule and its exception days as one value (empty for a single appointment).
    const QString days = parts.takeLast();
    if (!days.isEmpty())
        parts.last() += QStringLiteral("\nEXDATE:") + days;
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(parts.join(QChar(0x1f)).toUtf8());
    return QString::fromLatin1(h.result().toHex());
}

// What a three-way merge decides on its own: the times with the rule, the exception days
// of a series, the subject, the note, the reminder. Indexes into exchanged(). A change of
// the series' time and a change of its exception days (an occurrence moved or left out)
// are different changes: the days of both sides are merged, never decided by time.
enum class Part { Zeit, Ausnahmen, Betreff, Notiz, Erinnerung };
struct Field {
    Part part;
    const char *name;
    QList<int> parts;
};
const Field kFields[] = {{Part::Zeit, "Zeit", {0, 1, 2, 6}},
                         {Part::Ausnahmen, "Ausnahmetage", {7}},
                         {Part::Betreff, "Betreff", {3}},
                         {Part::Notiz, "Notiz", {4}},
                         {Part::Erinnerung, "Erinnerung", {5}}};

bool differs(const Field &f, const QStringList &a, const QStringList &b) {
    for (int i : f.parts)
        if (a.value(i) != b.value(i))
            return true;
    return false;
}

// A rule with the exception days of another (none when it does not recur).
QString ruleWithDaysOf(const QString &rule, const QString &daysFrom) {
    return Recurrence::recurs(rule) ? Recurrence::withExdates(rule, Recurrence::exceptionDays(daysFrom)) : rule;
}

// The columns of one field from `from` into `to`.
void take(const Field &f, const Termine::Termin &from, Termine::Termin &to) {
    switch (f.part) {
    case Part::Zeit:
        to.beginn = from.beginn;
        to.ende = from.ende;
        to.allDay = from.allDay;
        to.recurrency = ruleWithDaysOf(from.recurrency, to.recurrency);
        break;
    case Part::Ausnahmen:
        to.recurrency = ruleWithDaysOf(to.recurrency, from.recurrency);
        break;
    case Part::Betreff:
        to.betreff = from.betreff;
        break;
    case Part::Notiz:
        to.notiz = from.notiz;
        break;
    case Part::Erinnerung:
        to.alarm = from.alarm;
        to.alarmBefore = from.alarmBefore;
        break;
    }
}
void take(const Field &f, const ICalendar::Event &from, ICalendar::Event &to) {
    switch (f.part) {
    case Part::Zeit:
        to.start = from.start;
        to.end = from.end;
        to.allDay = from.allDay;
        to.recurrence = ruleWithDaysOf(from.recurrence, to.recurrence);
        break;
    case Part::Ausnahmen:
        to.recurrence = ruleWithDaysOf(to.recurrence, from.recurrence);
        break;
    case Part::Betreff:
        to.summary = from.summary;
        break;
    case Part::Notiz:
        to.description = from.description;
        break;
    case Part::Erinnerung:
        to.alarm = from.alarm;
        to.alarmMinutes = from.alarmMinutes;
        break;
    }
}

// The exception days of a series after edits on both sides since the last run: a day
// added on either side is added, one taken away on either side goes. Each side's days are
// first moved with the series when its start moved to another day (`start`, the merged one).
QList<QDate> mergedDays(const Termine::Termin &last, const Termine::Termin &here, const Termine::Termin &there,
                        const QDateTime &start) {
    auto daysOf = [&start](const Termine::Termin &side) {
        const qint64 moved = side.beginn.date().daysTo(start.date());
        QSet<QDate> out;
        for (const QDate &d : Recurrence::exceptionDays(side.recurrency))
            out.insert(d.addDays(moved));
        return out;
    };
    const QSet<QDate> b = daysOf(last), h = daysOf(here), s = daysOf(there);
    QList<QDate> out;
    for (const QDate &d : h | s)
        if ((h.contains(d) && s.contains(d)) || !b.contains(d))
            out << d;
    std::sort(out.begin(), out.end());
    return out;
}

// The UID of an item's text, read without parsing the whole text.
QString itemUidOf(const QByteArray &data) {
    static const QRegularExpression uidLine(QStringLiteral("(?:^|\\n)UID:([^\\r\\n]*)"));
    const QString text = QString::fromUtf8(data).remove(QStringLiteral("\r\n ")).remove(QStringLiteral("\n "));
    const QRegularExpressionMatch m = uidLine.match(text);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// The sync state table and its copy in memory.
class States {
public:
    explicit States(const QSqlDatabase &db) : m_db(db) {
        QSqlQuery q = Db::run(db, QStringLiteral("SELECT UID, ETag, Stand, Daten FROM TermineCalDav"));
        while (q.next())
            m_states.insert(q.value(0).toString(),
                            State{q.value(1).toString(), q.value(2).toString(), q.value(3).toString().toUtf8()});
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
        m_states.insert(uid, State{etag, stand, data});
        if (m_built)
            m_byItemUid[itemUidOf(data)] << uid;
    }
    // The rows whose last exchanged text carries this iCalendar UID.
    QStringList rowsOfItemUid(const QString &itemUid) {
        if (!std::exchange(m_built, true))
            for (auto it = m_states.cbegin(); it != m_states.cend(); ++it)
                m_byItemUid[itemUidOf(it->data)] << it.key();
        return itemUid.isEmpty() ? QStringList() : m_byItemUid.value(itemUid);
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
            it->data = data;
        }
    }

private:
    QSqlDatabase m_db;
    QHash<QString, State> m_states;
    QHash<QString, QStringList> m_byItemUid; // built when first asked
    bool m_built = false;
};

QList<QDate> daysOf(const QList<ICalendar::Override> &overrides) {
    QList<QDate> days;
    for (const ICalendar::Override &o : overrides)
        days << o.originalStart.date();
    return days;
}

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
    QList<QDate> overrideDays() const { return daysOf(overrides); }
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

// One appointment of an item's text as the import reads it: the series with its changed
// occurrences left out (they show as single rows), or the changed occurrence named.
std::optional<ICalendar::Event> partOf(const QByteArray &data, const QString &occurrence) {
    if (data.isEmpty())
        return std::nullopt;
    const QList<ICalendar::Override> overrides = ICalendar::overrides(data);
    if (occurrence.isEmpty()) {
        std::optional<ICalendar::Event> e = ICalendar::fromIcs(data);
        if (e)
            e->recurrence = withExdates(e->recurrence, daysOf(overrides), {});
        return e;
    }
    for (const ICalendar::Override &o : overrides)
        if (o.recurrenceId == occurrence)
            return o.event;
    return std::nullopt;
}

// The key of a row imported from an item: it follows from the item's address, so two
// workstations importing the same item at once cannot both insert it.
QString importKey(const QString &link) {
    return QUuid::createUuidV5(kImportKeys, CalDav::Client::linkKey(link)).toString(QUuid::WithBraces).toUpper();
}

// The row as it goes into the item's current text. With the text of the last run, only the
// fields changed here since then are sent; the others keep the server's values, so the
// write leaves them (another client's reminder, say) as they stand.
ICalendar::Event outgoing(const Termine::Termin &t, const QByteArray &current, const QString &occurrence,
                          const QByteArray &base) {
    ICalendar::Event e = toEvent(t);
    if (const std::optional<ICalendar::Event> now = partOf(current, occurrence)) {
        if (const std::optional<ICalendar::Event> last = partOf(base, occurrence)) {
            Termine::Termin was = t;
            fromEvent(*last, was);
            const QStringList here = exchanged(t), before = exchanged(was);
            for (const Field &f : kFields)
                if (!differs(f, here, before))
                    take(f, *now, e);
        }
    }
    if (occurrence.isEmpty())
        e.recurrence = withExdates(e.recurrence, {}, daysOf(ICalendar::overrides(current)));
    else
        e.recurrence.clear();
    return e;
}

// Whether an appointment takes part in a run from `first`: it begins then or later, or it
// is a series with an occurrence that still ends then or later (as MAXTIME says of a row).
bool reaches(const ICalendar::Event &e, const QDateTime &first) {
    if (e.start >= first)
        return true;
    if (!Recurrence::recurs(e.recurrence))
        return false;
    const QDateTime last = Recurrence::lastStart(e.recurrence, e.start);
    return !last.isValid() || last.addSecs(qMax<qint64>(0, e.start.secsTo(e.end))) >= first;
}

// The series' occurrence on the day of `named`: the series may have moved to another
// hour since the occurrence was named. `named` itself when the series has none that day.
QDateTime occurrenceOnDay(const QByteArray &data, const QDateTime &named) {
    const std::optional<ICalendar::Event> series = named.isValid() ? ICalendar::fromIcs(data) : std::nullopt;
    if (!series || !Recurrence::recurs(series->recurrence))
        return named;
    const QList<QDateTime> on =
        Recurrence::occurrences(Recurrence::withExdates(series->recurrence, {}), series->start,
                                QDateTime(named.date(), QTime(0, 0)), QDateTime(named.date().addDays(1), QTime(0, 0)));
    return on.isEmpty() || on.contains(named) ? named : on.first();
}

// Which occurrence of a series begins at `start`, counted from 0 without exception days;
// -1 when none does.
int positionIn(const ICalendar::Event &series, const QDateTime &start) {
    if (!Recurrence::recurs(series.recurrence) || !start.isValid() || start < series.start)
        return -1;
    const QList<QDateTime> starts =
        Recurrence::occurrences(Recurrence::withExdates(series.recurrence, {}), series.start, series.start, start.addSecs(1));
    return !starts.isEmpty() && starts.last() == start ? int(starts.size()) - 1 : -1;
}

// The series' item with a changed occurrence made here ("Nur diesen Termin") that it lacks
// yet; the occurrence is named by its original start in local time. Its RECURRENCE-ID goes
// to `id`. Empty when the item holds no series.
QByteArray addedOccurrence(const QByteArray &data, const Termine::Termin &t, const QString &occurrence,
                           const QDateTime &stamp, QString *id) {
    const QDateTime original =
        occurrenceOnDay(data, QDateTime::fromString(occurrence, QStringLiteral("yyyyMMdd'T'HHmmss")));
    ICalendar::Event e = toEvent(t);
    e.recurrence.clear();
    return original.isValid() ? ICalendar::addOverride(data, e, original, stamp, id) : QByteArray();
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

// A write refused because another workstation (or client) wrote first is no failure: the
// next run compares the two sides again.
QString meanwhile(const QString &what) {
    return QStringLiteral("%1 wurde inzwischen an anderer Stelle geändert; der nächste Abgleich gleicht ihn ab").arg(what);
}

QString named(const Termine::Termin &t) {
    return QStringLiteral("\"%1\" (%2)").arg(t.betreff.trimmed(), t.beginn.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

struct Run {
    const QSqlDatabase &db;
    QHash<QString, QString> links;         // link -> UID
    QHash<QString, QStringList> rowsOfItem; // item link -> UIDs of its rows
    States states;
    QSet<QString> imported; // rows written from the server in this run, nothing left to send
    QSet<QString> relinked; // rows linked anew in this run: their last state was another item's
    QSet<QString> touched;  // rows stored by the export on behalf of another row
    QHash<QString, QString> formerly; // row -> its occurrence in the last run's text, when moved since
    QHash<QString, QString> seriesOf; // item link -> UID of the row of its series
    int conflicts = 0;

    Run(const QSqlDatabase &d) : db(d), links(linkedRows(d)), states(d) {
        for (auto it = links.cbegin(); it != links.cend(); ++it) {
            rowsOfItem[itemOf(it.key())] << it.value();
            if (occurrenceOf(it.key()).isEmpty())
                seriesOf.insert(it.key(), it.value());
        }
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

    // The row that already stands for an unlinked item: the UID is the appointment, whatever
    // collection the row was linked to (or a run ended before it stored the link).
    Termine::Termin knownRow(const QString &link, const ICalendar::Event &e) {
        QStringList keys{importKey(link)};
        // This program sends a row's key as the UID; other programs' UIDs are found by the
        // text of the last run.
        if (e.uid.size() == 38 && e.uid.startsWith(u'{'))
            keys << e.uid;
        keys << states.rowsOfItemUid(e.uid);
        for (const QString &key : keys) {
            const Termine::Termin t = Termine::find(db, key);
            if (!t.uid.isEmpty() && !t.guidOutlook.contains(u'#'))
                return t;
        }
        return {};
    }

    // The series row `t` stands for the item at `link` (its text `data`) from now on; so do
    // the rows of its changed occurrences, found by the start they replace.
    void relink(Termine::Termin &t, const QString &link, const QByteArray &data) {
        const QString oldItem = CalDav::Client::linkKey(itemOf(t.guidOutlook));
        if (oldItem.size() >= 3) {
            const QList<ICalendar::Override> here = ICalendar::overrides(data);
            for (const QString &uid : rowsOfItem.value(oldItem)) {
                if (uid == t.uid)
                    continue;
                Termine::Termin o = Termine::find(db, uid);
                QString occurrence = occurrenceOf(o.guidOutlook);
                if (o.uid.isEmpty() || occurrence.isEmpty())
                    continue;
                const State *st = states.find(uid);
                const QList<ICalendar::Override> before = st ? ICalendar::overrides(st->data) : QList<ICalendar::Override>();
                const auto was = std::find_if(before.cbegin(), before.cend(),
                                              [&](const ICalendar::Override &ov) { return ov.recurrenceId == occurrence; });
                const auto now = was == before.cend()
                                     ? here.cend()
                                     : std::find_if(here.cbegin(), here.cend(), [&](const ICalendar::Override &ov) {
                                           return ov.originalStart == was->originalStart;
                                       });
                if (now != here.cend())
                    occurrence = now->recurrenceId;
                links.remove(CalDav::Client::linkKey(o.guidOutlook));
                o.guidOutlook = link + u'#' + occurrence;
                Calendar::saveTermin(db, o, false, {.keepModified = true});
                links.insert(CalDav::Client::linkKey(o.guidOutlook), o.uid);
                rowsOfItem[CalDav::Client::linkKey(link)] << o.uid;
                relinked.insert(o.uid);
            }
            links.remove(CalDav::Client::linkKey(t.guidOutlook));
        }
        t.guidOutlook = link;
        Calendar::saveTermin(db, t, false, {.keepModified = true});
        links.insert(CalDav::Client::linkKey(link), t.uid);
        rowsOfItem[CalDav::Client::linkKey(link)] << t.uid;
        relinked.insert(t.uid);
    }

    // A changed occurrence the item names anew (another client moved the whole series):
    // the row that stood for the same occurrence of the series, found by its position in
    // the series, follows it. Answers its key, or empty.
    QString movedOccurrence(const CalDav::Resource &r, const QString &link) {
        const QString occurrence = occurrenceOf(link);
        const QList<ICalendar::Override> now = ICalendar::overrides(r.data);
        const std::optional<ICalendar::Event> series = ICalendar::fromIcs(r.data);
        auto named = [](const QList<ICalendar::Override> &in, const QString &id) {
            return std::find_if(in.cbegin(), in.cend(), [&](const ICalendar::Override &ov) { return ov.recurrenceId == id; });
        };
        const auto mine = named(now, occurrence);
        const int position = series && mine != now.cend() ? positionIn(*series, mine->originalStart) : -1;
        if (position < 0)
            return {};
        for (const QString &uid : rowsOfItem.value(CalDav::Client::linkKey(itemOf(link)))) {
            const State *st = states.find(uid);
            Termine::Termin o = st ? Termine::find(db, uid) : Termine::Termin{};
            const QString was = occurrenceOf(o.guidOutlook);
            if (o.uid.isEmpty() || was.isEmpty() || named(now, was) != now.cend())
                continue;
            const QList<ICalendar::Override> then = ICalendar::overrides(st->data);
            const auto old = named(then, was);
            const std::optional<ICalendar::Event> before = ICalendar::fromIcs(st->data);
            if (old == then.cend() || !before || positionIn(*before, old->originalStart) != position)
                continue;
            links.remove(CalDav::Client::linkKey(o.guidOutlook));
            o.guidOutlook = link;
            Calendar::saveTermin(db, o, false, {.keepModified = true});
            links.insert(CalDav::Client::linkKey(link), o.uid);
            formerly.insert(o.uid, was);
            return o.uid;
        }
        return {};
    }

    // The changed occurrences of a series moved with it: their rows follow their new
    // RECURRENCE-IDs.
    void followOccurrences(const QString &href, const QByteArray &before, const QByteArray &after) {
        const QList<ICalendar::Override> was = ICalendar::overrides(before);
        const QList<ICalendar::Override> now = ICalendar::overrides(after);
        if (was.size() != now.size())
            return;
        for (int i = 0; i < was.size(); ++i) {
            if (was[i].recurrenceId == now[i].recurrenceId)
                continue;
            const QString oldKey = CalDav::Client::linkKey(href + u'#' + was[i].recurrenceId);
            Termine::Termin o = Termine::find(db, links.value(oldKey));
            if (o.uid.isEmpty())
                continue;
            o.guidOutlook = href + u'#' + now[i].recurrenceId;
            Calendar::saveTermin(db, o, false, {.keepModified = true});
            links.remove(oldKey);
            links.insert(CalDav::Client::linkKey(o.guidOutlook), o.uid);
            touched.insert(o.uid);
        }
    }

    // Edits on both sides since the last run, field by field against the text of the last
    // run: a field changed on one side takes that side's value; one changed on both sides
    // to different values goes to the later change, and is logged and counted.
    int mergeThreeWays(const CalDav::Resource &r, const ICalendar::Event &e, const ICalendar::Event &base,
                       Termine::Termin &t) {
        Termine::Termin there = t;
        fromEvent(e, there);
        Termine::Termin was = t;
        fromEvent(base, was);
        const QStringList here = exchanged(t), server = exchanged(there), last = exchanged(was);
        const bool serverLater = !t.lastModified.isValid() || itemTime(e) > t.lastModified;
        Termine::Termin merged = t;
        bool leftHere = false; // values of the row that the server still lacks
        for (const Field &f : kFields) {
            if (f.part == Part::Ausnahmen)
                continue; // merged below, once the times are decided
            const bool changedThere = differs(f, server, last);
            const bool changedHere = differs(f, here, last);
            if (!changedThere) {
                leftHere = leftHere || changedHere;
                continue;
            }
            if (changedHere && differs(f, here, server)) {
                ++conflicts;
                log(QStringLiteral("%1: %2 hier und auf dem Kalenderserver geändert; es gilt die spätere Änderung (%3)")
                        .arg(named(t), QLatin1String(f.name),
                             serverLater ? QStringLiteral("Kalenderserver") : QStringLiteral("hier")));
                if (!serverLater) {
                    leftHere = true;
                    continue;
                }
            }
            take(f, there, merged);
        }
        if (Recurrence::recurs(merged.recurrency)) {
            const QList<QDate> days = mergedDays(was, t, there, merged.beginn);
            merged.recurrency = Recurrence::withExdates(merged.recurrency, days);
            leftHere = leftHere || days != Recurrence::exceptionDays(there.recurrency);
        }
        const bool changed = exchanged(merged) != here;
        if (changed) {
            // Fully in step it carries the item's time, so the export leaves the item alone.
            merged.lastModified = leftHere ? std::max(t.lastModified, itemTime(e)) : itemTime(e);
            Calendar::saveTermin(db, merged, false, {.keepModified = true});
        }
        // The server's text is the base from now on; what is left here is sent by the export.
        states.store(t.uid, r.etag, r.data, fingerprint(there));
        if (!leftHere)
            imported.insert(t.uid);
        return changed ? 2 : 0;
    }

    // Imports one appointment of an item (the series or a changed occurrence); answers
    // whether a row was inserted (1), updated (2) or left (0).
    int importOne(const CalDav::Resource &r, const QString &link, const ICalendar::Event &e, bool series) {
        QString uid = links.value(CalDav::Client::linkKey(link));
        Termine::Termin t;
        if (uid.isEmpty() && series) {
            t = knownRow(link, e);
            if (!t.uid.isEmpty()) {
                if (CalDav::Client::linkKey(t.guidOutlook) == CalDav::Client::linkKey(link))
                    return 0; // imported meanwhile by another workstation
                relink(t, link, r.data);
                uid = t.uid;
            }
        }
        if (uid.isEmpty() && !series)
            uid = movedOccurrence(r, link);
        if (uid.isEmpty()) {
            t = Termine::Termin{};
            fromEvent(e, t);
            t.uid = importKey(link);
            t.shape = 0;
            t.color = Termine::kYellow;
            t.terminArt = Termine::KindTermin;
            t.quelle = QLatin1String(kQuelle);
            t.guidOutlook = link;
            t.lastModified = itemTime(e);
            if (!series && !Termine::find(db, t.uid).uid.isEmpty())
                return 0; // imported meanwhile by another workstation (a series is looked up above)
            Db::Transaction tx(db);
            try {
                Calendar::saveTermin(db, t, true, {.keepModified = true});
                states.store(t.uid, r.etag, r.data, fingerprint(t));
                tx.commit();
            } catch (const Db::Error &) {
                tx.rollback();
                if (!Termine::find(db, t.uid).uid.isEmpty())
                    return 0; // imported meanwhile by another workstation
                throw;
            }
            imported.insert(t.uid);
            // Later steps of the run (a series moved here) find it by its item.
            links.insert(CalDav::Client::linkKey(link), t.uid);
            rowsOfItem[CalDav::Client::linkKey(itemOf(link))] << t.uid;
            return 1;
        }
        if (t.uid != uid)
            t = Termine::find(db, uid);
        if (t.uid.isEmpty())
            return 0; // deleted meanwhile
        const State *st = relinked.contains(uid) ? nullptr : states.find(uid);
        if (st && st->etag == r.etag)
            return 0;
        if (const std::optional<ICalendar::Event> base =
                st ? partOf(st->data, formerly.value(uid, occurrenceOf(link))) : std::nullopt)
            return mergeThreeWays(r, e, *base, t);
        // Without the text of the last run (linked anew, or by an older version) the row
        // and the item are compared whole: the later wins. The same on both sides (a
        // collection switched back to), nothing is written.
        Termine::Termin there = t;
        fromEvent(e, there);
        const bool same = exchanged(there) == exchanged(t);
        const bool changedHere = st ? fingerprint(t) != st->stand : true;
        const bool serverWins = !changedHere || !t.lastModified.isValid() || itemTime(e) > t.lastModified;
        if (same || !serverWins) {
            // The item's text is the base; the export sends the row over it.
            states.store(t.uid, r.etag, r.data, fingerprint(there));
            return 0;
        }
        fromEvent(e, t);
        t.guidOutlook = link;
        // It carries the item's time, so the export leaves the item alone.
        t.lastModified = itemTime(e);
        Calendar::saveTermin(db, t, false, {.keepModified = true});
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
    e.alarmMinutes = Calendar::leadOf(t);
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
// One run over the items fetched at its start: the import, then the export of the rows
// over what the import left.
struct Exchange {
    const QSqlDatabase &db;
    CalDav::Client &client;
    const Observer &o;
    const QDateTime first;
    QList<Remote> remote;
    QHash<QString, int> byLink; // item link -> index in remote
    Run run;
    QDateTime stamp; // the DTSTAMP of what the export sends
    Result res;

    Exchange(const QSqlDatabase &d, CalDav::Client &c, const Observer &observer, const QDateTime &from,
             QList<Remote> fetched)
        : db(d), client(c), o(observer), first(from), remote(std::move(fetched)), run(d) {}

    // Only items whose ETag moved since the last run are read. They are written in batches
    // of a fraction of a second, each committed before the progress is shown: the window
    // repaints in the step, and nothing it runs may land inside the import's transaction.
    void importItems() {
        std::optional<Db::Transaction> tx;
        QElapsedTimer batch;
        batch.start();
        for (int i = 0; i < remote.size(); ++i) {
            importItem(i, tx);
            if (tx && batch.elapsed() < kBatchMs && i + 1 < remote.size())
                continue;
            if (tx) {
                tx->commit();
                tx.reset();
            }
            batch.restart();
            if (o.step)
                o.step(i + 1);
        }
        res.conflicts = run.conflicts;
    }

    void importItem(int i, std::optional<Db::Transaction> &tx) {
        Remote &r = remote[i];
        const QString href = r.resource.href;
        byLink.insert(CalDav::Client::linkKey(href), i);
        if (!r.resource.problem.isEmpty()) {
            ++res.failures;
            log(QStringLiteral("%1 %2").arg(href, r.resource.problem));
            return;
        }
        if (run.unchanged(r.resource))
            return;
        r.parse();
        Termine::Termin probe;
        if (r.event)
            fromEvent(*r.event, probe);
        if (!r.event) {
            ++res.failures;
            log(QStringLiteral("%1 ist kein lesbarer Termin").arg(href));
            return;
        }
        if (!Calendar::acceptImportedRule(probe)) {
            // The reason is in the daily log; the server's item stays as it is.
            ++res.failures;
            return;
        }
        if (o.subject)
            o.subject(r.event->summary);
        if (!tx)
            tx.emplace(db);
        for (const auto &[link, event] : partsOf(r))
            importPart(r.resource, link, event, link == href);
    }

    // The series with its changed occurrences left out (they show as single rows), and the
    // changed occurrences from the first day on.
    QList<std::pair<QString, ICalendar::Event>> partsOf(const Remote &r) const {
        const QString href = r.resource.href;
        ICalendar::Event series = *r.event;
        series.recurrence = withExdates(series.recurrence, r.overrideDays(), {});
        QList<std::pair<QString, ICalendar::Event>> parts;
        if (reaches(series, first))
            parts.append({href, series});
        for (const ICalendar::Override &ov : r.overrides)
            if (ov.event.start >= first)
                parts.append({href + u'#' + ov.recurrenceId, ov.event});
        return parts;
    }

    // One appointment of an item; its failure leaves the others of the run.
    void importPart(const CalDav::Resource &r, const QString &link, const ICalendar::Event &event, bool series) {
        Db::Transaction one(db);
        try {
            const int done = run.importOne(r, link, event, series);
            one.commit();
            res.imported += done == 1;
            res.updatedRows += done == 2;
        } catch (const Termine::Conflict &) {
            // Another workstation was first; nothing is lost, the next run compares again.
            one.rollback();
            log(meanwhile(link));
        } catch (const Db::Error &e) {
            one.rollback();
            ++res.failures;
            log(QStringLiteral("%1 nicht übernommen: %2").arg(link, e.message()));
        }
    }

    // Every row from the first day on that is not a birthday.
    void exportRows() {
        QList<Termine::Termin> rows = Termine::select(
            db, Termine::windowCondition() + QStringLiteral(" AND (Geburtstag IS NULL OR Geburtstag = ?)"),
            {Db::dateTimeValue(first), Db::dateTimeValue(first), false});
        // Series before their changed occurrences, which go into the series' item.
        std::stable_partition(rows.begin(), rows.end(),
                              [](const Termine::Termin &t) { return !t.guidOutlook.contains(u'#'); });
        if (!rows.isEmpty() && o.range)
            o.range(1, int(rows.size()));
        int n = 0;
        stamp = nowSeconds();
        for (Termine::Termin t : rows) {
            if (run.touched.contains(t.uid))
                t = Termine::find(db, t.uid);
            try {
                exportRow(t);
            } catch (const Termine::Conflict &) {
                log(meanwhile(named(t)));
            } catch (const CalDav::Error &e) {
                if (e.kind() == CalDav::Error::Unreachable || e.kind() == CalDav::Error::Login)
                    throw;
                if (e.kind() == CalDav::Error::Changed) {
                    log(meanwhile(named(t)));
                } else {
                    ++res.failures;
                    log(QStringLiteral("%1 nicht gesendet: %2").arg(named(t), e.message()));
                }
            } catch (const Db::Error &e) {
                ++res.failures;
                log(QStringLiteral("Verknüpfung von %1 nicht gespeichert: %2").arg(named(t), e.message()));
            }
            if (o.step)
                o.step(++n);
        }
    }

    void exportRow(Termine::Termin &t) {
        bool followed = false;
        if (!occurrenceOf(t.guidOutlook).isEmpty() && !client.owns(t.guidOutlook)) {
            const std::optional<bool> moved = followSeries(t);
            if (!moved)
                return;
            followed = *moved;
        }
        if (t.guidOutlook.size() < 3 || !client.owns(t.guidOutlook)) {
            sendNew(t);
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
        const QString occurrence = occurrenceOf(t.guidOutlook);
        if (!occurrence.isEmpty() && (followed || !run.states.find(t.uid)) && sendAddedOccurrence(t, r, itemKey, occurrence))
            return;
        sendChanged(t, r, itemKey, occurrence);
    }

    // A changed occurrence of a series linked elsewhere before follows its series into this
    // collection, as a changed occurrence of its item here. Answers whether it still has to
    // go into that item, or nothing when the row is left.
    std::optional<bool> followSeries(Termine::Termin &t) {
        const Termine::Termin series =
            Termine::find(db, run.seriesOf.value(CalDav::Client::linkKey(itemOf(t.guidOutlook))));
        if (series.uid.isEmpty() || !client.owns(series.guidOutlook) || series.guidOutlook.contains(u'#'))
            return std::nullopt;
        const QString occurrence = occurrenceOf(t.guidOutlook);
        QDateTime original = QDateTime::fromString(occurrence, QStringLiteral("yyyyMMdd'T'HHmmss"));
        if (const State *st = run.states.find(t.uid))
            for (const ICalendar::Override &ov : ICalendar::overrides(st->data))
                if (ov.recurrenceId == occurrence)
                    original = ov.originalStart;
        if (!original.isValid())
            return std::nullopt;
        t.guidOutlook = series.guidOutlook + u'#' + original.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
        bool followed = true;
        const auto item = byLink.constFind(CalDav::Client::linkKey(series.guidOutlook));
        if (item != byLink.constEnd()) {
            // Already there from an earlier run into this collection.
            Remote &r = remote[*item];
            r.parse();
            for (const ICalendar::Override &ov : r.overrides)
                if (ov.originalStart == original) {
                    t.guidOutlook = r.resource.href + u'#' + ov.recurrenceId;
                    Calendar::saveTermin(db, t, false, {.keepModified = true});
                    followed = false;
                }
        }
        return followed;
    }

    // A row without an item in this collection becomes a new item.
    void sendNew(Termine::Termin &t) {
        if (o.subject)
            o.subject(t.betreff);
        const QString href = client.hrefFor(t.uid);
        ICalendar::Event e = toEvent(t);
        // An item linked elsewhere before keeps its UID here too.
        if (const State *was = run.states.find(t.uid); was && !itemUidOf(was->data).isEmpty())
            e.uid = itemUidOf(was->data);
        const QByteArray ics = ICalendar::toIcs(e, stamp);
        QString etag;
        try {
            etag = client.put(href, ics, QString());
        } catch (const CalDav::Error &e) {
            // Already there from a run that ended before it stored the link: it
            // is this row's own item, the next run compares their times.
            if (e.kind() != CalDav::Error::Changed)
                throw;
            t.guidOutlook = href;
            Calendar::saveTermin(db, t, false, {.keepModified = true});
            ++res.exported;
            return;
        }
        Db::Transaction one(db);
        t.guidOutlook = href;
        Calendar::saveTermin(db, t, false, {.keepModified = true});
        run.states.store(t.uid, etag, ics, fingerprint(t));
        one.commit();
        // Changed occurrences of the series may still go into it in this run.
        byLink.insert(CalDav::Client::linkKey(href), int(remote.size()));
        remote.append(Remote(CalDav::Resource{href, etag, ics, {}}));
        run.rowsOfItem[CalDav::Client::linkKey(href)] << t.uid;
        ++res.exported;
    }

    // One occurrence moved here ("Nur diesen Termin") that its series' item lacks goes into
    // that item as its changed occurrence, not as an item of its own. False when the item
    // has it already.
    bool sendAddedOccurrence(Termine::Termin &t, Remote &r, const QString &itemKey, const QString &occurrence) {
        r.parse();
        const bool there = std::any_of(r.overrides.cbegin(), r.overrides.cend(),
                                       [&](const ICalendar::Override &ov) { return ov.recurrenceId == occurrence; });
        if (there)
            return false;
        if (o.subject)
            o.subject(t.betreff);
        QString id;
        const QByteArray text = addedOccurrence(r.resource.data, t, occurrence, stamp, &id);
        if (text.isEmpty()) {
            ++res.failures;
            log(QStringLiteral("%1: die Serie des Termins fehlt auf dem Kalenderserver").arg(named(t)));
            return true;
        }
        const QString before = r.resource.etag;
        const QString etag = client.put(r.resource.href, text, before);
        Db::Transaction one(db);
        run.states.moved(run.rowsOfItem.value(itemKey), before, etag, text);
        t.guidOutlook = r.resource.href + u'#' + id;
        Calendar::saveTermin(db, t, false, {.keepModified = true});
        run.states.store(t.uid, etag, text, fingerprint(t));
        one.commit();
        run.rowsOfItem[itemKey] << t.uid;
        r.resource.etag = etag;
        r.resource.data = text;
        r.parsed = false;
        ++res.exported;
        return true;
    }

    // A linked row changed here since the last run: only its changed fields are written
    // into the server's text of the item.
    void sendChanged(Termine::Termin &t, Remote &r, const QString &itemKey, const QString &occurrence) {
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
        const ICalendar::Event e = outgoing(t, r.resource.data, occurrence, st ? st->data : QByteArray());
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
        if (occurrence.isEmpty())
            run.followOccurrences(r.resource.href, r.resource.data, text);
        one.commit();
        r.resource.etag = etag;
        r.resource.data = text;
        r.parsed = false;
        ++res.updatedItems;
    }
};

Result runOnce(const QSqlDatabase &db, CalDav::Client &client, const QDate &from, const Observer &o) {
    const QDateTime first(from, QTime(0, 0));
    // One request brings every item of the period with its text and ETag.
    QList<Remote> remote;
    for (const CalDav::Resource &r : client.fetchAll(first))
        remote.append(Remote(r));
    say(o, QStringLiteral("Verbindung zum Kalenderserver hergestellt"));
    if (!remote.isEmpty() && o.range)
        o.range(0, int(remote.size()));
    Exchange x(db, client, o, first, std::move(remote));
    x.importItems();
    say(o, QStringLiteral("Import von Terminen ist abgeschlossen"));
    say(o, QStringLiteral("Export von Terminen beginnt"));
    x.exportRows();
    say(o, QStringLiteral("Export von Terminen ist abgeschlossen"));
    const Result &res = x.res;
    log(QStringLiteral("%1 neu, %2 aktualisiert übernommen; %3 neu, %4 aktualisiert gesendet; %5 Fehler; "
                       "%6 auf beiden Seiten geändert")
            .arg(res.imported)
            .arg(res.updatedRows)
            .arg(res.exported)
            .arg(res.updatedItems)
            .arg(res.failures)
            .arg(res.conflicts));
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
    if (r.conflicts == 1)
        text += QStringLiteral(", 1 Termin auf beiden Seiten geändert (siehe Protokoll)");
    else if (r.conflicts > 1)
        text += QStringLiteral(", %1 Termine auf beiden Seiten geändert (siehe Protokoll)").arg(r.conflicts);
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
        QString id = occurrence;
        try {
            const CalDav::Resource there = client.get(href);
            if (!there.problem.isEmpty())
                throw CalDav::Error(CalDav::Error::Refused, QStringLiteral("Der Termin %1.").arg(there.problem));
            etag = there.etag;
            // The item keeps everything other programs wrote into it, its UID included.
            const States states(db);
            const State *st = states.find(t.uid);
            e = outgoing(t, there.data, occurrence, st ? st->data : QByteArray());
            text = ICalendar::merge(there.data, e, occurrence, nowSeconds());
            if (text.isEmpty() && !occurrence.isEmpty() && !st)
                text = addedOccurrence(there.data, t, occurrence, nowSeconds(), &id);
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
        t.guidOutlook = id.isEmpty() ? href : href + u'#' + id;
        Db::Transaction tx(db);
        Calendar::saveTermin(db, t, false, {.keepModified = true});
        States states(db);
        states.store(t.uid, newEtag, text, fingerprint(t));
        tx.commit();
    } catch (const std::bad_alloc &) {
        throw CalDav::Error(CalDav::Error::Refused,
                            QStringLiteral("Für die Übertragung reicht der Arbeitsspeicher nicht."));
    }
}

} // namespace Calendar::Sync
