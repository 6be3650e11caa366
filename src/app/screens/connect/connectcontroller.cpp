#include "app/screens/connect/connectcontroller.h"

#include "app/connection/controllers.h"
#include "app/engine/corecontroller.h"
#include "app/base/logger.h"

#include <QWebSocket>

namespace vorta {

ConnectController::ConnectController(QObject *parent)
    : ControllerBase(parent), m_core(controllers().core()), m_connections(this)
{
}

ConnectController::~ConnectController()
{
    if (m_channel)
        m_channel->disconnect(this);
}

void ConnectController::onInit()
{
    ControllerBase::onInit();
    connectWebSocket();
}

void ConnectController::onClose()
{
    if (m_channel) {
        m_channel->disconnect(this);
        m_channel->close();
    }
    ControllerBase::onClose();
}

void ConnectController::connectWebSocket()
{
    m_channel = m_core.fetchConnectionsWs();
    if (!m_channel)
        return;
    connect(m_channel.get(), &QWebSocket::textMessageReceived, this,
            [this](const QString &message) { handleMessage(message.toUtf8()); });
    connect(m_channel.get(), &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &) {
        consoleLine(QStringLiteral("解析WebSocket消息时出错: ") +
                    QStringLiteral("Exception: the message is not text"));
        setConnectInfo(std::nullopt);
    });
}

void ConnectController::handleMessage(QByteArrayView text)
{
    Result<std::optional<Connect>> snapshot = Connect::fromMessage(text);
    if (!snapshot) {
        consoleLine(QStringLiteral("解析WebSocket消息时出错: ") + snapshot.error().text());
        setConnectInfo(std::nullopt);
        return;
    }
    setConnectInfo(std::move(snapshot.value()));
}

void ConnectController::setConnectInfo(std::optional<Connect> snapshot)
{
    m_connectInfo = std::move(snapshot);
    m_connections.show(m_connectInfo);
    emit connectInfoChanged();
}

}  // namespace vorta
