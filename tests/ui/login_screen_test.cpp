// The login screen against the stand-in account service.
#include "accountharness.h"
#include "app/settings/sharedpreferencesutil.h"
#include "app/connection/globalcontroller.h"
#include "app/screens/login/logincontroller.h"
#include "screenharness.h"
#include "support/coro.h"
#include "support/fakesecurestore.h"

#include <QSettings>
#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// Drives getString to completion with run() so a test can read a preference inline; an empty
// optional means nothing is stored under that key.
std::optional<QString> stored(const QString &key)
{
    return run(SharedPreferencesUtil::_singleton().getString(key));
}

// Each test gets its own ScreenEnvironment; controller and window stay empty until the test calls
// open(), so a test can change stored entries or inject answers before the screen exists.
class LoginScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test before anything else when standin::url() is empty, since no request made
        // by the screen could be answered.
        ASSERT_FALSE(standin::url().isEmpty()) << "the stand-in account service did not start";
        // Clearing injections both here and in TearDown keeps a delay or body injected by one test
        // from changing the answers another test sees.
        standin::clearInjections();
        // Runs before any screen opens, so each test starts with no token, localUser or sysconfig
        // entry unless it writes one itself.
        resetStoredEntries();
    }
    void TearDown() override { standin::clearInjections(); }

    void open()
    {
        // The controller is opened through the environment at /login first and the view is then
        // built on it; controller is a QPointer, so it reads null if the screen is destroyed.
        controller = env.openScreen<LoginController>(QStringLiteral("/login"));
        window = std::make_unique<ScreenWindow>(QStringLiteral("screens/login/LoginView.qml"), controller);
        // An ASSERT in a void helper only returns from open(); the calling test keeps running, so
        // a load failure shows this error text followed by later failures.
        ASSERT_TRUE(window->loaded()) << window->errors().toStdString();
    }

    void type(const QString &email, const QString &password)
    {
        // Setting the text property directly skips key events, so the view reads whatever is in
        // the fields when the button is pressed.
        window->find(QStringLiteral("emailField"))->setProperty("text", email);
        window->find(QStringLiteral("passwordField"))->setProperty("text", password);
    }

    bool reaches(const QString &route)
    {
        // Polls the router rather than checking once, because navigation happens only after the
        // asynchronous answer arrives.
        return waitUntil([&] { return Router::instance().current() == route; });
    }

    ScreenEnvironment env;
    QPointer<LoginController> controller;
    std::unique_ptr<ScreenWindow> window;
};

}  // namespace

// Every case leaves at least one field empty, and every one must raise exactly one dialog with the
// same message and labels, without starting a request.
TEST_F(LoginScreen, EmptyFieldsAreRefusedBeforeAnythingIsSent)
{
    open();
    const QList<std::pair<QString, QString>> cases{
        {QString(), QString()}, {QStringLiteral("demo@vorta.example"), QString()}, {QString(), QStringLiteral("pw")}};
    int loadingChanges = 0;
    // A started request sets isLoading, as the success test checks right after its click, so a
    // count of zero here means no request was started.
    QObject::connect(controller, &LoginController::isLoadingChanged, [&] { ++loadingChanges; });
    for (const auto &[email, password] : cases) {
        SCOPED_TRACE(email.toStdString() + " / " + password.toStdString());
        // Cleared per case so that the wait for one dialog counts only the dialog raised by this
        // press.
        env.dialogs().shown.clear();
        type(email, password);
        ASSERT_TRUE(window->click(QStringLiteral("loginButton")));
        ASSERT_TRUE(waitUntil([&] { return env.dialogs().shown.size() == 1; }));
        const NormalDialogRequest shown = env.dialogs().shown.constFirst();
        EXPECT_EQ(shown.message, QStringLiteral("账号密码不能为空"));
        EXPECT_EQ(shown.cancelLabel, QStringLiteral("取消"));
        EXPECT_EQ(shown.confirmLabel, QStringLiteral("确认"));
        EXPECT_TRUE(env.global().errorMessage().isEmpty()) << "the error is shown once";
    }
    EXPECT_EQ(loadingChanges, 0) << "no request was started";
    EXPECT_EQ(Router::instance().current(), QStringLiteral("/login"));
    // Refusing empty fields must not switch the screen into register mode.
    EXPECT_FALSE(controller->isRegister()) << "the mode stays";
}

