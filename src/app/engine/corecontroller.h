#pragma once
// The client of the core's REST interface (its external controller): checks that the core
// answers, switches its configuration file and mode, selects group members, lists and closes
// connections, and opens the live connection stream.
//
// Every request is bounded in time so that a hung core cannot hang the client; a time-out is
// reported like any other failure to reach the core.

#include "app/engine/replies/clashcoreconfig.h"
#include "app/engine/replies/clashcoreversion.h"
#include "app/engine/replies/connect.h"
#include "app/engine/replies/systemproxyconfig.h"
#include "app/base/result.h"
#include "app/base/controllerbase.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class QWebSocket;

namespace vorta {

class CoreController : public ControllerBase {
    Q_OBJECT
    Q_PROPERTY(QString apiAddress READ apiAddress NOTIFY apiAddressChanged)
    Q_PROPERTY(vorta::ClashCoreConfig clashCoreConfig READ clashCoreConfig NOTIFY clashCoreConfigChanged)
    Q_PROPERTY(vorta::ClashCoreVersion clashCoreVersion READ clashCoreVersion NOTIFY clashCoreVersionChanged)
    Q_PROPERTY(vorta::SystemProxyConfig proxyConfig READ proxyConfig NOTIFY clashCoreConfigChanged)
public:
    explicit CoreController(QObject *parent = nullptr);
    ~CoreController() override;

    // One answer of the core, or why there is none.
    struct Reply {
        int status = 0;  // the HTTP status; 0 when the request did not reach the core
        QByteArray body;
        std::optional<QString> clientError;  // set when the request failed or timed out
    };

    QString apiAddress() const { return m_apiAddress; }
    // The secret stays out of QML and out of every log line.
    QString apiSecret() const { return m_apiSecret; }
    const QMap<QByteArray, QByteArray> &apiHeaders() const { return m_apiHeaders; }
    ClashCoreConfig clashCoreConfig() const { return m_clashCoreConfig; }
    ClashCoreVersion clashCoreVersion() const { return m_clashCoreVersion; }

    void setApi(const QString &address, const QString &secret);

    // GET /info. A reply of 200 with a JSON object gives that object; any other reply gives
    // nothing (the core was reached). Failing to reach the core is an error, as is a 200 whose
    // JSON is not an object.
    QCoro::Task<Result<std::optional<nlohmann::json>>> fetchHello();
    // GET /configs into clashCoreConfig. A reply of the wrong shape is an error.
    QCoro::Task<Status> updateConfig();
    // PUT /configs {"path": path}, up to five attempts. Fails with the core's own message when
    // no attempt was accepted: the core then still runs its previous file.
    QCoro::Task<Status> changeConfig(QString path);
    // The same with the file's content in the request: for a core whose own folder is not ours
    // (the privileged service runs its core in a folder of root's), which refuses our paths.
    QCoro::Task<Status> changeConfigContent(QString path);
    // PATCH /configs with the map, then updateConfig whatever the answer.
    QCoro::Task<Status> fetchConfigUpdate(nlohmann::json map);
    // PUT /proxies/<group> {"name": name}; true when the core took the selection.
    QCoro::Task<bool> fetchSetProxieGroup(QString group, QString name);
    // GET /connections; nothing for a status other than 200 or a core out of reach.
    QCoro::Task<Result<std::optional<Connect>>> fetchConnection();
    // DELETE /connections/<id>; on 204 updateConfig.
    QCoro::Task<Status> fetchCloseConnections(QString id);
    // GET /version into clashCoreVersion.
    QCoro::Task<Result<std::optional<ClashCoreVersion>>> updateVersion();
    // The WebSocket of the live connections, in two halves so that the socket can live on another
    // thread: the request (address and secret) is taken here, and the socket, already opening and
    // owned by the caller, is made on the thread that will own it.
    QNetworkRequest connectionsRequest() const;
    static std::unique_ptr<QWebSocket> openConnectionsWs(const QNetworkRequest &request);

    SystemProxyConfig proxyConfig() const;

    // Limits for one request; configuration loads get longer because the core parses the
    // whole file before it answers.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }
    void setConfigLoadTimeout(std::chrono::milliseconds timeout) { m_configLoadTimeout = timeout; }
    std::chrono::milliseconds requestTimeout() const { return m_requestTimeout; }

    static constexpr int kChangeConfigAttempts = 5;

signals:
    void apiAddressChanged();
    void clashCoreConfigChanged();
    void clashCoreVersionChanged();

private:
    QCoro::Task<Status> putConfigs(QByteArray body);
    QCoro::Task<Reply> send(QByteArray verb, QString path, QByteArray body,
                            std::chrono::milliseconds timeout);
    QCoro::Task<Reply> send(QByteArray verb, QString path, QByteArray body = {});
    QUrl urlFor(const QString &encodedPath) const;
    void setClashCoreConfig(const ClashCoreConfig &config);
    void setClashCoreVersion(const ClashCoreVersion &version);

    QNetworkAccessManager m_network;
    QString m_apiAddress;
    QString m_apiSecret;
    QMap<QByteArray, QByteArray> m_apiHeaders;
    ClashCoreConfig m_clashCoreConfig;
    ClashCoreVersion m_clashCoreVersion;
    std::chrono::milliseconds m_requestTimeout = std::chrono::seconds(5);
    std::chrono::milliseconds m_configLoadTimeout = std::chrono::seconds(10);
};

}  // namespace vorta
