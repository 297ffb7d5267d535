#pragma once
// A small HTTP server on loopback for download tests.
#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace VelmoTest {
// Serves files by path on 127.0.0.1; any other path is answered with 404.
class TinyHttp : public QObject {
public:
    QHash<QString, QByteArray> files;
    QStringList requested;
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
                    m_buf.remove(s);
                    requested << path;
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
