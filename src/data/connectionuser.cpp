/*
 * Keeps one process-wide list of connection users, guarded by one mutex. Each ConnectionUser adds
 * itself with the thread that made it when constructed and removes itself when destroyed.
 * usersOf() therefore answers the calling thread's users of a named connection in the order they
 * were made, and isAlive() tells whether a pointer is still listed. ConnectionRef looks a
 * connection up by name on every call. ConnectionHooks passes save, release and reopen on to
 * optional callbacks, and QueryModel copies every row out of its query so that release() can empty
 * it and reopen() can refill it.
 */
#include "data/connectionuser.h"

#include "base/gridsort.h"
#include "data/bulk.h"

#include <QMutex>
#include <QSqlQuery>
#include <QThread>

namespace {
struct Entry {
    ConnectionUser *user;
    QThread *thread;
};
QMutex g_mutex;
// A function-local static is built on first use, so a user constructed during static
// initialisation still finds the list.
QList<Entry> &registry() {
    static QList<Entry> list;
    return list;
}
} // namespace

QSqlDatabase ConnectionRef::db() const {
    // An empty name, or one no longer registered, gives an invalid QSqlDatabase, so isOpen() and
    // isValid() answer false.
    if (m_name.isEmpty() || !QSqlDatabase::contains(m_name))
        return QSqlDatabase();
    // open=false: looking a closed connection up does not open it again.
    return QSqlDatabase::database(m_name, false);
}

bool ConnectionRef::isOpen() const {
    return db().isOpen();
}

ConnectionUser::ConnectionUser(const QString &connectionName) : m_connection(connectionName) {
    QMutexLocker lock(&g_mutex);
    registry().append({this, QThread::currentThread()});
}

ConnectionUser::~ConnectionUser() {
    QMutexLocker lock(&g_mutex);
    registry().removeIf([this](const Entry &e) { return e.user == this; });
}

QString ConnectionUser::connectionName() const {
    // Read under the same mutex that usersOf() holds while comparing names, because
    // setConnectionName() may run on another thread.
    QMutexLocker lock(&g_mutex);
    return m_connection;
}

void ConnectionUser::setConnectionName(const QString &name) {
    QMutexLocker lock(&g_mutex);
    m_connection = name;
}

QList<ConnectionUser *> ConnectionUser::usersOf(const QString &connectionName) {
    QMutexLocker lock(&g_mutex);
    QList<ConnectionUser *> found;
    // Only entries made on the calling thread match, so a user created elsewhere is never handed
    // out, even for the same name.
    for (const Entry &e : std::as_const(registry()))
        if (e.thread == QThread::currentThread() && e.user->m_connection == connectionName)
            found << e.user;
    return found;
}

bool ConnectionUser::isAlive(const ConnectionUser *user) {
    QMutexLocker lock(&g_mutex);
    for (const Entry &e : std::as_const(registry()))
        if (e.user == user)
            return true;
    return false;
}

ConnectionHooks::ConnectionHooks(QObject *parent, const QString &connectionName, Hooks hooks)
    : QObject(parent), ConnectionUser(connectionName), m_hooks(std::move(hooks)) {}

bool ConnectionHooks::savePending(QString *message) {
    // A missing save hook counts as nothing pending, so it never refuses the close.
    return !m_hooks.save || m_hooks.save(message);
}

void ConnectionHooks::release() {
    if (m_hooks.release)
        m_hooks.release();
}

void ConnectionHooks::reopen() {
    if (m_hooks.reopen)
        m_hooks.reopen();
}

QueryModel::QueryModel(const QString &connectionName, QObject *parent)
    : QSqlQueryModel(parent), ConnectionUser(connectionName) {}

void QueryModel::setQuery(QSqlQuery &&query) {
    beginResetModel();
    m_fields = query.record();
    // The rows are copied into m_rows, so after this call the model answers from its copy and not
    // from the query.
    m_rows = Db::allRows(query);
    endResetModel();
}

void QueryModel::clear() {
    beginResetModel();
    m_fields.clear();
    m_rows.clear();
    m_headers.clear();
    endResetModel();
}

void QueryModel::release() {
    // Remembers whether anything was shown, so reopen() refills only a model that held rows.
    m_held = rowCount() > 0 || columnCount() > 0;
    clear();
}

void QueryModel::reopen() {
    // m_held is cleared either way, so a second reopen() without a release() does not refill
    // again.
    if (m_held && m_refill)
        m_refill();
    m_held = false;
}

int QueryModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QueryModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_fields.count();
}

QVariant QueryModel::data(const QModelIndex &item, int role) const {
    // Roles other than display and edit give nothing; a column past the row's end gives an invalid
    // value from value().
    if (!item.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) || item.row() >= m_rows.size())
        return {};
    return m_rows.at(item.row()).value(item.column());
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.count())
        return QAbstractItemModel::headerData(section, orientation, role);
    // The field name always answers this role, even when a header value was stored for it.
    if (role == GridProxy::FieldNameRole)
        return m_fields.fieldName(section);
    // Lookup order for a section: the stored value for the role, then for DisplayRole the stored
    // EditRole value, then the field name. Example: setHeaderData(2, Qt::Horizontal, "Name")
    // stores under EditRole, so DisplayRole shows "Name".
    const QHash<int, QVariant> own = m_headers.value(section);
    QVariant v = own.value(role);
    if (role == Qt::DisplayRole && !v.isValid())
        v = own.value(Qt::EditRole);
    if (!v.isValid() && role == Qt::DisplayRole)
        v = m_fields.fieldName(section);
    return v;
}

bool QueryModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.count())
        return false;
    // Kept per section and role until clear() drops them.
    m_headers[section][role] = value;
    emit headerDataChanged(orientation, section, section);
    return true;
}
