/*
 * Loads the application's root QML window and checks that its route stack follows the Router
 * singleton. A second test checks that MyAppState rebuilds the view once, after a delay, each time
 * a watched object reports the window as visible. The first test brings up the real screens inside
 * a ScreenEnvironment under a temporary home and reads the stack's currentItem and depth after
 * each navigation call. The second feeds a hand-driven visibility flag to MyAppState through
 * listenShow and samples its generation counter over time.
 */
#include "app/screens/router.h"
#include "app/desktop/ui/myappstate.h"
#include "app/desktop/ui/qmltypes.h"

#include "accountharness.h"
#include "screenharness.h"
#include "support/coro.h"
#include "support/temphome.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace vorta;

namespace {

// Stands in for the window controller: only its windowVisible matters here.
class VisibilitySource : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool windowVisible READ windowVisible NOTIFY windowVisibleChanged)
public:
    bool windowVisible() const { return m_visible; }
    // Emits windowVisibleChanged on every call, even when the value is the same.
    void setWindowVisible(bool visible)
    {
        m_visible = visible;
        emit windowVisibleChanged();
    }
signals:
    void windowVisibleChanged();

private:
    bool m_visible = false;
};

}  // namespace

TEST(RootView, FollowsTheRouterThroughEveryScreen)
{
    // The real screens come up with their controllers: everything they reach stays local.
    test::TempHome fence;
    fence.recordCommand(QStringLiteral("pkill"));
    // The standin account service's address must be known before any screen is created.
    ASSERT_FALSE(test::standin::url().isEmpty());
    test::ScreenEnvironment screens;
    test::resetStoredEntries();

    // QML types must be registered before the engine loads the main file.
    registerQmlTypes();
    QQmlApplicationEngine engine;
    QStringList warnings;
    // Warnings are gathered so that a failed load prints them in the assertion below.
    QObject::connect(&engine, &QQmlEngine::warnings, [&warnings](const QList<QQmlError> &list) {
        for (const auto &warning : list)
            warnings << warning.toString();
    });
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Vorta/desktop/qml/MyApp.qml")));
    ASSERT_EQ(engine.rootObjects().size(), 1) << qPrintable(warnings.join(QLatin1Char('\n')));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible()) << "hidden until the window service shows it";
    EXPECT_EQ(window->title(), QStringLiteral("Application"));

    auto *stack = window->findChild<QQuickItem *>(QStringLiteral("routeStack"));
    ASSERT_NE(stack, nullptr);
    // Object name of the stack's current item; empty when the stack has none.
    const auto currentScreen = [stack] {
        auto *item = stack->property("currentItem").value<QQuickItem *>();
        return item ? item->objectName() : QString();
    };

    Router &router = Router::instance();
    // start() puts the welcome screen on the stack as its only entry, so depth is 1.
    router.start();
    EXPECT_EQ(currentScreen(), QStringLiteral("welcomeView"));
    EXPECT_EQ(stack->property("depth").toInt(), 1);

    router.replace(QStringLiteral("/login"));
    EXPECT_EQ(currentScreen(), QStringLiteral("loginView"));
    // replaceAll leaves home as the only entry, so the push below makes depth 2.
    router.replaceAll(QStringLiteral("/home"));
    EXPECT_EQ(currentScreen(), QStringLiteral("homeView"));
    router.push(QStringLiteral("/node"));
    EXPECT_EQ(currentScreen(), QStringLiteral("nodeView"));
    EXPECT_EQ(stack->property("depth").toInt(), 2);
    // back() pops to home before /connect is pushed, so depth is 2 again rather than 3, and the
    // final back leaves 1.
    router.back();
    router.push(QStringLiteral("/connect"));
    EXPECT_EQ(currentScreen(), QStringLiteral("connectView"));
    router.back();
    EXPECT_EQ(currentScreen(), QStringLiteral("homeView"));
    EXPECT_EQ(stack->property("depth").toInt(), 1);

}

TEST(RootView, WindowComingIntoViewRebuildsOnceShortlyAfter)
{
    MyAppState &state = MyAppState::instance();
    VisibilitySource source;
    state.listenShow(&source);
    // MyAppState is a singleton, so the test compares against the generation it finds, not against
    // zero.
    const int before = state.generation();

    source.setWindowVisible(true);
    EXPECT_EQ(state.generation(), before) << "not at once";
    // At 40 ms the rebuild is still pending; the wait below then allows up to 2 s for exactly one
    // increment.
    test::spin(std::chrono::milliseconds(40));
    EXPECT_EQ(state.generation(), before);
    ASSERT_TRUE(test::waitUntil([&] { return state.generation() == before + 1; }, std::chrono::seconds(2)));
    // A further 200 ms without a second increment shows that one showing gives one rebuild.
    test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(state.generation(), before + 1) << "one rebuild per time it comes into view";

    source.setWindowVisible(false);
    test::spin(std::chrono::milliseconds(250));
    EXPECT_EQ(state.generation(), before + 1) << "hiding rebuilds nothing";

    // Detaches the singleton from the local source, which is destroyed when the test returns.
    state.listenShow(nullptr);
}

#include "rootview_test.moc"
