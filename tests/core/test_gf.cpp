/*
 * Qt Test cases for the TGF helpers, the Options settings wrapper, the IniFile reader and writer,
 * and the copying of holidays into the appointment table. Several cases share process-wide state:
 * VelmoTest::TempDataRoot gives session() a scratch data root for the log and settings cases.
 * Clock::setFixed pins the time that writelogentry sees until Clock::reset is called. The INI
 * cases each use their own QTemporaryDir, and iniTwoProcesses forks children that write one file
 * at the same time. feiertageInKalender runs once for each database engine row that
 * VelmoTest::addEngineRows supplies.
 */
#include "base/clock.h"
#include "base/cp1252.h"
#include "base/gf.h"
#include "base/session.h"
#include "base/inifile.h"
#include "data/db.h"
#include "data/kalenderfeiertage.h"
#include "testdb.h"
#include "timerecording/arbeitszeit.h"
#include "strictwarnings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <sys/wait.h>
#include <unistd.h>

class TestGF : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void roundkfm_data();
    void roundkfm();
    void logFileAndLine();
    void logWithoutFolderIsSilent();
    void geometrySection_data();
    void geometrySection();
    void flagsDefaultTrue();
    void optionsDefaults();
    void optionsKeys();
    void iniBasics();
    void iniTwoProcesses();
    void iniKeepsForeignLines();
    void iniCp1252Fallback();
    // Each row names one database engine; feiertageInKalender fetches it as the engine column and
    // builds a fresh test database on it.
    void feiertageInKalender_data() { VelmoTest::addEngineRows(); }
    void feiertageInKalender();
};

void TestGF::roundkfm_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");
    QTest::newRow("2.5") << 2.5 << 0 << 3.0;
    QTest::newRow("-2.5") << -2.5 << 0 << -3.0;
    QTest::newRow("2.4") << 2.4 << 0 << 2.0;
    QTest::newRow("0.499995") << 0.499995 << 0 << 1.0;
    QTest::newRow("0.49998") << 0.49998 << 0 << 0.0;
    QTest::newRow("1.23456,-2") << 1.23456 << -2 << 1.23;
    QTest::newRow("1.23499995,-2") << 1.23499995 << -2 << 1.24;
    QTest::newRow("1.2349,-2") << 1.2349 << -2 << 1.23;
    QTest::newRow("2.675,-2") << 2.675 << -2 << 2.68;
    QTest::newRow("-1.235,-2") << -1.235 << -2 << -1.24;
    QTest::newRow("12345.67891,-4") << 12345.67891 << -4 << 12345.6789;
    // Zero must stay zero for every decimals value from 0 down to -4; the row name carries the
    // decimals so each row name is unique.
    for (int d = 0; d >= -4; --d)
        QTest::newRow(qPrintable(QStringLiteral("zero,%1").arg(d))) << 0.0 << d << 0.0;
}

void TestGF::roundkfm() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    // QCOMPARE on doubles is a fuzzy comparison, so an expected value such as 12345.6789 matches a
    // result carrying tiny binary error.
    QCOMPARE(TGF::roundkfm(value, decimals), expected);
}

// Two entries are written one second before midnight and one just after. So each entry must land
// in the file named for its own day, in year_month_day form. Entries append one per line with a
// trailing newline, and the line format is day.month.year, then the time, then the text.
void TestGF::logFileAndLine() {
    // Held for the whole case; the log files are read back from session().logpfad() while it
    // lives.
    VelmoTest::TempDataRoot root;
    QCOMPARE(TGF::logFileName(QDate(2024, 3, 7)), QStringLiteral("2024_03_07.txt"));
    QCOMPARE(TGF::logLine(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)), QStringLiteral("text")),
             QStringLiteral("07.03.2024 14:05:09 text"));
    Clock::setFixed(QDateTime(QDate(2024, 3, 7), QTime(23, 59, 59)));
    TGF::writelogentry(QStringLiteral("eins"));
    TGF::writelogentry(QStringLiteral("zwei"));
    Clock::setFixed(QDateTime(QDate(2024, 3, 8), QTime(0, 0, 1)));
    TGF::writelogentry(QStringLiteral("drei"));
    // Reset before the files are read so the pinned time does not carry into later cases.
    Clock::reset();
    QFile a(session().logpfad() + QStringLiteral("2024_03_07.txt"));
    QVERIFY(a.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(a.readAll()),
             QStringLiteral("07.03.2024 23:59:59 eins\n07.03.2024 23:59:59 zwei\n"));
    QFile b(session().logpfad() + QStringLiteral("2024_03_08.txt"));
    QVERIFY(b.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(b.readAll()), QStringLiteral("08.03.2024 00:00:01 drei\n"));
}

