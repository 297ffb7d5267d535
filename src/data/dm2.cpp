/*
 * Implements the data module: a cache of shared table models built on first request, the model of
 * the local settings row, and the life cycle of the shared connection. Every reader of the shared
 * connection is a ConnectionUser. closeShared() releases these users and records them in
 * m_released, and sharedOpened() reopens them after the next connect. When a statement reconnects
 * by itself, Db's hook queues reloadUsers() on the event loop. reloadUsers() reselects the clean
 * models, then releases and reopens every user while the user holds its pending edit.
 * savePending() has to run before closeShared(), because closing drops what is still unsaved.
 */
#include "data/dm2.h"

#include "base/clock.h"
#include "base/session.h"
#include "data/db.h"
#include "data/termine.h"

#include <QSqlRecord>
#include <QTimer>

TDM2 *DM2 = nullptr;

namespace {
// Writes the value and marks the field as generated, so QSqlTableModel puts it into the INSERT or
// UPDATE it builds. A name the record lacks is skipped without a word, so a rule for a missing
// column has no effect.
void setField(QSqlRecord &row, const QString &name, const QVariant &value) {
    const int i = row.indexOf(name);
    if (i < 0)
        return;
    row.setValue(i, value);
    row.setGenerated(i, true);
}
} // namespace

// Termine::applyRules gets a getter and a setter over this record. A column the record lacks reads
// as an invalid QVariant, and writes to it are dropped by setField.
void tabletermineBeforePost(QSqlRecord &row) {
    Termine::applyRules([&row](const QString &f) { return row.indexOf(f) >= 0 ? row.value(f) : QVariant(); },
                        [&row](const QString &f, const QVariant &v) { setField(row, f, v); }, false);
}

// Connected to primeInsert in model(), so every row inserted through the tabletermine model starts
// with these values.
void tabletermineNewRecord(QSqlRecord &row) {
    setField(row, QStringLiteral("Geburtstag"), false);
    setField(row, QStringLiteral("TerminArt"), 0);
    setField(row, QStringLiteral("Artikelnummer"), QStringLiteral("0"));
}

namespace {
// Drops the shared models and releases every user of the shared connection; the released
// ones are noted for their reopen.
void releaseShared(QHash<QString, QPointer<QSqlTableModel>> &models, QList<ConnectionUser *> &released) {
    // Deleting a null pointer does nothing, so models already destroyed elsewhere (whose QPointer
    // went null) are passed over.
    for (auto &m : models)
        delete m.data();
    models.clear();
    // Without the connection its users hold nothing (they were released when it closed).
    if (!QSqlDatabase::contains(QLatin1String(TDM2::kShared)))
        return;
    const QList<ConnectionUser *> users = ConnectionUser::usersOf(QLatin1String(TDM2::kShared));
    for (ConnectionUser *u : users)
        if (ConnectionUser::isAlive(u)) {
            u->release();
            // Each user is recorded once, even after repeated closes, so sharedOpened() reopens it
            // only once.
            if (!released.contains(u))
                released << u;
        }
}
} // namespace

TDM2::TDM2(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("DM2"));
    // A statement opened the connection again by itself: the windows read again once the
    // action that ran it is over.
    Db::setReconnectedHook([this](const QString &connection) {
        // Other connections are ignored. While a reload is already queued, further reconnects do
        // not queue a second one.
        if (connection != QLatin1String(kShared) || m_reloadDue)
            return;
        m_reloadDue = true;
        // A zero timeout runs the lambda only after control returns to the event loop. If
        // reconnect() called reloadUsers() in the meantime, m_reloadDue is false again and the
        // queued reload is skipped.
        QTimer::singleShot(0, this, [this] {
            if (m_reloadDue)
                reloadUsers();
        });
    });
}

TDM2::~TDM2() {
    // Cleared first so the hook can no longer call into this object once it is gone.
    Db::setReconnectedHook({});
    // The program closed the connection before; a test's own connection stays its own.
    releaseShared(m_models, m_released);
    closeLocal();
}

QSqlDatabase TDM2::ADOConnection1() const {
    // The false argument returns the registered connection as it is, without trying to open it.
    return QSqlDatabase::database(QLatin1String(kShared), false);
}

