#pragma once

#include <set>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "coreconfig.h"

// Section parsers used by parseCoreConfig; each throws ConfigError with the core's message.

TunSettings parseTunSection(const YAML::Node &node);
// Validates "dns" (nameservers, policies); nothing of it is kept.
void checkDnsSection(const YAML::Node &node, const std::string &homeDir);
// Validates "sniffer"; returns whether sniffing is on.
bool parseSnifferSection(const YAML::Node &node);

std::vector<ProxyNode> parseProxySection(const YAML::Node &node);
std::vector<ProxyGroupSpec> parseGroupSection(const YAML::Node &node, const std::vector<ProxyNode> &proxies);
// knownTargets holds every proxy, group and built-in name a rule may point at.
std::vector<RuleSpec> parseRuleSection(const YAML::Node &node, const std::set<std::string> &knownTargets,
                                       bool geodataMode, const std::string &homeDir);

// The built-in outbounds every configuration has.
const std::vector<std::string> &builtinProxyNames();
