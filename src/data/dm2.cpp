#include "data/dm2.h"

#include "base/clock.h"
#include "base/globals.h"
#include "data/db.h"

#include <QSqlRecord>

TDM2 *DM2 = nullptr;

namespace {
void setField(QSqlRecord &row, const QString &name, const QVariant &value) {
    const int i = row.indexOf(name);
    if (i < 0)
        return;
    row.setValue(i, value);
    row.setGenerated(i, true);
}
} // namespace

void tabletermineBeforePost(QSqlRecord &row) {
    const int i = row.indexOf(QStringLiteral("TerminNotiz"));
    if (i >= 0 && row.value(i).toString().isEmpty())
        setField(row, QStringLiteral("TerminNotiz"), QStringLiteral(" "));
    setField(row, QStringLiteral("LastModificationTime"), Db::dateTimeValue(Clock::now()));
}

void tabletermineNewRecord(QSqlRecord &row) {
    setField(row, QStringLiteral("Geburtstag"), false);
    setField(row, QStringLiteral("TerminArt"), 0);
    setField(row, QStringLiteral("Artikelnummer"), QStringLiteral("0"));
}

TDM2::TDM2(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("DM2"));
}

TDM2::~TDM2() {
    announceClose();
    closeLocal();
}

QSqlDatabase TDM2::ADOConnection1() const {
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
    return tables.value(objectName);
}

namespace {
// The date text is ours (never input); it reads as a timestamp on both engines.
QString termineFilter(const QDate &from) {
    return QStringLiteral("Beginn >= '%1'").arg(Db::dateValue(from).toString());
}
} // namespace

QSqlTableModel *TDM2::model(const QString &objectName) {
    if (QSqlTableModel *m = m_models.value(objectName))
        return m;
    const QString table = tableOf(objectName);
    if (table.isEmpty() || !connected())
        return nullptr;
    QSqlDatabase db = ADOConnection1();
    auto *m = new QSqlTableModel(this, db);
    m->setObjectName(objectName);
    m->setEditStrategy(QSqlTableModel::OnManualSubmit);
    m->setTable(Db::tableName(db, table));
    if (objectName == QLatin1String("tabletermine")) {
        connect(m, &QSqlTableModel::primeInsert, m, [](int, QSqlRecord &r) { tabletermineNewRecord(r); });
        connect(m, &QSqlTableModel::beforeInsert, m, [](QSqlRecord &r) { tabletermineBeforePost(r); });
        connect(m, &QSqlTableModel::beforeUpdate, m, [](int, QSqlRecord &r) { tabletermineBeforePost(r); });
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
    m_localTable->select();
    return m_localTable;
}

void TDM2::closeLocal() {
    if (m_localTable) {
        if (m_localTable->isDirty())
            m_localTable->submitAll();
        delete m_localTable;
    }
    m_local.close();
}

void TDM2::announceClose() {
    if (m_models.isEmpty() && !connected())
        return;
    emit connectionAboutToClose();
    for (auto &m : m_models)
        delete m.data();
    m_models.clear();
}

void TDM2::setTermineFrom(const QDate &from) {
    m_termineFrom = from;
    if (QSqlTableModel *m = m_models.value(QStringLiteral("tabletermine"))) {
        m->setFilter(termineFilter(from));
        m->select();
    }
}

void TDM2::announceOpened() {
    // The signature dataset of the reports reads through the shared connection.
    berichtsverbindung = QLatin1String(kShared);
    emit connectionReopened();
}
