#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include "connectiontracker.h"
#include "proxytable.h"

enum class InboundKind { Mixed, Http, Socks };

// What a session needs from the running core.
struct InboundContext
{
    ConnectionTracker *tracker = nullptr;
    std::function<ProxyTable::Route(const ConnectionMeta &)> route;
};

// One client of an inbound port: reads the HTTP or SOCKS5 handshake, connects to the
// destination directly and relays bytes both ways while the tracker lists it.
// Only loopback destinations are ever dialled.
class ProxySession : public QObject, public TrackedConnection
{
    Q_OBJECT

public:
    ProxySession(QTcpSocket *client, InboundKind kind, int inboundPort, const InboundContext &context,
                 QObject *parent = nullptr);
    ~ProxySession() override;

    std::string connectionId() const override { return m_id; }
    nlohmann::ordered_json describe() const override;
    void closeNow() override;

private:
    enum class Stage { Detect, SocksGreeting, SocksRequest, HttpHead, Connecting, Relay, Closing };
    enum class Protocol { Socks5, HttpConnect, HttpPlain };

    void onClientData();
    void process();
    bool readSocksGreeting();
    bool readSocksRequest();
    bool readHttpHead();
    void dial(const std::string &host, int port);
    void onRemoteConnected();
    void onRemoteFailed();
    void relayFromClient();
    void relayFromRemote();
    void refuse(const QByteArray &httpStatus, char socksReply);
    void finish();

    QTcpSocket *m_client;
    QPointer<QTcpSocket> m_remote;
    InboundKind m_kind;
    int m_inboundPort;
    InboundContext m_context;
    Stage m_stage = Stage::Detect;
    Protocol m_protocol = Protocol::HttpPlain;
    QByteArray m_buffer;
    QByteArray m_pendingUpload;   // bytes for the destination once it is connected

    std::string m_id;
    std::chrono::system_clock::time_point m_start;
    ConnectionMeta m_meta;
    ProxyTable::Route m_route;
    qint64 m_upload = 0;
    qint64 m_download = 0;
    bool m_tracked = false;
};
