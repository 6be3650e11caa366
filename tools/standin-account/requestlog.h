#pragma once

#include "httpmessage.h"

#include <QList>

#include <nlohmann/json.hpp>

// What the API side received, oldest first, for tests to inspect.
class RequestLog
{
public:
    void record(const HttpRequest &request);
    void clear();
    nlohmann::ordered_json toJson() const;

    static constexpr qsizetype capacity = 1000;

private:
    QList<nlohmann::ordered_json> m_entries;
};
