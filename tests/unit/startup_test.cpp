/*
 * Checks start-up and shutdown of the long-lived controllers: their registration order, the
 * one-time fill of controllers(), the second start-up phase in GlobalController::init, and the
 * exit sequence. Recording tray and window services append to g_calls, so the order of their
 * destruction can be compared with the exitFinished signal. The fixture prepares a temporary home
 * with assets and a recording pkill. Because the dependency registry and controllers() are
 * process-wide, it clears both before and after each test. The exit test also sets desktop proxy
 * values through gsettings and expects exactly those values back after exit.
 */
#include "app/engine/clashservice.h"
#include "app/settings/sharedpreferencesutil.h"
#include "app/engine/configcontroller.h"
#include "app/connection/controllers.h"
#include "app/engine/corecontroller.h"
#include "app/base/dependencyregistry.h"
#include "app/screens/dialog/dialogcontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/startup/longlivedobjects.h"
#include "app/engine/servicecontroller.h"
#include "app/desktop/traycontroller.h"
#include "app/desktop/windowcontroller.h"
#include "app/platform/platformservices.h"
#include "app/platform/trayservice.h"
#include "app/platform/windowservice.h"
#include "app/account/localstorageservice.h"
#include "app/platform/architecture.h"
#include "app/platform/commandrunner.h"

#include "support/coro.h"
#include "support/fakeenv.h"
#include "support/temphome.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>
#include <typeindex>

using namespace vorta;

namespace {

// This list is shared by the recording services and the exitFinished handler, and SetUp clears it
// so each test sees only its own calls.
QStringList g_calls;

// Only destroy records anything; every other override does nothing, so the controllers can run
// without a desktop.
class RecordingTray final : public TrayService {
public:
    void setIcon(const QString &) override {}
    void setToolTip(const QString &) override {}
    void setContextMenu(QList<TrayMenuItem>) override {}
    QCoro::Task<void> popUpContextMenu() override { co_return; }
    void destroy() override { g_calls << QStringLiteral("tray destroyed"); }
};

class RecordingWindow final : public WindowService {
public:
    void attachWindow(QObject *) override {}
    void whenReadyToShow(std::function<void()>) override {}
    void setPreventClose(bool) override {}
    bool isPreventClose() const override { return false; }
    void show() override {}
    void hide() override {}
    void focus() override {}
    void close() override {}
    bool isVisible() const override { return false; }
    void startDragging() override {}
    void destroy() override { g_calls << QStringLiteral("window destroyed"); }
};

class LongLivedObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home.makeAssets();
        // The exit sequence kills leftovers by name: only a recording stand-in may answer here.
        m_killed = m_home.recordCommand(QStringLiteral("pkill"));
        // The registry and controllers() are global, so resetting them lets
        // registerLongLivedObjects and init run again in every test.
        DependencyRegistry::instance().clear();
        controllers().resetForTests();
        g_calls.clear();
    }
    void TearDown() override
    {
        // Drops the tray and window a test installed, so the next test starts from the platform
        // defaults.
        PlatformServices::reset();
        controllers().resetForTests();
        DependencyRegistry::instance().clear();
    }

    test::TempHome m_home;
    // Path of the file the recording pkill writes to, one call's arguments per line, as the exit
    // test reads it back.
    QString m_killed;
};

}  // namespace

TEST_F(LongLivedObjects, AreRegisteredInTheirFixedOrderAndFilledOnce)
{
    registerLongLivedObjects();
    const std::vector<std::type_index> expected{
        typeid(TrayController),  typeid(WindowController),  typeid(CoreController),
        typeid(ConfigController), typeid(ClashService),     typeid(ServiceController),
        typeid(GlobalController), typeid(DialogController), typeid(LocalStorageService),
    };
    // registeredTypes must list exactly these nine types in this order, so adding or moving a
    // registration changes this expectation.
    EXPECT_EQ(DependencyRegistry::instance().registeredTypes(), expected);

    controllers().init();
    EXPECT_TRUE(controllers().isFilled());
    // The accessor hands out the registered object itself, checked by comparing addresses.
    EXPECT_EQ(&controllers().config(), DependencyRegistry::instance().find<ConfigController>());
    try {
        // init may run only once; the error text is expected to mention the tray, the first type
        // registered.
        controllers().init();
        FAIL() << "a second init must fail";
    } catch (const ControllerError &error) {
        EXPECT_NE(std::string(error.what()).find("tray"), std::string::npos) << error.what();
    }
}

TEST_F(LongLivedObjects, SecondHalfOfStartUpPreparesSettingsAndPlatformText)
{
    // Architecture is detected first, because platformText below is built from
    // Architecture::current().
    ASSERT_TRUE(test::run(Architecture::detect()).ok());
    registerLongLivedObjects();
    controllers().init();
    GlobalController &global = controllers().global();
    // The status is saved so the test can show that a clean init leaves it unchanged.
    const QString statusBefore = global.statusMessage();
    auto &preferences = SharedPreferencesUtil::_singleton();
    // A leftover address from an earlier run, which init must clear.
    test::run(preferences.setString(QStringLiteral("last_successful_url"), QStringLiteral("https://left.over")));

    const Status status = test::run(global.init());
    ASSERT_TRUE(status.ok()) << qPrintable(status.error().text());
    EXPECT_TRUE(QFileInfo::exists(m_home.configDir() + QStringLiteral("/.config.json")));
    EXPECT_EQ(global.platformText(), QStringLiteral("linux-") + Architecture::current());
    EXPECT_EQ(global.statusMessage(), statusBefore);
    EXPECT_EQ(test::run(preferences.getString(QStringLiteral("last_successful_url"))), std::nullopt)
        << "every run starts at the first address";
}

