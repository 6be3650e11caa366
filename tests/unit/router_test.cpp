/*
 * Exercises the Router's stack of named routes and the controllers bound to them. The fixture
 * builds a router over two routes: "/probe" carries a lazily registered ProbeController, "/plain"
 * carries nothing, and the router starts at "/plain". Every push, replace, pop and reset request
 * the router emits is recorded as one text line. The tests drive push, back, replace and
 * replaceAll, then compare the probe's static counters, the dependency registry and the recorded
 * requests with the expected lifecycle. The last test checks the application's real route table
 * and that each of its view files exists in the source tree.
 */
#include "app/base/dependencyregistry.h"
#include "app/screens/apppages.h"
#include "app/screens/router.h"

#include "support/testpaths.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vorta;

namespace {

// Stands in for a screen controller: counts what happens to it.
struct Counters {
    int created = 0;
    int initialised = 0;
    int closed = 0;
    int destroyed = 0;
};

class ProbeController : public ControllerBase {
public:
    ProbeController() { ++counters.created; }
    ~ProbeController() override { ++counters.destroyed; }
    void onInit() override { ++counters.initialised; }
    void onClose() override { ++counters.closed; }
    // The Counters object is inline static, so one object outlives every instance and counts for
    // all of them; SetUp zeroes it before each test, because destroyed controllers still leave
    // their counts here.
    static inline Counters counters;
};

class RouteNavigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is a process-wide singleton, and it is cleared at both ends so that a
        // ProbeController registered by one test is never seen by the next.
        DependencyRegistry::instance().clear();
        ProbeController::counters = {};
        // Each signal becomes a line such as "push probe.qml", so a test can compare the whole
        // sequence with one QStringList; the lines name the view file, not the route name.
        QObject::connect(&router, &Router::pushRequested, [this](const QString &view) { requests << "push " + view; });
        QObject::connect(&router, &Router::replaceRequested, [this](const QString &view) { requests << "replace " + view; });
        QObject::connect(&router, &Router::popRequested, [this] { requests << QStringLiteral("pop"); });
        QObject::connect(&router, &Router::resetRequested, [this](const QString &view) { requests << "reset " + view; });
    }
    void TearDown() override { DependencyRegistry::instance().clear(); }

    // "/plain" is the initial route, so start() emits the first request, "reset plain.qml"; only
    // "/probe" has a controller binding.
    Router router{{{QStringLiteral("/probe"), QStringLiteral("probe.qml"), RouteBinding::lazy<ProbeController>()},
                   {QStringLiteral("/plain"), QStringLiteral("plain.qml"), RouteBinding()}},
                  QStringLiteral("/plain")};
    QStringList requests;
};

}  // namespace

TEST_F(RouteNavigation, ControllerIsCreatedOnFirstUseAndDisposedWhenTheRouteLeaves)
{
    router.start();
    ASSERT_TRUE(router.push(QStringLiteral("/probe")));
    // Entering the route only registers the controller type; the object is built on the first
    // controller() lookup.
    EXPECT_EQ(ProbeController::counters.created, 0) << "registered lazily, not created on entry";

    QObject *first = router.controller(QStringLiteral("/probe"));
    ASSERT_NE(first, nullptr);
    // A second lookup returns the same object, and onInit has run exactly once.
    EXPECT_EQ(router.controller(QStringLiteral("/probe")), first);
    EXPECT_EQ(ProbeController::counters.created, 1);
    EXPECT_EQ(ProbeController::counters.initialised, 1);

    ASSERT_TRUE(router.push(QStringLiteral("/plain")));
    ASSERT_TRUE(router.back());
    EXPECT_EQ(ProbeController::counters.destroyed, 0) << "still on the stack";

    // Popping the last "/probe" entry runs onClose, destroys the controller and unregisters its
    // type from the registry.
    ASSERT_TRUE(router.back());
    EXPECT_EQ(ProbeController::counters.closed, 1);
    EXPECT_EQ(ProbeController::counters.destroyed, 1);
    EXPECT_FALSE(DependencyRegistry::instance().isRegistered<ProbeController>());
    EXPECT_EQ(router.controller(QStringLiteral("/probe")), nullptr) << "not on the stack: nothing is created";
    EXPECT_EQ(ProbeController::counters.created, 1);

    EXPECT_EQ(router.stack(), QStringList{QStringLiteral("/plain")});
    EXPECT_FALSE(router.back()) << "the last screen stays";
    // Trace of the expected list: start gives the reset, the two pushes give "push probe.qml" and
    // "push plain.qml", the two successful back() calls give two pops, and the refused third
    // back() adds nothing.
    EXPECT_EQ(requests, (QStringList{QStringLiteral("reset plain.qml"), QStringLiteral("push probe.qml"),
                                     QStringLiteral("push plain.qml"), QStringLiteral("pop"), QStringLiteral("pop")}));
}

