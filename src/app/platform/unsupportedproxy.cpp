/*
 * Fails every system-proxy call with the same translated message and never touches any setting.
 */
#include "app/i18n/i18n.h"
#include "app/platform/unsupportedproxy.h"

namespace vorta {

QString UnsupportedProxy::message()
{
    return I18n::text("error_proxy_unsupported");
}

// The arguments are ignored.
QCoro::Task<Status> UnsupportedProxy::setProxy(Kind, QString, int)
{
    // The text is looked up on each call and used both as the error and in said().
    co_return Error::general(message()).said(message());
}

QCoro::Task<Status> UnsupportedProxy::cleanProxy()
{
    co_return Error::general(message()).said(message());
}

QCoro::Task<Status> UnsupportedProxy::setBypass(QStringList)
{
    co_return Error::general(message()).said(message());
}

}  // namespace vorta
