// Reading the core's API address, secret and mixed port back from the configuration file in use.

#include "app/engine/configcontroller.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vorta;

namespace {

// Each test gets a temporary home, and SetUp creates its configuration directory so readFrom has
// somewhere to write files before selecting them.
class CoreApiReadBack : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(m_home.configDir()); }

    // Writes the file, selects it and reads it back.
    Status readFrom(const QByteArray &yaml)
    {
        const QString path = m_home.configDir() + QStringLiteral("/probe.yaml");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(yaml);
        file.close();
        // The bare name is looked up in m_home's configuration directory, where the file was just
        // written.
        m_config.setSelected(QStringLiteral("probe.yaml"));
        // The returned Status is the only failure signal; the values that were read come back
        // through the separate getters.
        return m_config.readClashCoreApi();
    }

    test::TempHome m_home;
    ConfigController m_config;
};

}  // namespace

TEST_F(CoreApiReadBack, ReadsTheThreeValuesOrTheirDefaults)
{
    ASSERT_TRUE(readFrom("external-controller: \"127.0.0.1:9800\"\nsecret: s3cr3t\nmixed-port: 9790\n").ok());
    EXPECT_EQ(m_config.clashCoreApiAddress(), QStringLiteral("127.0.0.1:9800"));
    EXPECT_EQ(m_config.clashCoreApiSecret(), QStringLiteral("s3cr3t"));
    EXPECT_EQ(m_config.clashCoreMixedPort(), 9790);

    ASSERT_TRUE(readFrom("mode: rule\n").ok());
    EXPECT_EQ(m_config.clashCoreApiAddress(), QStringLiteral("127.0.0.1:9090"));
    EXPECT_EQ(m_config.clashCoreApiSecret(), QString());
    EXPECT_EQ(m_config.clashCoreMixedPort(), 9788);
}

TEST_F(CoreApiReadBack, AFullPathInSelectedIsReadAsItIs)
{
    const QString elsewhere = m_home.path() + QStringLiteral("/elsewhere.yaml");
    QFile file(elsewhere);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("external-controller: 127.0.0.1:7000\n");
    file.close();
    // A full path outside the configuration directory is used unchanged instead of being joined to
    // it.
    m_config.setSelected(elsewhere);
    ASSERT_TRUE(m_config.readClashCoreApi().ok());
    EXPECT_EQ(m_config.clashCoreApiAddress(), QStringLiteral("127.0.0.1:7000"));
}

TEST_F(CoreApiReadBack, BadFilesAreClearErrorsAndChangeNothing)
{
    // This good read stores known values first, so each failing case below can check that none of
    // them was overwritten.
    ASSERT_TRUE(readFrom("external-controller: 127.0.0.1:9800\nsecret: keep\nmixed-port: 9790\n").ok());
    // Each case names the substring the error must contain. The root cases mention that the root
    // is not a mapping, the unparsable case names the file, and the rest name the offending key. A
    // mixed port is refused if it is quoted, fractional, out of range (70000) or a map.
    const struct {
        const char *name;
        QByteArray yaml;
        const char *mentions;
    } cases[] = {
        {"root is a list", "- a\n- b\n", "not a mapping"},
        {"root is a text", "just text\n", "not a mapping"},
        {"empty file", "", "not a mapping"},
        {"not YAML", "key: [unclosed\n", "probe.yaml"},
        {"controller is a map", "external-controller: {host: x}\n", "external-controller"},
        {"controller is a number", "external-controller: 9090\n", "external-controller"},
        {"controller is null", "external-controller: ~\n", "external-controller"},
        {"secret is a list", "secret: [a, b]\n", "secret"},
        {"secret is a boolean", "secret: true\n", "secret"},
        {"mixed port is quoted", "mixed-port: \"7890\"\n", "mixed-port"},
        {"mixed port is a fraction", "mixed-port: 7890.5\n", "mixed-port"},
        {"mixed port out of range", "mixed-port: 70000\n", "mixed-port"},
        {"mixed port is a map", "mixed-port: {a: 1}\n", "mixed-port"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Status status = readFrom(c.yaml);
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().message.contains(QString::fromLatin1(c.mentions))) << qPrintable(status.error().message);
        // A failed read is all or nothing: even when only one key is bad, none of the three stored
        // values changes.
        EXPECT_EQ(m_config.clashCoreApiAddress(), QStringLiteral("127.0.0.1:9800"));
        EXPECT_EQ(m_config.clashCoreApiSecret(), QStringLiteral("keep"));
        EXPECT_EQ(m_config.clashCoreMixedPort(), 9790);
    }
}

TEST_F(CoreApiReadBack, MissingFileIsAnError)
{
    // Nothing is written under this name, so the read fails and the message names the missing
    // file.
    m_config.setSelected(QStringLiteral("absent.yaml"));
    const Status status = m_config.readClashCoreApi();
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().message.contains(QStringLiteral("absent.yaml")));
}
