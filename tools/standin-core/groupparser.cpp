// The "proxy-groups" list: members must exist, names must be unique, groups may not loop.
#include <functional>
#include <map>

#include "configsections.h"
#include "yamlfields.h"

using namespace yamlfields;

namespace {

// Builds one group from a map entry; the caller adds the "proxy group[i]: " prefix to any error
// thrown here. Only the five listed types pass, and any name under use fails because no provider
// is resolved here. include-all or include-all-proxies appends every proxy name after the listed
// members, so a name can appear twice.
ProxyGroupSpec parseGroup(const YAML::Node &entry, const std::vector<ProxyNode> &proxies)
{
    if (!entry["name"].IsDefined())
        throw ConfigError("key 'name' missing");
    if (!entry["type"].IsDefined())
        throw ConfigError("key 'type' missing");
    ProxyGroupSpec group;
    group.name = weakString(entry["name"], "name");
    group.kind = weakString(entry["type"], "type");
    static const std::set<std::string> kinds{"select", "url-test", "fallback", "load-balance", "relay"};
    if (!kinds.count(group.kind))
        throw ConfigError("unsupported type: " + group.kind);

    group.members = weakStringList(entry["proxies"], "proxies");
    std::vector<std::string> use = weakStringList(entry["use"], "use");
    if (!use.empty())
        throw ConfigError("proxy provider " + use.front() + " not found");
    bool includeAll = (entry["include-all"].IsDefined() && weakBool(entry["include-all"], "include-all")) ||
                      (entry["include-all-proxies"].IsDefined() &&
                       weakBool(entry["include-all-proxies"], "include-all-proxies"));
    if (includeAll)
        for (const auto &proxy : proxies)
            group.members.push_back(proxy.name);
    // This check comes after include-all, so a group with no proxies key still passes when
    // include-all adds at least one proxy.
    if (group.members.empty())
        throw ConfigError("`use` or `proxies` missing");

    if (entry["hidden"].IsDefined()) group.hidden = weakBool(entry["hidden"], "hidden");
    group.icon = weakString(entry["icon"], "icon");
    group.testUrl = weakString(entry["url"], "url");
    // The interval goes through weakInt, but its result is not stored in the group.
    if (entry["interval"].IsDefined()) weakInt(entry["interval"], "interval");
    return group;
}

// Depth-first search over the edges between groups; members that are not groups are skipped. For
// A: [B] and B: [A], visiting A marks it 1 and descends into B, which meets A still marked 1 and
// throws with the whole current path "[A B]". That path may include groups that come before the
// loop starts. Names are unique by the time this runs, so byName has one entry per group.
void checkLoops(const std::vector<ProxyGroupSpec> &groups)
{
    std::map<std::string, const ProxyGroupSpec *> byName;
    for (const auto &group : groups)
        byName[group.name] = &group;
    std::map<std::string, int> state;  // 1 = on the current path, 2 = done
    std::vector<std::string> path;
    std::function<void(const std::string &)> visit = [&](const std::string &name) {
        state[name] = 1;
        path.push_back(name);
        for (const auto &member : byName[name]->members) {
            if (!byName.count(member))
                continue;
            if (state[member] == 1) {
                std::string list;
                for (const auto &item : path)
                    list += (list.empty() ? "" : " ") + item;
                throw ConfigError("loop is detected in ProxyGroup, please check following ProxyGroups: [" + list + "]");
            }
            if (state[member] == 0)
                visit(member);
        }
        path.pop_back();
        state[name] = 2;
    };
    for (const auto &group : groups)
        if (state[group.name] == 0)
            visit(group.name);
}

}  // namespace

// Parses every group first and checks members afterwards, so a group may name one defined later in
// the list. The name set starts with the built-in names and all proxy names, so a group named like
// a proxy is reported as a duplicate.
std::vector<ProxyGroupSpec> parseGroupSection(const YAML::Node &node, const std::vector<ProxyNode> &proxies)
{
    std::vector<ProxyGroupSpec> groups;
    requireSequence(node, "[]map[string]interface {}");
    // A node that requireSequence lets through but that is not a sequence gives no groups.
    if (!isSequence(node))
        return groups;

    std::set<std::string> names(builtinProxyNames().begin(), builtinProxyNames().end());
    for (const auto &proxy : proxies)
        names.insert(proxy.name);
    int index = 0;
    for (const auto &entry : node) {
        if (!isMap(entry))
            typeError(entry, "map[string]interface {}");
        try {
            groups.push_back(parseGroup(entry, proxies));
        } catch (const ConfigError &e) {
            throw ConfigError("proxy group[" + std::to_string(index) + "]: " + e.what());
        }
        if (!names.insert(groups.back().name).second)
            throw ConfigError("proxy group " + groups.back().name + ": the duplicate name");
        ++index;
    }

    index = 0;
    for (const auto &group : groups) {
        for (const auto &member : group.members)
            if (!names.count(member))
                throw ConfigError("proxy group[" + std::to_string(index) + "]: '" + member + "' not found");
        ++index;
    }
    checkLoops(groups);
    return groups;
}
