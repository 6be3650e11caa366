#pragma once

#include <string>
#include <vector>

#include <QObject>

#include <nlohmann/json.hpp>

// One open connection as the tracker sees it.
class TrackedConnection
{
public:
    virtual ~TrackedConnection() = default;
    virtual std::string connectionId() const = 0;
    virtual nlohmann::ordered_json describe() const = 0;
    // Ends both sockets at once.
    virtual void closeNow() = 0;
};

// Every connection open through the inbounds, with the byte totals since start.
class ConnectionTracker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void add(TrackedConnection *connection);
    void remove(TrackedConnection *connection);
    void countUpload(qint64 bytes) { m_uploadTotal += bytes; }
    void countDownload(qint64 bytes) { m_downloadTotal += bytes; }
    qint64 uploadTotal() const { return m_uploadTotal; }
    qint64 downloadTotal() const { return m_downloadTotal; }

    // downloadTotal, uploadTotal, connections (null when none), memory.
    nlohmann::ordered_json snapshot() const;

    void close(const std::string &id);
    void closeAll();

private:
    std::vector<TrackedConnection *> m_open;
    qint64 m_uploadTotal = 0;
    qint64 m_downloadTotal = 0;
};
