/*
 * Two master-data list windows share one list base: a countries list and a holidays list, each
 * described by a table of columns and a set of record buttons. Each window also has its own tool
 * button that runs a text-list importer through runImport and then reloads the dataset. Closing
 * the holidays list writes the calendar's holiday entries again from the database.
 */
#include "personnel/ui/unit_laender.h"

#include "base/gf.h"
#include "base/ui/msgbox.h"
#include "data/textlists.h"

#include <QAction>
#include "common/ui/dbgrid.h"
#include "data/kalenderfeiertage.h"

namespace {
Employee::MasterData::Liste laenderListe() {
    Employee::MasterData::Liste l{QStringLiteral("TLaender"),     QStringLiteral("Laender"),
                                  QStringLiteral("Länder"),       QStringLiteral("Laender"),
                                  QStringLiteral("tablelaender"), {}};
    const QList<QPair<const char *, int>> cols = {
        {"Laenderkuerzel", 5}, {"Land", 30},      {"ISO-Waehrung", 5}, {"Laenderschluessel", 3},
        {"Maut", 10},          {"ISO3166LK2", 2}, {"LandGerman", 30},  {"LandEnglish", 30},
        {"LandFrench", 30},    {"ISO3166LK3", 3}, {"ISO3166NUM", 10},  {"DomainEndung", 5},
        {"DPDLKZ", 3},         {"DPDCode", 10},   {"ISOWaehrung", 5},  {"KFZLKZ", 5}};
    // Each column takes its width from the table. The third value is 2 only for "Maut" and -1 for
    // every other column.
    for (const auto &c : cols)
        l.columns.append({QString::fromLatin1(c.first), c.second, qstrcmp(c.first, "Maut") == 0 ? 2 : -1});
    return l;
}

Employee::MasterData::Liste feiertageListe() {
    return {QStringLiteral("TFeiertage"),
            QStringLiteral("Feiertage"),
            QStringLiteral("Feiertage"),
            QStringLiteral("FeiertagNamen"),
            QStringLiteral("tableFeiertage"),
            {{QStringLiteral("Datum"), 18},
             {QStringLiteral("Feiertagsname"), 50},
             {QStringLiteral("beruecksichtigen"), 6, -1, QStringLiteral("berücksichtigen")}}};
}

void runImport(TStammliste *w, TextLists::ImportResult (*import)(const QSqlDatabase &, const QString &)) {
    Dataset *ds = w->dataset();
    // The editor's text goes into the row first, and a pending row is posted. If the post fails,
    // the import does not run, so the list is never reloaded while a row cannot be stored.
    w->commitEditor();
    if (ds->isEditing() && !ds->post())
        return;
    // The importer reports failure through its result; on failure its error text is shown and the
    // dataset stays as it was.
    const TextLists::ImportResult r = import(ds->database(), QString());
    if (!r.ok()) {
        Msg::error(w, r.error);
        return;
    }
    if (!r.fileFound)
        return; // no list file: nothing to do
    try {
        // Reloading makes the imported rows visible. A database error here is shown to the user
        // and goes no further.
        ds->refresh();
    } catch (const Db::Error &e) {
        Msg::error(w, e.message());
    }
}
} // namespace

TLaender::TLaender(const QSqlDatabase &db, QWidget *parent)
    : TStammliste(db, laenderListe(),
                  {QStringLiteral("close"), QStringLiteral("append"), QStringLiteral("first"),
                   QStringLiteral("prior"), QStringLiteral("next"), QStringLiteral("last"),
                   QStringLiteral("delete"), QStringLiteral("post"), QStringLiteral("cancel")},
                  parent) {
    setGridSection(QStringLiteral("Laender21"));
    grid()->setAlternatingRowColors(true);
    QAction *a = addToolButton(QStringLiteral("aktualisieren"), QStringLiteral("Daten aktualisieren"));
    a->setObjectName(QStringLiteral("btnaktualisieren"));
    connect(a, &QAction::triggered, this, &TLaender::aktualisieren);
}

void TLaender::aktualisieren() {
    runImport(this, TextLists::importCountryFile);
}

TFeiertage::TFeiertage(const QSqlDatabase &db, QWidget *parent)
    : TStammliste(db, feiertageListe(),
                  {QStringLiteral("close"), QStringLiteral("first"), QStringLiteral("prior"),
                   QStringLiteral("next"), QStringLiteral("last"), QStringLiteral("insert"),
                   QStringLiteral("delete"), QStringLiteral("post"), QStringLiteral("cancel")},
                  parent) {
    QAction *a =
        addToolButton(QStringLiteral("Feiertage aktualisieren"), QStringLiteral("Feiertage aktualisieren"));
    a->setObjectName(QStringLiteral("btnFeiertageaktualisieren"));
    connect(a, &QAction::triggered, this, &TFeiertage::aktualisieren);
}

void TFeiertage::aktualisieren() {
    runImport(this, TextLists::importHolidayFile);
}

void TFeiertage::afterClose() {
    try {
        // Every close writes the calendar's holidays again from the database. A database error is
        // shown in a message box, so the close itself still goes through.
        TGF::FeiertageInKalender(dataset()->database());
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
    }
}
