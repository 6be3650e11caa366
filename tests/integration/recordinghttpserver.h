#pragma once
// A small HTTP server on loopback for tests: records every request and answers each path with a
// chosen status and body, or not at all (a hung peer).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QHostAddress>
#include <QTcpServer>

class QTcpSocket;

namespace vorta::test {

class RecordingHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
    };

    explicit RecordingHttpServer(const QHostAddress &listenOn = QHostAddress(QHostAddress::LocalHost));
    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    void answer(const QByteArray &path, int status, const QByteArray &body = {}) { m_answers[path] = {status, body}; }
    void hang(const QByteArray &path) { m_hanging.insert(path); }

    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requestsTo(const QByteArray &path) const;

private:
    void serve(QTcpSocket *socket);

    QHash<QByteArray, Answer> m_answers;
    QSet<QByteArray> m_hanging;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    // Last: its sockets still report their end while it goes.
    QTcpServer m_server;
};

}  // namespace vorta::test
