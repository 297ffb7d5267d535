/*
 * Builds the evaluation lists over all employees. Each open function configures the given Dataset
 * (read-only flag, key columns, query or filter, sort, field kinds), then opens it and moves to
 * the first row. The remaining-vacation list sums AbzugUrlaubTage per employee and year. The
 * absence lists either join each absence with the employee's data and read on demand, or filter by
 * one month key. The overtime list sums PersonalUeberstunden per employee. monatsListe and
 * ueberstundenGesamt query the database directly and return plain values.
 */
#include "absence/auswertungen.h"

#include "absence/absencerules.h"

#include "data/db.h"

#include <QSqlQuery>

namespace Absence {

// Each row is an employee and vacation year. Rows whose AbzugUrlaubTage is 0 are dropped before
// grouping, so they add nothing and never create a group on their own.
void openResturlaubListe(Dataset &ds, bool nurAktive, bool ausblendenNull) {
    const QSqlDatabase db = ds.database();
    // Sums of fractions (29.7 + 0.3) miss 0 by a hair: compare and show them rounded.
    const QString sum =
        Db::isPostgres(db) ? QStringLiteral("CAST(ROUND(CAST(SUM(Fehlzeiten.AbzugUrlaubTage) AS numeric), 2) "
                                            "AS double precision)")
                           : QStringLiteral("ROUND(SUM(Fehlzeiten.AbzugUrlaubTage), 2)");
    QString sql = QStringLiteral("SELECT Personal.aktiv, Fehlzeiten.Personalnummer, Fehlzeiten.Nachname, "
                                 "Fehlzeiten.Vorname, Fehlzeiten.AbzugUrlaubJahr, ") +
                  sum +
                  QStringLiteral(" AS Resturlaub FROM Personal INNER JOIN Fehlzeiten "
                                 "ON Personal.Personalnummer = Fehlzeiten.Personalnummer "
                                 "WHERE Fehlzeiten.AbzugUrlaubTage <> 0");
    QVariantList params;
    // The active filter is bound as the parameter true rather than written as a literal.
    if (nurAktive) {
        sql += QStringLiteral(" AND Personal.aktiv = ?");
        params.append(true);
    }
    sql += QStringLiteral(" GROUP BY Personal.aktiv, Fehlzeiten.Personalnummer, Fehlzeiten.Nachname, "
                          "Fehlzeiten.Vorname, Fehlzeiten.AbzugUrlaubJahr");
    // The whole rounded expression is repeated rather than the alias, so the filter tests the same
    // rounded value the column shows. For example, movements 30, -29.7 and -0.3 round to 0 and the
    // group is hidden.
    if (ausblendenNull)
        sql += QStringLiteral(" HAVING ") + sum + QStringLiteral(" <> 0");
    sql += QStringLiteral(" ORDER BY Fehlzeiten.Personalnummer, Fehlzeiten.AbzugUrlaubJahr");
    ds.setReadOnly(true);
    // The key is employee and year, one per group of the GROUP BY.
    ds.setKeyColumns({QStringLiteral("Personalnummer"), QStringLiteral("AbzugUrlaubJahr")});
    ds.setQuery(sql, params);
    ds.setFieldKind(QStringLiteral("aktiv"), Dataset::Kind::Bool);
    ds.setFieldKind(QStringLiteral("AbzugUrlaubJahr"), Dataset::Kind::Float);
    ds.setFieldKind(QStringLiteral("Resturlaub"), Dataset::Kind::Float);
    ds.open();
    ds.first();
}

// The entitlement spelling is bound as the parameter of the Kalendertage CASE, so that column is 0
// for those rows and Tage for all others.
void openFehlzeitenAlle(Dataset &ds) {
    ds.setKeyColumns({QStringLiteral("ID")});
    // Kalendertage: the days of real absences; an entitlement booking holds days of
    // entitlement in Tage, which a total of absent days must not add.
    ds.setQuery(QStringLiteral(
                    "SELECT Fehlzeiten.*, Personal.Postleitzahl, Personal.Ort, Personal.Geburtsdatum, "
                    "Personal.Geschlecht, "
                    "Personal.Familienstand, Personal.Abteilung, Personal.Taetigkeit, Personal.Betriebsstaette, "
                    "Personal.Arbeitsgruppe, Personal.Eintrittsdatum, Personal.Austrittsdatum, "
                    "Personal.Urlaubsanspruch, Personal.UrlaubsanspruchTage, "
                    "CASE WHEN Fehlzeiten.Fehlart = ? THEN 0 ELSE Fehlzeiten.Tage END AS Kalendertage "
                    "FROM Personal INNER JOIN Fehlzeiten ON Personal.Personalnummer = Fehlzeiten.Personalnummer"),
                {einbuchungUrlaubstage()});
    ds.setFieldKind(QStringLiteral("Kalendertage"), Dataset::Kind::Float);
    // A million absences are not held: the rows shown are read, in the order of the database.
    ds.setFetchOnDemand(true);
    // By employee first: opening counts each employee's absences (in the index on the
    // employee) instead of sorting them all; an employee's are sorted when shown.
    ds.setOnDemandGroups(QStringLiteral("Personalnummer"),
                         QStringLiteral("SELECT Personal.Personalnummer, (SELECT COUNT(*) FROM Fehlzeiten WHERE "
                                        "Fehlzeiten.Personalnummer = Personal.Personalnummer) FROM Personal"));
    // Set after the on-demand groups; the sort keys begin with the group column Personalnummer.
    ds.setSort(QStringLiteral("Personalnummer,Fehlart,Datumvon"));
    ds.open();
    ds.first();
}

// Each month key appears once thanks to GROUP BY; rows without a month key are skipped.
QList<QDate> monatsListe(const QSqlDatabase &db) {
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT MonatJahr FROM Fehlzeiten WHERE MonatJahr IS NOT NULL "
                                             "GROUP BY MonatJahr ORDER BY MonatJahr DESC"));
    QList<QDate> list;
    while (q.next())
        list.append(Db::toDate(q.value(0)));
    return list;
}

