/*
 * Applies and undoes the proxy and DNS changes through SystemProxy and DnsSettings, whose
 * remembered states live in files in the state directory. on, off and restoreRemembered each hold
 * the same async mutex for their whole run, so their steps never interleave. Each of them attempts
 * both halves and merges the two outcomes with combine.
 */
#include "helper/trafficswitch.h"

#include <QFileInfo>

namespace vorta::service {

namespace {

// Both halves are attempted (a desktop without a proxy backend still gets its DNS switched);
// the reasons of every failure are reported together.
Status combine(const Status &first, const Status &second)
{
    if (first && second)
        return {};
    QStringList reasons;
    for (const Status *status : {&first, &second}) {
        if (!*status)
            reasons << status->error().message;
    }
    // Two failures read as "first reason; second reason".
    return Error::general(reasons.join(QStringLiteral("; ")));
}

}  // namespace

TrafficSwitch::TrafficSwitch(const StateDirectory &state, uint desktopUid)
    : m_state(state),
      m_proxy(SystemProxy::createForUser(state.proxyStateFile(), desktopUid)),
      m_dns(DnsSettings::create(state.dnsStateFile()))
{
}

QCoro::Task<Status> TrafficSwitch::on(ProxyRequest request)
{
    const auto guard = co_await m_mutex.lock();
    // The bypass list goes first; once any proxy step fails, the remaining kinds are skipped, so a
    // failed HTTP setting leaves HTTPS and SOCKS untouched, while DNS is still attempted.
    Status proxy = co_await m_proxy->setBypass(request.bypass);
    QList<QPair<SystemProxy::Kind, int>> kinds;
    kinds.append(qMakePair(SystemProxy::Kind::Http, request.httpPort));
    kinds.append(qMakePair(SystemProxy::Kind::Https, request.httpsPort));
    kinds.append(qMakePair(SystemProxy::Kind::Socks, request.socksPort));
    for (const auto &kind : kinds) {
        if (!proxy || kind.second == 0)
            continue;
        proxy = co_await m_proxy->setProxy(kind.first, request.address, kind.second);
    }
    Status dns;
    if (!request.dnsIp.isEmpty()) {
        const QStringList servers(request.dnsIp);
        dns = co_await m_dns->setServers(servers);
    }
    co_return combine(proxy, dns);
}

QCoro::Task<Status> TrafficSwitch::off(QString dnsFallback)
{
    const auto guard = co_await m_mutex.lock();
    const Status proxy = co_await m_proxy->cleanProxy();
    QStringList fallback;
    if (!dnsFallback.isEmpty())
        fallback << dnsFallback;
    const Status dns = co_await m_dns->restore(fallback);
    co_return combine(proxy, dns);
}

QCoro::Task<Status> TrafficSwitch::restoreRemembered()
{
    const auto guard = co_await m_mutex.lock();
    Status proxy;
    // The proxy is cleaned only when its state file exists; DNS restore is always tried, with no
    // fallback.
    if (QFileInfo::exists(m_state.proxyStateFile()))
        proxy = co_await m_proxy->cleanProxy();
    const QStringList noFallback;
    const Status dns = co_await m_dns->restore(noFallback);
    co_return combine(proxy, dns);
}

}  // namespace vorta::service
