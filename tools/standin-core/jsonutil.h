#pragma once

#include <chrono>
#include <string>

#include <QByteArray>

#include <nlohmann/json.hpp>

namespace jsonutil {

// JSON as the core's encoder writes it: compact, "<", ">" and "&" escaped, newline at the end.
template <typename Json>
QByteArray encode(const Json &value)
{
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size() + 1);
    for (char c : text) {
        // These characters only occur inside strings, so escaping them everywhere is safe.
        if (c == '<') out += "\\u003c";
        else if (c == '>') out += "\\u003e";
        else if (c == '&') out += "\\u0026";
        else out += c;
    }
    out += '\n';
    return QByteArray::fromStdString(out);
}

// A field of a request object as the core's JSON decoder finds it: the exact key first, then
// any key that differs only in letter case. nullptr when absent.
const nlohmann::json *findField(const nlohmann::json &object, const std::string &key);

// RFC 3339 with up to nine fraction digits (trailing zeros dropped) and the local offset.
std::string rfc3339Nano(std::chrono::system_clock::time_point when);

}  // namespace jsonutil
