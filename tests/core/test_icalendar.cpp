/*
 * Qt Test cases for ICalendar's conversion between Event and iCalendar text, and for Recurrence
 * expansion. Events built by sample are written with toIcs and read back with fromIcs. Foreign
 * objects check how zones, UTC, durations and alarms become local times. merge and addOverride
 * write program changes into another client's text and must keep the rest of its content.
 * initTestCase sets TZ, so every expected QDateTime from at is Berlin local time.
 */
#include "caldavtest.h"
#include "platform/icalendar.h"
#include "platform/recurrence.h"
#include "strictwarnings.h"

#include <QtTest>

using ICalendar::Event;

// Registers Event with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(ICalendar::Event)

namespace {
// Builds a local-time QDateTime, read in the zone that initTestCase sets.
QDateTime at(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}
// A timed event of 75 minutes with a fixed UID and change stamp; the rows vary the summary and add
// fields.
Event sample(const QString &summary) {
    Event e;
    e.uid = QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000AB01}");
    e.start = at(2026, 3, 10, 9, 30);
    e.end = at(2026, 3, 10, 10, 45);
    e.summary = summary;
    e.lastModified = at(2026, 3, 1, 12, 0);
    return e;
}
} // namespace

class TestICalendar : public QObject {
    Q_OBJECT
private slots:
    // TZ is set before any case runs; the expected times for UTC and London inputs depend on
    // Berlin being the local zone.
    void initTestCase() { VelmoTest::guardWarnings(); qputenv("TZ", "Europe/Berlin"); }

    // The rows cover escaping (commas, semicolons, a line break, a backslash, umlauts, €) and a
    // summary long enough to need folding. They also cover an all-day span, alarms of 15 minutes
    // and one day, and weekly series whose recurrence text holds an RRULE and an EXDATE on
    // separate lines.
    void roundTrip_data() {
        QTest::addColumn<Event>("e");
        Event plain = sample(QStringLiteral("Besprechung Größe, Maße; Übergabe"));
        plain.description = QStringLiteral("Zeile 1; mit Komma, Semikolon\nZeile 2: äöüß €\\Pfad");
        QTest::newRow("umlauts, commas, semicolons, line breaks") << plain;
        // Repeated six times, the summary spans several 75-octet lines and mixes multi-byte
        // characters, so folding must split between UTF-8 sequences.
        QTest::newRow("long summary folded")
            << sample(QStringLiteral("Jahresgespräch mit der Geschäftsführung über Änderungen ").repeated(6) + QStringLiteral("Ende"));
        Event allDay = sample(QStringLiteral("Betriebsausflug"));
        allDay.allDay = true;
        allDay.start = at(2026, 7, 3, 0, 0);
        allDay.end = at(2026, 7, 5, 0, 0);
        QTest::newRow("all-day over two days") << allDay;
        Event quarter = sample(QStringLiteral("Erinnerung 15"));
        quarter.alarm = true;
        quarter.alarmMinutes = 15;
        QTest::newRow("reminder 15 minutes") << quarter;
        Event day = sample(QStringLiteral("Erinnerung Tag"));
        day.alarm = true;
        day.alarmMinutes = 1440;
        QTest::newRow("reminder one day") << day;
        Event weekly = sample(QStringLiteral("Jour fixe"));
        // Six Tuesdays with one excluded leave five occurrences, the count roundTrip checks.
        weekly.recurrence = QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=6;BYDAY=TU\nEXDATE;VALUE=DATE:20260324");
        QTest::newRow("weekly series with an exception") << weekly;
        // Copies the weekly rule but makes it all-day, so the date-form EXDATE meets a series with
        // date starts.
        Event allDaySeries = weekly;
        allDaySeries.allDay = true;
        allDaySeries.start = at(2026, 3, 10, 0, 0);
        allDaySeries.end = at(2026, 3, 11, 0, 0);
        QTest::newRow("all-day series with an exception") << allDaySeries;
    }
    void roundTrip() {
        QFETCH(Event, e);
        const QByteArray ics = ICalendar::toIcs(e, at(2026, 3, 2, 8, 0));
        // Lines stay within 75 octets and folding never cuts a character in two.
        for (const QByteArray &line : ics.split('\n')) {
            // 76 allows for the CR left at the end of each piece after splitting on LF.
            QVERIFY2(line.size() <= 76, line.constData());
            // Decoding and re-encoding gives back the same bytes only if no UTF-8 sequence was cut
            // at a fold.
            QVERIFY(QString::fromUtf8(line).toUtf8() == line);
        }
        const std::optional<Event> back = ICalendar::fromIcs(ics);
        QVERIFY(back.has_value());
        QCOMPARE(back->summary, e.summary);
        QCOMPARE(back->description, e.description);
        // The two field comparisons above give readable failures; this one compares the whole
        // Event.
        QCOMPARE(*back, e);
        if (!e.recurrence.isEmpty()) {
            // The series expands to the same days after the trip.
            const QDateTime from = at(2026, 1, 1, 0, 0), to = at(2027, 1, 1, 0, 0);
            // Over a one-year window the restored rule must give five starts, and the same ones as
            // the rule before the trip.
            QCOMPARE(Recurrence::occurrences(back->recurrence, back->start, from, to).size(), 5);
            QCOMPARE(Recurrence::occurrences(back->recurrence, back->start, from, to),
                     Recurrence::occurrences(e.recurrence, e.start, from, to));
        }
    }

