/*
 * Holds the one console implementation in a function-local static and creates the method-channel
 * one on first use. The base operations fail for implementations that do not override them.
 */
#include "app/platform/console/zobasehelpplatform.h"

#include "app/platform/console/methodchannelzobasehelp.h"

namespace vorta {

namespace {
std::unique_ptr<ZoBaseHelpPlatform> &current()
{
    static std::unique_ptr<ZoBaseHelpPlatform> implementation;
    return implementation;
}
}  // namespace

ZoBaseHelpPlatform::~ZoBaseHelpPlatform() = default;

ZoBaseHelpPlatform &ZoBaseHelpPlatform::instance()
{
    auto &implementation = current();
    if (!implementation)
        implementation = std::make_unique<MethodChannelZoBaseHelp>();
    return *implementation;
}

void ZoBaseHelpPlatform::setInstance(std::unique_ptr<ZoBaseHelpPlatform> implementation)
{
    // The previous implementation is destroyed here; after a null pointer, the next instance()
    // call builds the default again.
    current() = std::move(implementation);
}

QCoro::Task<Status> ZoBaseHelpPlatform::showConsole()
{
    co_return Error::general(QStringLiteral("showConsole() has not been implemented."));
}

QCoro::Task<Status> ZoBaseHelpPlatform::hideConsole()
{
    co_return Error::general(QStringLiteral("hideConsole() has not been implemented."));
}

}  // namespace vorta
