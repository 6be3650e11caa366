/*
 * Provides test doubles for screens that use the account service. These are an in-memory secure
 * store, helpers that launch the standin-account executable and talk to its control endpoint over
 * HTTP, and a small TCP server that records request lines. The child process starts lazily on the
 * first url() call, through a function-local static. That same call exports VORTA_API_BASE_URL and
 * repoints ApiHttpClient, so every helper here can start it on demand. Each HTTP helper blocks by
 * spinning waitUntil until its reply finishes, then schedules the reply for deletion.
 */
#include "accountharness.h"

#include "app/settings/sharedpreferencesutil.h"
#include "app/account/apihttpclient.h"
#include "support/childprocess.h"
#include "support/coro.h"
#include "support/testpaths.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSettings>
#include <QTcpSocket>
#include <memory>

namespace vorta::test {

QCoro::Task<SecureStoreReply> MemorySecureStore::read(QString key)
{
    SecureStoreReply reply;
    // A missing key gives NotFound with no value. A present key keeps the reply's default outcome
    // and carries the stored string.
    if (!m_entries.contains(key))
        reply.outcome = SecureStoreReply::Outcome::NotFound;
    else
        reply.value = m_entries.value(key);
    co_return reply;
}

QCoro::Task<SecureStoreReply> MemorySecureStore::write(QString key, QString value)
{
    m_entries.insert(key, value);
    co_return SecureStoreReply{};
}

QCoro::Task<SecureStoreReply> MemorySecureStore::remove(QString key)
{
    m_entries.remove(key);
    co_return SecureStoreReply{};
}

namespace standin {
namespace {
// Started once per test program; the account client is pointed at it whether or not an earlier
// test of the same program has created the client already.
ChildProcess *g_standin = nullptr;

// Stops the stand-in while the application object still exists.
void stopStandin()
{
    delete g_standin;
    g_standin = nullptr;
}

QString startedUrl()
{
    // The lambda runs once per program. If start fails, or the first line is not a loopback HTTP
    // address, the empty result is cached and every later url() call also returns empty.
    static const QString url = [] {
        g_standin = new ChildProcess;
        // Registered as a post routine, so the child is deleted while QCoreApplication still
        // exists rather than during static destruction.
        qAddPostRoutine(stopStandin);
        ChildProcess *child = g_standin;
        const QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet")};
        if (!child->start(binPath(QStringLiteral("standin-account")), arguments))
            return QString();
        const QString first = child->firstLine().trimmed();
        if (!first.startsWith(QLatin1String("http://127.0.0.1:")))
            return QString();
        // Both the environment variable and the live client are updated, so a client created
        // before this point and one created later both use the child's address.
        qputenv("VORTA_API_BASE_URL", first.toUtf8());
        ApiHttpClient::_instance().updateBaseUrl(first);
        return first;
    }();
    return url;
}

QByteArray post(const QString &path, const QByteArray &body)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(url() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(request, body);
    waitUntil([reply] { return reply->isFinished(); });
    // Any network error yields an empty array. token() then fails to parse it and returns an empty
    // string.
    const QByteArray answer = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return answer;
}
}  // namespace

QString url()
{
    return startedUrl();
}

bool inject(const nlohmann::json &rule)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(url() + QStringLiteral("/__control/inject")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(request, QByteArray::fromStdString(rule.dump()));
    waitUntil([reply] { return reply->isFinished(); });
    const bool accepted = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return accepted;
}

void clearInjections()
{
    // Clears the wildcard rule first, then each listed client path one by one. The results of
    // these inject calls are not checked.
    inject({{"path", "*"}, {"mode", "clear"}});
    for (const char *path : {"/api/client/v3/version", "/api/client/v3/getconfig", "/api/client/v3/login",
                             "/api/client/v2/register", "/api/client/v4/userinfo", "/api/client/v4/nodes",
                             "/api/client/v2/authUser", "/api/client/v2/logout"})
        inject({{"path", path}, {"mode", "clear"}});
}

QString token(const QString &email, const QString &password)
{
    const nlohmann::json body{{"email", email.toStdString()}, {"password", password.toStdString()}};
    const QByteArray answer = post(QStringLiteral("/api/client/v3/login"), QByteArray::fromStdString(body.dump()));
    // Parsing without exceptions turns an empty or non-JSON answer into a discarded value, which
    // fails the is_object check below.
    const auto envelope = nlohmann::json::parse(answer.constData(), nullptr, false);
    if (!envelope.is_object() || !envelope.contains("data") || !envelope["data"].is_object())
        return {};
    return QString::fromStdString(envelope["data"].value("access_token", std::string()));
}
}  // namespace standin

void resetStoredEntries()
{
    // A fresh MemorySecureStore drops every credential from earlier tests. The three QSettings
    // keys are then removed separately, since they are not kept in the secure store.
    SharedPreferencesUtil::_singleton().resetForTests(std::make_unique<MemorySecureStore>());
    QSettings settings(QStringLiteral("vorta"), QStringLiteral("vorta"));
    for (const char *key : {"sysconfig", "last_successful_url", "selectedNodeId"})
        settings.remove(QLatin1String(key));
}

CoreStub::CoreStub()
{
    // Port 0 lets the system pick a free port; address() reports whichever one was chosen.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // Whatever has arrived is treated as the request head. The first CRLF-terminated
                // line, e.g. "PATCH /configs HTTP/1.1", is split on spaces, and its first two
                // parts are stored as "PATCH /configs".
                const QByteArray head = socket->readAll();
                const int end = head.indexOf("\r\n");
                if (end > 0) {
                    const QList<QByteArray> parts = head.left(end).split(' ');
                    if (parts.size() >= 2)
                        requests.append(parts.at(0) + ' ' + parts.at(1));
                }
                // Every readyRead gets an empty 204 reply, even when no request line could be
                // taken from the data.
                socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString CoreStub::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

}  // namespace vorta::test
