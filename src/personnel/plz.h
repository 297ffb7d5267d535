#pragma once
// Postcodes per country: the country choice, the package download from the server
// (without the proxy), its extraction and the replacement of one country's rows.
#include "data/connectionuser.h"
#include "common/download.h"

#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace Employee::PostCodes {
// The entries of the country choice; the first two characters are the code.
const QStringList &countryChoices();
QString defaultChoice(); // "DE - Deutschland"
// The code of a choice or of typed text: its first two characters in upper case. Empty
// with *error when they are not two letters A-Z.
QString countryCode(const QString &choice, QString *error);
QString packageFileName(const QString &code); // PLZAT.CAB
QString memberFileName(const QString &code);  // PLZAT.db
// base (UpdateCheck::baseUrl(), the server's address) + "/secure/Global/" + the
// package name; invalid when base is empty.
QUrl packageUrl(const QString &baseUrl, const QString &code);

// Whether the look-up of `value` in the field "PLZ" or "Ort" of the postcodes ("SuchePLZ")
// finds any row, as the search window would. Throws Db::Error.
bool lookupFinds(const QSqlDatabase &db, const QString &field, const QString &value);
// Where postcode packages are loaded, for a look-up that finds nothing.
QString noPostcodesMessage();

// Deletes the postcodes of one country (code without case); the number of rows.
int deleteCountry(const QSqlDatabase &db, const QString &code);
// Replaces the rows of the country by the table PLZ of a package file, taking its rows as
// they are, in one transaction: a failure keeps the old rows. Throws Db::Error.
int importPackageDatabase(const QSqlDatabase &db, const QString &code, const QString &packageDb);
// Extracts the package's database file into temppfad and imports it; the extracted file
// is removed afterwards. Throws Db::Error.
int loadPackage(const QSqlDatabase &db, const QString &code, const QString &cabPath);
// The folder of the package tool: "0GlobalPLZ" below the data root.
QString packageToolFolder();
// Builds PLZ<code>.CAB from PLZ<code>.db in the package tool's folder; its path.
// Throws Db::Error.
QString buildPackage(const QString &code);

// The package download: never through the proxy settings.
using Download = HttpDownload;
// "Download": the package of one country from the server into temppfad, then loaded. A
// download that fails or is cancelled changes no row.
class Loader : public QObject {
    Q_OBJECT
public:
    explicit Loader(const QSqlDatabase &db, QObject *parent = nullptr);
    // False with *error when there is no server address.
    bool start(const QString &code, const QString &baseUrl, QString *error);
    void cancel() { m_download->cancel(); }
    bool isRunning() const { return m_download->isRunning(); }
    int rowsLoaded() const { return m_rows; }

signals:
    void progress(qint64 received, qint64 total);
    // ok false: error holds the reason.
    void finished(bool ok, const QString &error);

private:
    void downloaded(bool ok, const QString &error);
    ConnectionRef m_db;
    Download *m_download;
    QString m_code;
    QString m_cab;
    int m_rows = 0;
};
} // namespace Employee::PostCodes
