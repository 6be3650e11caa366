/*
 * Checks that the geo databases exist in the home directory and throws ConfigError, prefixed with
 * the caller's context, naming the file when one is missing. hasFile does the search for both
 * require functions: requireGeoIp wants geoip.dat in geodata mode and otherwise country.mmdb or
 * geoip.metadb, and requireGeoSite wants geosite.dat.
 */
#include "geodata.h"

#include <filesystem>
#include <system_error>

#include "yamlfields.h"

namespace geodata {

bool hasFile(const std::string &homeDir, std::initializer_list<const char *> names)
{
    // The error_code overloads make a missing or unreadable directory end the loop with no
    // entries, so the result is false instead of an exception.
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(homeDir, ec)) {
        if (!entry.is_regular_file(ec))
            continue;
        std::string fileName = yamlfields::toLower(entry.path().filename().string());
        for (const char *name : names)
            if (fileName == yamlfields::toLower(name))
                return true;
    }
    return false;
}

void requireGeoIp(const std::string &homeDir, bool geodataMode, const std::string &context)
{
    if (geodataMode) {
        if (!hasFile(homeDir, {"geoip.dat"}))
            throw ConfigError(context + "can't initial GeoIP: can't download GeoIP.dat: " + homeDir +
                              "/GeoIP.dat is missing and this core does not download");
    } else if (!hasFile(homeDir, {"country.mmdb", "geoip.metadb"})) {
        throw ConfigError(context + "can't initial MMDB: can't download MMDB: " + homeDir +
                          "/Country.mmdb is missing and this core does not download");
    }
}

void requireGeoSite(const std::string &homeDir, const std::string &context)
{
    if (!hasFile(homeDir, {"geosite.dat"}))
        throw ConfigError(context + "can't initial GeoSite: can't download GeoSite.dat: " + homeDir +
                          "/GeoSite.dat is missing and this core does not download");
}

}  // namespace geodata
