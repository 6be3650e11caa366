// The window's behaviour: visibility from window events, close and the quit shortcut hiding the
// window, and a desktop without a tray keeping the window reachable.

#include "desktopfixture.h"

#include "app/desktop/hardwarekeyboard.h"
#include "support/coro.h"

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// The fake window is marked visible before initWindow runs, so init reads true; run drives the
// coroutine to completion before each test starts.
class WindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.window->visible = true;
        run(env.windowController().initWindow());
    }

    DesktopFixture env;
};

// Defaults to a key-down event, the only type the quit shortcut reacts to; tests pass Up or Repeat
// explicitly.
KeyEvent key(int code, Qt::KeyboardModifiers modifiers, KeyEvent::Type type = KeyEvent::Type::Down)
{
    KeyEvent event;
    event.type = type;
    event.key = code;
    event.modifiers = modifiers;
    return event;
}

}  // namespace

// minimize and close hide; restore and focus show; blur, maximize and unmaximize keep whichever
// state they find. Each pair of blur, maximize and unmaximize rows checks that no-op from one
// side.
TEST_F(WindowControllerTest, InitReadsTheVisibilityAndEventsMoveIt)
{
    WindowController &window = env.windowController();
    EXPECT_TRUE(window.windowVisible());

    struct Step {
        const char *event;
        bool before;
        bool after;
    };
    const Step steps[] = {
        {"minimize", true, false}, {"restore", false, true}, {"close", true, false},
        {"focus", false, true},    {"blur", true, true},     {"blur", false, false},
        {"maximize", false, false}, {"unmaximize", true, true},
    };
    for (const auto &step : steps) {
        // Forces the required starting state by calling the handler directly with focus (shows) or
        // close (hides), so only the emitted event below is under test.
        if (window.windowVisible() != step.before)
            env.windowController().onWindowEvent(step.before ? QStringLiteral("focus") : QStringLiteral("close"));
        emit env.window->windowEvent(QString::fromLatin1(step.event));
        EXPECT_EQ(window.windowVisible(), step.after) << step.event << " from " << step.before;
    }
}

TEST_F(WindowControllerTest, EventsAreIgnoredWhileTheTrayMenuIsOpen)
{
    // duringPopUp runs while onRightMouseDown has the menu open, so the minimize and blur sent
    // inside it arrive during the popup and must leave the window counted as visible.
    run(env.trayController().initTray());
    bool visibleAfterMinimize = false;
    env.tray->duringPopUp = [&] {
        emit env.window->windowEvent(QStringLiteral("minimize"));
        emit env.window->windowEvent(QStringLiteral("blur"));
        visibleAfterMinimize = env.windowController().windowVisible();
    };
    run(env.trayController().onRightMouseDown());
    EXPECT_TRUE(visibleAfterMinimize);
    EXPECT_TRUE(env.windowController().windowVisible());

    // Once the menu is gone, events count again.
    emit env.window->windowEvent(QStringLiteral("minimize"));
    // After the popup returns, the same minimize is honoured again, which shows the ignoring was
    // tied to the open menu.
    EXPECT_FALSE(env.windowController().windowVisible());
}

TEST_F(WindowControllerTest, CloseButtonHidesTheWindowAndTheClientKeepsRunning)
{
    // exitFinished must not fire: closing hides the window and nothing more.
    bool exited = false;
    QObject::connect(&env.global(), &GlobalController::exitFinished, [&] { exited = true; });
    run(env.windowController().closeWindow());
    // waitUntil because the hide may be queued rather than done inside closeWindow; the fake
    // window records close before hide.
    ASSERT_TRUE(waitUntil([&] { return !env.window->visible; }));
    EXPECT_FALSE(env.windowController().windowVisible());
    EXPECT_EQ(env.window->calls, (QStringList{"close", "hide"}));
    EXPECT_FALSE(exited);
    EXPECT_TRUE(env.dialogs->asked.isEmpty());
}

