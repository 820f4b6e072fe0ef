#pragma once
#include <QObject>
#include <QString>

class QLocalServer;

// One running program per user session. The first start listens on a local socket; a
// second start tells it to come forward and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    // True when another instance answered (it has been asked to come forward).
    bool anotherIsRunning();
    // Starts listening; false when the socket cannot be taken.
    bool listen();

signals:
    void activationRequested();

private:
    QString m_key;
    QLocalServer *m_server = nullptr;
};
