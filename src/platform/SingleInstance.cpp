#include "platform/SingleInstance.h"

#include <QGuiApplication>
#include <QLocalServer>
#include <QElapsedTimer>
#include <QLocalSocket>

#include <unistd.h>

SingleInstance::SingleInstance(const QString &key, QObject *parent) : QObject(parent)
{
    // The user's id, not a name from the environment, keeps two users apart.
    m_key = key + QLatin1Char('-') + QString::number(geteuid());
}

QString SingleInstance::currentDisplay()
{
    for (const char *name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const QByteArray v = qgetenv(name);
        if (!v.isEmpty())
            return QString::fromLocal8Bit(v);
    }
    return {};
}

bool SingleInstance::anotherIsRunning(QString *display)
{
    QLocalSocket socket;
    socket.connectToServer(m_key);
    if (!socket.waitForConnected(500))
        return false;
    socket.write("activate\n");
    socket.waitForBytesWritten(500);
    // An instance of an older build answers nothing; that is no reason to doubt it runs. A busy
    // one may take a few seconds to answer.
    QByteArray answer;
    QElapsedTimer waited;
    waited.start();
    while (!answer.contains('\n') && waited.elapsed() < 5000 && socket.state() == QLocalSocket::ConnectedState) {
        if (socket.waitForReadyRead(250))
            answer += socket.readAll();
    }
    // The answer may have arrived together with the running instance's hang-up.
    answer += socket.readAll();
    if (display)
        *display = QString::fromLocal8Bit(answer.trimmed());
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_key)) {
        // A socket left behind by a crashed instance: nobody answered above, so take it over.
        QLocalServer::removeServer(m_key);
        if (!m_server->listen(m_key))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            s->write(currentDisplay().toLocal8Bit() + '\n');
            s->flush();
            emit activationRequested();
        }
    });
    return true;
}
