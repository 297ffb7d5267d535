/*
 * Downloads one URL into a file. start opens "<target>.part", the readyRead handler appends chunks
 * as they arrive, and done runs on the reply's finished signal: it writes the rest, closes the
 * file and renames it over the target only when nothing failed. The reply and the part file are
 * the shared state, and a null m_reply means no download is running. The destructor aborts a
 * running reply and deletes the part file.
 */
#include "common/download.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <cstdio>

HttpDownload::HttpDownload(QObject *parent) : QObject(parent), m_nam(new QNetworkAccessManager(this)) {
    // direct unless a proxy is set
    m_nam->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void HttpDownload::setProxy(const UpdateCheck::Proxy &proxy) {
    m_nam->setProxy(UpdateCheck::networkProxy(proxy));
}

HttpDownload::~HttpDownload() {
    if (m_reply)
        m_reply->abort();
    if (m_file) {
        m_file->remove();
        delete m_file;
    }
}

void HttpDownload::start(const QUrl &url, const QString &targetPath) {
    m_target = targetPath;
    // This is reset so that a cancel of an earlier download does not mark this one.
    m_cancelled = false;
    // The target's folder is created first, because opening the .part file inside a missing folder
    // fails.
    QDir().mkpath(QFileInfo(targetPath).absolutePath());
    m_file = new QFile(targetPath + QStringLiteral(".part"));
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString err = m_file->errorString();
        delete m_file;
        m_file = nullptr;
        emit finished(false,
                      QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(targetPath, err));
        return;
    }
    QNetworkRequest req(url);
    // Redirects are followed, except those that would go from HTTPS to HTTP.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_nam->get(req);
    // Writing each chunk as it arrives keeps the body out of memory. The check skips signals that
    // arrive after done has cleared m_reply.
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (m_reply && m_file)
            m_file->write(m_reply->readAll());
    });
    connect(m_reply, &QNetworkReply::downloadProgress, this, &HttpDownload::progress);
    connect(m_reply, &QNetworkReply::finished, this, &HttpDownload::done);
}

void HttpDownload::cancel() {
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
}

void HttpDownload::done() {
    QNetworkReply *reply = m_reply;
    // m_reply is cleared first, so isRunning reports false and a second call returns at once.
    m_reply = nullptr;
    if (!reply)
        return;
    // deleteLater is used rather than delete, because the reply is still emitting its finished
    // signal.
    reply->deleteLater();
    QString error;
    if (m_cancelled) {
        error = QStringLiteral("Abgebrochen");
    } else if (reply->error() != QNetworkReply::NoError) {
        // A status of 0 means no HTTP answer arrived, so the network error text is used instead.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        error = status ? QStringLiteral("Download fehlgeschlagen: HTTP %1 %2")
                             .arg(status)
                             .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                       : QStringLiteral("Download fehlgeschlagen: %1").arg(reply->errorString());
    } else {
        // Data that the readyRead handler has not read yet is appended before the flush.
        m_file->write(reply->readAll());
        if (!m_file->flush())
            error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(m_target);
    }
    m_file->close();
    if (error.isEmpty()) {
        // the old file stays until the new one is complete
        if (std::rename(QFile::encodeName(m_file->fileName()).constData(), QFile::encodeName(m_target).constData()) !=
            0)
            error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(m_target);
    }
    // On any failure the part file is deleted, and the old target is left untouched.
    if (!error.isEmpty())
        m_file->remove();
    delete m_file;
    m_file = nullptr;
    emit finished(error.isEmpty(), error);
}
