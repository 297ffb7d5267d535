#pragma once
// Internal messages between the users: a message (MSGBoard) and one row per recipient
// (MSGBoardSub) that carries the recipient's time of reading.
#include "data/dataset.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace Calendar::Messages {

struct Benutzer {
    int personalnummer = 0;
    QString nachname;
    QString vorname;
};

struct Mitteilung {
    QString id; // braced GUID; a new one when empty
    QDateTime datum;
    Benutzer von;
    QString betreff;
    QString notiz;
};

// Shown when "Senden" finds no recipient.
QString keinEmpfaengerText();

// The logged-in user's number from its text form, or 0 when nobody is logged in.
int personalnummerOf(const QString &text);

// Users are the employees with an enabled login, by name (the recipient list).
void openBenutzer(Dataset &ds);
// A user's names by number; a default Benutzer with the number when there is none.
Benutzer benutzer(const QSqlDatabase &db, int personalnummer);

// The messages addressed to a user ("querymitteilungen"): unread first (oldest first),
// then by the time of reading, each group by the time of writing.
void openErhalten(Dataset &ds, int personalnummer);
// The messages a user sent, newest first ("queryliste").
void openGesendet(Dataset &ds, int personalnummer);
// The recipient rows of one message.
void openEmpfaenger(Dataset &ds, const QString &messageId);

// Stores the message and one recipient row per user in one transaction and returns the
// message's ID. No recipient: DatasetRefused with keinEmpfaengerText() and nothing stored.
// Any failure stores nothing (Db::Error).
QString senden(const QSqlDatabase &db, Mitteilung msg, const QList<Benutzer> &an);

// Marks a recipient row as read at `when`. `gelesenAlt` is the time of reading the
// window showed (invalid while unread): a row another workstation marked meanwhile is
// left as it is and Db::Error tells so.
void alsGelesenMarkieren(const QSqlDatabase &db, const QString &subId, const QVariant &gelesenAlt,
                         const QDateTime &when);

} // namespace Calendar::Messages