// The log folder is removed first, so writelogentry must neither fail nor recreate the folder; the
// entry is simply dropped.
void TestGF::logWithoutFolderIsSilent() {
    VelmoTest::TempDataRoot root;
    QDir(session().logpfad()).removeRecursively();
    TGF::writelogentry(QStringLiteral("lost")); // must not throw or create anything
    QVERIFY(!QFile::exists(session().logpfad()));
}

// Only the Mitarbeiter form gets the user name appended after a hyphen; every other listed form
// uses its own name as the section, whatever the user.
void TestGF::geometrySection_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("expected");
    QTest::newRow("per user") << "Mitarbeiter" << "Mitarbeiter-anna";
    QTest::newRow("main window") << "Form1" << "Form1";
    QTest::newRow("staff list") << "Personalliste" << "Personalliste";
    QTest::newRow("forms folder") << "FormularSammlung" << "FormularSammlung";
    QTest::newRow("vacation plan") << "Urlaubsplan" << "Urlaubsplan";
}

void TestGF::geometrySection() {
    QFETCH(QString, form);
    QFETCH(QString, expected);
    QCOMPARE(TGF::geometrySection(form, QStringLiteral("anna")), expected);
}

// FormCreate runs twice around a direct write to the settings file, so the second run must read
// the file again: drucker2 turns false while drucker1 keeps its default of true. The weekday
// checks pin German day names for a Sunday and the following Saturday.
void TestGF::flagsDefaultTrue() {
    VelmoTest::TempDataRoot root;
    TGF::FormCreate();
    const Options &o = session().einstellungenini();
    QVERIFY(o.drucker1() && o.drucker2() && o.personGruss() && o.datensicherung());
    QCOMPARE(TimeRecording::weekdayName(QDate(2026, 12, 13)), QStringLiteral("Sonntag"));
    QCOMPARE(TimeRecording::weekdayName(QDate(2026, 12, 19)), QStringLiteral("Samstag"));
    // The upper-case section name still reaches the Aktualisierung section, because IniFile
    // matches section and key names without regard to case (see iniBasics).
    session().einstellungenini().file()->writeBool(QStringLiteral("AKTUALISIERUNG"), QStringLiteral("drucker2"), false);
    TGF::FormCreate();
    QVERIFY(session().einstellungenini().drucker1() && !session().einstellungenini().drucker2());
}

