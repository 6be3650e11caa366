#pragma once

#include <string>
#include <vector>

// The rule newer cores apply to PUT /configs paths: a path must lie, lexically, inside the home
// directory or one of the SAFE_PATHS entries (":"-separated), unless SKIP_SAFE_PATH_CHECK is true.
class SafePaths
{
public:
    // Reads SAFE_PATHS and SKIP_SAFE_PATH_CHECK from the environment.
    static SafePaths fromEnvironment(const std::string &homeDir);
    SafePaths(std::string homeDir, std::vector<std::string> extra, bool skipCheck);

    bool isSafe(const std::string &absolutePath) const;
    // The core's refusal text for a path that is not safe.
    std::string refusal(const std::string &path) const;

private:
    std::string m_home;
    std::vector<std::string> m_extra;
    bool m_skip = false;
};
