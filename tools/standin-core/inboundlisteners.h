#pragma once

#include <memory>

#include <QObject>
#include <QTcpServer>

#include "proxysession.h"

// The HTTP, SOCKS and mixed inbound ports. They always bind 127.0.0.1, whatever allow-lan
// says, so this core is never reachable from outside the machine.
class InboundListeners : public QObject
{
    Q_OBJECT

public:
    explicit InboundListeners(InboundContext context, QObject *parent = nullptr);

    // Re-creates a listener only when its port changed; 0 closes it. A failed bind is logged
    // and reports 0, as the core does.
    void apply(int httpPort, int socksPort, int mixedPort);

    int httpPort() const;
    int socksPort() const;
    int mixedPort() const;

private:
    struct Listener
    {
        int requested = 0;
        std::unique_ptr<QTcpServer> server;
    };

    void update(Listener &listener, int port, InboundKind kind);
    static int boundPort(const Listener &listener);

    InboundContext m_context;
    Listener m_http;
    Listener m_socks;
    Listener m_mixed;
};
