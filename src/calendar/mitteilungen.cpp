/*
 * Backs the message board: it fills read-only datasets with enabled staff, received messages, sent
 * messages and a message's recipients, sends a message, and marks a received copy as read. Each
 * open function sets up its dataset, opens it and moves to the first row. A message is one
 * MSGBoard row plus one MSGBoardSub row per recipient, joined by MSGBoardID. The read mark is
 * written only while the stored read time still matches the one the caller saw.
 */
#include "calendar/mitteilungen.h"

#include "base/guid.h"
#include "base/typed.h"
#include "data/schema_catalogue.h"

namespace Calendar::Messages {

QString keinEmpfaengerText() {
    return QStringLiteral("kein empfänger gewählt");
}

// Anything that is not a whole number after trimming gives 0, for example " 42 " gives 42 and "4a"
// gives 0.
int personalnummerOf(const QString &text) {
    bool ok = false;
    const int nr = text.trimmed().toInt(&ok);
    return ok ? nr : 0;
}

// Lists only enabled staff, in German order of last and first name, with the number breaking ties
// between equal names.
void openBenutzer(Dataset &ds) {
    ds.setReadOnly(true);
    ds.setKeyColumns({QStringLiteral("Personalnummer")});
    ds.setQuery(QStringLiteral("SELECT Nachname, Vorname, Personalnummer, Enabled FROM Personal "
                               "WHERE Enabled = ? ORDER BY ") +
                    Db::germanOrder(ds.database(), QStringLiteral("Nachname, Vorname")) +
                    QStringLiteral(", Personalnummer"),
                {true});
    ds.open();
    ds.first();
}

// When no Personal row has this number, the number is kept and both names stay empty, without an
// error.
Benutzer benutzer(const QSqlDatabase &db, int personalnummer) {
    Benutzer b;
    b.personalnummer = personalnummer;
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Nachname, Vorname FROM Personal WHERE Personalnummer = ?"),
                          {personalnummer});
    if (q.next()) {
        b.nachname = q.value(0).toString();
        b.vorname = q.value(1).toString();
    }
    return b;
}

void openErhalten(Dataset &ds, int personalnummer) {
    ds.setReadOnly(true);
    ds.setKeyColumns({QStringLiteral("MSGBoardSubID")});
    // Unread rows first on both engines: SQLite sorts NULL first, PostgreSQL last.
    ds.setQuery(
        QStringLiteral(
            "SELECT MSGBoardSub.MSGBoardSubID, MSGBoardSub.ToPersonalnummer, MSGBoardSub.ToNachname, "
            "MSGBoardSub.ToVorname, MSGBoardSub.DatumGelesen, MSGBoard.Datum, MSGBoard.FromPersonalnummer, "
            "MSGBoard.FromNachname, MSGBoard.FromVorname, MSGBoard.Betreff, MSGBoard.Notiz "
            "FROM MSGBoardSub LEFT OUTER JOIN MSGBoard ON MSGBoardSub.MSGBoardID = MSGBoard.ID "
            "WHERE MSGBoardSub.ToPersonalnummer = ? "
            "ORDER BY CASE WHEN MSGBoardSub.DatumGelesen IS NULL THEN 0 ELSE 1 END, MSGBoardSub.DatumGelesen, "
            "MSGBoard.Datum, MSGBoardSub.MSGBoardSubID"),
        {personalnummer});
    ds.setFieldKind(QStringLiteral("Datum"), Dataset::Kind::DateTime);
    ds.setFieldKind(QStringLiteral("DatumGelesen"), Dataset::Kind::DateTime);
    ds.setFieldKind(QStringLiteral("FromPersonalnummer"), Dataset::Kind::Integer);
    ds.open();
    ds.first();
}

// Newest first; ID orders messages that share the same Datum.
void openGesendet(Dataset &ds, int personalnummer) {
    ds.setReadOnly(true);
    ds.setKeyColumns({QStringLiteral("ID")});
    ds.setWhere(QStringLiteral("FromPersonalnummer = ?"), {personalnummer});
    ds.setOrderBy(QStringLiteral("Datum DESC, ID"));
    ds.open();
    ds.first();
}

