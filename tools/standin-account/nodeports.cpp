/*
 * Opens the sockets behind the node list: listening Qt servers for open ports and raw bound
 * sockets for closed ones. Both kinds are held here, the servers as children and the raw
 * descriptors until the destructor closes them, so every port stays taken while this object lives.
 */
#include "nodeports.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

NodePorts::NodePorts(QObject *parent) : QObject(parent) {}

NodePorts::~NodePorts()
{
    for (int fd : m_reservedSockets)
        ::close(fd);
}

quint16 NodePorts::openPort(QString *error)
{
    auto *server = new QTcpServer(this);
    // Port 0 lets the system pick a free port, which is read back with serverPort.
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        *error = server->errorString();
        delete server;
        return 0;
    }
    connect(server, &QTcpServer::newConnection, server, [server] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            // A clean close (FIN, not RST) so the peer always sees the connect succeed.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
            // A socket that is already unconnected after the call is queued for deletion here as
            // well, instead of relying on the disconnected signal.
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->deleteLater();
        }
    });
    m_servers.append(server);
    return server->serverPort();
}

quint16 NodePorts::closedPort(QString *error)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return 0;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    // Binding to port 0 picks a free port; getsockname reads it back in network byte order.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return 0;
    }
    m_reservedSockets.append(fd);
    return ntohs(addr.sin_port);
}
