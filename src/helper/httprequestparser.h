#pragma once
// Reads one HTTP/1.1 request from the bytes received so far, with limits on the header and body
// size, so a slow, broken or oversized request is answered with an error instead of read forever.

#include "helper/httpmessage.h"

#include <QString>

namespace vorta::service {

class HttpRequestParser {
public:
    enum class State { Incomplete, Complete, Failed };

    static constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 64 * 1024;

    // Looks at everything received so far (the whole buffer, not just the new bytes).
    State parse(const QByteArray &received);

    const HttpRequest &request() const { return m_request; }
    int errorStatus() const { return m_errorStatus; }
    const QString &errorMessage() const { return m_errorMessage; }

private:
    State fail(int status, const QString &message);

    HttpRequest m_request;
    int m_errorStatus = 0;
    QString m_errorMessage;
};

}  // namespace vorta::service