bool TDM2::connected() const {
    return QSqlDatabase::contains(QLatin1String(kShared)) && ADOConnection1().isOpen();
}

QString TDM2::tableOf(const QString &objectName) {
    static const QHash<QString, QString> tables = {
        {QStringLiteral("tablesysdat"), QStringLiteral("sysdat")},
        {QStringLiteral("tablelaender"), QStringLiteral("LAENDER")},
        {QStringLiteral("tablePlz"), QStringLiteral("PLZ")},
        {QStringLiteral("tabletermine"), QStringLiteral("TermineNeu")},
        {QStringLiteral("tabledokuvorlagen"), QStringLiteral("Dokumentvorlagen")},
        {QStringLiteral("queryDBVersion"), QStringLiteral("DBVERSION")},
        {QStringLiteral("ADOUsers"), QStringLiteral("Personal")},
        {QStringLiteral("ADOUserAccess"), QStringLiteral("UserAccess")},
        {QStringLiteral("ADOGroups"), QStringLiteral("Groups")},
        {QStringLiteral("ADOGroupAccess"), QStringLiteral("GroupAccess")},
        {QStringLiteral("ADOGroupMembers"), QStringLiteral("GroupMembers")},
        {QStringLiteral("ADOPermissions"), QStringLiteral("Permissions")},
    };
    // An unknown object name yields an empty string, which model() treats as "no such model".
    return tables.value(objectName);
}

namespace {
// The date text is ours (never input); it reads as a timestamp on both engines.
QString termineFilter(const QDate &from) {
    const QString day = QStringLiteral("'%1'").arg(Db::dateValue(from).toString());
    QString cond = Termine::windowCondition();
    // Both '?' placeholders of the window condition are filled, in order, with the same quoted
    // day.
    cond.replace(cond.indexOf(u'?'), 1, day);
    cond.replace(cond.indexOf(u'?'), 1, day);
    return cond;
}
} // namespace

QSqlTableModel *TDM2::model(const QString &objectName) {
    // A model deleted elsewhere leaves a null QPointer here, so it is built again on the next
    // request.
    if (QSqlTableModel *m = m_models.value(objectName))
        return m;
    const QString table = tableOf(objectName);
    if (table.isEmpty() || !connected())
        return nullptr;
    QSqlDatabase db = ADOConnection1();
    // Parented to the module, so a model still cached is deleted with it at the latest.
    auto *m = new QSqlTableModel(this, db);
    m->setObjectName(objectName);
    // Edits stay in the model until submitAll(), which savePending() calls for every dirty model.
    m->setEditStrategy(QSqlTableModel::OnManualSubmit);
    m->setTable(Db::tableName(db, table));
    if (objectName == QLatin1String("tabletermine")) {
        connect(m, &QSqlTableModel::primeInsert, m, [](int, QSqlRecord &r) { tabletermineNewRecord(r); });
        connect(m, &QSqlTableModel::beforeInsert, m, [](QSqlRecord &r) { tabletermineBeforePost(r); });
        connect(m, &QSqlTableModel::beforeUpdate, m, [](int, QSqlRecord &r) { tabletermineBeforePost(r); });
        // Until setTermineFrom() is called, the window starts 90 days before today. The model is
        // not selected here, so it holds no rows until a select() runs.
        const QDate from = m_termineFrom.isValid() ? m_termineFrom : Clock::today().addDays(-90);
        m->setFilter(termineFilter(from));
    }
    m_models.insert(objectName, m);
    return m;
}

QSqlTableModel *TDM2::tablelocalsysdat() {
    if (m_localTable)
        return m_localTable;
    if (!m_local.isOpen())
        return nullptr;
    m_localTable = new QSqlTableModel(this, m_local.db());
    m_localTable->setObjectName(QStringLiteral("tablelocalsysdat"));
    m_localTable->setEditStrategy(QSqlTableModel::OnManualSubmit);
    m_localTable->setTable(QStringLiteral("localsysdat"));
    // Unlike the shared models, the local one is filled at once.
    m_localTable->select();
    return m_localTable;
}

