#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

// Failure injection for tests, read once from the environment (see main.cpp for the list).
class TestKnobs
{
public:
    struct ForcedStatus
    {
        int status = 500;
        std::string message;
    };

    static TestKnobs fromEnvironment();

    int apiDelayMs = 0;
    int exitAfterMs = 0;  // 0: never
    int exitCode = 1;

    std::optional<ForcedStatus> forcedStatus(const QByteArray &method, const QByteArray &path) const;
    bool hangs(const QByteArray &method, const QByteArray &path) const;
    // One line per request: "<METHOD> <target> auth=yes|no"; a token parameter is masked.
    void logRequest(const QByteArray &method, const QByteArray &target, bool hasAuthorization) const;

    // "METHOD PATH" with "*" for any method and a trailing "*" as a path prefix.
    struct Pattern
    {
        std::string method;
        std::string path;
        bool matches(const QByteArray &method, const QByteArray &path) const;
    };

private:
    struct StatusRule
    {
        Pattern pattern;
        ForcedStatus forced;
    };
    std::vector<StatusRule> m_status;
    std::vector<Pattern> m_hang;
    std::string m_requestLog;
};
