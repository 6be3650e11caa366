/*
 * Provides the plumbing shared by every CoreController request. It holds a proxy-free
 * QNetworkAccessManager and the Authorization header that setApi rebuilds. It builds URLs from the
 * stored address, and its send method turns each request into a Reply within a time limit through
 * awaitBoundedReply. It also prepares the connections WebSocket request with the same headers and
 * derives the system proxy address from the stored core config. The config and version setters
 * emit their signals only when a value changes.
 */
#include "app/engine/corecontroller.h"

// How requests reach the core: one network manager for the controller's lifetime, the
// Authorization header, and a time limit on every request.

#include "app/base/boundedreply.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QWebSocket>

namespace vorta {

CoreController::CoreController(QObject *parent) : ControllerBase(parent)
{
    // The core is on loopback, and the system proxy may point at the core itself.
    m_network.setProxy(QNetworkProxy::NoProxy);
}

CoreController::~CoreController() = default;

void CoreController::setApi(const QString &address, const QString &secret)
{
    // The secret and headers are replaced on every call, but only the address has a signal, so
    // only its change is announced.
    const bool addressChanged = m_apiAddress != address;
    m_apiAddress = address;
    m_apiSecret = secret;
    m_apiHeaders.clear();
    // The map is cleared first so that exactly one Authorization entry exists; the secret "abc"
    // gives "Bearer abc".
    m_apiHeaders.insert(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + secret.toUtf8());
    if (addressChanged)
        emit apiAddressChanged();
}

QUrl CoreController::urlFor(const QString &encodedPath) const
{
    // The path is already percent-encoded; StrictMode keeps "%2F" and friends as they are.
    return QUrl(QStringLiteral("http://") + m_apiAddress + encodedPath, QUrl::StrictMode);
}

QCoro::Task<CoreController::Reply> CoreController::send(QByteArray verb, QString path, QByteArray body)
{
    // The default limit is m_requestTimeout, which is five seconds unless setRequestTimeout
    // changed it.
    return send(std::move(verb), std::move(path), std::move(body), m_requestTimeout);
}

QCoro::Task<CoreController::Reply> CoreController::send(QByteArray verb, QString path, QByteArray body,
                                                        std::chrono::milliseconds timeout)
{
    Reply result;
    const QUrl url = urlFor(path);
    if (m_apiAddress.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        result.clientError = QStringLiteral("no valid core API address (\"%1\")").arg(m_apiAddress);
        co_return result;
    }
    QNetworkRequest request(url);
    for (auto it = m_apiHeaders.cbegin(); it != m_apiHeaders.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    // A Content-Type header is set only when there is a body, so GET and DELETE requests go
    // without it.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    // The QPointer becomes null if the reply object is destroyed while it is awaited.
    QPointer<QNetworkReply> reply = m_network.sendCustomRequest(request, verb, body);
    const BoundedReply answer = co_await awaitBoundedReply(reply, timeout);
    result.status = answer.status;
    result.body = answer.body;
    if (!answer.failure.isEmpty())
        result.clientError = answer.failure;
    co_return result;
}

QNetworkRequest CoreController::connectionsRequest() const
{
    // Unlike send, this URL is not validated, and the request carries the same headers.
    QNetworkRequest request(QUrl(QStringLiteral("ws://") + m_apiAddress + QStringLiteral("/connections")));
    for (auto it = m_apiHeaders.cbegin(); it != m_apiHeaders.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    return request;
}

std::unique_ptr<QWebSocket> CoreController::openConnectionsWs(const QNetworkRequest &request)
{
    auto socket = std::make_unique<QWebSocket>();
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->open(request);
    return socket;
}

SystemProxyConfig CoreController::proxyConfig() const
{
    const int port = m_clashCoreConfig.mixedPort != 0 ? m_clashCoreConfig.mixedPort : m_clashCoreConfig.port;
    const QString address = QStringLiteral("127.0.0.1:") + QString::number(port);
    return SystemProxyConfig{address, address};
}

void CoreController::setClashCoreConfig(const ClashCoreConfig &config)
{
    if (m_clashCoreConfig == config)
        return;
    m_clashCoreConfig = config;
    emit clashCoreConfigChanged();
}

void CoreController::setClashCoreVersion(const ClashCoreVersion &version)
{
    if (m_clashCoreVersion == version)
        return;
    m_clashCoreVersion = version;
    emit clashCoreVersionChanged();
}

}  // namespace vorta
