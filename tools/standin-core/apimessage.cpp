/*
 * Provides percent-decoding, a query lookup that follows Go's rules, and factory functions for the
 * JSON, empty and not-found replies the controller sends.
 */
#include "apimessage.h"

#include <nlohmann/json.hpp>

#include "jsonutil.h"

namespace {

// Returns -1 for a character that is not a hex digit, so the caller can reject the escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool percentDecode(const QByteArray &in, QByteArray &out, bool plusIsSpace)
{
    out.clear();
    for (int i = 0; i < in.size(); ++i) {
        char c = in.at(i);
        if (c == '%') {
            // An escape needs two more characters: "%4" at the end fails rather than reading past
            // the input.
            if (i + 2 >= in.size())
                return false;
            int high = hexValue(in.at(i + 1)), low = hexValue(in.at(i + 2));
            if (high < 0 || low < 0)
                return false;
            // For example "%2F" gives 2*16+15 = 47, a slash.
            out += char(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return true;
}

QByteArray queryValue(const ApiRequest &request, const QByteArray &name)
{
    for (const QByteArray &pair : request.query.split('&')) {
        if (pair.isEmpty() || pair.contains(';'))
            continue;  // Go drops pairs with a semicolon
        int eq = pair.indexOf('=');
        QByteArray key, value;
        // A pair whose key or value fails to decode is skipped entirely, so a later pair with the
        // same name can still match; a pair without '=' has an empty value.
        if (!percentDecode(eq < 0 ? pair : pair.left(eq), key, true))
            continue;
        if (!percentDecode(eq < 0 ? QByteArray() : pair.mid(eq + 1), value, true))
            continue;
        if (key == name)
            return value;
    }
    // A missing parameter and an empty value both yield an empty array.
    return {};
}

ApiResponse ApiResponse::json(int status, const QByteArray &encodedJson)
{
    ApiResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.body = encodedJson;
    return response;
}

ApiResponse ApiResponse::message(int status, const std::string &text)
{
    return json(status, jsonutil::encode(nlohmann::ordered_json{{"message", text}}));
}

ApiResponse ApiResponse::noContent()
{
    ApiResponse response;
    response.status = 204;
    return response;
}

ApiResponse ApiResponse::notFoundPage()
{
    ApiResponse response;
    response.status = 404;
    response.contentType = "text/plain; charset=utf-8";
    response.body = "404 page not found\n";
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return response;
}
