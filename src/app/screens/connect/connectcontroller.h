#pragma once
// The live connections screen: listens to the core's connection stream while the screen is open.
// Every message replaces the whole snapshot; a message that cannot be read empties the list until
// the next good one.
//
// The one exception to the single event loop: the core sends every open connection every second,
// megabytes of JSON with thousands of connections, and reading that on the UI thread would stall
// the screen's frames. Messages are read, and their rows made, on one worker thread of this
// controller. One message is read at a time; while it is, only the newest message that arrives
// waits (a snapshot replaces all before it). Results come back to this thread in order; the
// worker touches nothing but its message, and the snapshot and rows it is handed to let go of.

#include "app/engine/replies/connect.h"
#include "app/base/controllerbase.h"
#include "app/screens/connect/connectionlistmodel.h"

#include <QString>
#include <QThreadPool>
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
    // One message of the stream as the socket gives it, read on the worker thread.
    void handleMessage(QString text);

    const std::optional<Connect> &connectInfo() const { return m_connectInfo; }
    ConnectionListModel *connections() { return &m_connections; }
    QWebSocket *channel() const { return m_channel.get(); }

signals:
    void connectInfoChanged();

private:
    void setConnectInfo(std::optional<Connect> snapshot, QList<ConnectionListModel::Row> rows = {});
    void readNext(QString text);
    // Lets go of a finished snapshot's rows and records on the worker: freeing a quarter of a
    // million strings takes the UI thread tens of milliseconds.
    void disposeLater(std::optional<Connect> snapshot, QList<ConnectionListModel::Row> rows);

    CoreController &m_core;
    std::unique_ptr<QWebSocket> m_channel;
    std::optional<Connect> m_connectInfo;
    ConnectionListModel m_connections;
    QThreadPool m_reader;  // one thread, see above
    bool m_reading = false;
    std::optional<QString> m_waiting;
    quint64 m_generation = 0;  // moves on when a message decides the list without being read
};

}  // namespace vorta