// Only a fresh Ctrl+Q key-down is consumed, with or without the keypad modifier; any extra
// modifier, another key, a release or an auto-repeat is passed on and leaves the window shown.
TEST_F(WindowControllerTest, QuitShortcutHidesTheWindowAndNothingElseDoes)
{
    struct Case {
        const char *name;
        KeyEvent event;
        bool consumed;
    };
    const Case cases[] = {
        {"Ctrl+Q (Command+Q on macOS)", key(Qt::Key_Q, Qt::ControlModifier), true},
        {"Ctrl+Q on the keypad", key(Qt::Key_Q, Qt::ControlModifier | Qt::KeypadModifier), true},
        {"Q alone", key(Qt::Key_Q, Qt::NoModifier), false},
        {"Shift+Q", key(Qt::Key_Q, Qt::ShiftModifier), false},
        {"Alt+Q", key(Qt::Key_Q, Qt::AltModifier), false},
        {"Meta+Q", key(Qt::Key_Q, Qt::MetaModifier), false},
        {"Ctrl+Shift+Q", key(Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier), false},
        {"Ctrl+W", key(Qt::Key_W, Qt::ControlModifier), false},
        {"Ctrl+Q released", key(Qt::Key_Q, Qt::ControlModifier, KeyEvent::Type::Up), false},
        {"Ctrl+Q held down", key(Qt::Key_Q, Qt::ControlModifier, KeyEvent::Type::Repeat), false},
    };
    for (const auto &c : cases) {
        // Reset per case so a hide from the previous case cannot make this one pass or fail.
        env.window->visible = true;
        env.window->calls.clear();
        EXPECT_EQ(HardwareKeyboard::instance().dispatch(c.event), c.consumed) << c.name;
        // Gives a queued hide time to run before visibility is checked.
        spin(std::chrono::milliseconds(20));
        EXPECT_EQ(env.window->visible, !c.consumed) << c.name;
    }

    // dispose unregisters the shortcut, so the same Ctrl+Q is no longer consumed.
    env.windowController().dispose();
    EXPECT_FALSE(HardwareKeyboard::instance().dispatch(key(Qt::Key_Q, Qt::ControlModifier)))
        << "no shortcut after dispose";
}

TEST_F(WindowControllerTest, WithoutATrayClosingKeepsTheWindowAndOffersToQuit)
{
    // Without a tray a hidden window could not be brought back, so closing keeps it shown and asks
    // whether to quit. The fake dialog's answers are consumed in order: false means stay.
    env.tray->available = false;
    bool exited = false;
    QObject::connect(&env.global(), &GlobalController::exitFinished, [&] { exited = true; });

    env.dialogs->answers = {false};
    run(env.windowController().closeWindow());
    ASSERT_TRUE(waitUntil([&] { return env.dialogs->asked.size() == 1 && env.windowController().windowVisible(); }));
    EXPECT_TRUE(env.window->visible);
    EXPECT_FALSE(env.window->calls.contains(QStringLiteral("hide")));
    EXPECT_EQ(env.dialogs->asked[0].message, QStringLiteral("未找到系统托盘：窗口关闭后将无法再打开，所以窗口会保持显示。要退出 Vorta 吗？"));
    EXPECT_EQ(env.dialogs->asked[0].confirmLabel, QStringLiteral("退出"));
    EXPECT_FALSE(exited);

    // Dismissed: still shown. Confirmed: the exit sequence runs.
    env.dialogs->answers = {std::nullopt, true};
    // With no tray, Ctrl+Q takes the same ask-first path as closing. The queued answers are
    // nullopt (dialog dismissed, window stays) and then true for the closeWindow call below, which
    // starts the exit sequence.
    HardwareKeyboard::instance().dispatch(key(Qt::Key_Q, Qt::ControlModifier));
    ASSERT_TRUE(waitUntil([&] { return env.dialogs->asked.size() == 2; }));
    // Lets any wrongly queued hide or exit run before checking that neither happened.
    spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(env.window->visible);
    EXPECT_FALSE(exited);
    run(env.windowController().closeWindow());
    EXPECT_TRUE(waitUntil([&] { return exited; }));
}