// An Options on a path with no file yields the defaults: every flag true, interval "10", and the
// backup path falling back to the argument given. Each print job gets one original, no copy and
// the copy text "Kopie". The time range is open on both ends and covers all entries.
void TestGF::optionsDefaults() {
    QTemporaryDir dir;
    const Options o(dir.path() + QStringLiteral("/Aktualisierung.INI")); // the file does not exist
    QVERIFY(o.drucker1() && o.drucker2() && o.personGruss() && o.datensicherung());
    QCOMPARE(o.aktualisierungsintervall(), QStringLiteral("10"));
    QCOMPARE(o.datensicherungspfad(QStringLiteral("/daten/")), QStringLiteral("/daten/"));
    QVERIFY(!o.dokuvn());
    QVERIFY(!o.alterProxyPasswort());
    const Options::Pdf pdf = o.pdf();
    QVERIFY(!pdf.embeddedFonts && pdf.printOptimized && !pdf.background && pdf.compressed);
    QCOMPARE(o.kopien(QStringLiteral("Liste")), 1);
    const Options::Druckkopien d = o.druckkopien(QStringLiteral("Liste"));
    QCOMPARE(d.anzahlOriginale, 1);
    QCOMPARE(d.anzahlKopien, 0);
    QCOMPARE(d.textKopien, QStringLiteral("Kopie"));
    const Options::Zeiterfassung z = o.zeiterfassung();
    QVERIFY(!z.datumVon.isValid() && !z.datumBis.isValid() && z.alle);

    // Without a file the flags are not read yet and nothing is written.
    Options none;
    QVERIFY(!none.isOpen() && !none.drucker1() && !none.datensicherung());
    // With no file behind it, a setter reports false because nothing can be written.
    QVERIFY(!none.setDrucker1(true));
    QVERIFY(none.drucker1()); // the run's flag still changes
    QVERIFY(!none.setBasisadresse(QStringLiteral("https://x.example/")));
}

// Each setter writes the section and key that the file has always used; a new object
// on the same file reads the value back.
void TestGF::optionsKeys() {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Aktualisierung.INI");
    Options o(file);
    QVERIFY(o.setDrucker1(false) && o.setDrucker2(false) && o.setPersonGruss(false) && o.setDatensicherung(false));
    QVERIFY(o.setAktualisierungsintervall(QStringLiteral("0")));
    QVERIFY(o.setProxyServer(QStringLiteral("proxy:3128")) && o.setProxyUser(QStringLiteral("pu")));
    QVERIFY(o.setLetzterBenutzer(QStringLiteral("anna")));
    QVERIFY(o.setBasisadresse(QStringLiteral("https://vorlagen.example/")));
    QVERIFY(o.setDokuvn(true));
    // The Pdf aggregate is filled in declaration order, so the four booleans map to EmbeddedFonts,
    // PrintOptimized, Background and Compressed, as the table below expects.
    QVERIFY(o.setPdf({true, false, true, false}));
    QVERIFY(o.setKopien(QStringLiteral("Liste"), 3));
    // setKopien rejects an empty job name, so only the Liste entry is expected under KOPIEN
    // afterwards.
    QVERIFY(!o.setKopien(QString(), 3));
    // Druckkopien fields in order: originals, copies, printer for originals, printer for copies,
    // text for originals, text for copies; they are stored under a section named after the job.
    QVERIFY(o.setDruckkopien(QStringLiteral("Bogen"), {2, 1, QStringLiteral("A"), QStringLiteral("B"),
                                                       QStringLiteral("Original"), QStringLiteral("Kopie")}));
    // Dates are stored in dd.MM.yyyy form and the alle flag as 0 or 1.
    QVERIFY(o.setZeiterfassung({QDate(2026, 1, 1), QDate(2026, 12, 31), false}));

    // A raw IniFile checks the on-disk spelling of each section and key; "<fehlt>" as the default
    // makes a missing key fail the comparison visibly.
    const IniFile ini(file);
    const QList<std::array<const char *, 3>> expected = {
        {"Aktualisierung", "Drucker1", "0"},
        {"Aktualisierung", "Drucker2", "0"},
        {"Aktualisierung", "PersonGruss", "0"},
        {"Aktualisierung", "Datensicherung", "0"},
        {"Aktualisierung", "Aktualisierungsintervall", "0"},
        {"PS", "Server", "proxy:3128"},
        {"PS", "User", "pu"},
        {"start", "LU", "anna"},
        {"Web", "Basisadresse", "https://vorlagen.example/"},
        {"dokuvorlagenname", "dokuvn", "1"},
        {"PDF", "EmbeddedFonts", "1"},
        {"PDF", "PrintOptimized", "0"},
        {"PDF", "Background", "1"},
        {"PDF", "Compressed", "0"},
        {"KOPIEN", "Liste", "3"},
        {"Bogen", "AnzahlOriginale", "2"},
        {"Bogen", "AnzahlKopien", "1"},
        {"Bogen", "DruckerOriginale", "A"},
        {"Bogen", "DruckerKopien", "B"},
        {"Bogen", "TextOriginale", "Original"},
        {"Bogen", "TextKopien", "Kopie"},
        {"Zeiterfassung", "Datumvon", "01.01.2026"},
        {"Zeiterfassung", "Datumbis", "31.12.2026"},
        {"Zeiterfassung", "ALLE", "0"},
    };
    for (const auto &[section, key, value] : expected)
        QCOMPARE(ini.readString(QLatin1String(section), QLatin1String(key), QStringLiteral("<fehlt>")),
                 QString::fromUtf8(value));

    // A second Options on the same file proves the values survive reopening rather than only
    // living in o's memory.
    const Options back(file);
    QVERIFY(!back.drucker1() && !back.drucker2() && !back.personGruss() && !back.datensicherung());
    QCOMPARE(back.proxyServer(), QStringLiteral("proxy:3128"));
    QCOMPARE(back.letzterBenutzer(), QStringLiteral("anna"));
    QVERIFY(back.dokuvn());
    QCOMPARE(back.kopien(QStringLiteral("Liste")), 3);
    QCOMPARE(back.druckkopien(QStringLiteral("Bogen")).textKopien, QStringLiteral("Kopie"));
    QCOMPARE(back.zeiterfassung().datumBis, QDate(2026, 12, 31));
    QVERIFY(!back.zeiterfassung().alle);

    // An older version's proxy password is handed over once, then gone.
    IniFile(file).writeString(QStringLiteral("PS"), QStringLiteral("PPP"), QStringLiteral("geheim"));
    // back was created before the PPP key was written yet still sees it, so alterProxyPasswort
    // reads the file on each call.
    QCOMPARE(back.alterProxyPasswort().value_or(QString()), QStringLiteral("geheim"));
    // A temporary Options removes the key; back then reports nothing, again because it reads the
    // file afresh.
    Options(file).dropAlterProxyPasswort();
    QVERIFY(!back.alterProxyPasswort());
}

