/*
 * Points every enabled network service at the given DNS servers and later puts each service's
 * earlier servers back. setServers first records the current servers of each service not yet
 * recorded in the state file, writes the file, and only then changes anything. restore replays
 * that record and deletes the file. A service already in the file is never read again, so a second
 * setServers keeps the servers from before the first one.
 */
#include "app/platform/macos/networksetupdns.h"

#include "app/platform/macos/networkservices.h"
#include "app/platform/toolcall.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vorta::macos {

namespace {
const QString kTool = QStringLiteral("networksetup");
}

QCoro::Task<Status> NetworkSetupDns::setOn(QString service, QStringList servers)
{
    QStringList arguments{QStringLiteral("-setdnsservers"), service};
    // networksetup takes the word "Empty" to clear a service's DNS servers, so an empty list
    // removes them instead of passing no argument.
    arguments << (servers.isEmpty() ? QStringList{QStringLiteral("Empty")} : servers);
    const Result<QString> output = co_await runTool(kTool, arguments);
    if (!output)
        co_return output.error();
    co_return Status{};
}

QCoro::Task<Status> NetworkSetupDns::setServers(QStringList servers)
{
    const Result<QStringList> services = co_await listNetworkServices();
    if (!services)
        co_return services.error();
    const auto stored = m_state.read();
    if (!stored)
        co_return stored.error();
    QJsonObject remembered = stored->value_or(QJsonObject{}).value(QStringLiteral("services")).toObject();
    // A missing state file is written even when no service needs a new record.
    bool changed = !stored->has_value();
    for (const QString &service : *services) {
        if (remembered.contains(service))
            continue;
        const QStringList arguments{QStringLiteral("-getdnsservers"), service};
        const Result<QString> current = co_await runTool(kTool, arguments);
        if (!current)
            co_return current.error();
        remembered[service] = QJsonArray::fromStringList(parseListOutput(*current));
        changed = true;
    }
    if (changed) {
        // The record reaches disk before any setOn call, so a failure part-way still leaves the
        // earlier servers for restore.
        const Status written = m_state.write(QJsonObject{{QStringLiteral("services"), remembered}});
        if (!written)
            co_return written;
    }
    for (const QString &service : *services) {
        const Status status = co_await setOn(service, servers);
        if (!status)
            co_return status;
    }
    co_return Status{};
}

QCoro::Task<Status> NetworkSetupDns::restore(QStringList fallback)
{
    const auto stored = m_state.read();
    if (!stored)
        co_return stored.error();
    // With no record there is nothing to return to: a non-empty fallback goes to every enabled
    // service, and an empty one leaves them untouched.
    if (!stored->has_value()) {
        if (fallback.isEmpty())
            co_return Status{};
        const Result<QStringList> services = co_await listNetworkServices();
        if (!services)
            co_return services.error();
        for (const QString &service : *services) {
            const Status status = co_await setOn(service, fallback);
            if (!status)
                co_return status;
        }
        co_return Status{};
    }
    // Disabled services are listed too, so their remembered servers come back; services that no
    // longer exist are skipped.
    const Result<QStringList> existing = co_await listNetworkServices(true);
    if (!existing)
        co_return existing.error();
    const QJsonObject remembered = (*stored)->value(QStringLiteral("services")).toObject();
    for (auto it = remembered.begin(); it != remembered.end(); ++it) {
        if (!existing->contains(it.key()))
            continue;
        // A remembered empty array becomes an empty list, which setOn sends as "Empty".
        const Status status = co_await setOn(it.key(), it.value().toVariant().toStringList());
        if (!status)
            co_return status;
    }
    // The file is removed only after every service succeeded; an early return keeps it for another
    // attempt.
    co_return m_state.remove();
}

}  // namespace vorta::macos
