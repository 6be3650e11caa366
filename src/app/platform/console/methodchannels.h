#pragma once
// The registry of named method channels. The runner registers the native side of each plug-in
// under its channel name; the application side calls it through MethodChannel. Calls the other
// way (the native side telling the application something) reach the handler that the
// application side has set for the channel.

#include "app/platform/console/methodchannelhandler.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace vorta {

class MethodChannels {
public:
    using AppHandler = std::function<void(const QString &method, const QVariant &arguments)>;

    static MethodChannels &instance();

    void registerNative(const QString &channel, std::shared_ptr<MethodChannelHandler> handler);
    void unregisterNative(const QString &channel);
    // Nothing when no native side is registered under that name.
    std::shared_ptr<MethodChannelHandler> native(const QString &channel) const;

    // A null handler removes it.
    void setAppHandler(const QString &channel, AppHandler handler);
    // Does nothing when the application side has no handler for the channel.
    void sendToApp(const QString &channel, const QString &method, const QVariant &arguments = {});

    // Drops every registration (at exit, before the application object goes; between tests).
    void reset();

private:
    QHash<QString, std::shared_ptr<MethodChannelHandler>> m_native;
    QHash<QString, AppHandler> m_app;
};

}  // namespace vorta