TEST_F(LongLivedObjects, SettingsTroubleIsShownAndStartUpCarriesOn)
{
    ASSERT_TRUE(test::run(Architecture::detect()).ok());
    // Removing one asset makes the settings step fail; init must still return ok, put the file
    // name in the status message and carry on.
    QFile::remove(qEnvironmentVariable("VORTA_ASSETS_DIR") + QStringLiteral("/dep/geosite.dat"));
    registerLongLivedObjects();
    controllers().init();
    GlobalController &global = controllers().global();

    const Status status = test::run(global.init());
    EXPECT_TRUE(status.ok());
    EXPECT_TRUE(global.statusMessage().contains(QStringLiteral("geosite.dat"))) << qPrintable(global.statusMessage());
    EXPECT_FALSE(global.platformText().isEmpty()) << "the steps after the settings still ran";
}

TEST_F(LongLivedObjects, ExitSequenceStopsThenTakesDownTrayAndWindowThenFinishes)
{
    // The user's own manual proxy in GNOME's settings (a key file under the test's HOME).
    test::FakeEnv fakes;
    // The keyfile backend keeps gsettings values in a file under the test's HOME, so the real
    // desktop settings stay untouched.
    fakes.set("GSETTINGS_BACKEND", "keyfile");
    // FakeEnv's recording tools now come first on PATH: put this test's pkill recorder back before them.
    m_killed = m_home.recordCommand(QStringLiteral("pkill"));
    // Runs gsettings, allows up to ten seconds and returns the trimmed output; if the tool cannot
    // start, the output is empty.
    const auto gsettings = [](const QStringList &arguments) {
        QProcess process;
        process.start(QStringLiteral("gsettings"), arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    const QStringList keys{"org.gnome.system.proxy mode", "org.gnome.system.proxy ignore-hosts",
                           "org.gnome.system.proxy.http host", "org.gnome.system.proxy.http port",
                           "org.gnome.system.proxy.https host", "org.gnome.system.proxy.https port",
                           "org.gnome.system.proxy.socks host", "org.gnome.system.proxy.socks port"};
    // Reads all eight proxy keys, so the user's setup can be compared before and after the exit
    // sequence.
    const auto snapshot = [&] {
        QStringList values;
        for (const QString &key : keys)
            values << gsettings(QStringList{"get"} + key.split(' '));
        return values;
    };
    // Gives the user a manual HTTP proxy with an ignore list; the snapshot taken next is what exit
    // must restore.
    gsettings({"set", "org.gnome.system.proxy", "mode", "'manual'"});
    gsettings({"set", "org.gnome.system.proxy.http", "host", "'127.0.0.1'"});
    gsettings({"set", "org.gnome.system.proxy.http", "port", "3128"});
    gsettings({"set", "org.gnome.system.proxy", "ignore-hosts", "['localhost', 'corp.example']"});
    const QStringList users = snapshot();

    PlatformServices::setTray(std::make_unique<RecordingTray>());
    PlatformServices::setWindow(std::make_unique<RecordingWindow>());
    registerLongLivedObjects();
    controllers().init();
    GlobalController &global = controllers().global();
    test::run(global.openProxy());
    ASSERT_TRUE(global.systemProxyOn());
    // The proxy values are compared only when gsettings resolves on PATH; without it both
    // snapshots would be empty and prove nothing.
    const bool haveGsettings = !CommandRunner::resolve(QStringLiteral("gsettings")).isEmpty();
    if (haveGsettings)
        ASSERT_NE(snapshot(), users);
    QObject::connect(&global, &GlobalController::exitFinished, [] { g_calls << QStringLiteral("finished"); });

    // handleExit is expected to turn the proxy off, restore the snapshot, destroy the tray and
    // then the window, and only then emit exitFinished.
    test::run(global.handleExit());

    EXPECT_FALSE(global.systemProxyOn());
    if (haveGsettings)
        EXPECT_EQ(snapshot(), users) << "exit puts back exactly what the user had";
    EXPECT_EQ(g_calls, (QStringList{QStringLiteral("tray destroyed"), QStringLiteral("window destroyed"),
                                    QStringLiteral("finished")}));
    QFile killed(m_killed);
    ASSERT_TRUE(killed.open(QIODevice::ReadOnly));
    // Each non-empty line holds the arguments of one pkill call.
    const QStringList kills = QString::fromUtf8(killed.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Leftover core and service processes, core first (the core's own stop may kill by its
    // process name as well).
    const QString user = QString::number(::getuid());
    // Kills by exact process name for the current user, with the core first. Other pkill calls are
    // filtered out, and what remains must match this list in this order.
    const QStringList leftovers{QStringLiteral("-KILL -U %1 -x core-linux").arg(user),
                                QStringLiteral("-KILL -U %1 -x service-linux").arg(user)};
    QStringList ours;
    for (const QString &kill : kills) {
        if (leftovers.contains(kill))
            ours << kill;
    }
    EXPECT_EQ(ours, leftovers);
}
