#pragma once
// The bodies of "on" and "off", checked before anything on the machine changes: the proxy must
// be our core on a loopback address, DNS an IP literal, and the bypass list host names, IP
// literals or networks, so no value can reach a system tool as anything but what it claims.

#include "app/base/result.h"
#include "helper/trafficswitch.h"

#include <QJsonObject>

namespace vorta::service {

constexpr qsizetype kMaxBypassEntries = 64;
constexpr qsizetype kMaxBypassEntryLength = 253;

Result<ProxyRequest> parseOnRequest(const QJsonObject &body);
// The DNS server to fall back to (empty: none).
Result<QString> parseOffRequest(const QJsonObject &body);

// Exposed for their tests.
bool isIpLiteral(const QString &text);
bool isBypassEntry(const QString &text);

}  // namespace vorta::service
