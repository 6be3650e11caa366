#pragma once

#include "http/request.h"
#include "http/requestreader.h"
#include "http/response.h"

#include <QByteArray>
#include <QString>

using HttpRequest = vorta::http::Request;

// Answers are JSON unless they say otherwise.
struct HttpResponse : vorta::http::Response
{
    HttpResponse() { contentType = "application/json; charset=utf-8"; }

    static HttpResponse json(int status, const QByteArray &body);
    static HttpResponse text(int status, const QByteArray &body);
};

// Strict, so that a wrong request fails a test instead of getting a quiet answer.
inline constexpr vorta::http::ReaderPolicy kRequestPolicy{64 * 1024, 1024 * 1024,
                                                          vorta::http::ReaderPolicy::Chunked::Refuse, true};

// The request's path, percent-decoded, without the query.
QString decodedPath(const HttpRequest &request);

// The text of the answer to a request the reader refused.
QByteArray refusalText(const vorta::http::ReadError &error);

// Full wire form of a response; HEAD replies keep Content-Length but drop the body.
QByteArray serializeResponse(const HttpResponse &response, bool keepAlive, bool headOnly);
