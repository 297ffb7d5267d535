#pragma once
// The master-data list windows by their object names: the one place that knows every
// list built on TStammliste.
#include <QSqlDatabase>
#include <QString>

class QWidget;
class TStammliste;

namespace MasterLists {
// The list window of that object name (the eight master-data lists, "Laender",
// "Feiertage", "Postleitzahlen"); nullptr when there is none.
TStammliste *create(const QString &objectName, const QSqlDatabase &db, QWidget *parent = nullptr);
// Creates, shows modally and frees it; false when there is none.
bool execListe(const QString &objectName, const QSqlDatabase &db, QWidget *parent = nullptr);
} // namespace MasterLists