// An invalid date gives an empty text. Otherwise month 3 gives "03." followed by the four-digit
// year.
QString monatText(const QDate &monat) {
    return monat.isValid() ? monat.toString(QStringLiteral("MM.yyyy")) : QString();
}

void openFehlzeitenMonat(Dataset &ds, const QDate &monat) {
    ds.setKeyColumns({QStringLiteral("ID")});
    // The filter compares with day 1 of the given month. Any day of that month therefore finds the
    // same rows: those whose MonatJahr is that first day.
    ds.setWhere(QStringLiteral("MonatJahr = ?"), {Db::dateValue(QDate(monat.year(), monat.month(), 1))});
    // ID is the last key, so absences with the same name, type and start still come in a fixed
    // order.
    ds.setGermanOrderBy(QStringLiteral("Nachname, Vorname, Fehlart"), QStringLiteral("Datumvon, ID"));
    ds.open();
    ds.first();
}

// The inner join leaves out employees without any overtime booking. Personalnummer breaks ties
// between equal names.
void openUeberstundenListe(Dataset &ds) {
    ds.setReadOnly(true);
    ds.setKeyColumns({QStringLiteral("Personalnummer")});
    // Active employees first on both engines (true sorts after false, NULL as not active).
    ds.setQuery(
        QStringLiteral(
            "SELECT Personal.aktiv, Personal.Nachname, Personal.Vorname, Personal.Personalnummer, "
            "SUM(PersonalUeberstunden.Stunden) AS Ueberstunden FROM Personal INNER JOIN PersonalUeberstunden "
            "ON Personal.Personalnummer = PersonalUeberstunden.Personalnummer "
            "GROUP BY Personal.aktiv, Personal.Nachname, Personal.Vorname, Personal.Personalnummer "
            "ORDER BY CASE WHEN Personal.aktiv = ? THEN 0 ELSE 1 END, ") +
            Db::germanOrder(ds.database(), QStringLiteral("Personal.Nachname, Personal.Vorname")) +
            QStringLiteral(", Personal.Personalnummer"),
        {true});
    ds.setFieldKind(QStringLiteral("Ueberstunden"), Dataset::Kind::Float);
    ds.setFieldKind(QStringLiteral("aktiv"), Dataset::Kind::Bool);
    ds.open();
    ds.first();
}

// The read-only flag is set before openUeberstunden configures and opens the dataset.
void openUeberstundenDetail(Dataset &ds, int personalnummer) {
    ds.setReadOnly(true);
    openUeberstunden(ds, personalnummer);
}

double ueberstundenGesamt(const QSqlDatabase &db) {
    const QVariant v = Db::scalar(db, QStringLiteral("SELECT SUM(Stunden) AS S1 FROM PersonalUeberstunden"));
    return noNegZero(v.toDouble());
}

} // namespace Absence
