/*
 * Decides from headers, body and URL whether credentials may be sent. A build flag allows every
 * URL; otherwise https, the name localhost or a literal loopback address passes.
 */
#include "app/account/transportpolicy.h"

#include <QHostAddress>

namespace vorta {

bool carriesCredentials(const ApiRequest &request)
{
    if (request.hasHeader("Authorization"))
        return true;
    return request.body && request.body->is_object() && request.body->contains("password");
}

bool mayCarryCredentials(const QUrl &url)
{
#ifdef VORTA_ALLOW_PLAIN_HTTP_CREDENTIALS
    return true;
#else
    if (url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0)
        return true;
    const QString host = url.host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host name parses to a null address, so names other than localhost are refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
#endif
}

}  // namespace vorta
