#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include "apioutcome.h"
#include "connectiontracker.h"

// Feeds one stream client: unmasked WebSocket text frames (each JSON ending in "\n") or, for a
// plain request, a chunked JSON-lines body. Like the core it never reads what the client sends.
class StreamPusher : public QObject
{
    Q_OBJECT

public:
    StreamPusher(QTcpSocket *socket, const StreamSpec &spec, ConnectionTracker &tracker, QObject *parent);

    // The response head that switches the connection over to the stream.
    static QByteArray head(const StreamSpec &spec);

private:
    void tick();
    void send(const QByteArray &payload);

    QPointer<QTcpSocket> m_socket;
    StreamSpec m_spec;
    ConnectionTracker &m_tracker;
    QTimer m_timer;
    qint64 m_lastUpload = 0;
    qint64 m_lastDownload = 0;
};
