/*
 * Pushes periodic JSON to one stream client over a raw socket. head produces the response that
 * opens the stream. The constructor then records the traffic baseline, sends a first message and
 * arms the timer as the topic and cadence ask. tick builds a connections snapshot or a traffic
 * delta, and send wraps it as a WebSocket text frame or an HTTP chunk.
 */
#include "streampusher.h"

#include <nlohmann/json.hpp>

#include "apimessage.h"
#include "jsonutil.h"

namespace {

// Payloads under 126 bytes store the length in one byte, those up to 65535 use 126 plus a 16-bit
// big-endian length, and larger ones use 127 plus 64 bits. A 300-byte payload starts 0x81, 126,
// 0x01, 0x2C.
QByteArray textFrame(const QByteArray &payload)
{
    QByteArray frame;
    frame += char(0x81);  // FIN + text, no mask: the server side never masks
    qint64 size = payload.size();
    if (size < 126) {
        frame += char(size);
    } else if (size < 65536) {
        frame += char(126);
        frame += char(size >> 8);
        frame += char(size & 0xFF);
    } else {
        frame += char(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += char((size >> shift) & 0xFF);
    }
    return frame + payload;
}

}  // namespace

QByteArray StreamPusher::head(const StreamSpec &spec)
{
    if (spec.websocket)
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Accept: " + spec.acceptKey + "\r\n\r\n";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nDate: " + vorta::http::httpDate() +
           "\r\nTransfer-Encoding: chunked\r\n\r\n";
}

StreamPusher::StreamPusher(QTcpSocket *socket, const StreamSpec &spec, ConnectionTracker &tracker, QObject *parent)
    : QObject(parent), m_socket(socket), m_spec(spec), m_tracker(tracker)
{
    // The baseline makes the first traffic figure count only bytes moved since the stream began.
    m_lastUpload = tracker.uploadTotal();
    m_lastDownload = tracker.downloadTotal();
    connect(&m_timer, &QTimer::timeout, this, &StreamPusher::tick);

    if (m_spec.topic == StreamSpec::Topic::Traffic) {
        // Traffic has no first message: the first figure comes after one second.
        m_timer.start(1000);
        return;
    }
    if (m_spec.cadence == StreamSpec::Cadence::Silent)
        return;
    tick();
    if (m_spec.cadence == StreamSpec::Cadence::Regular)
        m_timer.start(m_spec.intervalMs);
}

void StreamPusher::tick()
{
    if (m_spec.topic == StreamSpec::Topic::Connections) {
        send(jsonutil::encode(m_tracker.snapshot()));
        return;
    }
    // Each figure is bytes since the previous tick: an upload total going from 5000 to 5600
    // reports up 600.
    qint64 up = m_tracker.uploadTotal() - m_lastUpload;
    qint64 down = m_tracker.downloadTotal() - m_lastDownload;
    m_lastUpload = m_tracker.uploadTotal();
    m_lastDownload = m_tracker.downloadTotal();
    send(jsonutil::encode(nlohmann::ordered_json{{"up", up}, {"down", down}}));
}

void StreamPusher::send(const QByteArray &payload)
{
    // A deleted socket (the QPointer turns null) or a disconnected one stops the timer for good.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        m_timer.stop();
        return;
    }
    if (m_spec.websocket)
        m_socket->write(textFrame(payload));
    else
        m_socket->write(QByteArray::number(payload.size(), 16) + "\r\n" + payload + "\r\n");
}
