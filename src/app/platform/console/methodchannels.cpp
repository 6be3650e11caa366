/*
 * Keeps two maps keyed by channel name: native handlers that application calls are sent to, and
 * application callbacks that native code reaches through sendToApp. One shared instance, created
 * on first use, serves unless a registry is passed in.
 */
#include "app/platform/console/methodchannels.h"

namespace vorta {

MethodChannels &MethodChannels::instance()
{
    static MethodChannels channels;
    return channels;
}

void MethodChannels::registerNative(const QString &channel, std::shared_ptr<MethodChannelHandler> handler)
{
    // Registering under a name already taken replaces the old handler; a null one removes the
    // entry.
    if (handler)
        m_native.insert(channel, std::move(handler));
    else
        m_native.remove(channel);
}

void MethodChannels::unregisterNative(const QString &channel)
{
    m_native.remove(channel);
}

std::shared_ptr<MethodChannelHandler> MethodChannels::native(const QString &channel) const
{
    return m_native.value(channel);
}

void MethodChannels::setAppHandler(const QString &channel, AppHandler handler)
{
    if (handler)
        m_app.insert(channel, std::move(handler));
    else
        m_app.remove(channel);
}

void MethodChannels::sendToApp(const QString &channel, const QString &method, const QVariant &arguments)
{
    // A copy: the handler may replace itself while it runs.
    const AppHandler handler = m_app.value(channel);
    if (handler)
        handler(method, arguments);
}

void MethodChannels::reset()
{
    m_native.clear();
    m_app.clear();
}

}  // namespace vorta