    // Entries this calendar writes itself: a holiday from 07:00 to 07:15 flagged all-day.
    void allDayWithTimes() {
        Event e = sample(QStringLiteral("Neujahr"));
        e.allDay = true;
        e.start = at(2027, 1, 1, 7, 0);
        e.end = at(2027, 1, 1, 7, 15);
        const QByteArray ics = ICalendar::toIcs(e, at(2026, 3, 2, 8, 0));
        // The all-day flag wins over the times: the start is written as its date and the end as
        // the following date, and no alarm block appears because alarm is unset.
        QVERIFY(ics.contains("DTSTART;VALUE=DATE:20270101"));
        QVERIFY(ics.contains("DTEND;VALUE=DATE:20270102"));
        QVERIFY(!ics.contains("VALARM"));
        const Event back = *ICalendar::fromIcs(ics);
        // Reading back gives midnight to midnight, not the original 07:00 to 07:15.
        QCOMPARE(back.start, at(2027, 1, 1, 0, 0));
        QCOMPARE(back.end, at(2027, 1, 2, 0, 0));
    }

    // What other programs write: zones, UTC, a duration, changed occurrences, no end.
    void foreignObjects_data() {
        QTest::addColumn<QByteArray>("ics");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<int>("alarm"); // -1 none
        QTest::addColumn<QString>("recurrence");
        // London summer time is +1 and Berlin +2, so the event at 09:00 London becomes 10:00 to
        // 11:00 local. The absolute trigger at 07:30Z is 09:30 local, which is 30 minutes before
        // the start.
        const QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Europe/London\r\nBEGIN:STANDARD\r\nDTSTART:19701025T020000\r\n"
                                "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\n"
                                "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T010000\r\nRRULE:FREQ=YEARLY;"
                                "BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0100\r\nEND:DAYLIGHT\r\n"
                                "END:VTIMEZONE\r\n";
        QTest::newRow("zone of its own, absolute alarm")
            << QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\n" + zone +
                          "BEGIN:VEVENT\r\nUID:a1\r\nDTSTAMP:20260301T100000Z\r\n"
                          "DTSTART;TZID=Europe/London:20260710T090000\r\nDTEND;TZID=Europe/London:20260710T100000\r\n"
                          "SUMMARY:London\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=DATE-TIME:20260710T073000Z\r\n"
                          "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
            << at(2026, 7, 10, 10, 0) << at(2026, 7, 10, 11, 0) << 30 << QString();
        // Two components share UID a2; the one with RECURRENCE-ID is the changed occurrence, and
        // fromIcs must return the master. 08:00Z is 09:00 local in winter and PT90M gives 10:30.
        // The recurrence text gains a TZID:UTC line and its EXDATE in date form.
        QTest::newRow("UTC with a duration, series with a changed occurrence")
            << QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\n"
                          "BEGIN:VEVENT\r\nUID:a2\r\nRECURRENCE-ID:20260107T080000Z\r\nDTSTAMP:20260301T100000Z\r\n"
                          "DTSTART:20260107T090000Z\r\nDTEND:20260107T093000Z\r\nSUMMARY:verschoben\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:a2\r\nDTSTAMP:20260301T100000Z\r\nDTSTART:20251231T080000Z\r\n"
                          "DURATION:PT90M\r\nRRULE:FREQ=WEEKLY;UNTIL=20260131T080000Z\r\n"
                          "EXDATE:20260114T080000Z\r\nSUMMARY:Serie\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
            << at(2025, 12, 31, 9, 0) << at(2025, 12, 31, 10, 30) << -1
            << QStringLiteral("RRULE:FREQ=WEEKLY;UNTIL=20260131T080000Z\nEXDATE;VALUE=DATE:20260114\nTZID:UTC");
        // A date start without DTEND lasts one day, and TRIGGER -P1D gives 1440 minutes.
        QTest::newRow("one day without an end")
            << QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nBEGIN:VEVENT\r\nUID:a3\r\n"
                          "DTSTAMP:20260301T100000Z\r\nDTSTART;VALUE=DATE:20260501\r\nSUMMARY:Feiertag\r\n"
                          "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P1D\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
            << at(2026, 5, 1, 0, 0) << at(2026, 5, 2, 0, 0) << 1440 << QString();
    }
    // alarm is -1 for rows without one. Every row's DTSTAMP of 10:00Z is 11:00 local in winter,
    // which is the lastModified checked last.
    void foreignObjects() {
        QFETCH(QByteArray, ics);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(int, alarm);
        QFETCH(QString, recurrence);
        const std::optional<Event> e = ICalendar::fromIcs(ics);
        QVERIFY(e.has_value());
        QCOMPARE(e->start, start);
        QCOMPARE(e->end, end);
        QCOMPARE(e->alarm, alarm >= 0);
        if (alarm >= 0)
            QCOMPARE(e->alarmMinutes, alarm);
        QCOMPARE(e->recurrence, recurrence);
        // Without LAST-MODIFIED the stamp tells when it was written.
        QCOMPARE(e->lastModified, at(2026, 3, 1, 11, 0));
    }

