#include "data/connect.h"

#include "base/clock.h"
#include "base/gf.h"
#include "base/session.h"
#include "base/paths.h"
#include "data/connect_upkeep.h"
#include "data/db.h"
#include "data/dm2.h"
#include "data/schema_upgrade.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QThread>
#include <memory>

QString effectiveDatabasePath(const LocalSettings::Row &row) {
    return row.datenbankpfad.trimmed().isEmpty() ? LocalSettings::defaultDatabasePath()
                                                 : QDir::fromNativeSeparators(row.datenbankpfad.trimmed());
}

namespace {
QString g_statusNote;

bool openShared(const LocalSettings::Row &row, const QString &connection, QString *error,
                const QString &usedBefore = QString(), const ConfirmNewDatabase &confirmNew = {}) {
    try {
        if (row.internetverbindung) {
            // Incomplete settings throw with a message that names the settings dialog.
            Db::openPostgres(Upkeep::serverParams({row.ipAdresse, row.sqlDatenbankname, row.benutzername,
                                                   row.ftpPasswort}),
                             connection, 5);
        } else {
            const QString path = effectiveDatabasePath(row);
            const QFileInfo file(path), wal(path + QStringLiteral("-wal"));
            // Killed before a checkpoint, the file may be empty with all in its -wal file.
            const bool empty = !file.exists() || (file.size() == 0 && wal.size() == 0);
            if (empty && !usedBefore.isEmpty() && QFileInfo(usedBefore) == file &&
                !(confirmNew && confirmNew(path))) {
                // Used here before and now gone: moved, deleted or on a folder not mounted.
                *error =
                    QStringLiteral("Die Datenbank %1 fehlt oder ist leer, obwohl dieser Arbeitsplatz sie "
                                   "schon benutzt hat. Es wurde keine neue Datenbank angelegt.")
                        .arg(path);
                return false;
            }
            if (row.datenbankpfad.trimmed().isEmpty()) {
                Paths::makePrivateDir(QFileInfo(path).path());
                Paths::createPrivateFile(path); // SQLite gives -wal and -shm the same mode
            } else if (!QFileInfo::exists(path)) {
                // A mistyped path must not silently start an empty database.
                *error = QStringLiteral("Datenbankdatei nicht gefunden: ") + path;
                return false;
            }
            Db::openSqlite(path, connection);
        }
        return true;
    } catch (const Db::Error &e) {
        *error = e.message();
        return false;
    }
}
} // namespace

namespace {
// Carries the worker's progress and schema statements to the thread that waits for it.
class UpkeepRelay : public QObject {
    Q_OBJECT
signals:
    void progress(int percent);
    void statement(const QString &sql);
};

// The connect-time upkeep on a thread of its own, with its own connection to the same
// database (SQLite in WAL mode lets the idle shared connection stay open beside it), while
// the calling thread keeps handling its events: the window repaints and answers. Without
// an event loop to keep (no application object, or another thread) it runs in place.
Upkeep::Result runUpkeep(const LocalSettings::Row &row, const QSqlDatabase &shared, const Upkeep::Options &options,
                         const ConnectProgress &progress, const std::function<void(const QString &)> &statement) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return Upkeep::runConnectUpkeep(shared, options, progress);

    static QAtomicInt counter;
    const QString connection =
        QStringLiteral("velmo_upkeep_%1").arg(counter.fetchAndAddRelaxed(1));
    UpkeepRelay relay;
    QObject::connect(&relay, &UpkeepRelay::progress, &relay, [&progress](int p) {
        if (progress)
            progress(p);
    });
    QObject::connect(&relay, &UpkeepRelay::statement, &relay, [&statement](const QString &sql) {
        if (statement)
            statement(sql);
    });
    Upkeep::Result result;
    QString failure;
    bool failed = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            QString error;
            if (!openShared(row, connection, &error))
                throw Db::Error(error);
            const QSqlDatabase db = QSqlDatabase::database(connection, false);
            Upkeep::Options o = options;
            o.upgrade = [&relay](const QSqlDatabase &own) {
                upgradeSchema(own, [&relay](const QString &sql) { emit relay.statement(sql); });
            };
            result = Upkeep::runConnectUpkeep(db, o, [&relay](int p) { emit relay.progress(p); });
        } catch (const Db::Error &e) {
            failed = true;
            failure = e.message();
        } catch (const std::exception &e) {
            failed = true;
            failure = QString::fromLocal8Bit(e.what());
        }
        if (QSqlDatabase::contains(connection))
            Db::closeConnection(connection);
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    // What the worker reported last arrives before the caller goes on.
    QCoreApplication::sendPostedEvents(&relay);
    if (failed)
        throw Db::Error(failure);
    return result;
}
} // namespace

