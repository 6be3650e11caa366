#pragma once
// Loopback endpoints for the account client's tests: the stand-in account service as a real
// process, endpoints that accept and drop connections (recording the order they were reached),
// a port whose connections never complete, and a refused port.

#include "support/childprocess.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <memory>
#include <nlohmann/json.hpp>

namespace vorta::test {

struct PlainReply {
    int status = 0;  // 0: no answer
    QByteArray body;
};

// A request sent and waited for on a local event loop (test control only).
PlainReply plainRequest(const QByteArray &method, const QString &url, const QByteArray &body = {});

class StandinAccount {
public:
    explicit StandinAccount(const QStringList &extraArguments = {});
    bool isUp() const { return !m_url.isEmpty(); }
    QString url() const { return m_url; }

    // POST /__control/inject with `rule`; true when accepted.
    bool inject(const nlohmann::json &rule);
    // Shorthand: every request to `path` answers HTTP `status` with `body` as it stands.
    bool injectBody(const QString &path, const QByteArray &body, int status = 200);
    bool reset();
    // The API requests received so far (method, path, query, authorization, contentType, body).
    nlohmann::json requests();

private:
    ChildProcess m_process;
    QString m_url;
};

// Sequence of endpoint names in the order connections reached them, shared by several endpoints.
using ContactLog = std::shared_ptr<QStringList>;

class DroppingEndpoint : public QObject {
public:
    DroppingEndpoint(QString name, ContactLog log);
    QString url() const;
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    QString m_name;
    ContactLog m_log;
    int m_connections = 0;
};

// Listens with a full accept queue: the kernel drops new SYNs, so a connect hangs until the
// client's connect time-out.
class BlackholeEndpoint {
public:
    BlackholeEndpoint();
    ~BlackholeEndpoint();
    BlackholeEndpoint(const BlackholeEndpoint &) = delete;
    BlackholeEndpoint &operator=(const BlackholeEndpoint &) = delete;
    bool isUp() const { return m_port != 0; }
    QString url() const;

private:
    int m_listener = -1;
    QList<int> m_fillers;
    int m_port = 0;
};

// A loopback port that nothing listens on.
QString refusedUrl();

}  // namespace vorta::test