// a and b are two objects on one file, and a write through one is visible to the other. Section
// and key names match without case, while the spelling first written is kept: readSections still
// returns Sektion after b wrote "sektion".
void TestGF::iniBasics() {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/x.ini");
    IniFile a(file), b(file);
    // The file does not exist yet, so each read returns the default passed in.
    QCOMPARE(a.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("def")), QStringLiteral("def"));
    QCOMPARE(a.readBool(QStringLiteral("S"), QStringLiteral("k"), true), true);
    QVERIFY(a.writeString(QStringLiteral("Sektion"), QStringLiteral("Schluessel"), QStringLiteral("Wert ä")));
    QCOMPARE(b.readString(QStringLiteral("SEKTION"), QStringLiteral("schluessel")), QStringLiteral("Wert ä"));
    QVERIFY(b.writeInteger(QStringLiteral("sektion"), QStringLiteral("SCHLUESSEL"), 42));
    QCOMPARE(a.readInteger(QStringLiteral("Sektion"), QStringLiteral("Schluessel")), 42);
    QCOMPARE(a.readSections(), QStringList{QStringLiteral("Sektion")});
    QVERIFY(a.deleteKey(QStringLiteral("sektion"), QStringLiteral("schluessel")));
    QVERIFY(!b.valueExists(QStringLiteral("Sektion"), QStringLiteral("Schluessel")));
}

