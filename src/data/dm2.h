#pragma once
// The data module: the two connections and the models several windows share. Models are
// made on the open shared connection and released before it closes; windows listen to
// connectionAboutToClose / connectionReopened to drop and reload their own models.
#include "data/localsettings.h"

#include <QHash>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlTableModel>

class QSqlRecord;

class TDM2 : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kShared = "ADOConnection1";
    static constexpr const char *kLocal = "localconnect";

    explicit TDM2(QObject *parent = nullptr);
    ~TDM2() override;

    // The shared database (may be closed).
    QSqlDatabase ADOConnection1() const;
    bool connected() const;
    // The local settings file grunddat.db, held open with its lock for the whole run.
    LocalSettings::Session &local() { return m_local; }
    QSqlDatabase localconnect() const { return m_local.db(); }

    // A shared model by its object name (tablesysdat, tablelaender, tablePlz,
    // tabletermine, tabledokuvorlagen, queryDBVersion, ADOUsers, ADOUserAccess,
    // ADOGroups, ADOGroupAccess, ADOGroupMembers, ADOPermissions), made on first use
    // while the shared connection is open; nullptr otherwise or for an unknown name.
    QSqlTableModel *model(const QString &objectName);
    static QString tableOf(const QString &objectName);
    // This workstation's settings row as a model (manual submit).
    QSqlTableModel *tablelocalsysdat();
    // Stores a pending edit of tablelocalsysdat, then closes the local settings file.
    void closeLocal();

    // Called by the connect and the disconnect.
    void announceClose();
    void announceOpened();
    // The calendar dataset `tabletermine` holds the appointments from this day on
    // (the connect sets it to 90 days before today).
    void setTermineFrom(const QDate &from);

signals:
    // Before the shared connection closes: release every model and query on it.
    void connectionAboutToClose();
    // After it is open again: reload.
    void connectionReopened();

private:
    LocalSettings::Session m_local;
    QHash<QString, QPointer<QSqlTableModel>> m_models;
    QDate m_termineFrom;
    QPointer<QSqlTableModel> m_localTable;
};

extern TDM2 *DM2;

// Rules of the appointments table, run by every writer of TermineNeu rows.
// Before a row is stored: the columns derived from Beginn and Ende, an empty effort 0,
// an empty note " ", LastModificationTime := now (the rules of data/termine.h).
void tabletermineBeforePost(QSqlRecord &row);
// A new row: no birthday, kind 0 (appointment), Artikelnummer "0".
void tabletermineNewRecord(QSqlRecord &row);
