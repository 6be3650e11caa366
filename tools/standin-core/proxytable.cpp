/*
 * Keeps every proxy and group the API can show, keyed by name. rebuild refills the table from
 * built-ins, configured proxies and groups, adds a GLOBAL selector when none is configured, and
 * reapplies saved selections. select and unfix change a group's selected member, while now,
 * chainFor and route read it back to turn a connection into a chain and a reject flag. proxyJson
 * and allJson render entries for the /proxies endpoints.
 */
#include "proxytable.h"

#include <algorithm>

#include <QUuid>

#include "configsections.h"

namespace {

// A kind without a display name is returned unchanged.
std::string nodeType(const std::string &kind)
{
    static const std::map<std::string, std::string> names{
        {"ss", "Shadowsocks"}, {"ssr", "ShadowsocksR"}, {"socks5", "Socks5"}, {"http", "Http"},
        {"vmess", "Vmess"}, {"vless", "Vless"}, {"snell", "Snell"}, {"trojan", "Trojan"},
        {"hysteria", "Hysteria"}, {"hysteria2", "Hysteria2"}, {"wireguard", "WireGuard"}, {"tuic", "Tuic"},
        {"direct", "Direct"}, {"dns", "Dns"}, {"mieru", "Mieru"}, {"anytls", "AnyTLS"}, {"ssh", "Ssh"}};
    auto it = names.find(kind);
    return it == names.end() ? kind : it->second;
}

std::string groupType(const std::string &kind)
{
    // Every group kind not listed here is shown as Relay.
    if (kind == "select") return "Selector";
    if (kind == "url-test") return "URLTest";
    if (kind == "fallback") return "Fallback";
    if (kind == "load-balance") return "LoadBalance";
    return "Relay";
}

}  // namespace

void ProxyTable::rebuild(const CoreConfig &config, const std::map<std::string, std::string> &restored)
{
    // Clearing first drops selections too, so restored is the only way they survive a rebuild.
    m_entries.clear();
    static const std::map<std::string, std::string> builtinTypes{
        {"DIRECT", "Direct"}, {"REJECT", "Reject"}, {"REJECT-DROP", "RejectDrop"},
        {"COMPATIBLE", "Compatible"}, {"PASS", "Pass"}, {"PASS-RULE", "Pass"}};
    for (const auto &name : builtinProxyNames()) {
        Entry entry;
        entry.name = name;
        entry.type = builtinTypes.at(name);
        m_entries[name] = entry;
    }

    // GLOBAL's members are DIRECT and REJECT, then proxies in config order, then groups.
    std::vector<std::string> globalMembers{"DIRECT", "REJECT"};
    for (const auto &proxy : config.proxies) {
        Entry entry;
        entry.name = proxy.name;
        entry.type = nodeType(proxy.kind);
        entry.udp = proxy.udp;
        entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        // Assignment by name means a later entry with the same name replaces an earlier one,
        // including a built-in.
        m_entries[proxy.name] = entry;
        globalMembers.push_back(proxy.name);
    }
    for (const auto &group : config.groups) {
        Entry entry;
        entry.name = group.name;
        entry.type = groupType(group.kind);
        entry.group = true;
        entry.members = group.members;
        entry.hidden = group.hidden;
        entry.icon = group.icon;
        m_entries[group.name] = entry;
        globalMembers.push_back(group.name);
    }
    // A configured group named GLOBAL is kept as it is and gets no generated members.
    if (!m_entries.count("GLOBAL")) {
        Entry global;
        global.name = "GLOBAL";
        global.type = "Selector";
        global.group = true;
        global.members = globalMembers;
        m_entries["GLOBAL"] = global;
    }

    // Saved selections for missing or non-selectable groups are skipped, and select silently drops
    // a member that is no longer listed.
    for (const auto &[group, member] : restored) {
        auto it = m_entries.find(group);
        if (it != m_entries.end() && selectable(it->second))
            select(group, member);
    }
}

bool ProxyTable::contains(const std::string &name) const { return m_entries.count(name) > 0; }

bool ProxyTable::selectable(const Entry &entry) const
{
    return entry.type == "Selector" || entry.type == "URLTest" || entry.type == "Fallback";
}

// A group with no pin shows its first member, so an unpinned GLOBAL shows DIRECT; a group with no
// members gives an empty string.
std::string ProxyTable::now(const Entry &entry) const
{
    if (!entry.selected.empty())
        return entry.selected;
    return entry.members.empty() ? std::string() : entry.members.front();
}

