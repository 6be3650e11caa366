/*
 * Plain structs with default initializers hold one parsed configuration: TunSettings, the proxy,
 * group and rule lists, and CoreConfig, which gathers these with the inbound, general, controller
 * and profile values. A default-built CoreConfig therefore has a value in every field.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

// The parsed form of one core configuration file: only what this core acts on or reports.

struct TunSettings
{
    bool enable = false;
    std::string device;
    std::string stack = "gVisor";  // reported spelling: "gVisor", "System" or "Mixed"
    std::vector<std::string> dnsHijack;
    bool autoRoute = false;
    bool autoRedirect = false;
    bool autoDetectInterface = false;
    int fileDescriptor = 0;
};

struct ProxyNode
{
    std::string name;
    std::string kind;     // lower-case YAML type, e.g. "trojan"
    std::string server;
    int port = 0;
    bool udp = false;
};

struct ProxyGroupSpec
{
    std::string name;
    std::string kind;     // lower-case YAML type, e.g. "select"
    std::vector<std::string> members;
    bool hidden = false;
    std::string icon;
    std::string testUrl;
};

struct RuleSpec
{
    std::string type;     // upper-case rule keyword, e.g. "GEOIP"
    std::string payload;
    std::string target;
    std::vector<std::string> params;  // e.g. "no-resolve"
};

struct CoreConfig
{
    // Inbounds
    int port = 0;
    // CoreRuntime::apply without force keeps the running values of every field from port through
    // lanDisallowedIps.
    int socksPort = 0;
    // A value of 0 means unset; CoreRuntime::applyListeners logs an error for a non-zero redir or
    // tproxy port.
    int redirPort = 0;
    int tproxyPort = 0;
    int mixedPort = 0;
    bool allowLan = false;
    std::string bindAddress = "*";
    std::vector<std::string> authentication;
    // By default the IPv4 and IPv6 loopback prefixes skip authentication, and every IPv4 and IPv6
    // address is allowed.
    std::vector<std::string> skipAuthPrefixes{"127.0.0.1/8", "::1/128"};
    std::vector<std::string> lanAllowedIps{"0.0.0.0/0", "::/0"};
    std::vector<std::string> lanDisallowedIps;

    // General
    std::string mode = "rule";
    std::string logLevel = "info";
    bool ipv6 = true;
    bool unifiedDelay = false;
    bool geodataMode = false;
    bool geoAutoUpdate = false;
    int geoUpdateInterval = 24;
    std::string geodataLoader = "memconservative";
    std::string geositeMatcher = "succinct";
    bool tcpConcurrent = false;
    std::string findProcessMode = "strict";
    bool sniffing = false;
    std::string interfaceName;
    int routingMark = 0;
    std::string globalClientFingerprint;
    std::string globalUa = "clash.meta/v1.19.2-standin";
    bool etagSupport = true;
    int keepAliveIdle = 0;
    int keepAliveInterval = 0;
    bool disableKeepAlive = false;
    std::map<std::string, std::string> geoxUrl{
        {"geo-ip", "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.dat"},
        {"mmdb", "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.metadb"},
        {"asn", "https://github.com/xishang0128/geoip/releases/download/latest/GeoLite2-ASN.mmdb"},
        {"geo-site", "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geosite.dat"},
    };

    // Controller (taken only at process start)
    std::string externalController;
    std::string secret;

    // Profile
    bool storeSelected = false;
    bool storeFakeIp = false;

    // CoreRuntime::applyTun turns enable back off after logging, so the running config never
    // reports TUN as on.
    TunSettings tun;
    // These three lists feed ProxyTable::rebuild on each apply, and the route callback reads rules
    // and mode on every connection.
    std::vector<ProxyNode> proxies;
    std::vector<ProxyGroupSpec> groups;
    std::vector<RuleSpec> rules;
};