// messageId is the MSGBoard ID; the recipients are sorted by name in German order, then by number.
void openEmpfaenger(Dataset &ds, const QString &messageId) {
    ds.setReadOnly(true);
    ds.setKeyColumns({QStringLiteral("MSGBoardSubID")});
    ds.setWhere(QStringLiteral("MSGBoardID = ?"), {messageId});
    ds.setGermanOrderBy(QStringLiteral("ToNachname, ToVorname"), QStringLiteral("ToPersonalnummer"));
    ds.open();
    ds.first();
}

namespace {
// Empty texts are stored as NULL, as every save path does.
QVariant textOrNull(const QString &s) {
    return s.isEmpty() ? Db::nullText() : QVariant(s);
}
} // namespace

// Both refusals are thrown before anything is written. A given msg.id is kept and a missing one
// gets a new GUID. The commit comes only after the message row and every recipient row, and the
// returned value is the message's ID.
QString senden(const QSqlDatabase &db, Mitteilung msg, const QList<Benutzer> &an) {
    if (an.isEmpty())
        throw DatasetRefused(keinEmpfaengerText());
    // The subject is one line, and never cut.
    msg.betreff = Typed::oneLine(msg.betreff);
    if (const QString tooLong = Schema::textTooLong(QStringLiteral("MSGBoard"), QStringLiteral("Betreff"), msg.betreff);
        !tooLong.isEmpty())
        throw DatasetRefused(tooLong);
    if (msg.id.isEmpty())
        msg.id = newGuid();
    Db::Transaction tx(db);
    Db::run(db,
            QStringLiteral("INSERT INTO MSGBoard (ID, Datum, FromPersonalnummer, FromNachname, FromVorname, "
                           "Betreff, Notiz) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {msg.id, Db::dateTimeValue(msg.datum), msg.von.personalnummer, textOrNull(msg.von.nachname),
             textOrNull(msg.von.vorname), textOrNull(msg.betreff), textOrNull(msg.notiz)});
    // Recipients are not deduplicated, so a user listed twice gets two rows, each with its own
    // GUID.
    for (const Benutzer &b : an)
        Db::run(db,
                QStringLiteral("INSERT INTO MSGBoardSub (MSGBoardSubID, MSGBoardID, ToPersonalnummer, ToNachname, "
                               "ToVorname) VALUES (?, ?, ?, ?, ?)"),
                {newGuid(), msg.id, b.personalnummer, textOrNull(b.nachname), textOrNull(b.vorname)});
    tx.commit();
    return msg.id;
}

void alsGelesenMarkieren(const QSqlDatabase &db, const QString &subId, const QVariant &gelesenAlt,
                         const QDateTime &when) {
    // The order of these values follows the placeholders: first the new time, then the row ID,
    // then whatever unchangedCondition appends for its own check.
    QVariantList params{Db::dateTimeValue(when), subId};
    // A missing or NULL gelesenAlt becomes an empty QDateTime, so an unread row is compared
    // against that value.
    const QString still = Db::unchangedCondition(
        db, QStringLiteral("DatumGelesen"), Db::Compare::DateTime,
        Db::dateTimeValue(gelesenAlt.isValid() && !gelesenAlt.isNull() ? Db::toDateTime(gelesenAlt) : QDateTime()),
        &params);
    QSqlQuery q = Db::run(db,
                          QStringLiteral("UPDATE MSGBoardSub SET DatumGelesen = ? WHERE MSGBoardSubID = ? AND ") +
                              still,
                          params);
    // Zero rows affected means the read time was changed meanwhile or the row no longer exists, so
    // the caller gets an error instead of a silent overwrite.
    if (q.numRowsAffected() < 1)
        throw Db::Error(Db::changedElsewhereMessage());
}

} // namespace Calendar::Messages
