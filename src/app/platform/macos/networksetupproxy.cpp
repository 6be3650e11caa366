/*
 * Gives every enabled network service the same HTTP, HTTPS or SOCKS proxy and bypass domains, and
 * later undoes this. Before any change, rememberServices snapshots each service not yet in the
 * state file: for each kind its enabled flag, server and port, plus the bypass list. It saves the
 * file before anything changes. cleanProxy replays the snapshots through restore and deletes the
 * file. With no file, cleanProxy only switches off proxies that pointsAtUs matches against the
 * address setProxy passed to setOwnAddress.
 */
#include "app/platform/macos/networksetupproxy.h"

#include "app/platform/macos/networkservices.h"
#include "app/platform/toolcall.h"

#include <QJsonArray>

namespace vorta::macos {

namespace {

const QString kTool = QStringLiteral("networksetup");

// The networksetup options for one proxy kind and the key its snapshot is stored under: get reads
// it, set gives server and port, and setState turns it on or off.
struct KindVerbs {
    const char *key;       // key in the state file
    const char *get;
    const char *set;
    const char *setState;
};

// This order fixes the order of the get and set calls in snapshot, restore and switchOffOwn, and
// the indexes that verbsOf returns.
const KindVerbs kKinds[] = {
    {"http", "-getwebproxy", "-setwebproxy", "-setwebproxystate"},
    {"https", "-getsecurewebproxy", "-setsecurewebproxy", "-setsecurewebproxystate"},
    {"socks", "-getsocksfirewallproxy", "-setsocksfirewallproxy", "-setsocksfirewallproxystate"},
};

// Socks falls through to the entry after the switch, so any value outside the two earlier cases
// gets the SOCKS verbs.
const KindVerbs &verbsOf(SystemProxy::Kind kind)
{
    switch (kind) {
    case SystemProxy::Kind::Http:
        return kKinds[0];
    case SystemProxy::Kind::Https:
        return kKinds[1];
    case SystemProxy::Kind::Socks:
        break;
    }
    return kKinds[2];
}

// "Enabled: Yes\nServer: proxy.example\nPort: 8080\nAuthenticated Proxy Enabled: 0"
QJsonObject parseProxyInfo(const QString &output)
{
    // Defaults stand when a line is missing: the proxy reads as off, with no server and port 0.
    QJsonObject info{{QStringLiteral("enabled"), false}, {QStringLiteral("server"), QString()},
                     {QStringLiteral("port"), 0}};
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // The split is at the first colon only, so a value that itself holds colons stays whole.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString name = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (name == QLatin1String("Enabled"))
            info[QStringLiteral("enabled")] = value.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
        else if (name == QLatin1String("Server"))
            info[QStringLiteral("server")] = value;
        else if (name == QLatin1String("Port"))
            info[QStringLiteral("port")] = value.toInt();
    }
    return info;
}

// Runs networksetup and keeps only success or the error, dropping the output.
QCoro::Task<Status> call(QStringList arguments)
{
    const Result<QString> result = co_await runTool(kTool, arguments);
    if (!result)
        co_return result.error();
    co_return Status{};
}

}  // namespace

// Takes four calls per service, one get for each kind in kKinds order and then the bypass list,
// and any failure drops the whole snapshot. Example: {"http": {"enabled": true, "server":
// "proxy.example", "port": 8080}, "https": {...}, "socks": {...}, "bypass": ["*.local"]}.
QCoro::Task<Result<QJsonObject>> NetworkSetupProxy::snapshot(QString service)
{
    QJsonObject saved;
    for (const KindVerbs &verbs : kKinds) {
        const QStringList arguments{QString::fromLatin1(verbs.get), service};
        const Result<QString> output = co_await runTool(kTool, arguments);
        if (!output)
            co_return output.error();
        saved[QLatin1String(verbs.key)] = parseProxyInfo(*output);
    }
    const QStringList bypassArguments{QStringLiteral("-getproxybypassdomains"), service};
    const Result<QString> bypass = co_await runTool(kTool, bypassArguments);
    if (!bypass)
        co_return bypass.error();
    saved[QStringLiteral("bypass")] = QJsonArray::fromStringList(parseListOutput(*bypass));
    co_return saved;
}

QCoro::Task<Result<QStringList>> NetworkSetupProxy::rememberServices()
{
    const Result<QStringList> services = co_await listNetworkServices();
    if (!services)
        co_return services.error();
    const auto stored = m_state.read();
    if (!stored)
        co_return stored.error();
    QJsonObject state = stored->value_or(QJsonObject{});
    QJsonObject remembered = state.value(QStringLiteral("services")).toObject();
    // The first run writes the file even with nothing to snapshot; with no enabled service it
    // holds {"services": {}}, and that tells cleanProxy to restore rather than guess.
    bool changed = !stored->has_value();
    for (const QString &service : *services) {
        if (remembered.contains(service))
            continue;
        const Result<QJsonObject> saved = co_await snapshot(service);
        if (!saved)
            co_return saved.error();
        remembered[service] = *saved;
        changed = true;
    }
    if (changed) {
        // Other keys in the stored object are kept; only "services" is replaced.
        state[QStringLiteral("services")] = remembered;
        const Status written = m_state.write(state);
        if (!written)
            co_return written.error();
    }
    // Returns the services just listed, so setProxy and setBypass change exactly the services that
    // were remembered.
    co_return *services;
}

