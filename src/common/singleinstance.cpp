/*
 * Allows one running copy per name. start first connects to a local server of that name; if one
 * answers within 500 ms, it sends a "raise" line and returns false. Otherwise it listens under the
 * name itself, and any later copy whose text contains "raise" makes it emit activationRequested.
 */
#include "common/singleinstance.h"

#include "base/gf.h"

#include <QLocalSocket>

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultName() {
    return QStringLiteral("VelmoPersonal-") + TGF::getuserfromwindows();
}

bool SingleInstance::start() {
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(500)) {
            probe.write("raise\n");
            probe.waitForBytesWritten(500);
            probe.disconnectFromServer();
            return false;
        }
    }
    m_server = new QLocalServer(this);
    // Only processes of the same user may connect, so copies started by different users do not
    // meet.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A socket left behind by a copy that crashed: nobody answered above.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return true; // no guard, but the lock on the settings file still keeps a second copy out
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->readAll().contains("raise"))
                    emit activationRequested();
            });
        }
    });
    return true;
}