    // Writing the program's fields into another client's item: only what changed is
    // rewritten, in the item's own zone; every other property, the zone and the moved
    // occurrence stay; a changed occurrence is written into its own component.
    void mergeKeepsForeignContent() {
        const QByteArray foreign = VelmoTest::foreignSeriesIcs();
        const QList<ICalendar::Override> moved = ICalendar::overrides(foreign);
        // The fixture's series has one moved occurrence, originally at 10:00 and now at 15:00,
        // with its own summary and no rule of its own.
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved[0].recurrenceId, QStringLiteral("20261224T100000"));
        QCOMPARE(moved[0].originalStart, at(2026, 12, 24, 10, 0));
        QCOMPARE(moved[0].event.start, at(2026, 12, 24, 15, 0));
        QCOMPARE(moved[0].event.summary, QStringLiteral("Teamrunde (verschoben)"));
        QVERIFY(moved[0].event.recurrence.isEmpty());

        const Event series = *ICalendar::fromIcs(foreign);
        // Lines from the fixture that every merge must carry over: location, categories, the
        // attendee, a custom property, the zone and the moved occurrence's own content.
        const QStringList kept{QStringLiteral("LOCATION:Raum 4.12"),
                               // libical writes a list of categories one per line, which means the same.
                               QStringLiteral("CATEGORIES:Arbeit"), QStringLiteral("CATEGORIES:Team"),
                               QStringLiteral("mailto:eva@example.org"), QStringLiteral("X-ANDERE-FARBE:gruen"),
                               QStringLiteral("BEGIN:VTIMEZONE"), QStringLiteral("TZNAME:CEST"),
                               QStringLiteral("LOCATION:Kantine"), QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=6"),
                               QStringLiteral("UID:serie-1@andere")};
        // Removes the CRLF-space folding so a property split across lines can be matched as one
        // string.
        auto unfolded = [](const QByteArray &ics) { return QString::fromUtf8(ics).remove(QStringLiteral("\r\n ")); };

