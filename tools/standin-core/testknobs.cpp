/*
 * Reads test-only knobs from STANDIN_CORE_* environment variables once, in fromEnvironment. They
 * cover an API delay, a timed exit, forced statuses and hangs matched by method and path, and an
 * optional request log file. forcedStatus and hangs check their rules in environment order and
 * stop at the first match. logRequest appends one line per call.
 */
#include "testknobs.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "logger.h"

namespace {

// Entries are separated by ';' and trimmed of spaces, and blank entries are dropped. An unset
// variable gives an empty list.
std::vector<std::string> splitList(const char *value)
{
    std::vector<std::string> out;
    if (!value)
        return out;
    std::stringstream stream(value);
    std::string item;
    while (std::getline(stream, item, ';')) {
        size_t start = item.find_first_not_of(' ');
        size_t end = item.find_last_not_of(' ');
        if (start != std::string::npos)
            out.push_back(item.substr(start, end - start + 1));
    }
    return out;
}

// "GET  /configs" gives method "GET" and path "/configs", since the spaces after the method are
// skipped. Text with no space is refused.
bool parsePattern(const std::string &text, TestKnobs::Pattern &out)
{
    size_t space = text.find(' ');
    if (space == std::string::npos)
        return false;
    out.method = text.substr(0, space);
    out.path = text.substr(text.find_first_not_of(' ', space));
    return !out.path.empty();
}

// An unset or empty variable returns the fallback. So does any trailing non-digit, so "250ms"
// gives the fallback rather than 250.
int envInt(const char *name, int fallback)
{
    const char *value = std::getenv(name);
    if (!value || !*value)
        return fallback;
    char *end = nullptr;
    long parsed = std::strtol(value, &end, 10);
    return *end == '\0' ? int(parsed) : fallback;
}

// The WebSocket token is the controller secret: it never reaches the log.
std::string maskToken(const std::string &target)
{
    // Only parameters starting with "token=" are masked: "/traffic?a=1&token=xyz" is logged as
    // "/traffic?a=1&token=***".
    size_t question = target.find('?');
    if (question == std::string::npos)
        return target;
    std::string out = target.substr(0, question + 1);
    std::stringstream stream(target.substr(question + 1));
    std::string pair;
    bool first = true;
    while (std::getline(stream, pair, '&')) {
        out += first ? "" : "&";
        first = false;
        out += pair.compare(0, 6, "token=") == 0 ? "token=***" : pair;
    }
    return out;
}

}  // namespace

bool TestKnobs::Pattern::matches(const QByteArray &requestMethod, const QByteArray &requestPath) const
{
    if (method != "*" && requestMethod.toStdString() != method)
        return false;
    std::string actual = requestPath.toStdString();
    if (!path.empty() && path.back() == '*')
        return actual.compare(0, path.size() - 1, path, 0, path.size() - 1) == 0;
    return actual == path;
}

TestKnobs TestKnobs::fromEnvironment()
{
    TestKnobs knobs;
    knobs.apiDelayMs = envInt("STANDIN_CORE_API_DELAY_MS", 0);
    knobs.exitAfterMs = envInt("STANDIN_CORE_EXIT_AFTER_MS", 0);
    knobs.exitCode = envInt("STANDIN_CORE_EXIT_CODE", 1);

    // "PUT /configs=400;GET /configs=500:broken" - status, then an optional message.
    for (const auto &entry : splitList(std::getenv("STANDIN_CORE_STATUS"))) {
        // The pattern ends at the last '='. For "GET /configs=500:broken" this gives status 500
        // with message "broken", and with no colon the message is "injected failure".
        size_t eq = entry.rfind('=');
        StatusRule rule;
        if (eq == std::string::npos || !parsePattern(entry.substr(0, eq), rule.pattern)) {
            corelog::warning("ignoring STANDIN_CORE_STATUS entry: " + entry);
            continue;
        }
        std::string value = entry.substr(eq + 1);
        size_t colon = value.find(':');
        rule.forced.status = std::atoi(value.substr(0, colon).c_str());
        rule.forced.message = colon == std::string::npos ? "injected failure" : value.substr(colon + 1);
        // atoi returns 0 for text that is not a number, so a bad status also fails this range
        // check.
        if (rule.forced.status < 100 || rule.forced.status > 599) {
            corelog::warning("ignoring STANDIN_CORE_STATUS entry: " + entry);
            continue;
        }
        knobs.m_status.push_back(rule);
    }
    for (const auto &entry : splitList(std::getenv("STANDIN_CORE_HANG"))) {
        Pattern pattern;
        if (parsePattern(entry, pattern))
            knobs.m_hang.push_back(pattern);
        else
            corelog::warning("ignoring STANDIN_CORE_HANG entry: " + entry);
    }
    if (const char *log = std::getenv("STANDIN_CORE_REQUEST_LOG"))
        knobs.m_requestLog = log;
    return knobs;
}

std::optional<TestKnobs::ForcedStatus> TestKnobs::forcedStatus(const QByteArray &method, const QByteArray &path) const
{
    for (const auto &rule : m_status)
        if (rule.pattern.matches(method, path))
            return rule.forced;
    return std::nullopt;
}

bool TestKnobs::hangs(const QByteArray &method, const QByteArray &path) const
{
    for (const auto &pattern : m_hang)
        if (pattern.matches(method, path))
            return true;
    return false;
}

void TestKnobs::logRequest(const QByteArray &method, const QByteArray &target, bool hasAuthorization) const
{
    if (m_requestLog.empty())
        return;
    // The file is opened in append mode on every call, so each request adds a line and earlier
    // lines are kept.
    std::ofstream out(m_requestLog, std::ios::app);
    out << method.toStdString() << ' ' << maskToken(target.toStdString()) << " auth=" << (hasAuthorization ? "yes" : "no")
        << '\n';
}
