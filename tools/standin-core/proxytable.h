#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "coreconfig.h"
#include "ruleset.h"

// The loaded outbounds: built-ins, nodes and groups with their current selection, as the core
// reports them under /proxies and uses them to route a connection.
class ProxyTable
{
public:
    enum class SelectResult { Ok, NotFound, NotSelector, NoMember };

    struct Route
    {
        std::vector<std::string> chains;  // innermost first
        std::string rule;                 // "Match", "GeoIP", ... or "" without a rule
        std::string rulePayload;
        bool reject = false;
    };

    // Rebuilds from a configuration; restored selections apply where the member still exists.
    void rebuild(const CoreConfig &config, const std::map<std::string, std::string> &restored);

    bool contains(const std::string &name) const;
    nlohmann::json allJson() const;                       // {"proxies": {...}}
    nlohmann::json proxyJson(const std::string &name) const;

    SelectResult select(const std::string &group, const std::string &member);
    // Unpins a url-test or fallback group; false for anything else.
    bool unfix(const std::string &group);

    Route route(const ConnectionMeta &meta, const std::string &mode, const std::vector<RuleSpec> &rules) const;

private:
    struct Entry
    {
        std::string name;
        std::string type;                 // "Trojan", "Selector", "Direct", ...
        bool udp = true;
        std::string id;
        bool group = false;
        std::vector<std::string> members;
        std::string selected;             // select: the choice; url-test/fallback: the pinned member
        bool hidden = false;
        std::string icon;
    };

    bool selectable(const Entry &entry) const;
    std::string now(const Entry &entry) const;
    std::vector<std::string> chainFor(const std::string &target) const;

    std::map<std::string, Entry> m_entries;
};
