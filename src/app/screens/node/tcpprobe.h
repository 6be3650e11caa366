#pragma once
// One TCP connect-time measurement. The stopwatch starts right before the connect call and is read
// in the slot that sees the connection stand, so the figure is this attempt's own: name resolution
// plus handshake, not the time other work kept the event loop busy before the attempt began.
// Nothing is sent; the connection is closed at once.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTcpSocket>

namespace vorta {

class TcpProbe : public QObject {
    Q_OBJECT
public:
    TcpProbe(QString host, quint16 port, QObject *parent = nullptr);

    void start();
    // Abandons the attempt; `finished(-1)` still follows, from the event loop.
    void cancel();

    bool isDone() const { return m_done; }

signals:
    // Nanoseconds from the connect call to the established connection; -1 when it failed.
    void finished(qint64 elapsedNs);

private:
    void finish(qint64 elapsedNs);

    QString m_host;
    quint16 m_port;
    QTcpSocket m_socket;
    QElapsedTimer m_timer;
    bool m_done = false;
};

}  // namespace vorta
