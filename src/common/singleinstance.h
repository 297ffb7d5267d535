#pragma once
// One running copy per user: a local server named after the application and the user.
// A second copy reaches the first, asks it to come to the front, and is refused.
#include <QLocalServer>
#include <QObject>
#include <QString>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;
    // "VelmoPersonal-" + the user's login name.
    static QString defaultName();
    // True when this is the only copy; it then listens for later copies. False when
    // another copy answered (it has been asked to come to the front).
    bool start();

signals:
    // A later copy asked this one to come to the front.
    void activationRequested();

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};
