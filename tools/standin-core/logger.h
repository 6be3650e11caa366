#pragma once

#include <string>

// Log lines on stdout in the core's piped format: time="..." level=info msg="...".
namespace corelog {

enum class Level { Debug, Info, Warning, Error, Silent };

// Returns false for names the core does not know ("warn" is not one of them).
bool parseLevel(const std::string &lowerName, Level &out);

void setLevel(Level level);
Level level();

void debug(const std::string &message);
void info(const std::string &message);
void warning(const std::string &message);
void error(const std::string &message);
// Always printed, whatever the level.
void fatal(const std::string &message);

}  // namespace corelog
