/*
 * Applies the business rules of an employee row and of a contact-log row to a QVariantMap keyed by
 * column name. It touches no database beyond the date and time conversions of Db. field, text and
 * setField give access that ignores case, so rows read with lower-case column names and rows built
 * here with mixed-case names are handled alike. newRowDefaults fills a new row, and
 * checkBeforePost and then beforePost run before each store. The address helpers build the text
 * block kept in AdresseBild; the other functions copy values between rows or derive the contact
 * duration.
 */
#include "personnel/employee.h"

#include "base/servicemonths.h"

#include "base/guid.h"
#include "common/protokoll.h"
#include "data/db.h"

#include <cstdlib>

namespace Employee {

namespace {
// Line separator of the address block built by adressebilden.
const QString crlf = QStringLiteral("\r\n");

// Reads a date column without regard to case and converts it with Db::toDate; a missing column
// hands a null variant to the conversion.
QDate dateField(const Row &row, const QString &name) {
    return Db::toDate(field(row, name));
}
} // namespace

// Tries the exact key first, which is one map lookup, and only then scans every key ignoring case.
// With two keys differing only by case the exact one wins, else the first in the map's sorted key
// order; an absent column gives an invalid QVariant.
QVariant field(const Row &row, const QString &name) {
    auto it = row.constFind(name);
    if (it != row.constEnd())
        return it.value();
    for (auto i = row.constBegin(); i != row.constEnd(); ++i)
        if (i.key().compare(name, Qt::CaseInsensitive) == 0)
            return i.value();
    return {};
}

// A missing or null column reads as an empty string, so callers can concatenate without checks.
QString text(const Row &row, const QString &name) {
    const QVariant v = field(row, name);
    return v.isNull() ? QString() : v.toString();
}

// Writes to an existing key that matches only without case instead of adding a second one: with a
// row holding "strasse", setField(row, "Strasse", v) replaces that value and the row keeps one
// key. An exact match or no match at all falls through to insert, which overwrites or adds under
// name.
void setField(Row &row, const QString &name, const QVariant &value) {
    if (!row.contains(name))
        for (auto i = row.begin(); i != row.end(); ++i)
            if (i.key().compare(name, Qt::CaseInsensitive) == 0) {
                i.value() = value;
                return;
            }
    row.insert(name, value);
}

int monthsOfService(const QDate &entry, const QDate &end) { return ServiceMonths::between(entry, end); }

// An invalid Austrittsdatum (absent, null or not convertible) counts as still employed, so the
// count runs to today.
int monthsOfService(const Row &row, const QDate &today) {
    const QDate leaving = dateField(row, QStringLiteral("Austrittsdatum"));
    return monthsOfService(dateField(row, QStringLiteral("Eintrittsdatum")),
                           leaving.isValid() ? leaving : today);
}

// Every call draws a new GUID, so each new row gets its own PersonalGUID.
Row newRowDefaults(const QDateTime &now, const QString &user) {
    Row r;
    r.insert(QStringLiteral("PersonalGUID"), newGuid());
    r.insert(QStringLiteral("Enabled"), true);
    // Only the time of day varies here; the date part is the fixed day written in the code, and
    // the day itself goes to CreatedDate.
    r.insert(QStringLiteral("CreatedTime"), QDateTime(QDate(1899, 12, 30), now.time()));
    r.insert(QStringLiteral("CreatedDate"), now.date());
    r.insert(QStringLiteral("GebKal"), true);
    r.insert(QStringLiteral("Laenderkennzeichen"), false);
    // Lookup columns start at the placeholder entry; ensurePlaceholders adds that entry to the
    // list tables when it is missing.
    for (const char *c : {"Arbeitsgruppe", "Abteilung", "Betriebsstaette", "Geschlecht", "Familienstand",
                          "Taetigkeit", "BezeichnungArbeitsplan"})
        r.insert(QLatin1String(c), QString::fromLatin1(placeholder));
    r.insert(QStringLiteral("Urlaubsanspruch"), false);
    for (const char *c : {"UrlaubsanspruchTage", "PersonalnummerVG", "Zahl_der_Kinder", "Stundensatz",
                          "StundensatzIntern", "kmSatz", "LimitBestellung"})
        r.insert(QLatin1String(c), 0);
    r.insert(QStringLiteral("Eintrittsdatum"), now.date());
    r.insert(QStringLiteral("aktiv"), true);
    r.insert(QStringLiteral("Mitarbeiterkreis"), 1);
    r.insert(QStringLiteral("Zeitarbeiter"), false);
    r.insert(QStringLiteral("Betriebszugehörigkeit"), 0);
    r.insert(QStringLiteral("keine Auswertung Gehalt"), false);
    for (const QString &c :
         {QStringLiteral("FaktorUG"), QStringLiteral("Stundenlohn"), QStringLiteral("VL"),
          QStringLiteral("Sachbezüge"), QStringLiteral("Grundvergütung"), QStringLiteral("Arbeitskleidung"),
          QStringLiteral("Vorschuß_Auszahlung"), QStringLiteral("Vorschuß_Abzug"),
          QStringLiteral("Urlaubszulage"), QStringLiteral("Monatsgrundentgelt"),
          QStringLiteral("Weihnachtsgeld"), QStringLiteral("Gratifikation"), QStringLiteral("Pensionskasse"),
          QStringLiteral("PensionskasseAG"), QStringLiteral("UrlaubsgeldMK2")})
        r.insert(c, 0);
    for (const char *c :
         {"EmailkopieServer", "EmailAuthent", "Emailbestaetigung", "beiEmailEmpfangmiteinbeziehen",
          "EmailPool", "EmailPOPSSL", "EmailSMTPSSL", "EmailPostausgangAktiv", "Servicetechniker"})
        r.insert(QLatin1String(c), false);
    r.insert(QStringLiteral("EmailPopPort"), 110);
    r.insert(QStringLiteral("EmailSMTPPort"), 25);
    // The change log starts with the entry Protokoll::neu makes for this time and user; beforePost
    // appends a line on each store.
    r.insert(QStringLiteral("Protokoll"), Protokoll::neu(now, user));
    return r;
}

// Example: " 42 " is trimmed and passes, while "" or blanks give the request for a number. "12a",
// "0" and "40000" all give the range message, the first because toInt fails. An empty return means
// the row may be stored.
QString checkBeforePost(const Row &row) {
    const QVariant nr = field(row, QStringLiteral("Personalnummer"));
    if (nr.isNull() || nr.toString().trimmed().isEmpty())
        return QStringLiteral("Bitte geben Sie eine Personalnummer ein.");
    bool ok = false;
    const int n = nr.toString().trimmed().toInt(&ok);
    if (!ok || n < 1 || n > maxPersonalnummer)
        return QStringLiteral("Die Personalnummer muss eine ganze Zahl von 1 bis %1 sein.")
            .arg(maxPersonalnummer);
    return {};
}

// Months of service are recomputed on each store, so they follow today's date or a newly entered
// leaving date. Each call appends one Protokoll::zeile line to the existing log text.
void beforePost(Row &row, const QDateTime &now, const QString &user) {
    setField(row, QStringLiteral("Betriebszugehörigkeit"), monthsOfService(row, now.date()));
    setField(row, QStringLiteral("Protokoll"),
             text(row, QStringLiteral("Protokoll")) + Protokoll::zeile(now, user));
}

// Upper-cases each run of text between sharp s characters and copies each sharp s unchanged. The
// loop goes one step past the end so the last run is flushed: "Straße" gives "STRA", then "ß",
// then "E", so "STRAßE". An empty string returns empty.
QString upperKeepSharpS(const QString &s) {
    QString out;
    out.reserve(s.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s.at(i) == QChar(0x00DF)) {
            out += s.mid(start, i - start).toUpper();
            if (i < s.size())
                out += s.at(i);
            start = i + 1;
        }
    }
    return out;
}

