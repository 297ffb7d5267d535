#include "data/kalenderfeiertage.h"

#include "data/db.h"

#include <QDateTime>

void TGF::FeiertageInKalender(const QSqlDatabase &db) {
    Db::Transaction tx(db);
    QSqlQuery sel = Db::run(db,
                            QStringLiteral("SELECT Datum, Feiertagsname, TerminGUID FROM FeiertagNamen "
                                           "WHERE beruecksichtigen = ? AND TerminGUID IS NOT NULL"),
                            {true});
    struct Row {
        QDate day;
        QString name;
        QString guid;
    };
    QList<Row> rows;
    while (sel.next())
        rows.append({Db::toDate(sel.value(0)), sel.value(1).toString(), sel.value(2).toString()});
    Db::run(db, QStringLiteral("DELETE FROM TermineNeu WHERE TerminArt = 5"));
    const QString ins = QStringLiteral(
        "INSERT INTO TermineNeu (TerminArt, Beginn, Ende, Betreff, Geburtstag, UID, Shape, Color, "
        "AllDayEventOutlook, TerminNotiz, Artikelnummer) VALUES (5, ?, ?, ?, ?, ?, 1, 65535, ?, ?, '0')");
    for (const Row &r : rows) {
        if (!r.day.isValid() || r.guid.isEmpty())
            continue;
        Db::run(db, ins,
                {Db::dateTimeValue(QDateTime(r.day, QTime(7, 0))), Db::dateTimeValue(QDateTime(r.day, QTime(7, 15))),
                 r.name, false, r.guid, true, r.name});
    }
    tx.commit();
}
