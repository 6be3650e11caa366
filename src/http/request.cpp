/*
 * Looks up headers by exact match against the lower-cased names the reader stores, returning the
 * first match, and decides connection reuse from the comma-separated words of the Connection
 * header.
 */
#include "http/request.h"

namespace vorta::http {

bool Request::hasHeader(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : headers)
        if (name == lowerName)
            return true;
    return false;
}

QByteArray Request::header(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

bool Request::keepAlive() const
{
    bool close = false;
    bool keepAlive = false;
    for (const QByteArray &option : header("connection").split(',')) {
        const QByteArray word = option.trimmed().toLower();
        close = close || word == "close";
        keepAlive = keepAlive || word == "keep-alive";
    }
    // HTTP/1.0 needs an explicit keep-alive; any later version stays open unless close appears.
    return http10 ? keepAlive : !close;
}

}  // namespace vorta::http
