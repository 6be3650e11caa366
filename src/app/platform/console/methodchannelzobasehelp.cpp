/*
 * Implements the console operations by calling methods of the same names on the "zo_base_help"
 * channel, and turns the native side's "consoleClosed" call into the consoleClosed signal.
 */
#include "app/platform/console/methodchannelzobasehelp.h"

#include <QPointer>

namespace vorta {

MethodChannelZoBaseHelp::MethodChannelZoBaseHelp(MethodChannels &registry)
    : m_channel(QString::fromLatin1(kChannel), registry)
{
    // The handler outlives this object in the registry until another implementation replaces it.
    QPointer<MethodChannelZoBaseHelp> self(this);
    // Through the QPointer, a call that arrives after this object is gone does nothing; any method
    // other than consoleClosed is ignored.
    m_channel.setMethodCallHandler([self](const QString &method, const QVariant &) {
        if (self && method == QLatin1String("consoleClosed"))
            emit self->consoleClosed();
    });
}

QCoro::Task<Status> MethodChannelZoBaseHelp::showConsole()
{
    co_return co_await call(QStringLiteral("showConsole"));
}

QCoro::Task<Status> MethodChannelZoBaseHelp::hideConsole()
{
    co_return co_await call(QStringLiteral("hideConsole"));
}

QCoro::Task<Status> MethodChannelZoBaseHelp::call(QString method)
{
    const Result<QVariant> reply = co_await m_channel.invokeMethod(std::move(method));
    // The reply's value is dropped; only whether it is an error matters.
    if (!reply)
        co_return reply.error();
    co_return Status{};
}

}  // namespace vorta
