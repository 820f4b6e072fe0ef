#pragma once
#include <QObject>
#include <QString>

class QLocalServer;

// One running program per user session. The first start listens on a local socket; a
// second start tells it to come forward and ends. The running one answers with the display
// it shows on, so that a start on another display can say where the program already runs.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    // True when another instance answered (it has been asked to come forward); *display
    // receives the display it runs on (empty when it did not say).
    bool anotherIsRunning(QString *display = nullptr);
    // Starts listening; false when the socket cannot be taken.
    bool listen();

    // The display this process shows its windows on ("" when none is named).
    static QString currentDisplay();

signals:
    void activationRequested();

private:
    QString m_key;
    QLocalServer *m_server = nullptr;
};
