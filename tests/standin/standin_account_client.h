#pragma once

// Starts the account stand-in as a real process and talks HTTP to it.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

struct HttpReply
{
    int status = 0;  // 0: no HTTP answer (time-out or transport failure)
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool timedOut = false;

    QByteArray header(const QByteArray &name) const;
    nlohmann::json json() const;  // discarded value when the body is not JSON
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

class StandinAccountProcess
{
public:
    explicit StandinAccountProcess(QStringList arguments = {}, bool quiet = true);
    ~StandinAccountProcess();

    bool isUp() const { return !m_url.isEmpty(); }
    QString url() const { return m_url; }
    quint16 port() const;
    QProcess &process() { return *m_process; }

    // Sends one request; the path may carry a query.
    HttpReply request(const QByteArray &method, const QString &path, const QByteArray &body = {},
                      const HeaderList &headers = {}, int timeoutMs = 5000) const;
    HttpReply get(const QString &path, const std::optional<QByteArray> &authorization = std::nullopt) const;
    HttpReply postJson(const QString &path, const QByteArray &body) const;

    // Sends bytes on a fresh connection and returns what came back before the
    // server closed it or the wait ran out.
    QByteArray rawExchange(const QByteArray &bytes, int waitMs = 2000) const;

    // Sends SIGTERM (or sig) and waits; returns the exit code, or -1.
    int stop(int sig = 15);

private:
    std::unique_ptr<QProcess> m_process;
    QString m_url;
};

QByteArray bearer(const QString &token);
