#pragma once
// The application side of one named method channel.

#include "app/base/result.h"
#include "app/platform/console/methodchannels.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

namespace vorta {

class MethodChannel {
public:
    explicit MethodChannel(QString name, MethodChannels &registry = MethodChannels::instance());

    const QString &name() const { return m_name; }

    // Calls `method` on the native side and waits for its reply. A channel without a native side
    // fails with a MissingPluginException text naming the method and the channel.
    QCoro::Task<Result<QVariant>> invokeMethod(QString method, QVariant arguments = {}) const;

    // Receives the calls that the native side makes on this channel.
    void setMethodCallHandler(MethodChannels::AppHandler handler) const;

private:
    QString m_name;
    MethodChannels *m_registry;
};

}  // namespace vorta
