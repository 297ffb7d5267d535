#include "data/kalenderfeiertage.h"

#include "data/db.h"
#include "data/termine.h"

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
    QList<Termine::Termin> entries;
    for (const Row &r : rows) {
        if (!r.day.isValid() || r.guid.isEmpty())
            continue;
        entries.append(Termine::generatedEntry(Termine::KindFeiertag, r.day, r.guid, r.name, Termine::kYellow));
    }
    Termine::insertGenerated(db, entries);
    tx.commit();
}
