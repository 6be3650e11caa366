#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;

// Real TCP endpoints on 127.0.0.1 for the node list, so that a client's
// connect-time measurement has something to measure. Open ports accept and
// close at once; a closed port is bound without listening, so every connect
// to it is refused and no other program can take it meanwhile.
class NodePorts : public QObject
{
    Q_OBJECT
public:
    explicit NodePorts(QObject *parent = nullptr);
    ~NodePorts() override;

    // Returns 0 and sets error when no port could be had.
    quint16 openPort(QString *error);
    quint16 closedPort(QString *error);

private:
    QList<QTcpServer *> m_servers;
    QList<int> m_reservedSockets;
};