        // Nothing changed but the note: the times keep their exact form.
        Event noted = series;
        noted.description = QStringLiteral("Bitte Bericht mitbringen");
        QString text = unfolded(ICalendar::merge(foreign, noted, QString(), at(2026, 12, 1, 9, 0)));
        for (const QString &k : kept)
            QVERIFY2(text.contains(k), qPrintable(k));
        QVERIFY(text.contains(QStringLiteral("DTSTART;TZID=Europe/Berlin:20261203T100000")));
        QVERIFY(text.contains(QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20261224T100000")));
        QVERIFY(text.contains(QStringLiteral("DESCRIPTION:Bitte Bericht mitbringen")));
        // Changing only the note must not add any exception day.
        QVERIFY(!text.contains(QStringLiteral("EXDATE")));
        QCOMPARE(text.count(QStringLiteral("BEGIN:VEVENT")), 2);

        // Moved by 30 minutes, the alarm switched on: written in the item's zone; the changed
        // occurrence still names an occurrence of the series and keeps its own time.
        Event later = noted;
        // 10:00 plus 1800 s gives 10:30, so the moved occurrence's RECURRENCE-ID becomes T103000
        // while its own start stays at 15:00.
        later.start = later.start.addSecs(1800);
        later.end = later.end.addSecs(1800);
        later.alarm = true;
        later.alarmMinutes = 10;
        const QByteArray merged = ICalendar::merge(foreign, later, QString(), at(2026, 12, 1, 9, 0));
        text = unfolded(merged);
        for (const QString &k : kept)
            QVERIFY2(text.contains(k), qPrintable(k));
        QVERIFY2(text.contains(QStringLiteral("DTSTART;TZID=Europe/Berlin:20261203T103000")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("DTEND;TZID=Europe/Berlin:20261203T113000")));
        QVERIFY(text.contains(QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20261224T103000")));
        QCOMPARE(ICalendar::overrides(merged).value(0).originalStart, at(2026, 12, 24, 10, 30));
        const Event back = *ICalendar::fromIcs(merged);
        QCOMPARE(back.start, at(2026, 12, 3, 10, 30));
        QVERIFY(back.alarm);
        QCOMPARE(back.alarmMinutes, 10);
        QCOMPARE(ICalendar::overrides(merged).value(0).event.start, at(2026, 12, 24, 15, 0));

        // A changed occurrence: its own component only.
        Event occurrence = moved[0].event;
        occurrence.description = QStringLiteral("Nur diesmal");
        occurrence.end = occurrence.end.addSecs(1800);
        // Passing the moved occurrence's recurrenceId sends the change to that component: its end
        // goes from 16:00 to 16:30, while the series keeps its note and its 10:30 start.
        const QByteArray one =
            ICalendar::merge(merged, occurrence, ICalendar::overrides(merged).value(0).recurrenceId, at(2026, 12, 2, 9, 0));
        QCOMPARE(ICalendar::overrides(one).value(0).event.description, QStringLiteral("Nur diesmal"));
        QCOMPARE(ICalendar::overrides(one).value(0).event.end, at(2026, 12, 24, 16, 30));
        QCOMPARE(ICalendar::fromIcs(one)->description, QStringLiteral("Bitte Bericht mitbringen"));
        QCOMPARE(ICalendar::fromIcs(one)->start, at(2026, 12, 3, 10, 30));
        for (const QString &k : kept)
            QVERIFY2(unfolded(one).contains(k), qPrintable(k));
        // An occurrence the item no longer holds is not written anywhere.
        QVERIFY(ICalendar::merge(merged, occurrence, QStringLiteral("20261231T100000"), at(2026, 12, 2, 9, 0)).isEmpty());
        // A text that cannot be read gives a new object of the series.
        QCOMPARE(ICalendar::fromIcs(ICalendar::merge("kein Kalender", later, QString(), at(2026, 12, 1, 9, 0)))->start,
                 later.start);
    }

    // A series moved by an hour takes its changed occurrence and its exception day along,
    // each in the form the item writes them (UTC, floating); a new changed occurrence is
    // added in that form and replaces the exception of its day.
    void seriesMoveAndNewOccurrence_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("rid");
        QTest::addColumn<QByteArray>("movedRid");
        QTest::addColumn<QByteArray>("movedExdate");
        QTest::addColumn<QByteArray>("addedRid");
        // Each row gives the series start and the RECURRENCE-ID of the moved occurrence in UTC or
        // floating form. It then lists the lines expected once the series moves one hour, in that
        // same form.
        QTest::newRow("utc") << QByteArray("20270304T090000Z") << QByteArray("20270311T090000Z")
                             << QByteArray("RECURRENCE-ID:20270311T100000Z") << QByteArray("EXDATE:20270318T100000Z")
                             << QByteArray("RECURRENCE-ID:20270318T100000Z");
        QTest::newRow("floating") << QByteArray("20270304T100000") << QByteArray("20270311T100000")
                                  << QByteArray("RECURRENCE-ID:20270311T110000")
                                  << QByteArray("EXDATE:20270318T110000") << QByteArray("RECURRENCE-ID:20270318T110000");
    }
    void seriesMoveAndNewOccurrence() {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, rid);
        QFETCH(QByteArray, movedRid);
        QFETCH(QByteArray, movedExdate);
        QFETCH(QByteArray, addedRid);
        // The exception is the occurrence one week after the moved one, made by swapping the day
        // in its id.
        QByteArray exdate = rid;
        exdate.replace("0311", "0318");
        // A weekly series of five one-hour occurrences with one exception, plus a moved second
        // occurrence at 15:00 floating.
        const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//x//EN\r\nBEGIN:VEVENT\r\nUID:s@x\r\n"
                               "DTSTAMP:20270101T000000Z\r\nDTSTART:" + start + "\r\nDURATION:PT1H\r\n"
                               "RRULE:FREQ=WEEKLY;COUNT=5\r\nEXDATE:" + exdate + "\r\nSUMMARY:Serie\r\nEND:VEVENT\r\n"
                               "BEGIN:VEVENT\r\nUID:s@x\r\nDTSTAMP:20270101T000000Z\r\nRECURRENCE-ID:" + rid +
                               "\r\nDTSTART:20270311T150000\r\nDTEND:20270311T160000\r\nSUMMARY:Verschoben\r\n"
                               "END:VEVENT\r\nEND:VCALENDAR\r\n";
        Event series = *ICalendar::fromIcs(ics);
        const QDateTime was = series.start;
        // Moving the master one hour shifts the moved occurrence's id and the EXDATE by the same
        // hour, each kept in the item's form (09:00Z to 10:00Z, or floating 10:00 to 11:00).
        series.start = was.addSecs(3600);
        series.end = series.end.addSecs(3600);
        const QByteArray moved = ICalendar::merge(ics, series, QString(), at(2027, 3, 1, 9, 0));
        QVERIFY2(moved.contains(movedRid + "\r\n"), moved.constData());
        QVERIFY2(moved.contains(movedExdate + "\r\n"), moved.constData());
        QCOMPARE(ICalendar::overrides(moved).value(0).event.start, at(2027, 3, 11, 15, 0));
        // originalStart is the second occurrence: one week after the old start, plus the hour
        // moved.
        QCOMPARE(ICalendar::overrides(moved).value(0).originalStart, was.addDays(7).addSecs(3600));

        Event single = ICalendar::overrides(moved).value(0).event;
        single.summary = QStringLiteral("Nur diesmal");
        single.start = at(2027, 3, 18, 8, 0);
        single.end = at(2027, 3, 18, 8, 30);
        QString id;
        // The new override targets the third occurrence (two weeks plus the hour), the excluded
        // day, so its EXDATE disappears and id receives the new RECURRENCE-ID value. A plain event
        // from toIcs has no series, so addOverride then returns an empty result.
        const QByteArray added = ICalendar::addOverride(moved, single, was.addDays(14).addSecs(3600), at(2027, 3, 2, 9, 0), &id);
        QVERIFY2(added.contains(addedRid + "\r\n"), added.constData());
        QVERIFY(!added.contains("EXDATE"));
        QCOMPARE(QByteArray("RECURRENCE-ID:" + id.toUtf8()), addedRid);
        const QList<ICalendar::Override> all = ICalendar::overrides(added);
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[1].event.start, at(2027, 3, 18, 8, 0));
        QCOMPARE(all[1].event.summary, QStringLiteral("Nur diesmal"));
        // The added component keeps the series' UID, so clients group it with the series.
        QCOMPARE(all[1].event.uid, QStringLiteral("s@x"));
        // Not a series: nothing to add to.
        QVERIFY(ICalendar::addOverride(ICalendar::toIcs(single, at(2027, 3, 2, 9, 0)), single, single.start,
                                       at(2027, 3, 2, 9, 0), &id)
                    .isEmpty());
    }

    // Text that is no calendar, and a calendar whose only component is a VTODO, both give no
    // Event.
    void unreadable() {
        QVERIFY(!ICalendar::fromIcs("kein Kalender").has_value());
        QVERIFY(!ICalendar::fromIcs("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:x\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestICalendar)
#include "test_icalendar.moc"