nlohmann::json ProxyTable::proxyJson(const std::string &name) const
{
    // at throws for an unknown name, which is why the routes check contains first.
    const Entry &entry = m_entries.at(name);
    nlohmann::json out = {
        {"alive", true}, {"dialer-proxy", ""}, {"extra", nlohmann::json::object()},
        {"history", nlohmann::json::array()}, {"interface", ""}, {"mptcp", false}, {"name", entry.name},
        {"routing-mark", 0}, {"smux", false}, {"tfo", false}, {"type", entry.type}, {"udp", entry.udp},
        {"uot", false}, {"xudp", false}};
    if (!entry.group) {
        // Built-ins have no id, so none is shown for them.
        if (!entry.id.empty())
            out["id"] = entry.id;
        return out;
    }
    out["all"] = entry.members;
    out["hidden"] = entry.hidden;
    out["icon"] = entry.icon;
    if (selectable(entry))
        out["now"] = now(entry);
    // fixed is the pinned member, or empty when nothing is pinned; Selector groups report only
    // now.
    if (entry.type == "URLTest" || entry.type == "Fallback")
        out["fixed"] = entry.selected;
    return out;
}

nlohmann::json ProxyTable::allJson() const
{
    nlohmann::json proxies = nlohmann::json::object();
    for (const auto &[name, entry] : m_entries)
        proxies[name] = proxyJson(name);
    return {{"proxies", proxies}};
}

ProxyTable::SelectResult ProxyTable::select(const std::string &group, const std::string &member)
{
    auto it = m_entries.find(group);
    if (it == m_entries.end())
        return SelectResult::NotFound;
    // Relay and LoadBalance groups and plain proxies cannot be selected.
    if (!selectable(it->second))
        return SelectResult::NotSelector;
    const auto &members = it->second.members;
    // Selecting on a URLTest or Fallback group pins that member until unfix.
    if (std::find(members.begin(), members.end(), member) == members.end())
        return SelectResult::NoMember;
    it->second.selected = member;
    return SelectResult::Ok;
}

bool ProxyTable::unfix(const std::string &group)
{
    auto it = m_entries.find(group);
    // Only URLTest and Fallback groups can be unpinned; a Selector returns false.
    if (it == m_entries.end() || (it->second.type != "URLTest" && it->second.type != "Fallback"))
        return false;
    it->second.selected.clear();
    return true;
}

std::vector<std::string> ProxyTable::chainFor(const std::string &target) const
{
    std::vector<std::string> chain;
    std::string current = target;
    // Groups cannot loop (the parser refuses that), the bound only guards against surprises.
    for (int depth = 0; depth < 64; ++depth) {
        auto it = m_entries.find(current);
        if (it == m_entries.end())
            break;
        // Each step is prepended, so GLOBAL → Auto → P1 yields [P1, Auto, GLOBAL]: innermost
        // first, target last. An unknown name ends the walk without being added, so a group with
        // no members ends the chain at itself.
        chain.insert(chain.begin(), current);
        if (!it->second.group)
            break;
        current = now(it->second);
    }
    return chain;
}

ProxyTable::Route ProxyTable::route(const ConnectionMeta &meta, const std::string &mode,
                                    const std::vector<RuleSpec> &rules) const
{
    Route result;
    // Any mode other than global or direct uses the rules, where the first match wins; with no
    // match the connection goes DIRECT with empty rule fields.
    if (mode == "global") {
        result.chains = chainFor("GLOBAL");
    } else if (mode == "direct") {
        result.chains = {"DIRECT"};
    } else {
        result.chains = {"DIRECT"};
        for (const auto &rule : rules) {
            if (!ruleset::matches(rule, meta))
                continue;
            result.chains = chainFor(rule.target);
            result.rule = ruleset::displayName(rule.type);
            // The catch-all Match rule reports no payload.
            result.rulePayload = result.rule == "Match" ? "" : rule.payload;
            break;
        }
    }
    const std::string &innermost = result.chains.empty() ? "" : result.chains.front();
    // Rejection looks only at the innermost entry, so a selector whose current member is REJECT
    // also rejects.
    result.reject = innermost == "REJECT" || innermost == "REJECT-DROP";
    return result;
}
