#pragma once
// Users of a database connection. Whatever holds rows, models or queries on a connection
// is a ConnectionUser for its whole life (it registers when made and leaves when
// destroyed). The data module closes its shared connection only through them: every user
// saves what is pending (one refusal stops the close with its message), then is released,
// and is reopened once the connection is back. Datasets and QueryModels are users by
// themselves; a window that keeps other rows read from the database holds a
// ConnectionHooks member. No user keeps a QSqlDatabase copy: a ConnectionRef names the
// connection and gives it as it is now.
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QString>
#include <functional>

// A connection by its name. Holding it keeps no copy of the connection alive, so the
// connection can be closed and opened again under the same name while windows live.
class ConnectionRef {
public:
    ConnectionRef() = default;
    ConnectionRef(const QSqlDatabase &db) : m_name(db.connectionName()) {} // NOLINT: implicit by intent
    explicit ConnectionRef(const QString &name) : m_name(name) {}
    // The connection as it is now (invalid when there is none of that name).
    QSqlDatabase db() const;
    operator QSqlDatabase() const { return db(); } // NOLINT: implicit by intent
    QString name() const { return m_name; }
    bool isOpen() const;
    bool isValid() const { return db().isValid(); }

private:
    QString m_name;
};

class ConnectionUser {
public:
    explicit ConnectionUser(const QString &connectionName);
    virtual ~ConnectionUser();
    ConnectionUser(const ConnectionUser &) = delete;
    ConnectionUser &operator=(const ConnectionUser &) = delete;

    QString connectionName() const;
    void setConnectionName(const QString &name);
    // Writes what is pending. False refuses the close; *message tells why.
    virtual bool savePending(QString *message) {
        Q_UNUSED(message);
        return true;
    }
    // Whether the last refusal of savePending() was shown to the user already (the
    // window's own message box), so that whoever asked need not show it again.
    virtual bool refusalShown() const { return false; }
    // Drops every row, model and query on the connection (it is about to close).
    virtual void release() = 0;
    // The next release() keeps an edit not yet stored for the reopen: the server went away
    // and is back, nothing was stored and nothing may be dropped.
    virtual void holdPending() {}
    // Whether an edit is not yet stored, and the title of the window it belongs to.
    virtual bool hasPending() const { return false; }
    virtual QString pendingOwner() const { return QString(); }
    // The connection is open again after release(): read again what was shown.
    virtual void reopen() = 0;

    // The users of a connection in the order they were made (this thread's only).
    static QList<ConnectionUser *> usersOf(const QString &connectionName);
    static bool isAlive(const ConnectionUser *user);

private:
    QString m_connection;
};

// A window's own hooks around a close of a connection (rows it keeps besides its
// datasets, a view to draw again). Made as a child of the window, it leaves with it;
// made after the window's datasets, its reopen runs after theirs.
class ConnectionHooks : public QObject, public ConnectionUser {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool(QString *message)> save;
        std::function<void()> release;
        std::function<void()> reopen;
    };
    ConnectionHooks(QObject *parent, const QString &connectionName, Hooks hooks);
    bool savePending(QString *message) override;
    void release() override;
    void reopen() override;

private:
    Hooks m_hooks;
};

// A read-only query model that is a user of its connection: it is emptied before the
// connection closes and, with a refill, filled again after it reopens. It keeps the rows,
// not the query: a query holds its prepared statement on the server, which cannot be freed
// any more once the server ended the session (it goes away, the connection is reopened).
// The field names are given as the headers' GridProxy::FieldNameRole.
class QueryModel : public QSqlQueryModel, public ConnectionUser {
    Q_OBJECT
public:
    explicit QueryModel(const QString &connectionName, QObject *parent = nullptr);
    // Reads every row of the executed query; the query goes with the call.
    void setQuery(QSqlQuery &&query);
    // Empties the model, its headers included.
    void clear();
    // Runs after a reopen when the model held rows before the close.
    void setRefill(std::function<void()> refill) { m_refill = std::move(refill); }
    void release() override;
    void reopen() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &item, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    std::function<void()> m_refill;
    bool m_held = false;
    QSqlRecord m_fields;
    QList<QVariantList> m_rows;
    QHash<int, QHash<int, QVariant>> m_headers; // column -> role -> value
};