QString adressebilden(const Row &row) {
    const QString anrede = text(row, QStringLiteral("Adressanrede"));
    const QString vorname = text(row, QStringLiteral("Vorname"));
    const QString zeile2 = text(row, QStringLiteral("Adresszeile2"));
    const QString zeile3 = text(row, QStringLiteral("Adresszeile3"));
    QString a;
    // Salutation and first name appear only with at least two characters, so a one-letter entry is
    // left out.
    if (anrede.size() >= 2)
        a += anrede + crlf;
    if (vorname.size() >= 2)
        a += vorname + u' ';
    // The surname line is always written, even when empty.
    a += text(row, QStringLiteral("Nachname")) + crlf;
    if (!zeile2.isEmpty())
        a += zeile2 + crlf;
    if (!zeile3.isEmpty())
        a += zeile3 + crlf;
    a += text(row, QStringLiteral("Strasse")) + crlf;
    const QString plz = text(row, QStringLiteral("Postleitzahl"));
    const QString ort = text(row, QStringLiteral("Ort"));
    // With Laenderkennzeichen set, town and country are upper-cased and the country ends the block
    // without a trailing CR LF. For example, "1010", "Wien" and "Österreich" give "1010
    // WIEN\r\nÖSTERREICH". Otherwise the block ends with the postcode, the town and CR LF.
    if (field(row, QStringLiteral("Laenderkennzeichen")).toBool())
        a += plz + u' ' + upperKeepSharpS(ort) + crlf + upperKeepSharpS(text(row, QStringLiteral("Land")));
    else
        a += plz + u' ' + ort + crlf;
    return a;
}

