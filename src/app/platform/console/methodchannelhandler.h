#pragma once
// The native side of one method channel: answers the calls that the application makes on it.

#include "app/base/result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

namespace vorta {

class MethodChannelHandler {
public:
    virtual ~MethodChannelHandler() = default;
    // The reply's value, or why the call failed (an unknown method included).
    virtual QCoro::Task<Result<QVariant>> invokeMethod(QString method, QVariant arguments) = 0;
};

}  // namespace vorta
