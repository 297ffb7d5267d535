#pragma once
// A small HTTP server on loopback for download tests.
#include <QHash>
#include <functional>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace VelmoTest {
// Serves files by path on 127.0.0.1; any other path is answered with 404.
class TinyHttp : public QObject {
public:
    QHash<QString, QByteArray> files;
    QStringList requested;
    // When set, answers every request itself (a hostile server), given the request head.
    std::function<void(QTcpSocket *, const QByteArray &)> respond;
    TinyHttp() {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_buf[s] += s->readAll();
                    if (!m_buf[s].contains("\r\n\r\n"))
                        return;
                    const QString path = QString::fromLatin1(m_buf[s].split(' ').value(1));
                    // a later socket may get the same address
                    const QByteArray head = m_buf.take(s);
                    requested << path;
                    if (respond) {
                        respond(s, head);
                        return;
                    }
                    const bool found = files.contains(path);
                    const QByteArray body = found ? files.value(path) : QByteArray("not found");
                    s->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                             QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buf;
};
} // namespace VelmoTest