// The file starts with CRLF lines the key parser does not own: a comment before any section, a
// loose line, a comment inside [A], and a line without '='. After a key write and a section
// replacement, all of these lines must remain in place. New entries follow them, with CRLF line
// ends.
void TestGF::iniKeepsForeignLines() {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/x.ini");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("; Kopf\r\nlose Zeile\r\n[A]\r\n; zu k\r\nk = wert \r\nohne Gleich\r\n[B]\r\nx=1\r\n");
    f.close();
    IniFile ini(file);
    // The spaces around '=' and the trailing space after the value are trimmed on read.
    QCOMPARE(ini.readString(QStringLiteral("A"), QStringLiteral("k")), QStringLiteral("wert"));
    QVERIFY(ini.writeString(QStringLiteral("B"), QStringLiteral("y"), QStringLiteral("2")));
    // replaceSection rewrites only the key lines of [A]: k=neu ends up after the kept comment and
    // the line without '=', as the expected text below shows.
    QVERIFY(ini.replaceSection(QStringLiteral("A"), {{QStringLiteral("k"), QStringLiteral("neu")}}));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    f.close();
    for (const char *kept :
         {"; Kopf\r\nlose Zeile\r\n[A]\r\n; zu k\r\nohne Gleich\r\nk=neu\r\n", "[B]\r\nx=1\r\ny=2\r\n"})
        QVERIFY2(text.contains(kept), text.constData());
    // readSection lists only keys, not the comment or the line without '='.
    QCOMPARE(ini.readSection(QStringLiteral("A")), QStringList{QStringLiteral("k")});
    // Names that would make another section or key are refused; the file stays.
    QVERIFY(!ini.writeString(QStringLiteral("C]\r\n[D"), QStringLiteral("k"), QStringLiteral("v")));
    QVERIFY(!ini.writeString(QStringLiteral("C\nD"), QStringLiteral("k"), QStringLiteral("v")));
    QVERIFY(!ini.writeString(QStringLiteral("C"), QStringLiteral("a=b"), QStringLiteral("v")));
    QVERIFY(!ini.writeString(QStringLiteral("C"), QStringLiteral("a\nb"), QStringLiteral("v")));
    // The refused writes added no section C or D, so only A and B remain.
    QCOMPARE(ini.readSections(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// Four forked children each write 15 keys into a section of their own in one shared file at the
// same time. Every key must survive, so a write that rewrote the file from a stale copy would lose
// another child's keys. Each child leaves with _exit, which skips the exit handlers copied from
// the parent. Its exit code reports whether every write returned true.
void TestGF::iniTwoProcesses() {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/shared.ini");
    const int kids = 4, keys = 15;
    QList<pid_t> pids;
    for (int k = 0; k < kids; ++k) {
        const pid_t pid = fork();
        if (pid == 0) {
            IniFile ini(file);
            bool ok = true;
            for (int i = 0; i < keys; ++i)
                ok &= ini.writeInteger(QStringLiteral("P%1").arg(k), QStringLiteral("K%1").arg(i), i);
            _exit(ok ? 0 : 1);
        }
        pids << pid;
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child whose writes failed exits with 1; afterwards all 4 × 15 = 60 values are read
        // back, with -1 as the default for a lost key.
        QCOMPARE(WEXITSTATUS(status), 0);
    }
    IniFile ini(file);
    for (int k = 0; k < kids; ++k)
        for (int i = 0; i < keys; ++i)
            QCOMPARE(ini.readInteger(QStringLiteral("P%1").arg(k), QStringLiteral("K%1").arg(i), -1), i);
}

void TestGF::iniCp1252Fallback() {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/old.ini");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The bytes 0xFC and 0x80 are not valid UTF-8, so reading must fall back to Windows-1252; the
    // section and key are then looked up in lower case.
    f.write(QByteArray("[Firma]\r\nOrt=M\xFC" "nchen \x80\r\n"));
    f.close();
    IniFile ini(file);
    QCOMPARE(ini.readString(QStringLiteral("firma"), QStringLiteral("ort")), QStringLiteral("München €"));
    QCOMPARE(Cp1252::encode(QStringLiteral("Österreich €")), QByteArray("\xD6sterreich \x80"));
}

// Four holidays are inserted: one not counted and one without a GUID. Only the counted ones with a
// GUID ({A}, {B}) must appear as TerminArt 5 appointments with that GUID as UID. The earlier
// TerminArt 5 entry {OLD} must vanish, while the ordinary appointment {X} stays.
void TestGF::feiertageInKalender() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    // Inserts one FeiertagNamen row; guid is a QVariant so a row can also carry the database NULL
    // from Db::nullText.
    auto addHoliday = [&](QDate d, const QString &name, bool counted, const QVariant &guid) {
        Db::run(db, QStringLiteral("INSERT INTO FeiertagNamen (Datum, Feiertagsname, beruecksichtigen, TerminGUID) "
                                   "VALUES (?, ?, ?, ?)"),
                {Db::dateValue(d), name, counted, guid});
    };
    addHoliday(QDate(2024, 1, 1), QStringLiteral("Neujahr"), true, QStringLiteral("{A}"));
    addHoliday(QDate(2024, 5, 1), QStringLiteral("Tag der Arbeit"), true, QStringLiteral("{B}"));
    addHoliday(QDate(2024, 8, 15), QStringLiteral("Mariä Himmelfahrt"), false, QStringLiteral("{C}"));
    addHoliday(QDate(2024, 10, 31), QStringLiteral("Reformationstag"), true, Db::nullText());
    Db::run(db, QStringLiteral("INSERT INTO TermineNeu (UID, TerminArt, Betreff) VALUES ('{X}', 0, 'Termin')"));
    Db::run(db, QStringLiteral("INSERT INTO TermineNeu (UID, TerminArt, Betreff) VALUES ('{OLD}', 5, 'alt')"));

    // Two rounds show the copy is repeatable: the second run must again give exactly {A} and {B},
    // not duplicates.
    for (int round = 0; round < 2; ++round) {
        TGF::FeiertageInKalender(db);
        QSqlQuery q = Db::run(db, QStringLiteral("SELECT UID, Beginn, Ende, Betreff, Color, AllDayEventOutlook, "
                                                 "Artikelnummer, Shape FROM TermineNeu WHERE TerminArt = 5 ORDER BY UID"));
        QStringList uids;
        while (q.next()) {
            uids << q.value(0).toString();
            // For {B} the test pins every written field: 07:00 to 07:15 on the holiday's day,
            // flagged all-day, with the fixed color, article number and shape values shown.
            if (q.value(0).toString() == QLatin1String("{B}")) {
                QCOMPARE(Db::toDateTime(q.value(1)), QDateTime(QDate(2024, 5, 1), QTime(7, 0)));
                QCOMPARE(Db::toDateTime(q.value(2)), QDateTime(QDate(2024, 5, 1), QTime(7, 15)));
                QCOMPARE(q.value(3).toString(), QStringLiteral("Tag der Arbeit"));
                QCOMPARE(q.value(4).toInt(), 65535);
                QCOMPARE(q.value(5).toBool(), true);
                QCOMPARE(q.value(6).toString(), QStringLiteral("0"));
                QCOMPARE(q.value(7).toInt(), 1);
            }
        }
        QCOMPARE(uids, (QStringList{QStringLiteral("{A}"), QStringLiteral("{B}")}));
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TermineNeu WHERE TerminArt = 0")).toInt(), 1);
    }

    // A failing insert (the GUID collides with an ordinary appointment) keeps the old entries.
    addHoliday(QDate(2024, 12, 25), QStringLiteral("1. Weihnachtstag"), true, QStringLiteral("{X}"));
    // The GUID {X} collides with the ordinary appointment's UID, so FeiertageInKalender throws
    // Db::Error.
    QVERIFY_THROWS_EXCEPTION(Db::Error, TGF::FeiertageInKalender(db));
    // Two rows mean the removal of the old holiday entries did not persist when the insert failed.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TermineNeu WHERE TerminArt = 5")).toInt(), 2);
}

// Builds main with a QCoreApplication, so the cases run without a GUI.
QTEST_GUILESS_MAIN(TestGF)
#include "test_gf.moc"
#include "data/kalenderfeiertage.h"