void upgradeSchema(const QSqlDatabase &shared, const std::function<void(const QString &)> &statement) {
    const SchemaUpgrade::UpgradeResult r = SchemaUpgrade::upgrade(shared, statement);
    if (!r.ok) {
        // The log may be on the very disk that is full: the user gets the reason.
        TGF::writelogentry(QStringLiteral("Fehler beim Aktualisieren des Datenbankschemas: ") + r.error);
        throw Db::Error(QStringLiteral("Die Datenbank konnte nicht eingerichtet werden: ") +
                        Db::userMessage(r.error));
    }
}

bool datenbankverbinden(TDM2 &dm, const ConnectProgress &progress, QString *error, bool *opened,
                        const ConfirmNewDatabase &confirmNewDatabase,
                        const std::function<void(const QString &)> &statement, bool colours) {
    QString dummy;
    if (!error)
        error = &dummy;
    bool dummyOpened = false;
    if (!opened)
        opened = &dummyOpened;
    *opened = false;
    auto report = [&](int p) {
        if (progress)
            progress(p);
    };
    report(1);
    if (dm.connected())
        datenbanktrennen(dm);
    LocalSettings::Row row;
    try {
        row = LocalSettings::load(dm.localconnect());
    } catch (const Db::Error &e) {
        *error = e.message();
        return false;
    }
    LocalSettings::toSession(row);
    QString usedBefore;
    try {
        usedBefore = LocalSettings::connectedDatabase(dm.localconnect());
    } catch (const Db::Error &e) {
        // Without it a missing database file is not told apart from a first start.
        TGF::writelogentry(QStringLiteral("Zuletzt verbundene Datenbank nicht gelesen: ") + e.message());
    }
    if (!openShared(row, QLatin1String(TDM2::kShared), error, usedBefore, confirmNewDatabase)) {
        report(100);
        return false;
    }
    *opened = true;
    // No copy of the connection is kept here: a failed upkeep removes it below.
    try {
        Upkeep::Options o;
        o.upgrade = [&statement](const QSqlDatabase &shared) { upgradeSchema(shared, statement); };
        o.storage = {row.internetverbindung, effectiveDatabasePath(row), row.dateiAblagePfad, session().programmpfad()};
        if (row.internetverbindung)
            o.storage.datenbankpfad = row.datenbankpfad.trimmed();
        o.applyStorage = false; // the session belongs to this thread
        o.colours = colours;
        const Upkeep::Result r = runUpkeep(row, dm.ADOConnection1(), o, progress, statement);
        dm.setTermineFrom(Db::toDate(Upkeep::termineWindow(Clock::today()).params.value(0)));
        Upkeep::applyFileStorage(r.storage);
        if (r.storage.writeBack) {
            row.dateiAblagePfad = r.storage.dateiAblagePfad;
            try {
                LocalSettings::save(dm.localconnect(), row);
            } catch (const Db::Error &e) {
                TGF::writelogentry(QStringLiteral("Pfad für die Dateiablage nicht gespeichert: ") + e.message());
            }
        }
        g_statusNote = r.storage.statusText;
        if (!g_statusNote.isEmpty())
            TGF::writelogentry(g_statusNote);
    } catch (const Db::Error &e) {
        // Nothing half-connected stays behind: the program remains not started.
        *error = e.message();
        datenbanktrennen(dm);
        report(100);
        return false;
    }
    if (!row.internetverbindung && usedBefore != effectiveDatabasePath(row)) {
        try {
            LocalSettings::setConnectedDatabase(dm.localconnect(), effectiveDatabasePath(row));
        } catch (const Db::Error &e) {
            TGF::writelogentry(QStringLiteral("Verbundene Datenbank nicht vermerkt: ") + e.message());
        }
    }
    dm.sharedOpened();
    return true;
}

QString superuserWarning(const QSqlDatabase &db) {
    if (!Db::isPostgres(db))
        return {};
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT current_setting('is_superuser')")) || !q.next() ||
        q.value(0).toString() != QLatin1String("on"))
        return {};
    return QStringLiteral("Achtung: Die Anmeldung am Server (%1) hat Superuser-Rechte. Damit erreicht die Seite "
                          "DirectSQL der Einstellungen Dateien und Programme des Servers. Bitte melden Sie sich mit "
                          "der Rolle an, der die Datenbank gehört, ohne Superuser-Rechte.")
        .arg(db.userName());
}

QString connectStatusNote() { return g_statusNote; }

void datenbanktrennen(TDM2 &dm) {
    dm.closeShared();
}

void farbensetzen(const QSqlDatabase &db) { Upkeep::farbensetzen(db); }

void kalkalletermine(const QSqlDatabase &db) { Upkeep::kalkalletermine(db); }

bool testServerConnection(const LocalSettings::Row &row, QString *error) {
    const QString conn = QStringLiteral("NetzwerkeinstellungenTest");
    LocalSettings::Row r = row;
    r.internetverbindung = true;
    const bool ok = openShared(r, conn, error);
    if (QSqlDatabase::contains(conn))
        Db::closeConnection(conn);
    return ok;
}

#include "connect.moc"
