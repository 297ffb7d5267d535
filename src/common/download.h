#pragma once
// One HTTP download into a file. Without a proxy set it goes direct (the postcode
// packages); the template check sets the proxy of the settings. The target file is
// written only when the whole download succeeded: it is received into "<target>.part"
// and then replaces the old file in one step.
#include "common/updatecheck.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkAccessManager;
#include <QNetworkReply>

class HttpDownload : public QObject {
    Q_OBJECT
public:
    explicit HttpDownload(QObject *parent = nullptr);
    ~HttpDownload() override;
    // The proxy for the following downloads (an empty server: none).
    void setProxy(const UpdateCheck::Proxy &proxy);
    void start(const QUrl &url, const QString &targetPath);
    void cancel();
    bool isRunning() const { return m_reply; }

signals:
    void progress(qint64 received, qint64 total);
    // ok false: error holds the reason ("Abgebrochen" when cancelled).
    void finished(bool ok, const QString &error);

private:
    void done();
    QNetworkAccessManager *m_nam;
    QPointer<QNetworkReply> m_reply;
    QFile *m_file = nullptr;
    QString m_target;
    bool m_cancelled = false;
};
