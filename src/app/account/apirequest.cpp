/*
 * Helpers for ApiRequest. setHeader and hasHeader match header names case-insensitively. url joins
 * the base URL and path with exactly one slash between them, then appends the query parameters
 * after any query the path already has.
 */
#include "app/account/apirequest.h"

namespace vorta {

void ApiRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Only the first match is changed, and it keeps its stored name spelling; for example, setting
    // "content-type" over "Content-Type" leaves "Content-Type".
    for (auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append({name, value});
}

bool ApiRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace {
// Strings go in unquoted and null gives an empty value ("k="); numbers, booleans, arrays and
// objects are sent as JSON text, so true becomes "true".
QByteArray queryText(const nlohmann::ordered_json &value)
{
    if (value.is_string())
        return QByteArray::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QByteArray::fromStdString(value.dump());
}
}  // namespace

QUrl ApiRequest::url() const
{
    QString joined = baseUrl;
    if (joined.endsWith(QLatin1Char('/')) && path.startsWith(QLatin1Char('/')))
        joined.chop(1);
    else if (!joined.isEmpty() && !joined.endsWith(QLatin1Char('/')) && !path.isEmpty() && !path.startsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    joined += path;
    QUrl url(joined, QUrl::StrictMode);
    // A non-object or empty object adds nothing.
    if (!queryParameters.is_object() || queryParameters.empty())
        return url;
    // Keys and values are percent-encoded whole, so a value can never add parameters of its own.
    QByteArray query = url.query(QUrl::FullyEncoded).toUtf8();
    for (const auto &[key, value] : queryParameters.items()) {
        // The path's own query comes first: path "/nodes?vless=1" with {"a":"x y"} gives
        // "vless=1&a=x%20y".
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(QString::fromStdString(key)) + '=' +
                 QUrl::toPercentEncoding(QString::fromUtf8(queryText(value)));
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

}  // namespace vorta
