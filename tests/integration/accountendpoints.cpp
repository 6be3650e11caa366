#include "accountendpoints.h"

#include "support/coro.h"
#include "support/testpaths.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorta::test {

// Waits up to 10 seconds. A reply still unfinished then, or one with no HTTP status (such as a
// refused connection), leaves status 0 and an empty body.
PlainReply plainRequest(const QByteArray &method, const QString &url, const QByteArray &body)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    // The JSON content type is set only when there is a body, so GETs and empty POSTs go out
    // without it.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
    waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(10));
    PlainReply result;
    if (reply->isFinished()) {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
    }
    return result;
}

StandinAccount::StandinAccount(const QStringList &extraArguments)
{
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet")};
    arguments << extraArguments;
    if (!m_process.start(binPath(QStringLiteral("standin-account")), arguments))
        return;
    const QString line = m_process.firstLine().trimmed();
    if (line.startsWith(QLatin1String("http://127.0.0.1:")))
        m_url = line;
}

bool StandinAccount::inject(const nlohmann::json &rule)
{
    return plainRequest("POST", m_url + QStringLiteral("/__control/inject"), QByteArray::fromStdString(rule.dump()))
               .status == 200;
}

bool StandinAccount::injectBody(const QString &path, const QByteArray &body, int status)
{
    return inject({{"path", path.toStdString()}, {"mode", "body"}, {"status", status}, {"body", body.toStdString()}});
}

bool StandinAccount::reset()
{
    return plainRequest("POST", m_url + QStringLiteral("/__control/reset")).status == 200;
}

nlohmann::json StandinAccount::requests()
{
    const PlainReply reply = plainRequest("GET", m_url + QStringLiteral("/__control/requests"));
    // Parsing without exceptions: an empty or non-JSON body, including the one left by a status-0
    // request, gives a discarded value instead of throwing.
    return nlohmann::json::parse(reply.body.toStdString(), nullptr, false);
}

DroppingEndpoint::DroppingEndpoint(QString name, ContactLog log) : m_name(std::move(name)), m_log(std::move(log))
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can cover several queued connections, so the loop drains them all. Each
        // connection is counted, but a name is logged only on its first contact, so the shared log
        // keeps the order in which endpoints were first reached.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            if (!m_log->contains(m_name))
                m_log->append(m_name);
            socket->abort();
            socket->deleteLater();
        }
    });
}

QString DroppingEndpoint::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

BlackholeEndpoint::BlackholeEndpoint()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the kernel choose a port, and getsockname writes it back into
    // address, which the fillers then connect to. Any failing step returns with m_port still 0.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    // Fill the accept queue (never accepted); after that the kernel drops every new SYN.
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, so connect returns at once instead of waiting for a handshake that may
        // never finish.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        m_fillers << filler;
    }
    spin(std::chrono::milliseconds(100));
    // m_port is set only after the pause, so isUp turns true only once the fillers have had time
    // to occupy the queue.
    m_port = ntohs(address.sin_port);
}

BlackholeEndpoint::~BlackholeEndpoint()
{
    for (int fd : m_fillers)
        ::close(fd);
    if (m_listener >= 0)
        ::close(m_listener);
}

QString BlackholeEndpoint::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString refusedUrl()
{
    return QStringLiteral("http://127.0.0.1:%1").arg(freePort());
}

}  // namespace vorta::test
