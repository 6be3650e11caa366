/*
 * Sends the application's calls on one named channel to the native handler that the MethodChannels
 * registry holds under that name, and lets the application receive calls the other way by storing
 * its handler in the same registry.
 */
#include "app/platform/console/methodchannel.h"

#include <exception>

namespace vorta {

MethodChannel::MethodChannel(QString name, MethodChannels &registry) : m_name(std::move(name)), m_registry(&registry) {}

QCoro::Task<Result<QVariant>> MethodChannel::invokeMethod(QString method, QVariant arguments) const
{
    // Held for the whole call: the native side may be unregistered while it answers.
    const std::shared_ptr<MethodChannelHandler> handler = m_registry->native(m_name);
    // A copy kept in the coroutine frame, so the error text in the catch does not read the member
    // after the suspension.
    const QString channel = m_name;
    if (!handler) {
        // For method showConsole on channel zo_base_help this gives "MissingPluginException(No
        // implementation found for method showConsole on channel zo_base_help)".
        co_return Error::general(QStringLiteral("MissingPluginException(No implementation found for method %1 on channel %2)")
                                     .arg(method, channel));
    }
    try {
        // Errors the handler returns pass through unchanged; only a thrown std::exception becomes
        // a PlatformException text carrying the channel and what().
        co_return co_await handler->invokeMethod(method, std::move(arguments));
    } catch (const std::exception &error) {
        co_return Error::general(QStringLiteral("PlatformException(%1, %2)").arg(channel, QString::fromUtf8(error.what())));
    }
}

void MethodChannel::setMethodCallHandler(MethodChannels::AppHandler handler) const
{
    m_registry->setAppHandler(m_name, std::move(handler));
}

}  // namespace vorta
