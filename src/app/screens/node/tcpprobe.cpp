#include "app/screens/node/tcpprobe.h"

#include <QNetworkProxy>

namespace vorta {

TcpProbe::TcpProbe(QString host, quint16 port, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_port(port)
{
    // The node itself is measured, never a path through a proxy (ours included).
    m_socket.setProxy(QNetworkProxy::NoProxy);
    connect(&m_socket, &QTcpSocket::connected, this, [this] { finish(m_timer.nsecsElapsed()); });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { finish(-1); });
}

void TcpProbe::start()
{
    m_timer.start();
    m_socket.connectToHost(m_host, m_port);
}

void TcpProbe::cancel()
{
    if (m_done)
        return;
    m_done = true;
    m_socket.abort();
    QMetaObject::invokeMethod(
        this,
        [this] { emit finished(-1); },
        Qt::QueuedConnection);
}

void TcpProbe::finish(qint64 elapsedNs)
{
    if (m_done)
        return;
    m_done = true;
    // Closing without a goodbye: the peer only ever sees a connect and a close.
    m_socket.abort();
    emit finished(elapsedNs);
}

}  // namespace vorta
