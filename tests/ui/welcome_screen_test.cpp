// The welcome screen against the stand-in account service: update offer, system configuration,
// the way on to login or home, and the retry dialog.
#include "accountharness.h"
#include "app/settings/sharedpreferencesutil.h"
#include "app/connection/globalcontroller.h"
#include "app/screens/welcome/welcomecontroller.h"
#include "screenharness.h"
#include "support/coro.h"

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// Runs the storage coroutine to completion and returns its value; nullopt when nothing is stored
// under the key.
std::optional<QString> stored(const QString &key)
{
    return run(SharedPreferencesUtil::_singleton().getString(key));
}

nlohmann::json updateOffer(bool withMessage)
{
    // The version answer the standin returns: versionupdate 1 marks an update, with the download
    // address and, when asked, an appmsg text for the dialog.
    nlohmann::json data{{"appname", "Vorta"}, {"appdownload", "https://vorta.example/download"},
                        {"appversion", "2.2.0"}, {"versionupdate", 1}};
    if (withMessage)
        data["appmsg"] = "新版本 2.2.0 已发布";
    const nlohmann::json envelope{{"ret", 1}, {"data", data}, {"msg", "ok"}};
    // The envelope with ret 1 is sent as a JSON string body for the version path.
    return {{"path", "/api/client/v3/version"}, {"mode", "body"}, {"body", envelope.dump()}};
}

class WelcomeScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts with no injections and no stored entries; TearDown clears the
        // injections again so none reach the next test.
        ASSERT_FALSE(standin::url().isEmpty()) << "the stand-in account service did not start";
        standin::clearInjections();
        resetStoredEntries();
    }
    void TearDown() override { standin::clearInjections(); }

    void open()
    {
        // openScreen makes /welcome the router's only entry with a new controller, which the
        // window gets as its controller property.
        controller = env.openScreen<WelcomeController>(QStringLiteral("/welcome"));
        window = std::make_unique<ScreenWindow>(QStringLiteral("screens/welcome/WelcomeView.qml"), controller);
        ASSERT_TRUE(window->loaded()) << window->errors().toStdString();
    }

    bool reaches(const QString &route)
    {
        // Polls the router's current route, with waitUntil's default timeout.
        return waitUntil([&] { return Router::instance().current() == route; });
    }

    ScreenEnvironment env;
    // A QPointer becomes null if the controller is destroyed, which the cancel test checks before
    // using it.
    QPointer<WelcomeController> controller;
    std::unique_ptr<ScreenWindow> window;
};

}  // namespace

