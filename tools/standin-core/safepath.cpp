/*
 * Decides whether a path may be used. fromEnvironment collects the home directory, the cleaned
 * SAFE_PATHS entries and the skip flag. isSafe accepts a path lying inside any of these, and
 * refusal builds an error text listing them all.
 */
#include "safepath.h"

#include <cstdlib>
#include <sstream>

#include <QDir>

#include "yamlfields.h"

namespace {

std::string clean(const std::string &path)
{
    return QDir::cleanPath(QString::fromStdString(path)).toStdString();
}

// Lexical containment: symlinks are not resolved, ".." is folded away first.
bool isWithin(const std::string &base, const std::string &path)
{
    // An empty or relative base contains nothing, so such SAFE_PATHS entries never allow a path.
    if (base.empty() || base.front() != '/')
        return false;
    std::string cleanBase = clean(base);
    std::string cleanPath = clean(path);
    if (cleanPath == cleanBase)
        return true;
    // The trailing "/" stops base "/home/a" from containing "/home/ab". A root base already ends
    // in "/".
    std::string prefix = cleanBase == "/" ? "/" : cleanBase + "/";
    return cleanPath.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

SafePaths SafePaths::fromEnvironment(const std::string &homeDir)
{
    std::vector<std::string> extra;
    if (const char *list = std::getenv("SAFE_PATHS")) {
        std::stringstream stream(list);
        std::string entry;
        while (std::getline(stream, entry, ':'))
            if (!entry.empty())
                extra.push_back(clean(entry));
    }
    const char *skip = std::getenv("SKIP_SAFE_PATH_CHECK");
    // Skipping is on for "true" in any case or for "1"; any other value keeps the check.
    bool skipCheck = skip && (yamlfields::toLower(skip) == "true" || std::string(skip) == "1");
    return SafePaths(homeDir, extra, skipCheck);
}

SafePaths::SafePaths(std::string homeDir, std::vector<std::string> extra, bool skipCheck)
    : m_home(std::move(homeDir)), m_extra(std::move(extra)), m_skip(skipCheck)
{
}

bool SafePaths::isSafe(const std::string &absolutePath) const
{
    if (m_skip || isWithin(m_home, absolutePath))
        return true;
    for (const auto &base : m_extra)
        if (isWithin(base, absolutePath))
            return true;
    return false;
}

std::string SafePaths::refusal(const std::string &path) const
{
    std::string allowed = m_home;
    for (const auto &base : m_extra)
        allowed += " " + base;
    return "path is not subpath of home directory or SAFE_PATHS: " + path + " \n allowed paths: [" + allowed + "]";
}
