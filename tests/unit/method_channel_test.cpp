// Method channels and the console plug-in's application side.

#include "app/platform/console/methodchannel.h"
#include "app/platform/console/methodchannelzobasehelp.h"
#include "app/platform/console/zobasehelp.h"
#include "app/platform/console/zobasehelpplatform.h"
#include "support/coro.h"

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// Records each method name it is called with. The call named fail gets a general error, and every
// other call gets its arguments echoed back as the result.
class EchoHandler final : public MethodChannelHandler {
public:
    QCoro::Task<Result<QVariant>> invokeMethod(QString method, QVariant arguments) override
    {
        calls << method;
        if (method == QLatin1String("fail"))
            co_return Error::general(QStringLiteral("it failed"));
        co_return arguments;
    }
    QStringList calls;
};

// Implements only showConsole.
class HalfConsole final : public ZoBaseHelpPlatform {
public:
    // Every other console operation is left to the base class.
    QCoro::Task<Status> showConsole() override { co_return Status{}; }
};

class MethodChannelTest : public ::testing::Test {
protected:
    // Resetting before as well as after each test gives it an empty global registry and no
    // installed console implementation, whatever ran earlier.
    void SetUp() override { TearDown(); }
    void TearDown() override
    {
        MethodChannels::instance().reset();
        ZoBaseHelpPlatform::setInstance(nullptr);
    }
};

}  // namespace

TEST_F(MethodChannelTest, CallsReachTheNativeSideRegisteredUnderTheName)
{
    // A local registry keeps this test apart from the global one.
    MethodChannels registry;
    auto handler = std::make_shared<EchoHandler>();
    registry.registerNative(QStringLiteral("echo"), handler);
    const MethodChannel channel(QStringLiteral("echo"), registry);

    // Arguments reach the handler untouched, so 42 comes back as the reply.
    const auto reply = run(channel.invokeMethod(QStringLiteral("ping"), 42));
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.value().toInt(), 42);
    const auto failed = run(channel.invokeMethod(QStringLiteral("fail")));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, QStringLiteral("it failed"));
    EXPECT_EQ(handler->calls, (QStringList{"ping", "fail"}));

    // After unregistering, the channel object still exists, but a call finds no handler and fails
    // with a message naming both the method and the channel.
    registry.unregisterNative(QStringLiteral("echo"));
    const auto missing = run(channel.invokeMethod(QStringLiteral("ping")));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message,
              QStringLiteral("MissingPluginException(No implementation found for method ping on channel echo)"));
}

TEST_F(MethodChannelTest, NativeSideCanCallTheApplicationSide)
{
    MethodChannels registry;
    const MethodChannel channel(QStringLiteral("events"), registry);
    QStringList received;
    // The handler only receives calls sent to this channel's name; a send to another name does not
    // reach it.
    channel.setMethodCallHandler([&](const QString &method, const QVariant &) { received << method; });
    registry.sendToApp(QStringLiteral("events"), QStringLiteral("closed"));
    registry.sendToApp(QStringLiteral("other"), QStringLiteral("ignored"));
    EXPECT_EQ(received, QStringList{"closed"});
}

TEST_F(MethodChannelTest, ConsoleHelperGoesThroughZoBaseHelpChannelByDefault)
{
    auto native = std::make_shared<EchoHandler>();
    MethodChannels::instance().registerNative(QStringLiteral("zo_base_help"), native);
    ZoBaseHelp helper;
    // With no implementation installed, ZoBaseHelp uses the method-channel one, which forwards
    // each operation as a method of the same name on zo_base_help.
    EXPECT_NE(dynamic_cast<MethodChannelZoBaseHelp *>(&ZoBaseHelpPlatform::instance()), nullptr);

    EXPECT_TRUE(run(helper.showConsole()).ok());
    EXPECT_TRUE(run(helper.hideConsole()).ok());
    EXPECT_EQ(native->calls, (QStringList{"showConsole", "hideConsole"}));

    int hidden = 0;
    QObject::connect(&helper, &ZoBaseHelp::consoleHidden, [&] { ++hidden; });
    // A consoleClosed call from the native side makes the helper emit consoleHidden.
    MethodChannels::instance().sendToApp(QStringLiteral("zo_base_help"), QStringLiteral("consoleClosed"));
    EXPECT_EQ(hidden, 1);

    MethodChannels::instance().unregisterNative(QStringLiteral("zo_base_help"));
    // A failed showConsole reports the error and also emits consoleHidden, so the count reaches 2.
    const Status missing = run(helper.showConsole());
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().message.contains(QStringLiteral("showConsole on channel zo_base_help")));
    EXPECT_EQ(hidden, 2) << "a console that could not be shown counts as hidden";
}

TEST_F(MethodChannelTest, AnInstalledImplementationTakesOverAndMissingOperationsFail)
{
    // An installed implementation replaces the channel one. Operations it does not override fail
    // with a "has not been implemented" error naming the operation.
    ZoBaseHelpPlatform::setInstance(std::make_unique<HalfConsole>());
    ZoBaseHelp helper;
    EXPECT_TRUE(run(helper.showConsole()).ok());
    const Status hide = run(helper.hideConsole());
    ASSERT_FALSE(hide.ok());
    EXPECT_EQ(hide.error().message, QStringLiteral("hideConsole() has not been implemented."));
}
