/*
 * Keeps three loopback TCP listeners, one per inbound kind; each Listener holds the last requested
 * port and owns its QTcpServer. apply passes each port to update, which rebinds only when needed
 * and logs the outcome. Every accepted socket becomes a ProxySession parented to this object and
 * sharing m_context. The port getters report the bound port, or 0 when a listener is closed or not
 * bound.
 */
#include "inboundlisteners.h"

#include "logger.h"

namespace {

const char *kindName(InboundKind kind)
{
    switch (kind) {
    case InboundKind::Http: return "HTTP proxy";
    case InboundKind::Socks: return "SOCKS proxy";
    case InboundKind::Mixed: break;
    }
    return "Mixed(http+socks) proxy";
}

}  // namespace

InboundListeners::InboundListeners(InboundContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

void InboundListeners::apply(int httpPort, int socksPort, int mixedPort)
{
    update(m_http, httpPort, InboundKind::Http);
    update(m_socks, socksPort, InboundKind::Socks);
    update(m_mixed, mixedPort, InboundKind::Mixed);
}

int InboundListeners::httpPort() const { return boundPort(m_http); }
int InboundListeners::socksPort() const { return boundPort(m_socks); }
int InboundListeners::mixedPort() const { return boundPort(m_mixed); }

int InboundListeners::boundPort(const Listener &listener)
{
    return listener.server && listener.server->isListening() ? listener.server->serverPort() : 0;
}

void InboundListeners::update(Listener &listener, int port, InboundKind kind)
{
    // A port that failed to bind is tried again on the next apply, like the core does.
    if (listener.requested == port && (port == 0 || boundPort(listener) != 0))
        return;
    listener.requested = port;
    listener.server.reset();  // open sessions are children of the listener's QObject, not the server
    if (port <= 0)
        return;

    auto server = std::make_unique<QTcpServer>();
    std::string address = "127.0.0.1:" + std::to_string(port);
    // Ports above 65535 are logged as invalid without calling listen.
    if (port > 65535 || !server->listen(QHostAddress::LocalHost, quint16(port))) {
        corelog::error(std::string("Start ") + kindName(kind) + " server error: listen tcp " + address + ": " +
                       (port > 65535 ? std::string("invalid port") : server->errorString().toStdString()));
        return;
    }
    QTcpServer *raw = server.get();
    connect(raw, &QTcpServer::newConnection, this, [this, raw, kind, port] {
        while (QTcpSocket *socket = raw->nextPendingConnection())
            new ProxySession(socket, kind, port, m_context, this);
    });
    corelog::info(std::string(kindName(kind)) + " listening at: " + address);
    listener.server = std::move(server);
}
