#pragma once
// The data module: the two connections and the models several windows share. It owns the
// shared connection: everything that reads it is a ConnectionUser (data/connectionuser.h),
// and the connection closes only through closeShared(), which has every user save what is
// pending first, releases them all, and reopens them after the next connect.
#include "data/connectionuser.h"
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

    // Has every user of the shared connection write what is pending. False with the
    // refusal's message in *message when one could not, *shown telling whether its window
    // has shown it already; nothing is released then.
    bool savePending(QString *message = nullptr, bool *shown = nullptr);
    // Releases every user of the shared connection and the shared models, then closes
    // and removes the connection. Call savePending() first: what is still pending is lost.
    void closeShared();
    // After the shared connection is open again: the users released by closeShared()
    // read again.
    void sharedOpened();
    // The server of the shared connection went away (stopped, restarted, network down).
    bool lost() const;
    // Opens the lost shared connection again with its settings, without a new login; the
    // users read their rows again and keep what is pending. False while the server is
    // still away (everything stays as it is).
    bool reconnect();
    // The titles of the windows that hold an edit not yet stored, each once.
    QStringList pendingOwners() const;
    // The calendar dataset `tabletermine` holds the appointments from this day on
    // (the connect sets it to 90 days before today).
    void setTermineFrom(const QDate &from);

private:
    LocalSettings::Session m_local;
    QHash<QString, QPointer<QSqlTableModel>> m_models;
    QDate m_termineFrom;
    QPointer<QSqlTableModel> m_localTable;
    QList<ConnectionUser *> m_released;
    bool m_reloadDue = false;
    // After a reconnect: every user reads again, keeping its pending edit.
    void reloadUsers();
};

extern TDM2 *DM2;

// Rules of the appointments table, run by every writer of TermineNeu rows.
// Before a row is stored: the columns derived from Beginn and Ende, an empty effort 0,
// an empty note " ", LastModificationTime := now (the rules of data/termine.h).
void tabletermineBeforePost(QSqlRecord &row);
// A new row: no birthday, kind 0 (appointment), Artikelnummer "0".
void tabletermineNewRecord(QSqlRecord &row);
