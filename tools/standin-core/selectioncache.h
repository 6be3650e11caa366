#pragma once

#include <map>
#include <string>

// Remembered group selections in <home>/cache.db (JSON: {"selected": {group: member}}).
// A cache.db that is not ours (a real core's database) is left untouched and not written.
class SelectionCache
{
public:
    explicit SelectionCache(std::string homeDir);

    std::map<std::string, std::string> load();
    void store(const std::string &group, const std::string &member);

private:
    std::string path() const;
    bool m_foreign = false;
    std::string m_home;
};
