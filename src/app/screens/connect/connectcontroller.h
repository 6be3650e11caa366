#pragma once
// The live connections screen: listens to the core's connection stream while the screen is open.
// Every message replaces the whole snapshot; a message that cannot be read empties the list until
// the next good one.
//
// The one exception to the single event loop: the stream is received and read on a thread of its
// own (ConnectionStream), because its messages are megabytes of JSON every second. This thread
// only shows the rows it is handed, and hands the rows it let go of back to be freed there.

#include "app/engine/replies/connect.h"
#include "app/base/controllerbase.h"
#include "app/screens/connect/connectionlistmodel.h"
#include "app/screens/connect/connectionstream.h"

#include <QThread>
#include <optional>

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

    const std::optional<Connect> &connectInfo() const { return m_connectInfo; }
    ConnectionListModel *connections() { return &m_connections; }

signals:
    void connectInfoChanged();

private:
    void take(ConnectionStream::Reading reading);
    void setConnectInfo(std::optional<Connect> snapshot, QList<ConnectionListModel::Row> rows = {});
    // Lets go of a finished snapshot's rows and records on the stream's thread: freeing a quarter
    // of a million strings takes the UI thread tens of milliseconds.
    void disposeLater(std::optional<Connect> snapshot, QList<ConnectionListModel::Row> rows);
    void stopStream();

    CoreController &m_core;
    std::optional<Connect> m_connectInfo;
    ConnectionListModel m_connections;
    QThread m_streamThread;
    ConnectionStream *m_stream = nullptr;  // lives on m_streamThread, deleted when it ends
    quint64 m_streamNumber = 0;  // moves on with every stream started or stopped
};

}  // namespace vorta
