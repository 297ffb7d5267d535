/*
 * Loads postcode lists per country into the table PLZ. countryCode() turns a choice or typed text
 * into a two-letter code, which gives the package file name, the member file name and the server
 * URL. Loader downloads the CAB file into temppfad and, when the download has finished, calls
 * loadPackage(). loadPackage() extracts the member database under a size limit.
 * importPackageDatabase() then opens it read-only under its own connection, and copyRows()
 * replaces the country's rows in one transaction. Failures travel as Db::Error and reach Loader's
 * finished signal as text. buildPackage() creates such a CAB from a database file for the package
 * tool.
 */
#include "personnel/plz.h"

#include "common/schnellsuche.h"

#include "base/session.h"
#include "base/paths.h"
#include "data/db.h"
#include "data/schema_catalogue.h"
#include "platform/cabfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

namespace Employee::PostCodes {

const QStringList &countryChoices() {
    // Built once on first use. Each entry is "XX - name", whose first two characters countryCode()
    // takes as the code.
    static const QStringList l = {QStringLiteral("AD - Andorra"),
                                  QStringLiteral("AR - Argentinien"),
                                  QStringLiteral("AS - Amerikanisch Samoa"),
                                  QStringLiteral("AT - Österreich"),
                                  QStringLiteral("AU - Australien"),
                                  QStringLiteral("BD - Bangladesh"),
                                  QStringLiteral("BE - Belgien"),
                                  QStringLiteral("BG - Bulgarien"),
                                  QStringLiteral("BR - Brasilien"),
                                  QStringLiteral("CA - Kanada"),
                                  QStringLiteral("CH - Schweiz"),
                                  QStringLiteral("CY - Zypern"),
                                  QStringLiteral("CZ - Tschechien"),
                                  QStringLiteral("DE - Deutschland"),
                                  QStringLiteral("DK - Dänemark"),
                                  QStringLiteral("ES - Spanien"),
                                  QStringLiteral("FI - Finnland"),
                                  QStringLiteral("FO - Färöer Inseln"),
                                  QStringLiteral("FR - Frankreich"),
                                  QStringLiteral("GB - Großbritannien"),
                                  QStringLiteral("GG - Guernsey"),
                                  QStringLiteral("GL - Grönland"),
                                  QStringLiteral("GP - Guadeloupe"),
                                  QStringLiteral("GU - Guam"),
                                  QStringLiteral("GY - Guyana"),
                                  QStringLiteral("HR - Kroatien"),
                                  QStringLiteral("HU - Ungarn"),
                                  QStringLiteral("IM - Insel Man"),
                                  QStringLiteral("IN - Indien"),
                                  QStringLiteral("IS - Island"),
                                  QStringLiteral("IT - Italien"),
                                  QStringLiteral("JE - Jersey"),
                                  QStringLiteral("JP - Japan"),
                                  QStringLiteral("LI - Liechtenstein"),
                                  QStringLiteral("LK - Sri Lanka"),
                                  QStringLiteral("LU - Luxemburg"),
                                  QStringLiteral("MC - Monaco"),
                                  QStringLiteral("MD - Moldawien"),
                                  QStringLiteral("MH - Marshall-Inseln"),
                                  QStringLiteral("MK - Mazedonien"),
                                  QStringLiteral("MP - Nördliche Marianen"),
                                  QStringLiteral("MQ - Martinique"),
                                  QStringLiteral("MX - Mexiko"),
                                  QStringLiteral("NL - Niederlande"),
                                  QStringLiteral("NO - Norwegen"),
                                  QStringLiteral("NZ - Neuseeland"),
                                  QStringLiteral("PK - Pakistan"),
                                  QStringLiteral("PL - Polen"),
                                  QStringLiteral("PM - Saint Pierre"),
                                  QStringLiteral("PR - Puerto Rico"),
                                  QStringLiteral("PT - Portugal"),
                                  QStringLiteral("RE - Reunion"),
                                  QStringLiteral("RU - Russland"),
                                  QStringLiteral("SE - Schweden"),
                                  QStringLiteral("SI - Slowenien"),
                                  QStringLiteral("SK - Slowakei"),
                                  QStringLiteral("SM - San Marino"),
                                  QStringLiteral("TH - Thailand"),
                                  QStringLiteral("TR - Türkei"),
                                  QStringLiteral("US - USA Vereinigte Staaten"),
                                  QStringLiteral("VA - Vatikanstadt"),
                                  QStringLiteral("VI - Jungferninseln"),
                                  QStringLiteral("YT - Mayotte"),
                                  QStringLiteral("ZA - Südafrika")};
    return l;
}

QString defaultChoice() {
    return QStringLiteral("DE - Deutschland");
}

QString countryCode(const QString &choice, QString *error) {
    // Only the first two characters after trimming count, in upper case. "at - Österreich" gives
    // "AT", and the typed word "Deutschland" gives "DE". "1A" and a single letter are refused.
    const QString code = choice.trimmed().left(2).toUpper();
    const bool ok = code.size() == 2 && code.at(0) >= u'A' && code.at(0) <= u'Z' && code.at(1) >= u'A' &&
                    code.at(1) <= u'Z';
    if (!ok) {
        *error =
            QStringLiteral("Bitte wählen Sie ein Land aus der Liste oder geben Sie ein Länderkürzel aus zwei "
                           "Buchstaben ein.");
        return {};
    }
    return code;
}

QString packageFileName(const QString &code) {
    return QStringLiteral("PLZ") + code + QStringLiteral(".CAB");
}

QString memberFileName(const QString &code) {
    return QStringLiteral("PLZ") + code + QStringLiteral(".db");
}

QUrl packageUrl(const QString &baseUrl, const QString &code) {
    // Trailing slashes are stripped, so a base of "X/" or "X" both give
    // "X/secure/Global/PLZAT.CAB" for AT. An empty base, an invalid URL, or any scheme other than
    // http or https returns an empty QUrl, which start() reports as a missing server address.
    QString base = baseUrl.trimmed();
    if (base.isEmpty())
        return {};
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl url(base + QStringLiteral("/secure/Global/") + packageFileName(code));
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return {};
    return url;
}

bool lookupFinds(const QSqlDatabase &db, const QString &field, const QString &value) {
    // Runs the same quick-search request the search window uses, including its match-at-start
    // option, so the answer agrees with what the user would see; only whether any row came back is
    // used.
    Schnellsuche::Request req;
    req.table = QStringLiteral("SuchePLZ");
    req.fields = {field};
    req.value = value;
    req.atStart = Schnellsuche::matchAtStartOption();
    return !Schnellsuche::run(db, req).rows.isEmpty();
}

QString noPostcodesMessage() {
    return QStringLiteral("Für diese Eingabe ist keine Postleitzahl geladen; die Eingabe bleibt, wie sie ist.\n\n"
                          "Postleitzahlenpakete laden Sie unter Grundeinstellungen -> Postleitzahlen: Land wählen "
                          "und \"Download\".");
}

int deleteCountry(const QSqlDatabase &db, const QString &code) {
    // Both sides are compared in upper case, so the code "at" deletes rows stored as "AT" or "at".
    // The result is the driver's count of affected rows.
    return Db::run(db, QStringLiteral("DELETE FROM PLZ WHERE upper(Laenderkuerzel) = ?"), {code.toUpper()})
        .numRowsAffected();
}

namespace {
// Every one of the seven expected columns is resolved to its live name in the package. The import
// throws before anything is written when the table or any column is missing. Returns the number of
// rows inserted.
int copyRows(const QSqlDatabase &src, const QSqlDatabase &db, const QString &code) {
    static const QStringList cols = {QStringLiteral("PLZGUID"),    QStringLiteral("Laenderkuerzel"),
                                     QStringLiteral("PLZ"),        QStringLiteral("Ort"),
                                     QStringLiteral("Ortsklasse"), QStringLiteral("Region"),
                                     QStringLiteral("RegionKurz")};
    const bool hasTable = Db::tableExists(src, QStringLiteral("PLZ"));
    QStringList live;
    for (const QString &c : cols) {
        const QString name = hasTable ? Db::liveColumn(src, QStringLiteral("PLZ"), c) : QString();
        if (name.isEmpty())
            throw Db::Error(
                QStringLiteral("Die Postleitzahlen-Datei enthält keine Tabelle PLZ mit der Spalte %1.")
                    .arg(c));
        live << Db::quoteIdent(name);
    }
    QSqlQuery in = Db::run(src, QStringLiteral("SELECT %1 FROM PLZ").arg(live.join(QStringLiteral(", "))));
    // Prepared before the transaction so that it is released after the rollback.
    QSqlQuery out(db);
    Db::prepare(out, QStringLiteral("INSERT INTO PLZ (PLZGUID, Laenderkuerzel, PLZ, Ort, Ortsklasse, Region, "
                                    "RegionKurz) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    int count = 0;
    // The country's old rows are deleted inside the transaction. A throw before commit() leaves
    // the transaction uncommitted, so the deletion and any inserts are not kept.
    Db::Transaction tx(db);
    deleteCountry(db, code);
    QVariantList values(cols.size());
    while (in.next()) {
        for (int i = 0; i < cols.size(); ++i) {
            const QVariant v = in.value(i);
            // A null value becomes Db::nullText() and every other value is stored as text. A
            // non-null value longer than the schema allows for that PLZ column aborts the whole
            // import.
            values[i] = v.isNull() ? Db::nullText() : QVariant(v.toString());
            const QString tooLong = Schema::textTooLong(QStringLiteral("PLZ"), cols.at(i), v.toString());
            if (!v.isNull() && !tooLong.isEmpty())
                throw Db::Error(
                    QStringLiteral("Die Postleitzahlen-Datei enthält einen ungültigen Eintrag. ") + tooLong);
        }
        Db::exec(out, values);
        ++count;
    }
    tx.commit();
    return count;
}
} // namespace

int importPackageDatabase(const QSqlDatabase &db, const QString &code, const QString &packageDb) {
    // Each call gets a connection name with a fresh UUID, so repeated or overlapping imports never
    // share a connection.
    const QString conn = QStringLiteral("plzpaket_") + QUuid::createUuid().toString(QUuid::Id128);
    int count = 0;
    QString failure;
    {
        // The QSqlDatabase handle lives only inside this block, so it is gone before
        // closeConnection() removes the connection by name.
        QSqlDatabase src = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        src.setDatabaseName(packageDb);
        src.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        try {
            // SQLite opens any file; its first read tells whether it is a database. The
            // message names the package, not the program's own database.
            const auto readable = [&src] {
                QSqlQuery probe(src);
                return probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            };
            // The probe query is the first real read of the file. A file that is not a database
            // fails here with a message that names the package.
            if (!src.open() || !readable())
                throw Db::Error(QStringLiteral("Das Postleitzahlen-Paket %1 enthält keine lesbare Datenbank %2.")
                                    .arg(packageFileName(code), memberFileName(code)));
            count = copyRows(src, db, code);
        } catch (const Db::Error &e) {
            // A Db::Error is caught and rethrown after the connection is closed, so the connection
            // is removed on failure too.
            failure = e.message();
        }
    }
    Db::closeConnection(conn);
    if (!failure.isEmpty())
        throw Db::Error(failure);
    return count;
}

int loadPackage(const QSqlDatabase &db, const QString &code, const QString &cabPath) {
    // The extracted member is written as temppfad/PLZ<code>.db. Extraction is capped at 200 MiB,
    // so a larger member fails with the extractor's error.
    QDir().mkpath(session().temppfad());
    const QString dbPath = Paths::join(session().temppfad(), memberFileName(code));
    QString error;
    // No postcode list comes near this; a larger member is no package of ours.
    constexpr qint64 maxPackageBytes = 200LL * 1024 * 1024;
    if (!Cab::extractMember(cabPath, memberFileName(code), dbPath, &error, maxPackageBytes))
        throw Db::Error(error);
    // The remover is declared after a successful extraction, and its destructor deletes the
    // extracted file whether the import returns or throws.
    struct Remover {
        QString path;
        ~Remover() { QFile::remove(path); }
    } remover{dbPath};
    return importPackageDatabase(db, code, dbPath);
}

QString packageToolFolder() {
    // Ends with '/' so that buildPackage() can append file names directly.
    return Paths::join(Paths::dataRoot(), QStringLiteral("0GlobalPLZ")) + u'/';
}

// Expects PLZ<code>.db in the tool folder and writes PLZ<code>.CAB beside it. The member is stored
// under memberFileName(code), which is the name loadPackage() extracts.
QString buildPackage(const QString &code) {
    const QString folder = packageToolFolder();
    const QString src = folder + memberFileName(code);
    const QString cab = folder + packageFileName(code);
    QString error;
    if (!QFileInfo(src).isFile())
        throw Db::Error(QStringLiteral("Die Datei %1 wurde nicht gefunden.").arg(src));
    if (!Cab::create(cab, {{memberFileName(code), src}}, &error))
        throw Db::Error(error);
    return cab;
}

Loader::Loader(const QSqlDatabase &db, QObject *parent)
    : QObject(parent), m_db(db), m_download(new Download(this)) {
    connect(m_download, &Download::progress, this, &Loader::progress);
    connect(m_download, &Download::finished, this, &Loader::downloaded);
}

// The URL is checked before any state changes, so a refused start leaves the previous code and row
// count as they were.
bool Loader::start(const QString &code, const QString &baseUrl, QString *error) {
    const QUrl url = packageUrl(baseUrl, code);
    if (!url.isValid()) {
        *error = QStringLiteral("Es ist keine gültige Serveradresse für den Download eingestellt.");
        return false;
    }
    m_code = code;
    m_rows = 0;
    QDir().mkpath(session().temppfad());
    m_cab = Paths::join(session().temppfad(), packageFileName(code));
    // A CAB file or extracted database left in temppfad from an earlier run is deleted, so it
    // cannot be loaded in place of the new download. The result arrives later through finished.
    QFile::remove(m_cab);
    QFile::remove(Paths::join(session().temppfad(), memberFileName(code)));
    m_download->start(url, m_cab);
    return true;
}

void Loader::downloaded(bool ok, const QString &error) {
    // A failed or cancelled download passes its error through unchanged; no row has been touched,
    // and rowsLoaded() stays 0.
    if (!ok) {
        emit finished(false, error);
        return;
    }
    QString failure;
    try {
        // m_rows is only assigned when loadPackage() returns. After a failed import it stays 0
        // from start(), and the downloaded CAB is removed in both cases.
        m_rows = loadPackage(m_db, m_code, m_cab);
    } catch (const Db::Error &e) {
        failure = e.message();
    }
    QFile::remove(m_cab);
    emit finished(failure.isEmpty(), failure);
}

} // namespace Employee::PostCodes