TEST_F(RouteNavigation, ReplacingAndResettingDisposeWhatLeaves)
{
    router.start();
    router.replace(QStringLiteral("/probe"));
    ASSERT_NE(router.controller(QStringLiteral("/probe")), nullptr);
    router.replace(QStringLiteral("/plain"));
    // Replacing the only "/probe" entry counts as leaving it, so the first controller is destroyed
    // here.
    EXPECT_EQ(ProbeController::counters.destroyed, 1);

    // A route twice on the stack shares one controller until both entries are gone.
    router.push(QStringLiteral("/probe"));
    QObject *shared = router.controller(QStringLiteral("/probe"));
    router.push(QStringLiteral("/probe"));
    EXPECT_EQ(router.controller(QStringLiteral("/probe")), shared);
    router.back();
    // This back() removes only the top "/probe" entry; the entry below still holds the shared
    // controller, so the count stays at 1.
    EXPECT_EQ(ProbeController::counters.destroyed, 1);

    router.replaceAll(QStringLiteral("/plain"));
    // replaceAll removes both remaining "/probe" entries at once and disposes the shared
    // controller, which is the second destruction in this test.
    EXPECT_EQ(ProbeController::counters.destroyed, 2);
    EXPECT_EQ(router.stack(), QStringList{QStringLiteral("/plain")});
}

TEST_F(RouteNavigation, UnknownRoutesChangeNothing)
{
    router.start();
    // This drops the reset request from start(), so the final check sees only what the unknown
    // routes emitted.
    requests.clear();
    EXPECT_FALSE(router.push(QStringLiteral("/nowhere")));
    EXPECT_FALSE(router.replace(QStringLiteral("/nowhere")));
    EXPECT_FALSE(router.replaceAll(QStringLiteral("/nowhere")));
    EXPECT_EQ(router.controller(QStringLiteral("/nowhere")), nullptr);
    EXPECT_EQ(router.stack(), QStringList{QStringLiteral("/plain")});
    EXPECT_TRUE(requests.isEmpty());
}

TEST(RouteTable, FiveScreensInOrderStartingAtWelcome)
{
    const auto pages = AppPages::routes();
    QStringList names;
    for (const auto &page : pages) {
        names << page.name;
        // View paths are relative to src/app under the source directory, so a renamed or missing
        // QML file fails here and is named in the message.
        EXPECT_TRUE(QFileInfo::exists(test::sourceDir() + QStringLiteral("/src/app/") + page.view)) << qPrintable(page.view);
    }
    // The order is checked as well: "/home" comes first in the table, even though "/welcome" is
    // the initial route asserted below.
    EXPECT_EQ(names, (QStringList{QStringLiteral("/home"), QStringLiteral("/welcome"), QStringLiteral("/login"),
                                  QStringLiteral("/node"), QStringLiteral("/connect")}));
    EXPECT_EQ(AppPages::initial(), QStringLiteral("/welcome"));
}
