#pragma once

#include <initializer_list>
#include <string>

// The core loads its geo databases from the home directory and would download a missing one;
// this core cannot download, so a missing file makes the configuration fail.
namespace geodata {

// True when one of the names exists in homeDir, compared case-insensitively.
bool hasFile(const std::string &homeDir, std::initializer_list<const char *> names);

// Throws ConfigError (prefixed with context) when the GeoIP database for the mode is missing.
void requireGeoIp(const std::string &homeDir, bool geodataMode, const std::string &context);
void requireGeoSite(const std::string &homeDir, const std::string &context);

}  // namespace geodata
