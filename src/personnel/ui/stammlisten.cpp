/*
 * Maps an object name to a new master-data list window and runs it modally. create compares the
 * name exactly against eleven fixed names and builds the matching TStammliste subclass, returning
 * nullptr for any other name. execListe holds the result in a unique_ptr, so the window is deleted
 * as soon as exec returns.
 */
#include "personnel/ui/stammlisten.h"

#include "personnel/ui/stammliste.h"
#include "personnel/ui/unit_laender.h"
#include "personnel/ui/unit_plz.h"

#include <memory>

namespace MasterLists {

TStammliste *create(const QString &objectName, const QSqlDatabase &db, QWidget *parent) {
    if (objectName == QLatin1String("Abteilungen"))
        return new TAbteilungen(db, parent);
    if (objectName == QLatin1String("Familienstand"))
        return new TFamilienstand(db, parent);
    if (objectName == QLatin1String("Fehlarten"))
        return new TFehlarten(db, parent);
    if (objectName == QLatin1String("Betriebsstaetten"))
        return new TBetriebsstaetten(db, parent);
    if (objectName == QLatin1String("Arbeitsgruppen"))
        return new TArbeitsgruppen(db, parent);
    if (objectName == QLatin1String("Status"))
        return new TStatus(db, parent);
    if (objectName == QLatin1String("Arbeitsplan"))
        return new TArbeitsplan(db, parent);
    if (objectName == QLatin1String("Geschlecht"))
        return new TGeschlecht(db, parent);
    if (objectName == QLatin1String("Laender"))
        return new TLaender(db, parent);
    if (objectName == QLatin1String("Feiertage"))
        return new TFeiertage(db, parent);
    if (objectName == QLatin1String("Postleitzahlen"))
        return new TPostleitzahlen(db, parent);
    return nullptr;
}

bool execListe(const QString &objectName, const QSqlDatabase &db, QWidget *parent) {
    std::unique_ptr<TStammliste> w(create(objectName, db, parent));
    if (!w)
        return false;
    // exec blocks until the window closes; its result is dropped, so true only means that a window
    // existed.
    w->exec();
    return true;
}

} // namespace MasterLists