void TDM2::closeLocal() {
    if (m_localTable) {
        // A pending edit is submitted before the model is deleted. The result of submitAll() is
        // not checked.
        if (m_localTable->isDirty())
            m_localTable->submitAll();
        delete m_localTable;
    }
    // Besides removing the connection, this releases the lock on the settings file.
    m_local.close();
}

bool TDM2::savePending(QString *message, bool *shown) {
    if (shown)
        *shown = false;
    // Newest first: a window's own hooks (made after its datasets) hand typed input to
    // their rows before the rows are posted, and detail rows go before their master's.
    const QList<ConnectionUser *> users = ConnectionUser::usersOf(QLatin1String(kShared));
    for (auto it = users.crbegin(); it != users.crend(); ++it) {
        ConnectionUser *u = *it;
        QString why;
        // The first refusal stops the whole run: later users are not asked, and no model is
        // submitted.
        if (ConnectionUser::isAlive(u) && !u->savePending(&why)) {
            if (message)
                *message = why.isEmpty() ? QStringLiteral("Eine offene Änderung konnte nicht gespeichert werden.")
                                         : why;
            if (shown)
                *shown = u->refusalShown();
            return false;
        }
    }
    // Models are submitted only after every user has saved its edits.
    for (const QPointer<QSqlTableModel> &m : std::as_const(m_models))
        if (m && m->isDirty() && !m->submitAll()) {
            if (message)
                *message = Db::errorMessage(m->lastError());
            return false;
        }
    return true;
}

void TDM2::closeShared() {
    releaseShared(m_models, m_released);
    if (QSqlDatabase::contains(QLatin1String(kShared)))
        Db::closeConnection(QLatin1String(kShared));
}

bool TDM2::lost() const {
    return QSqlDatabase::contains(QLatin1String(kShared)) && Db::isLost(ADOConnection1());
}

bool TDM2::reconnect() {
    // When the connection is not lost, nothing is reopened; the current open state is returned.
    if (!lost())
        return connected();
    if (!Db::reconnect(ADOConnection1()))
        return false;
    reloadUsers();
    return true;
}

void TDM2::reloadUsers() {
    // Clearing the flag makes a reload still queued by the hook skip itself.
    m_reloadDue = false;
    if (!connected())
        return;
    // Dirty models are not reselected, so their unsubmitted edits survive the reload.
    for (const QPointer<QSqlTableModel> &m : std::as_const(m_models))
        if (m && !m->isDirty())
            m->select();
    const QList<ConnectionUser *> users = ConnectionUser::usersOf(QLatin1String(kShared));
    for (ConnectionUser *u : users)
        if (ConnectionUser::isAlive(u)) {
            // holdPending() comes before release() so the edit outlives it. Every user is released
            // before any user is reopened. Only users still bound to the shared connection are
            // reopened.
            u->holdPending();
            u->release();
        }
    for (ConnectionUser *u : users)
        if (ConnectionUser::isAlive(u) && u->connectionName() == QLatin1String(kShared))
            u->reopen();
}

QStringList TDM2::pendingOwners() const {
    QStringList owners;
    for (ConnectionUser *u : ConnectionUser::usersOf(QLatin1String(kShared)))
        if (ConnectionUser::isAlive(u) && u->hasPending()) {
            const QString owner = u->pendingOwner();
            // A window with several pending users is listed once.
            if (!owners.contains(owner))
                owners << owner;
        }
    return owners;
}

void TDM2::setTermineFrom(const QDate &from) {
    m_termineFrom = from;
    // A model already built is filtered and reselected at once. Otherwise the day is only stored,
    // and model() uses it when it builds the model.
    if (QSqlTableModel *m = m_models.value(QStringLiteral("tabletermine"))) {
        m->setFilter(termineFilter(from));
        m->select();
    }
}

void TDM2::sharedOpened() {
    // The signature dataset of the reports reads through the shared connection.
    session().setBerichtsverbindung(QLatin1String(kShared));
    // Taking the list empties m_released, so a second call does not reopen the same users again.
    const QList<ConnectionUser *> released = std::exchange(m_released, {});
    for (ConnectionUser *u : released)
        if (ConnectionUser::isAlive(u) && u->connectionName() == QLatin1String(kShared))
            u->reopen();
}