QCoro::Task<Status> NetworkSetupProxy::setProxy(Kind kind, QString host, int port)
{
    // The address is recorded first, even if remembering or setting then fails.
    setOwnAddress(host, port);
    const Result<QStringList> services = co_await rememberServices();
    if (!services)
        co_return services.error();
    const KindVerbs &verbs = verbsOf(kind);
    for (const QString &service : *services) {
        const QStringList arguments{QString::fromLatin1(verbs.set), service, host, QString::number(port)};
        const Status status = co_await call(arguments);
        if (!status)
            co_return status;
    }
    co_return Status{};
}

QCoro::Task<Status> NetworkSetupProxy::setBypass(QStringList hosts)
{
    const Result<QStringList> services = co_await rememberServices();
    if (!services)
        co_return services.error();
    for (const QString &service : *services) {
        QStringList arguments{QStringLiteral("-setproxybypassdomains"), service};
        // "Empty" clears the bypass list, matching how restore sends an empty saved list.
        arguments << (hosts.isEmpty() ? QStringList{QStringLiteral("Empty")} : hosts);
        const Status status = co_await call(arguments);
        if (!status)
            co_return status;
    }
    co_return Status{};
}

// Reads a fresh snapshot rather than the state file, and switches off only kinds that are on and
// point at our address; a user's proxy on another server stays as it is.
QCoro::Task<Status> NetworkSetupProxy::switchOffOwn(QString service)
{
    const Result<QJsonObject> now = co_await snapshot(service);
    if (!now)
        co_return now.error();
    for (const KindVerbs &verbs : kKinds) {
        const QJsonObject info = now->value(QLatin1String(verbs.key)).toObject();
        if (!info.value(QStringLiteral("enabled")).toBool() ||
            !pointsAtUs(info.value(QStringLiteral("server")).toString(), info.value(QStringLiteral("port")).toInt()))
            continue;
        const QStringList arguments{QString::fromLatin1(verbs.setState), service, QStringLiteral("off")};
        const Status status = co_await call(arguments);
        if (!status)
            co_return status;
    }
    co_return Status{};
}

QCoro::Task<Status> NetworkSetupProxy::restore(QString service, QJsonObject saved)
{
    for (const KindVerbs &verbs : kKinds) {
        const QJsonObject info = saved.value(QLatin1String(verbs.key)).toObject();
        const QString server = info.value(QStringLiteral("server")).toString();
        const int port = info.value(QStringLiteral("port")).toInt();
        const bool enabled = info.value(QStringLiteral("enabled")).toBool();
        // Setting a server switches that proxy on; put the user's server back even when it was
        // off, so it is there the next time they switch it on themselves.
        if (!server.isEmpty()) {
            const QStringList arguments{QString::fromLatin1(verbs.set), service, server, QString::number(port)};
            const Status status = co_await call(arguments);
            if (!status)
                co_return status;
        }
        // The set call above switches the kind on, so a kind that was off is switched off again
        // afterwards.
        if (!enabled) {
            const QStringList arguments{QString::fromLatin1(verbs.setState), service, QStringLiteral("off")};
            const Status status = co_await call(arguments);
            if (!status)
                co_return status;
        }
    }
    // The bypass domains go back last, and an empty saved list is sent as "Empty".
    QStringList bypassArguments{QStringLiteral("-setproxybypassdomains"), service};
    const QStringList bypass = saved.value(QStringLiteral("bypass")).toVariant().toStringList();
    bypassArguments << (bypass.isEmpty() ? QStringList{QStringLiteral("Empty")} : bypass);
    co_return co_await call(bypassArguments);
}

QCoro::Task<Status> NetworkSetupProxy::cleanProxy()
{
    const auto stored = m_state.read();
    if (!stored)
        co_return stored.error();
    // Without a state file nothing says what the user had, so only our own proxies are switched
    // off.
    if (!stored->has_value()) {
        const Result<QStringList> services = co_await listNetworkServices();
        if (!services)
            co_return services.error();
        for (const QString &service : *services) {
            const Status status = co_await switchOffOwn(service);
            if (!status)
                co_return status;
        }
        co_return Status{};
    }
    // A service removed since then has nothing left to restore; a disabled one still keeps its settings.
    const Result<QStringList> existing = co_await listNetworkServices(true);
    if (!existing)
        co_return existing.error();
    const QJsonObject remembered = (*stored)->value(QStringLiteral("services")).toObject();
    for (auto it = remembered.begin(); it != remembered.end(); ++it) {
        if (!existing->contains(it.key()))
            continue;
        // The file stays until every service is back, so a failure loses nothing.
        const Status status = co_await restore(it.key(), it.value().toObject());
        if (!status)
            co_return status;
    }
    // Reached only after every existing service was restored.
    co_return m_state.remove();
}

}  // namespace vorta::macos
