#pragma once
// The REST controller's requests and answers: HTTP messages with the core's own reply shapes and
// Go's way of reading a query.

#include <string>

#include <QByteArray>

#include "http/request.h"
#include "http/response.h"

using ApiRequest = vorta::http::Request;

struct ApiResponse : vorta::http::Response
{
    static ApiResponse json(int status, const QByteArray &encodedJson);
    static ApiResponse message(int status, const std::string &text);  // {"message": text}
    static ApiResponse noContent();
    static ApiResponse notFoundPage();
};

// First value of a query parameter, decoded like Go's url.Query().Get.
QByteArray queryValue(const ApiRequest &request, const QByteArray &name);

// Decodes %XX (and '+' as a blank when plusIsSpace); false on a malformed escape.
bool percentDecode(const QByteArray &in, QByteArray &out, bool plusIsSpace);
