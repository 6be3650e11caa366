/*
 * Runs the live connections screen's controller. Opening the screen starts a ConnectionStream on
 * its own reused thread, and closing or destroying the controller stops that stream and joins the
 * thread. Each stream's readings come back through a callback tagged with a stream number, so take
 * applies only the current stream's readings. setConnectInfo swaps in the new snapshot and rows
 * and queues whatever they replaced back to the stream's thread through disposeLater, where it is
 * freed. stopStream has to run before a new stream is built, because all streams share
 * m_streamThread.
 */
#include "app/screens/connect/connectcontroller.h"

#include "app/connection/controllers.h"
#include "app/engine/corecontroller.h"
#include "app/base/logger.h"

namespace vorta {

ConnectController::ConnectController(QObject *parent)
    : ControllerBase(parent), m_core(controllers().core()), m_connections(this)
{
    // The name only labels the thread, for example in debuggers and thread listings.
    m_streamThread.setObjectName(QStringLiteral("connections"));
}

ConnectController::~ConnectController()
{
    // Nothing of the stream's may reach this object once it goes: its thread ends first.
    stopStream();
}

void ConnectController::onInit()
{
    ControllerBase::onInit();
    connectWebSocket();
}

void ConnectController::onClose()
{
    stopStream();
    ControllerBase::onClose();
}

void ConnectController::connectWebSocket()
{
    // The old stream's thread must be joined before it is started again for the new stream;
    // stopping also moves the stream number on.
    stopStream();
    // A reading still on its way from a stream that was stopped no longer counts.
    m_stream = new ConnectionStream(this, [this, stream = ++m_streamNumber](ConnectionStream::Reading reading) {
        // Example: the first stream gets number 1, stopStream moves the counter to 2 and the next
        // stream gets 3, so a late reading tagged 1 is dropped.
        if (stream == m_streamNumber)
            take(std::move(reading));
    });
    // The stream is moved before the thread starts and before open is queued, so open and the
    // socket it creates run on the stream's thread.
    m_stream->moveToThread(&m_streamThread);
    // The stream is deleted when its thread ends, so stopStream only has to forget the pointer.
    connect(&m_streamThread, &QThread::finished, m_stream, &QObject::deleteLater);
    m_streamThread.start();
    // The request is built here on this thread and captured by value; only the queued open runs on
    // the stream's thread.
    QMetaObject::invokeMethod(m_stream, [stream = m_stream, request = m_core.connectionsRequest()] {
        stream->open(request);
    }, Qt::QueuedConnection);
}

void ConnectController::stopStream()
{
    if (!m_stream)
        return;
    // close is queued to the stream's own thread, where its socket lives, ahead of the quit.
    QMetaObject::invokeMethod(m_stream, &ConnectionStream::close, Qt::QueuedConnection);
    m_stream = nullptr;
    // Readings that the stopped stream already queued to this object now carry a stale number and
    // are ignored.
    ++m_streamNumber;
    m_streamThread.quit();
    // Blocks until the stream's thread has ended, so nothing from that stream runs afterwards and
    // the thread can be started again.
    m_streamThread.wait();
}

void ConnectController::take(ConnectionStream::Reading reading)
{
    // A failed reading clears the snapshot, and the default empty rows make show remove every row.
    if (!reading.snapshot) {
        consoleLine(QStringLiteral("解析WebSocket消息时出错: ") + reading.snapshot.error().text());
        setConnectInfo(std::nullopt);
        return;
    }
    setConnectInfo(std::move(reading.snapshot.value()), std::move(reading.rows));
}

void ConnectController::setConnectInfo(std::optional<Connect> snapshot, QList<ConnectionListModel::Row> rows)
{
    // The old snapshot and rows are taken out before the signal, so listeners only ever see the
    // new values.
    std::optional<Connect> previous = std::exchange(m_connectInfo, std::move(snapshot));
    QList<ConnectionListModel::Row> replaced = m_connections.show(std::move(rows));
    emit connectInfoChanged();
    disposeLater(std::move(previous), std::move(replaced));
}

void ConnectController::disposeLater(std::optional<Connect> snapshot, QList<ConnectionListModel::Row> rows)
{
    // Without a stream, for example after stopStream, the values are freed right here; when both
    // are empty there is nothing worth sending across threads.
    if (!m_stream || ((!snapshot || snapshot->connections.isEmpty()) && rows.isEmpty()))
        return;
    // The call, and with it what it holds, ends on the stream's thread.
    QMetaObject::invokeMethod(m_stream, [snapshot = std::move(snapshot), rows = std::move(rows)] {},
                              Qt::QueuedConnection);
}

}  // namespace vorta
