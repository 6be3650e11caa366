// Unix signals reach the event loop as ordinary events, in the order they came.

#include "app/platform/unixsignalwatcher.h"

#include "support/coro.h"

#include <QList>
#include <csignal>
#include <gtest/gtest.h>

using namespace vorta;

TEST(UnixSignalWatcher, DeliversEverySignalOnTheEventLoop)
{
    auto &watcher = UnixSignalWatcher::instance();
    ASSERT_TRUE(watcher.watch(SIGUSR1));
    ASSERT_TRUE(watcher.watch(SIGUSR2));
    QList<int> received;
    const auto connection =
        QObject::connect(&watcher, &UnixSignalWatcher::received, [&received](int signalNumber) { received << signalNumber; });

    ::raise(SIGUSR1);
    ::raise(SIGUSR2);
    ::raise(SIGUSR1);
    EXPECT_TRUE(received.isEmpty());  // nothing runs inside the signal handler
    EXPECT_TRUE(test::waitUntil([&received] { return received.size() == 3; }));
    EXPECT_EQ(received, (QList<int>{SIGUSR1, SIGUSR2, SIGUSR1}));
    QObject::disconnect(connection);
}
