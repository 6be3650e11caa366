/*
 * Turns CoreFileSettings and a node list into ClashConfig records for the core. baseConfig fills
 * what both files share (ports, controller, secret, DNS servers and policy, TUN options);
 * initConfig and proxyConfig then set mode, DNS, TUN and rules on top. proxyConfig passes each
 * node through entryFor, which picks the entry kind from the node's type and renders it to JSON at
 * once, or returns a reason. Accepted entries fill the proxies list and the single selector group;
 * rejected nodes of supported types are listed in skipped.
 */
#include "app/engine/configbuilder.h"

#include "app/engine/config/ssproxy.h"
#include "app/engine/config/trojanproxy.h"
#include "app/engine/config/vlessproxy.h"
#include "app/engine/config/vmessproxy.h"

#include <QSet>

namespace vorta {

namespace {

const QStringList kDomesticServers{QStringLiteral("223.5.5.5"), QStringLiteral("119.29.29.29")};
const QStringList kForeignServers{QStringLiteral("1.1.1.1"), QStringLiteral("8.8.8.8")};

const QString kLoopback = QStringLiteral("127.0.0.1");

// ":1035" listens on every interface; without LAN access it is narrowed to loopback.
QString dnsListen(const QString &listen, bool allowLan)
{
    if (allowLan || !listen.startsWith(QLatin1Char(':')))
        return listen;
    return kLoopback + listen;
}

// What both files share; the callers fill in what differs.
ClashConfig baseConfig(const CoreFileSettings &settings)
{
    ClashConfig config;
    config.allowLan = settings.allowLan;
    // "*" binds every interface only with LAN access; otherwise loopback.
    config.bindAddress = settings.allowLan ? QStringLiteral("*") : kLoopback;
    config.mixedPort = settings.mixedPort;
    // The controller stays on loopback whatever allowLan says.
    config.externalController = QStringLiteral("127.0.0.1:") + QString::number(settings.apiPort);
    config.secret = settings.secret;

    config.dns.ipv6 = false;
    config.dns.enhancedMode = QStringLiteral("redir-host");
    config.dns.nameserver = kDomesticServers;
    config.dns.proxyServerNameserver = kDomesticServers;
    // Policies are written in this order, domestic domains first.
    config.dns.nameserverPolicy = {
        {QStringLiteral("geosite:cn,private"), kDomesticServers},
        {QStringLiteral("geosite:geolocation-!cn"), kForeignServers},
    };

    config.tun.stack = QStringLiteral("system");
    config.tun.autoRoute = true;
    config.tun.autoRedirect = true;
    config.tun.autoDetectInterface = true;
    config.tun.dnsHijack = {QStringLiteral("any:53")};
    return config;
}

Sniffer nodeSniffer()
{
    using json = nlohmann::ordered_json;
    Sniffer sniffer;
    sniffer.enable = true;
    json http = json::object();
    // The port list mixes an integer and a range text, which is why options stay JSON.
    http["ports"] = json::array({80, "8080-8880"});
    http["override-destination"] = true;
    json tls = json::object();
    tls["ports"] = json::array({443, 8443});
    // QUIC reuses the TLS options, so both sniff ports 443 and 8443.
    sniffer.sniff = {
        {QStringLiteral("HTTP"), http},
        {QStringLiteral("TLS"), tls},
        {QStringLiteral("QUIC"), tls},
    };
    sniffer.skipDomain = {QStringLiteral("www.sina.com.cn")};
    return sniffer;
}

QString text(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

bool isUdp(const NodeMode &node)
{
    // Only a udp value equal to 1 enables UDP; anything else leaves it off.
    return node.udp == 1;
}

// Names the core owns already; a proxy with one of them makes it refuse the file.
const QSet<QString> &reservedNames()
{
    // Built once; includes the group name so no node can shadow the selector group.
    static const QSet<QString> names{QStringLiteral("DIRECT"),     QStringLiteral("REJECT"),
                                     QStringLiteral("REJECT-DROP"), QStringLiteral("COMPATIBLE"),
                                     QStringLiteral("PASS"),        QStringLiteral("PASS-RULE"),
                                     QString::fromLatin1(ConfigBuilder::kProxyGroup)};
    return names;
}

// The entry for one node, or nothing with the reason it cannot be used.
std::optional<nlohmann::ordered_json> entryFor(const NodeMode &node, QString *reason)
{
    const QString name = text(node.name);
    const QString server = text(node.host);
    // An absent port is written as 0.
    const qint64 port = node.port.value_or(0);
    const QString type = text(node.type);
    if (type == QStringLiteral("trojan")) {
        TrojanProxy proxy(name, server, port, isUdp(node));
        proxy.password = text(node.passwd);
        proxy.sni = node.sni;
        // Rendered at once, so the config holds only JSON maps, never proxy objects.
        return proxy.toJson();
    }
    if (type == QStringLiteral("shadowsocks")) {
        // Without a cipher the core refuses the whole file, so the node is left out.
        if (text(node.method).isEmpty()) {
            *reason = QStringLiteral("shadowsocks node without a cipher");
            return std::nullopt;
        }
        SSProxy proxy(name, server, port, isUdp(node));
        proxy.password = text(node.passwd);
        proxy.cipher = *node.method;
        return proxy.toJson();
    }
    if (type == QStringLiteral("v2ray")) {
        // A vless value of 1 selects VLESS; any other v2ray node becomes VMess.
        if (node.vless == 1) {
            VlessProxy proxy(name, server, port, isUdp(node));
            proxy.uuid = text(node.uuid);
            proxy.servername = node.v2Sni;
            proxy.publicKey = node.vlessPulkey;
            return proxy.toJson();
        }
        // The core requires both keys; "auto" and 0 are its documented defaults.
        VmessProxy proxy(name, server, port, isUdp(node));
        proxy.uuid = text(node.uuid);
        proxy.alterId = node.v2AlterId.value_or(0);
        proxy.cipher = text(node.method).isEmpty() ? QStringLiteral("auto") : *node.method;
        return proxy.toJson();
    }
    *reason = QStringLiteral("unsupported type \"%1\"").arg(type);
    return std::nullopt;
}

}  // namespace

// The start-up file: DNS and TUN off, rules sending all traffic direct, DNS listener taken from
// settings and narrowed to loopback without LAN access.
ClashConfig ConfigBuilder::initConfig(const CoreFileSettings &settings)
{
    ClashConfig config = baseConfig(settings);
    // Not "debug": at that level the core also serves its profiler on the controller.
    config.logLevel = QStringLiteral("info");
    config.mode = settings.proxyMode;
    config.dns.enable = false;
    config.dns.listen = dnsListen(settings.dnsListen, settings.allowLan);
    config.tun.enable = false;
    config.rules = {QStringLiteral("GEOIP,CN,DIRECT"), QStringLiteral("MATCH,DIRECT")};
    return config;
}

BuiltConfig ConfigBuilder::proxyConfig(const QList<NodeMode> &nodes, const CoreFileSettings &settings)
{
    BuiltConfig built;
    ClashConfig &config = built.config;
    config = baseConfig(settings);
    config.logLevel = QStringLiteral("info");
    // Any proxyMode other than "global" becomes "rule".
    config.mode = settings.proxyMode == QStringLiteral("global") ? QStringLiteral("global") : QStringLiteral("rule");
    config.profile = std::vector<std::pair<QString, bool>>{{QStringLiteral("store-selected"), true},
                                                           {QStringLiteral("store-fake-ip"), true}};
    config.sniffer = nodeSniffer();
    config.dns.enable = true;
    // Uses the fixed ":1035", not settings.dnsListen.
    config.dns.listen = dnsListen(QStringLiteral(":1035"), settings.allowLan);
    // TUN is enabled only for the exact routeMode "tun".
    config.tun.enable = settings.routeMode == QStringLiteral("tun");
    config.rules = {QStringLiteral("GEOIP,CN,DIRECT"), QStringLiteral("MATCH,proxy")};

    ProxyGroup group;
    group.name = QString::fromLatin1(kProxyGroup);
    group.type = QStringLiteral("select");
    // Node count is an upper bound; skipped nodes leave the reserve unused.
    config.proxies.reserve(static_cast<size_t>(nodes.size()));
    group.proxies.reserve(nodes.size());

    // A copy, so names of accepted nodes can be added without touching the shared set.
    QSet<QString> taken = reservedNames();
    for (const NodeMode &node : nodes) {
        const QString name = text(node.name);
        QString reason;
        auto entry = entryFor(node, &reason);
        // The name check runs only for a usable entry, so a rejected node never claims a name.
        // E.g. two "A" nodes, both usable: the second is skipped with "the name is already in
        // use".
        if (entry && taken.contains(name)) {
            // The core refuses a file that names two proxies alike; the first one stays.
            reason = QStringLiteral("the name is already in use");
            entry.reset();
        }
        if (!entry) {
            // Nodes of other types are dropped without a line in skipped.
            if (node.type == QStringLiteral("trojan") || node.type == QStringLiteral("shadowsocks") ||
                node.type == QStringLiteral("v2ray"))
                built.skipped << QStringLiteral("%1: %2").arg(name, reason);
            continue;
        }
        // Inserted only after acceptance, keeping the first usable node of each name.
        taken.insert(name);
        config.proxies.push_back(std::move(*entry));
        group.proxies << name;
    }
    // With every node rejected, the group holds only "DIRECT".
    if (group.proxies.isEmpty())
        group.proxies << QString::fromLatin1(kEmptyGroupMember);
    config.proxyGroups = std::vector<ProxyGroup>{std::move(group)};
    return built;
}

}  // namespace vorta