TEST_F(LoginScreen, RefusalIsShownAndNothingIsStored)
{
    open();
    // The wrong password is refused by the account service; the fixed message must appear,
    // isLoading must be back to false, and no token or localUser entry may be written.
    type(QStringLiteral("demo@vorta.example"), QStringLiteral("wrong-password"));
    ASSERT_TRUE(window->click(QStringLiteral("loginButton")));
    ASSERT_TRUE(waitUntil([&] { return env.dialogs().shown.size() == 1; }));
    EXPECT_EQ(env.dialogs().shown.constFirst().message, QStringLiteral("邮箱或密码错误"));
    EXPECT_FALSE(controller->isLoading());
    EXPECT_FALSE(stored(QStringLiteral("token")).has_value());
    EXPECT_FALSE(stored(QStringLiteral("localUser")).has_value());
    EXPECT_EQ(Router::instance().current(), QStringLiteral("/login"));
}

TEST_F(LoginScreen, SuccessStoresTheLoginAndOpensHome)
{
    // A slow answer, so the button can be seen busy and a second press shown to do nothing.
    ASSERT_TRUE(standin::inject({{"path", "/api/client/v3/login"}, {"mode", "delay"}, {"delayMs", 600}}));
    open();
    type(QStringLiteral("demo@vorta.example"), standin::kPassword);
    ASSERT_TRUE(window->click(QStringLiteral("loginButton")));
    // Checked right after the click while the 600 ms delay is still pending, so isLoading and the
    // spinner must already be on before any answer arrives.
    ASSERT_TRUE(controller->isLoading());
    EXPECT_TRUE(window->find(QStringLiteral("buttonSpinner"))->isVisible());
    // This second press comes while the first request is pending; the flow must still end at /home
    // with no dialog.
    ASSERT_TRUE(window->click(QStringLiteral("loginButton")));

    ASSERT_TRUE(reaches(QStringLiteral("/home")));
    EXPECT_TRUE(env.dialogs().shown.isEmpty());
    const std::optional<QString> token = stored(QStringLiteral("token"));
    ASSERT_TRUE(token.has_value());
    EXPECT_FALSE(token->isEmpty());
    const std::optional<QString> user = stored(QStringLiteral("localUser"));
    ASSERT_TRUE(user.has_value());
    // localUser must hold the email, the password and the token together, so one entry is enough
    // to restore the whole login.
    EXPECT_TRUE(user->contains(QStringLiteral("demo@vorta.example")));
    EXPECT_TRUE(user->contains(standin::kPassword));
    EXPECT_TRUE(user->contains(*token));

    // Neither the password nor the token reaches the plain preferences.
    QSettings settings(QStringLiteral("vorta"), QStringLiteral("vorta"));
    // Scans the value of every key in the plain settings as text, so a copy of either secret under
    // any key fails the test.
    for (const QString &key : settings.allKeys()) {
        const QString value = settings.value(key).toString();
        EXPECT_FALSE(value.contains(standin::kPassword)) << key.toStdString();
        EXPECT_FALSE(value.contains(*token)) << key.toStdString();
    }
}

TEST_F(LoginScreen, AnswerWithoutTokenOpensHomeAndStoresNothing)
{
    // An answer with ret 1 and a null user is taken as success: the screen still moves to /home,
    // but with no token in it neither token nor localUser is stored.
    const nlohmann::json envelope{{"ret", 1}, {"data", {{"user", nullptr}, {"tutorial", "https://vorta.example/t"}}}, {"msg", "ok"}};
    ASSERT_TRUE(standin::inject({{"path", "/api/client/v3/login"}, {"mode", "body"}, {"body", envelope.dump()}}));
    open();
    type(QStringLiteral("demo@vorta.example"), standin::kPassword);
    ASSERT_TRUE(window->click(QStringLiteral("loginButton")));
    ASSERT_TRUE(reaches(QStringLiteral("/home")));
    EXPECT_FALSE(stored(QStringLiteral("token")).has_value());
    EXPECT_FALSE(stored(QStringLiteral("localUser")).has_value());
}

