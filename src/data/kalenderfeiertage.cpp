#include "data/kalenderfeiertage.h"

#include "data/dataset.h"
#include "data/db.h"
#include "data/termine.h"

#include <QDateTime>
#include <QHash>

namespace {
// A holiday typed into a list counts unless it is unticked: an empty flag would leave it
// out of every day count without a word.
const bool g_holidayRulesRegistered = [] {
    Dataset::registerTableRules(QStringLiteral("FeiertagNamen"), [](Dataset &ds) {
        ds.addNewRowHook([](DatasetRow &r) { r.setValue(QStringLiteral("beruecksichtigen"), true); });
    });
    return true;
}();
} // namespace

void TGF::FeiertageInKalender(const QSqlDatabase &db) {
    Db::Transaction tx(db);
    struct Row {
        QDate day;
        QString name;
        QString guid;
    };
    QList<Row> rows;
    {
        // Gone before the writes: a prepared statement still open when a write fails could
        // not be freed inside the failed transaction on PostgreSQL.
        QSqlQuery sel = Db::run(db,
                                QStringLiteral("SELECT Datum, Feiertagsname, TerminGUID FROM FeiertagNamen "
                                               "WHERE beruecksichtigen = ? AND TerminGUID IS NOT NULL"),
                                {true});
        while (sel.next())
            rows.append({Db::toDate(sel.value(0)), sel.value(1).toString(), sel.value(2).toString()});
    }

    // The entries keep their keys (and with them their link to the calendar server): an
    // unchanged holiday stays untouched, a changed one is updated, a gone one deleted.
    QHash<QString, Termine::Termin> existing;
    for (const Termine::Termin &t :
         Termine::select(db, QStringLiteral("TerminArt = ?"), {int(Termine::KindFeiertag)}))
        existing.insert(t.uid, t);
    QList<Termine::Termin> added;
    for (const Row &r : rows) {
        if (!r.day.isValid() || r.guid.isEmpty())
            continue;
        const Termine::Termin want =
            Termine::generatedEntry(Termine::KindFeiertag, r.day, r.guid, r.name, Termine::kYellow);
        if (!existing.contains(r.guid)) {
            added.append(want);
            continue;
        }
        Termine::Termin have = existing.take(r.guid);
        if (have.beginn == want.beginn && have.ende == want.ende && have.betreff == want.betreff &&
            have.notiz == want.notiz && have.color == want.color && have.shape == want.shape &&
            have.allDay == want.allDay && !have.geburtstag && have.recurrency.isEmpty())
            continue;
        have.beginn = want.beginn;
        have.ende = want.ende;
        have.betreff = want.betreff;
        have.notiz = want.notiz;
        have.color = want.color;
        have.shape = want.shape;
        have.allDay = want.allDay;
        have.geburtstag = false;
        have.recurrency.clear();
        have.minTime = have.beginn;
        have.maxTime = have.ende;
        Termine::save(db, have, false);
    }
    for (const QString &uid : existing.keys())
        Db::run(db, QStringLiteral("DELETE FROM TermineNeu WHERE UID = ?"), {uid});
    Termine::insertGenerated(db, added);
    tx.commit();
}
