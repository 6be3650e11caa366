#include "app/platform/unsupportedproxy.h"

namespace vorta {

QString UnsupportedProxy::message()
{
    return QStringLiteral("当前桌面不支持设置系统代理");
}

QCoro::Task<Status> UnsupportedProxy::setProxy(Kind, QString, int)
{
    co_return Error::general(message());
}

QCoro::Task<Status> UnsupportedProxy::cleanProxy()
{
    co_return Error::general(message());
}

QCoro::Task<Status> UnsupportedProxy::setBypass(QStringList)
{
    co_return Error::general(message());
}

}  // namespace vorta