TEST_F(LoginScreen, ModeSwitchChangesTheFormAndRegisters)
{
    open();
    EXPECT_EQ(window->text(QStringLiteral("sysAppBarTitle")), QStringLiteral("登录"));
    EXPECT_EQ(window->text(QStringLiteral("emailField")), QString()) << "the fields are not pre-filled";
    type(QStringLiteral("new-user@vorta.example"), QStringLiteral("secret-123"));

    // One press switches to register mode; the title and both button texts change together.
    ASSERT_TRUE(window->click(QStringLiteral("modeButton")));
    EXPECT_EQ(window->text(QStringLiteral("sysAppBarTitle")), QStringLiteral("注册"));
    EXPECT_EQ(window->find(QStringLiteral("loginButton"))->property("text").toString(), QStringLiteral("注册新用户"));
    EXPECT_EQ(window->find(QStringLiteral("modeButton"))->property("text").toString(), QStringLiteral("切换登录"));

    ASSERT_TRUE(window->click(QStringLiteral("modeButton")));
    EXPECT_EQ(window->text(QStringLiteral("sysAppBarTitle")), QStringLiteral("登录"));
    EXPECT_EQ(window->find(QStringLiteral("loginButton"))->property("text").toString(), QStringLiteral("登录"));
    EXPECT_EQ(window->find(QStringLiteral("modeButton"))->property("text").toString(), QStringLiteral("注册新用户"));
    // Switching modes twice keeps what was typed, so changing mode never clears the form.
    EXPECT_EQ(window->text(QStringLiteral("emailField")), QStringLiteral("new-user@vorta.example"));
    EXPECT_EQ(window->text(QStringLiteral("passwordField")), QStringLiteral("secret-123"));

    // Registration mode registers the account and signs in with it.
    ASSERT_TRUE(window->click(QStringLiteral("modeButton")));
    ASSERT_TRUE(window->click(QStringLiteral("loginButton")));
    ASSERT_TRUE(reaches(QStringLiteral("/home")));
    EXPECT_TRUE(env.dialogs().shown.isEmpty());
    EXPECT_TRUE(stored(QStringLiteral("token")).has_value());
    // A non-empty token from standin::token for the new email and password shows that the
    // registration reached the service and the account accepts that password.
    EXPECT_FALSE(standin::token(QStringLiteral("new-user@vorta.example"), QStringLiteral("secret-123")).isEmpty())
        << "the account exists and takes its password";
}

TEST_F(LoginScreen, ForgottenPasswordOpensTheResetPage)
{
    // sysconfig is stored as a JSON string; its user_reset field is read after the screen opens,
    // which is why the test waits for resetAddress to become non-empty.
    run(SharedPreferencesUtil::_singleton().setString(QStringLiteral("sysconfig"),
                                                       QStringLiteral(R"({"user_reset":"https://vorta.example/reset"})")));
    open();
    ASSERT_TRUE(waitUntil([&] { return !controller->resetAddress().isEmpty(); }));
    ASSERT_TRUE(window->click(QStringLiteral("forgotButton")));
    EXPECT_EQ(env.urls().opened, QList<QUrl>{QUrl(QStringLiteral("https://vorta.example/reset"))});

    // Without a stored configuration the address is empty: the desktop refuses it, nothing else.
    resetStoredEntries();
    // open() reassigns window, which destroys the previous view; the URL list is cleared so only
    // the second press is counted.
    env.urls().opened.clear();
    open();
    ASSERT_TRUE(window->click(QStringLiteral("forgotButton")));
    // With no stored configuration the press still asks to open a URL, an empty QUrl, and raises
    // no dialog.
    EXPECT_EQ(env.urls().opened, QList<QUrl>{QUrl()});
    EXPECT_TRUE(env.dialogs().shown.isEmpty());
}

TEST_F(LoginScreen, UnreadableStoredLoginIsShownAndTheFormStillWorks)
{
    // A JSON array that the screen cannot read as a stored login; the test only requires some
    // non-empty message and a form that still signs in afterwards.
    run(SharedPreferencesUtil::_singleton().setString(QStringLiteral("localUser"), QStringLiteral("[1,2]")));
    open();
    ASSERT_TRUE(waitUntil([&] { return env.dialogs().shown.size() == 1; }));
    EXPECT_FALSE(env.dialogs().shown.constFirst().message.isEmpty());
    type(QStringLiteral("demo@vorta.example"), standin::kPassword);
    ASSERT_TRUE(window->click(QStringLiteral("loginButton")));
    EXPECT_TRUE(reaches(QStringLiteral("/home")));
}

TEST_F(LoginScreen, MissingKeyringIsToldBeforeSigningInAndTheSignInStillWorks)
{
    open();
    QQuickItem *note = window->find(QStringLiteral("credentialsNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());
    // The first window is dropped before resetForTests replaces the secure store, and the next
    // open() builds a fresh screen on the unavailable keyring.
    window.reset();

    // The keyring state is shared with the FakeSecureStore, so the test can still inspect its
    // entries after handing the store over.
    auto keyring = std::make_shared<FakeSecureStore::State>();
    keyring->unavailable = true;
    SharedPreferencesUtil::_singleton().resetForTests(std::make_unique<FakeSecureStore>(keyring));
    open();
    ASSERT_TRUE(waitUntil([&] { return window->find(QStringLiteral("credentialsNote"))->isVisible(); }));
    type(QStringLiteral("demo@vorta.example"), standin::kPassword);
    ASSERT_TRUE(window->click(QStringLiteral("loginButton")));
    ASSERT_TRUE(reaches(QStringLiteral("/home")));
    // Nothing reaches the unavailable keyring, yet stored() below still finds the token.
    EXPECT_TRUE(keyring->entries.isEmpty());
    EXPECT_TRUE(stored(QStringLiteral("token")).has_value());  // kept in memory for this run
}
