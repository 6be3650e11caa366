/*
 * Turns each request the API side receives into a JSON entry (method, decoded path, query,
 * authorization, content type, body), keeps the newest ones up to capacity and hands them out as
 * one array, oldest first.
 */
#include "requestlog.h"

using nlohmann::ordered_json;

namespace {

// Absent parts become null and present ones become strings, so a test can tell a missing query or
// header from one sent empty.
ordered_json textOrNull(bool present, const QByteArray &value)
{
    return present ? ordered_json(value.toStdString()) : ordered_json(nullptr);
}

} // namespace

void RequestLog::record(const HttpRequest &r)
{
    m_entries.append(ordered_json{
        {"method", r.method.toStdString()},
        {"path", decodedPath(r).toStdString()},
        {"query", textOrNull(r.hasQuery, r.query)},
        {"authorization", textOrNull(r.hasHeader("authorization"), r.header("authorization"))},
        {"contentType", textOrNull(r.hasHeader("content-type"), r.header("content-type"))},
        {"body", textOrNull(!r.body.isEmpty(), r.body)},
    });
    // The 1001st record evicts the first, so at most capacity entries remain.
    if (m_entries.size() > capacity)
        m_entries.removeFirst();
}

void RequestLog::clear()
{
    m_entries.clear();
}

ordered_json RequestLog::toJson() const
{
    ordered_json list = ordered_json::array();
    for (const auto &e : m_entries)
        list.push_back(e);
    return list;
}
