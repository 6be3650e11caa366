// Writing the core configuration files through ClashService: ports, secret, permissions and
// failures.

#include "app/engine/clashservice.h"
#include "app/settings/paths.h"
#include "app/settings/storedkeys.h"
#include "app/engine/configcontroller.h"
#include "app/engine/corecontroller.h"
#include "app/connection/controllers.h"
#include "support/coro.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

using namespace vorta;

namespace {

// Fixture that registers its own ConfigController and ClashService in the shared controllers()
// registry for each test and clears the registry again afterwards. Texts the service sends through
// statusShown are collected in m_statuses in the order they arrive.
class ClashServiceFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is reset before registering, so objects left there by an earlier test are
        // dropped before this test's own are set.
        controllers().resetForTests();
        // The configuration directory is created up front because the service writes its files
        // there and does not create missing parent directories.
        QDir().mkpath(m_home.configDir());
        controllers().setConfig(&m_config);
        controllers().setService(&m_service);
        QObject::connect(&m_service, &ClashService::statusShown, [this](const QString &text) { m_statuses << text; });
    }
    void TearDown() override { controllers().resetForTests(); }

    static YAML::Node load(const QString &path) { return YAML::LoadFile(path.toStdString()); }

    test::TempHome m_home;
    ConfigController m_config;
    CoreController m_core;
    // Declared after m_config and m_core, so it is built with both already alive and destroyed
    // before either of them.
    ClashService m_service{m_config, m_core};
    QStringList m_statuses;
};

}  // namespace

TEST_F(ClashServiceFiles, TheLanPreferenceOpensBothFilesToTheNetwork)
{
    // Points user-scope native QSettings into the temporary home, so the preference store is
    // written there and not into the real user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path() + QStringLiteral("/.config"));
    // The false round runs first, before the preference is ever set. Once set in the true round,
    // it stays set until the removal at the end.
    for (const bool allowLan : {false, true}) {
        SCOPED_TRACE(allowLan ? "LAN allowed" : "default");
        if (allowLan)
            plainStore().setValue(StoredKeys::allowLan.key(), true);
        // Both files are regenerated in each round, so the preference must reach the init file and
        // the proxy file alike.
        ASSERT_TRUE(test::run(m_service.makeInitConfig()).ok());
        ASSERT_TRUE(test::run(m_service.saveConfigToFile(Files::makeProxyConfig(), {})).ok());
        for (const QString &path : {Files::makeInitProxyConfig(), Files::makeProxyConfig()}) {
            const YAML::Node doc = load(path);
            EXPECT_EQ(doc["allow-lan"].as<bool>(), allowLan);
            EXPECT_EQ(doc["bind-address"].Scalar(), allowLan ? "*" : "127.0.0.1");
            EXPECT_EQ(doc["dns"]["listen"].Scalar(), allowLan ? ":1035" : "127.0.0.1:1035");
        }
    }
    // Kept in the preference store, not in the settings file.
    EXPECT_EQ(plainStore().value(StoredKeys::allowLan.key()).toString(),
              QStringLiteral("true"));
    // Removing the key keeps the LAN preference from reaching later tests that use the same store
    // path.
    plainStore().remove(StoredKeys::allowLan.key());
}

TEST_F(ClashServiceFiles, MovedPortsReachTheNextFilesAndTheSecretIsInBoth)
{
    // updatePorts moves the mixed port to 9790, the API port to 9800 and the DNS listener to
    // ":1036". It reports the two ports once each, in this order, and saves the settings file.
    ASSERT_TRUE(test::run(m_service.updatePorts()).ok());
    EXPECT_EQ(m_statuses, (QStringList{QStringLiteral("混合端口已更新为: 9790"), QStringLiteral("API端口已更新为: 9800")}));
    EXPECT_EQ(m_config.clashCoreDnsListen(), QStringLiteral(":1036"));
    EXPECT_TRUE(QFileInfo::exists(Files::configConfig()));  // the settings were saved

    ASSERT_TRUE(test::run(m_service.makeInitConfig()).ok());
    ASSERT_TRUE(test::run(m_service.saveConfigToFile(Files::makeProxyConfig(), {})).ok());
    const YAML::Node init = load(Files::makeInitProxyConfig());
    const YAML::Node node = load(Files::makeProxyConfig());
    // Only the init file follows the moved DNS listener. The proxy file keeps 1035 even after the
    // move.
    EXPECT_EQ(init["dns"]["listen"].Scalar(), "127.0.0.1:1036");
    EXPECT_EQ(node["dns"]["listen"].Scalar(), "127.0.0.1:1035");
    for (const QString &path : {Files::makeInitProxyConfig(), Files::makeProxyConfig()}) {
        SCOPED_TRACE(path.toStdString());
        const YAML::Node doc = load(path);
        EXPECT_EQ(doc["mixed-port"].as<int>(), 9790);
        EXPECT_EQ(doc["external-controller"].Scalar(), "127.0.0.1:9800");
        // The secret of this run, read back the way a core start reads it.
        m_config.setSelected(path);
        ASSERT_TRUE(m_config.readClashCoreApi().ok());
        EXPECT_EQ(m_config.clashCoreApiSecret(), m_config.coreSecret());
        EXPECT_GE(m_config.coreSecret().size(), 32);  // 128 bits or more, hex
        // Only the user may read a file that holds the secret.
        EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }
}

TEST_F(ClashServiceFiles, UnwritableTargetIsReported)
{
    // The parent directories of this path do not exist, and saveConfigToFile must fail rather than
    // create them.
    const QString blocked = m_home.path() + QStringLiteral("/no/such/dir/proxy.yaml");
    const Status saved = test::run(m_service.saveConfigToFile(blocked, {}));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message, QStringLiteral("无法保存配置文件"));

    // A directory where the file should be.
    QDir().mkpath(Files::makeInitProxyConfig());
    // makeInitConfig fails with the same message as saveConfigToFile when a directory stands where
    // its file should be.
    const Status init = test::run(m_service.makeInitConfig());
    ASSERT_FALSE(init.ok());
    EXPECT_EQ(init.error().message, QStringLiteral("无法保存配置文件"));
}
