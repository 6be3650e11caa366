#include "app/account/appexception.h"

namespace vorta {

Error AppException::create(const RequestFailure &failure)
{
    switch (failure.kind) {
    case FailureKind::ConnectTimeout:
        return Error::app(QStringLiteral("连接超时"));
    case FailureKind::SendTimeout:
        return Error::app(QStringLiteral("请求超时"));
    case FailureKind::ReceiveTimeout:
        return Error::app(QStringLiteral("响应超时"));
    case FailureKind::Response: {
        const int status = failure.statusCode.value_or(0);
        return Error::app(QStringLiteral("服务器返回异常，状态码：") + QString::number(status), status);
    }
    case FailureKind::Cancel:
        return Error::app(QStringLiteral("请求被取消"));
    case FailureKind::Other:
        break;
    }
    if (failure.tooLarge)
        return Error::app(QStringLiteral("服务器返回的数据过大"));
    // An answer with a success status that is no envelope is not a connection problem; say so.
    if (failure.malformed)
        return Error::app(QStringLiteral("服务器返回数据格式错误"));
    return failure.statusCode ? Error::app(QStringLiteral("网络连接失败"), *failure.statusCode)
                              : Error::app(QStringLiteral("网络连接失败"));
}

Error AppException::noNetwork()
{
    return Error::app(QStringLiteral("当前网络不可用，请检查您的网络"));
}

}  // namespace vorta