void updateAdresseBild(Row &row) {
    // The block is derived from the row, so cutting it to the column loses nothing.
    setField(row, QStringLiteral("AdresseBild"), adressebilden(row).left(adresseBildWidth));
}

// The list is kept in lower case and the column name is lowered before the lookup, so "Nachname"
// and "NACHNAME" both match.
bool rebuildsAddress(const QString &column) {
    static const QStringList columns{QStringLiteral("nachname"),
                                     QStringLiteral("vorname"),
                                     QStringLiteral("adresszeile2"),
                                     QStringLiteral("adresszeile3"),
                                     QStringLiteral("strasse"),
                                     QStringLiteral("ort"),
                                     QStringLiteral("land"),
                                     QStringLiteral("laenderkuerzel"),
                                     QStringLiteral("adressanrede"),
                                     QStringLiteral("laenderkennzeichen"),
                                     QStringLiteral("steueridentifikationsnr"),
                                     QStringLiteral("rfid_nfcid")};
    return columns.contains(column.toLower());
}

// A null or invalid maximum means no employee yet and proposes 1; otherwise the proposal is one
// above it. 41 gives 42, while 32767 gives 32768, which fails with the message and leaves *number
// unchanged.
bool nextPersonalnummer(const QVariant &maxInUse, int *number, QString *message) {
    const int next = (maxInUse.isNull() || !maxInUse.isValid()) ? 1 : maxInUse.toInt() + 1;
    if (next > maxPersonalnummer) {
        *message = QStringLiteral("Die nächste Personalnummer wäre größer als %1. "
                                  "Bitte vergeben Sie eine freie Personalnummer von Hand.")
                       .arg(maxPersonalnummer);
        return false;
    }
    *number = next;
    return true;
}

// Works in milliseconds since midnight, divided by 3,600,000 per hour: 08:30 to 10:00 is 5,400,000
// ms, so 1.5. An end before the beginning gives a negative value.
double contactDuration(const QTime &begin, const QTime &end) {
    const int b = begin.isValid() ? begin.msecsSinceStartOfDay() : 0;
    const int e = end.isValid() ? end.msecsSinceStartOfDay() : 0;
    return double(e - b) / 3600000.0;
}

// Only the employee's number is set; other columns keep what the dataset gives a new row.
Row newContactRow(int personalnummer) {
    Row r;
    r.insert(QStringLiteral("Personalnummer"), personalnummer);
    return r;
}

// Stores the hours between GBeginn and GEnde in GDauerStunden, both times read without regard to
// case through Db::toTime.
void updateContactDuration(Row &row) {
    setField(row, QStringLiteral("GDauerStunden"),
             contactDuration(Db::toTime(field(row, QStringLiteral("GBeginn"))),
                             Db::toTime(field(row, QStringLiteral("GEnde")))));
}

// A missing source column writes a null value into the target.
void copyMailAccount(Row &row) {
    setField(row, QStringLiteral("EmailBenutzerKontoSMTP"), field(row, QStringLiteral("EmailBenutzerKonto")));
    setField(row, QStringLiteral("EmailBenutzerPasswortSMTP"),
             field(row, QStringLiteral("EmailBenutzerPasswort")));
}

// Day columns missing in the work plan are written as null into the employee row.
void copyWorkPlanHours(Row &row, const Row &workPlan) {
    for (const char *d : {"MO", "DI", "MI", "DO", "FR", "SA", "SO"})
        setField(row, QLatin1String(d), field(workPlan, QLatin1String(d)));
}

// Only the four address columns change; AdresseBild stays as it is until updateAdresseBild runs.
void applyPostcode(Row &row, const Row &plzRow) {
    setField(row, QStringLiteral("Postleitzahl"), field(plzRow, QStringLiteral("PLZ")));
    setField(row, QStringLiteral("Ort"), field(plzRow, QStringLiteral("Ort")));
    setField(row, QStringLiteral("Laenderkuerzel"), field(plzRow, QStringLiteral("Laenderkuerzel")));
    setField(row, QStringLiteral("Land"), field(plzRow, QStringLiteral("Land")));
}

} // namespace Employee