TEST_F(WelcomeScreen, GoesOnByTheStoredToken)
{
    struct Case {
        const char *what;
        std::optional<QString> token;
        QString route;
    };
    // Only whether a token is stored matters: the empty string sends the screen on to /home just
    // as a real one does.
    const QList<Case> cases{
        {"no token", std::nullopt, QStringLiteral("/login")},
        {"a token", QStringLiteral("t0ken"), QStringLiteral("/home")},
        {"an empty token still counts", QString(), QStringLiteral("/home")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Stored entries are reset for each case, so one case's token never reaches the next.
        resetStoredEntries();
        if (c.token)
            run(SharedPreferencesUtil::_singleton().setString(QStringLiteral("token"), *c.token));
        open();
        EXPECT_EQ(window->text(QStringLiteral("sysAppBarTitle")), QStringLiteral("启动"));
        ASSERT_TRUE(reaches(c.route));
        EXPECT_TRUE(env.dialogs().shown.isEmpty());
        // The configuration is stored for the screens that follow.
        const std::optional<QString> config = stored(QStringLiteral("sysconfig"));
        ASSERT_TRUE(config.has_value());
        EXPECT_TRUE(config->contains(QStringLiteral("\"user_buy\""))) << config->toStdString();
        // The window is destroyed before the next case builds its own.
        window.reset();
    }
}

TEST_F(WelcomeScreen, ShowsItsProgressWhileItWorks)
{
    // The configuration answers late, so the screen can be seen at work.
    ASSERT_TRUE(standin::inject({{"path", "/api/client/v3/getconfig"}, {"mode", "delay"}, {"delayMs", 800}}));
    open();
    ASSERT_TRUE(waitUntil([&] { return window->text(QStringLiteral("welcomeStatus")) == QStringLiteral("获取系统配置"); }));
    EXPECT_TRUE(window->find(QStringLiteral("welcomeLoading"))->isVisible());
    EXPECT_TRUE(reaches(QStringLiteral("/login")));
}

TEST_F(WelcomeScreen, UpdateOfferConfirmedOpensTheDownloadAndStays)
{
    ASSERT_TRUE(standin::inject(updateOffer(true)));
    env.dialogs().answers = {true};
    open();
    ASSERT_TRUE(waitUntil([&] { return !env.dialogs().shown.isEmpty(); }));
    const NormalDialogRequest offer = env.dialogs().shown.constFirst();
    EXPECT_EQ(offer.cancelLabel, QStringLiteral("不更新"));
    EXPECT_EQ(offer.message, QStringLiteral("新版本 2.2.0 已发布"));
    EXPECT_EQ(offer.confirmLabel, QStringLiteral("更新"));

    ASSERT_TRUE(waitUntil([&] { return !env.urls().opened.isEmpty(); }));
    EXPECT_EQ(env.urls().opened, QList<QUrl>{QUrl(QStringLiteral("https://vorta.example/download"))});
    // 300 ms with no navigation shows that the screen stays after opening the download.
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(Router::instance().current(), QStringLiteral("/welcome"));
    // Confirming ends start-up there: no configuration is fetched or stored.
    EXPECT_FALSE(stored(QStringLiteral("sysconfig")).has_value()) << "the configuration step did not run";
    EXPECT_EQ(window->text(QStringLiteral("welcomeStatus")), QStringLiteral("检测版本号完成"));
}

TEST_F(WelcomeScreen, UpdateOfferDeclinedOrDismissedGoesOn)
{
    // false stands for the cancel button and an empty optional for a dismissed dialog; both lead
    // on to login.
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        SCOPED_TRACE(answer ? "declined" : "dismissed");
        resetStoredEntries();
        // The offer has no appmsg, so the dialog shows the screen's default message.
        ASSERT_TRUE(standin::inject(updateOffer(false)));
        env.dialogs().shown.clear();
        env.dialogs().answers = {answer};
        open();
        ASSERT_TRUE(reaches(QStringLiteral("/login")));
        ASSERT_EQ(env.dialogs().shown.size(), 1);
        EXPECT_EQ(env.dialogs().shown.constFirst().message, QStringLiteral("有更新")) << "no message of its own";
        EXPECT_TRUE(env.urls().opened.isEmpty());
        window.reset();
        Router::instance().replaceAll(QStringLiteral("/home"));
    }
}

TEST_F(WelcomeScreen, FailedConfigurationIsOfferedForRetry)
{
    // count 1 makes the standin refuse only the first configuration request, so the confirmed
    // retry gets an answer.
    ASSERT_TRUE(standin::inject({{"path", "/api/client/v3/getconfig"}, {"mode", "refuse"}, {"msg", "系统维护中"}, {"count", 1}}));
    env.dialogs().answers = {true};
    open();
    ASSERT_TRUE(reaches(QStringLiteral("/login"))) << "the retry succeeds";
    ASSERT_EQ(env.dialogs().shown.size(), 1);
    const NormalDialogRequest retry = env.dialogs().shown.constFirst();
    EXPECT_EQ(retry.cancelLabel, QStringLiteral("取消"));
    EXPECT_EQ(retry.message, QStringLiteral("系统维护中"));
    EXPECT_EQ(retry.confirmLabel, QStringLiteral("确认"));
    // The refusal message goes to the dialog, not to the global error message.
    EXPECT_TRUE(env.global().errorMessage().isEmpty()) << "the screen took the error over";
}

TEST_F(WelcomeScreen, FailedConfigurationCancelledStays)
{
    // Without a count every request is refused, and the false answer cancels the retry dialog.
    ASSERT_TRUE(standin::inject({{"path", "/api/client/v3/getconfig"}, {"mode", "refuse"}, {"msg", "系统维护中"}}));
    env.dialogs().answers = {false};
    open();
    ASSERT_TRUE(waitUntil([&] { return env.dialogs().shown.size() == 1; }));
    // 300 ms with no second dialog shows that cancelling does not retry.
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(env.dialogs().shown.size(), 1);
    EXPECT_EQ(Router::instance().current(), QStringLiteral("/welcome"));
    EXPECT_FALSE(stored(QStringLiteral("sysconfig")).has_value());
    ASSERT_TRUE(controller);
    // After the cancel the loading flag is off and the indicator is hidden.
    EXPECT_FALSE(controller->isLoading());
    EXPECT_EQ(window->text(QStringLiteral("welcomeStatus")), QStringLiteral("获取系统配置错误"));
    EXPECT_FALSE(window->find(QStringLiteral("welcomeLoading"))->isVisible());
}
