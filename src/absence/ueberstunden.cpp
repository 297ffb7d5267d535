#include "absence/ueberstunden.h"

#include "absence/absencerules.h"
#include "common/protokoll.h"
#include "data/db.h"

#include <QSqlQuery>

namespace Absence {

Ueberstunde newUeberstunde(int personalnummer, const QDateTime &now, const QString &user) {
    Ueberstunde r;
    r.personalnummer = personalnummer;
    r.datum = now.date();
    r.stunden = 1.0;
    r.protokoll = Protokoll::neu(now, user);
    return r;
}

void beforeSaveUeberstunde(Ueberstunde &row, const QDateTime &now, const QString &user) {
    if (row.auszahlung && row.stunden > 0)
        row.stunden = -row.stunden;
    row.stunden = noNegZero(row.stunden);
    row.protokoll += Protokoll::zeile(now, user);
}

QList<Ueberstunde> loadUeberstunden(const QSqlDatabase &db, int personalnummer) {
    QSqlQuery q =
        Db::run(db,
                QStringLiteral("SELECT ID, Personalnummer, Datum, Stunden, Bemerkung, Auszahlung, Protokoll "
                               "FROM PersonalUeberstunden WHERE Personalnummer = ? ORDER BY Datum, ID"),
                {personalnummer});
    QList<Ueberstunde> rows;
    while (q.next()) {
        Ueberstunde r;
        r.id = q.value(0);
        r.personalnummer = q.value(1).toInt();
        r.datum = Db::toDate(q.value(2));
        r.stunden = q.value(3).toDouble();
        r.bemerkung = q.value(4).toString();
        r.auszahlung = q.value(5).toBool();
        r.protokoll = q.value(6).toString();
        rows.append(r);
    }
    return rows;
}

void saveUeberstunde(const QSqlDatabase &db, Ueberstunde &row, const QDateTime &now, const QString &user) {
    Ueberstunde work = row;
    beforeSaveUeberstunde(work, now, user);
    const QVariant bem = work.bemerkung.isEmpty() ? Db::nullText() : QVariant(work.bemerkung);
    const QVariantList params{
        work.personalnummer, Db::dateValue(work.datum), work.stunden, bem, work.auszahlung, work.protokoll};
    if (work.isNew()) {
        QSqlQuery q = Db::run(
            db,
            QStringLiteral("INSERT INTO PersonalUeberstunden (Personalnummer, Datum, Stunden, "
                           "Bemerkung, Auszahlung, Protokoll) VALUES (?, ?, ?, ?, ?, ?) RETURNING ID"),
            params);
        if (!q.next())
            throw Db::Error(QStringLiteral("Die neue Zeile hat keinen Schlüssel erhalten."));
        work.id = q.value(0);
    } else {
        QVariantList p = params;
        p.append(work.id);
        QSqlQuery q =
            Db::run(db,
                    QStringLiteral("UPDATE PersonalUeberstunden SET Personalnummer = ?, Datum = ?, "
                                   "Stunden = ?, Bemerkung = ?, Auszahlung = ?, Protokoll = ? WHERE ID = ?"),
                    p);
        if (q.numRowsAffected() == 0)
            throw Db::Error(
                QStringLiteral("Die Zeile ist nicht mehr vorhanden; sie wurde inzwischen gelöscht."));
    }
    row = work;
}

void deleteUeberstunde(const QSqlDatabase &db, const QVariant &id) {
    Db::run(db, QStringLiteral("DELETE FROM PersonalUeberstunden WHERE ID = ?"), {id});
}

double ueberstundenSumme(const QSqlDatabase &db, int personalnummer) {
    const QVariant v = Db::scalar(
        db, QStringLiteral("SELECT SUM(Stunden) AS S1 FROM PersonalUeberstunden WHERE Personalnummer = ?"),
        {personalnummer});
    return noNegZero(v.toDouble());
}

} // namespace Absence
