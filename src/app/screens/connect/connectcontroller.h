#pragma once
// The live connections screen: listens to the core's connection stream while the screen is open.
// Every message replaces the whole snapshot; a message that cannot be read empties the list until
// the next good one.

#include "app/engine/replies/connect.h"
#include "app/base/controllerbase.h"
#include "app/screens/connect/connectionlistmodel.h"

#include <QByteArrayView>
#include <memory>
#include <optional>

class QWebSocket;

namespace vorta {

class CoreController;

class ConnectController : public ControllerBase {
    Q_OBJECT
    Q_PROPERTY(vorta::ConnectionListModel *connections READ connections CONSTANT)
public:
    explicit ConnectController(QObject *parent = nullptr);
    ~ConnectController() override;

    void onInit() override;
    void onClose() override;

    // Opens the core's connection stream and listens to it.
    void connectWebSocket();
    // One message of the stream (also the seam for tests).
    void handleMessage(QByteArrayView text);

    const std::optional<Connect> &connectInfo() const { return m_connectInfo; }
    ConnectionListModel *connections() { return &m_connections; }
    QWebSocket *channel() const { return m_channel.get(); }

signals:
    void connectInfoChanged();

private:
    void setConnectInfo(std::optional<Connect> snapshot);

    CoreController &m_core;
    std::unique_ptr<QWebSocket> m_channel;
    std::optional<Connect> m_connectInfo;
    ConnectionListModel m_connections;
};

}  // namespace vorta
