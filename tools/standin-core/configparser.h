#pragma once

#include <string>

#include "coreconfig.h"

// Turns YAML text into a CoreConfig, refusing what the core refuses (ConfigError with the
// message the core would give). homeDir is where the geo data files must lie.
CoreConfig parseCoreConfig(const std::string &yamlText, const std::string &homeDir);

// Reads and parses a file; the file errors read like the core's ("stat <p>: no such file or
// directory", "configuration file <p> is empty").
CoreConfig loadCoreConfigFile(const std::string &path, const std::string &homeDir);
