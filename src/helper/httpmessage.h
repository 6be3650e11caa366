#pragma once
// One HTTP/1.1 request as the service receives it, the reply it sends, and what it accepts as a
// request: one per connection, a small head and body, no chunked bodies.

#include "http/request.h"
#include "http/requestreader.h"
#include "http/response.h"

#include <QString>
#include <optional>

namespace vorta::service {

struct HttpRequest : http::Request {
    std::optional<uint> callerUid;  // who connected, where the platform can tell
};

struct HttpResponse : http::Response {
    HttpResponse() { contentType = "application/json; charset=utf-8"; }

    // A JSON reply {"code": code, "msg": message}.
    static HttpResponse result(int status, int code, const QString &message);
};

inline constexpr http::ReaderPolicy kRequestPolicy{16 * 1024, 64 * 1024, http::ReaderPolicy::Chunked::Refuse, false};

// The message of the answer to a request the reader refused.
QString refusalMessage(const http::ReadError &error);

}  // namespace vorta::service
