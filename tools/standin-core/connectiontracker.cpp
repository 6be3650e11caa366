/*
 * Keeps non-owning pointers to open connections, which are added and removed from outside, along
 * with running byte totals. snapshot reports them as JSON. close and closeAll go through each
 * connection's closeNow, which takes the connection off the list, so closeAll walks a copy.
 */
#include "connectiontracker.h"

#include <algorithm>

void ConnectionTracker::add(TrackedConnection *connection) { m_open.push_back(connection); }

void ConnectionTracker::remove(TrackedConnection *connection)
{
    m_open.erase(std::remove(m_open.begin(), m_open.end(), connection), m_open.end());
}

nlohmann::ordered_json ConnectionTracker::snapshot() const
{
    nlohmann::ordered_json out;
    out["downloadTotal"] = m_downloadTotal;
    out["uploadTotal"] = m_uploadTotal;
    if (m_open.empty()) {
        out["connections"] = nullptr;
    } else {
        out["connections"] = nlohmann::ordered_json::array();
        for (const auto *connection : m_open)
            out["connections"].push_back(connection->describe());
    }
    // The core refreshes this only for /memory readers, so it normally reads 0.
    out["memory"] = 0;
    return out;
}

void ConnectionTracker::close(const std::string &id)
{
    // Only the first connection with a matching id is closed.
    auto it = std::find_if(m_open.begin(), m_open.end(),
                           [&](const TrackedConnection *c) { return c->connectionId() == id; });
    if (it != m_open.end())
        (*it)->closeNow();  // removes itself
}

void ConnectionTracker::closeAll()
{
    std::vector<TrackedConnection *> open = m_open;
    for (auto *connection : open)
        connection->closeNow();
}
