/*
 * Formats each log line as time, level and quoted message, writes it to stdout and flushes at
 * once, so a reader of the pipe sees it without delay. g_level is one shared threshold set by
 * setLevel. Each level function prints only when the threshold is at or below its level, and fatal
 * ignores the threshold.
 */
#include "logger.h"

#include <cstdio>
#include <ctime>

namespace corelog {
namespace {

Level g_level = Level::Info;

std::string timestamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    std::string out = buf;
    // Seconds only, with the local offset or Z: the same layout as jsonutil::rfc3339Nano without
    // the fraction.
    long offset = local.tm_gmtoff;
    if (offset == 0)
        return out + "Z";
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0)
        offset = -offset;
    std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, offset / 3600, (offset % 3600) / 60);
    return out + buf;
}

// Go-style quoting, as logrus applies to messages.
std::string quote(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        // Only these five characters are escaped; other control bytes pass through unchanged.
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

void emit(const char *name, const std::string &message)
{
    std::string line = "time=\"" + timestamp() + "\" level=" + name + " msg=" + quote(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

bool parseLevel(const std::string &lowerName, Level &out)
{
    // Matches only exact lower-case names, and leaves out untouched when it returns false.
    if (lowerName == "debug") out = Level::Debug;
    else if (lowerName == "info") out = Level::Info;
    else if (lowerName == "warning") out = Level::Warning;
    else if (lowerName == "error") out = Level::Error;
    else if (lowerName == "silent") out = Level::Silent;
    else return false;
    return true;
}

void setLevel(Level level) { g_level = level; }
Level level() { return g_level; }

void debug(const std::string &message)
{
    // Relies on the enum order: at Warning, debug and info are dropped; at Silent, everything
    // except fatal is dropped.
    if (g_level <= Level::Debug) emit("debug", message);
}
void info(const std::string &message)
{
    if (g_level <= Level::Info) emit("info", message);
}
void warning(const std::string &message)
{
    if (g_level <= Level::Warning) emit("warning", message);
}
void error(const std::string &message)
{
    if (g_level <= Level::Error) emit("error", message);
}
void fatal(const std::string &message) { emit("fatal", message); }

}  // namespace corelog
