/*
 * Owns the core's connections WebSocket on the stream's thread. It keeps only the newest text
 * message waiting, parses it with m_reader into a Connect snapshot and builds the list rows, then
 * posts the Reading to the receiver's thread through the Delivery callback. open and close are
 * queued onto this object's thread. take and readWaiting share m_waiting and m_scheduled, so at
 * most one read is ever queued.
 */
#include "app/screens/connect/connectionstream.h"

#include "app/engine/corecontroller.h"

#include <QWebSocket>

namespace vorta {

ConnectionStream::ConnectionStream(QObject *receiver, Delivery deliver)
    : m_receiver(receiver), m_deliver(std::move(deliver))
{
}

ConnectionStream::~ConnectionStream() = default;

void ConnectionStream::open(const QNetworkRequest &request)
{
    // The socket is created on the thread that runs open, which is this object's thread.
    m_socket = CoreController::openConnectionsWs(request);
    // With this as the context object, the handlers run on this object's thread and are dropped
    // when it is deleted.
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, [this](const QString &message) { take(message); });
    connect(m_socket.get(), &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &) {
        m_waiting.reset();
        post(Reading{Error::general(QStringLiteral("the message is not text")), {}});
    });
}

void ConnectionStream::close()
{
    m_waiting.reset();
    if (m_socket) {
        // The socket is disconnected first so that messages arriving while it closes are not
        // taken.
        m_socket->disconnect(this);
        m_socket->close();
    }
}

void ConnectionStream::take(QString message)
{
    // Messages that came in together are read once, as the newest of them.
    m_waiting = std::move(message);
    // Example: three messages arrive before readWaiting runs; the first schedules the read, the
    // next two overwrite m_waiting, and only the third is parsed.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &ConnectionStream::readWaiting, Qt::QueuedConnection);
}

void ConnectionStream::readWaiting()
{
    // The flag is cleared first, so a message arriving during the parse schedules another read.
    m_scheduled = false;
    // The waiting text may be gone by now, because a binary message or close dropped it after the
    // read was scheduled.
    if (!m_waiting)
        return;
    const QString message = std::move(*m_waiting);
    m_waiting.reset();
    // The rows are built here as well, so the UI thread only swaps them in.
    Reading reading{Connect::fromMessage(m_reader.encode(message), &m_reader), {}};
    if (reading.snapshot)
        reading.rows = ConnectionListModel::rowsOf(reading.snapshot.value());
    post(std::move(reading));
}

void ConnectionStream::post(Reading reading)
{
    // The lambda holds its own copy of deliver, so the receiver's thread never touches this object
    // when it runs it.
    QMetaObject::invokeMethod(m_receiver, [deliver = m_deliver, reading = std::move(reading)]() mutable {
        deliver(std::move(reading));
    }, Qt::QueuedConnection);
}

}  // namespace vorta
