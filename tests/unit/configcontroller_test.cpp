/*
 * Runs ConfigController::initConfig against a temporary home. A first start copies the geo assets
 * and writes the default settings and version records. Later starts keep or wipe the directory
 * depending on how the stored app version compares with the running one, 2.1.3 in these fixtures.
 * The tests also check several other behaviours: a settings file keeps only its well-typed keys
 * and is rewritten whole, a missing asset or an unusable directory becomes an error, selected
 * names resolve against the directory, and compareVersions orders versions. SettingsStore fixes
 * the default locale to en_US so the stored language is predictable, and restores the earlier
 * locale afterwards.
 */
#include "app/engine/configcontroller.h"

#include "support/temphome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>
#include <functional>
#include <optional>

using namespace vorta;

namespace {

// Creates missing parent directories first, so cases can write into a directory that
// removeRecursively has just deleted. ASSERT_TRUE in this void helper leaves only the helper, not
// the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(content);
}

// Returns an empty array both for a missing file and for an empty one, so content alone cannot
// tell the two apart.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The exact bytes of a fresh settings file: compact JSON with nine keys in this order. Comparing
// against it checks key order and formatting as well as values.
const QByteArray kDefaultGui =
    R"({"selected":"example.yaml","updateInterval":86400,"updateSubsAtStart":false,"setSystemProxy":false,)"
    R"("startAtLogin":false,"breakConnections":false,"language":"en_US","servicePort":9899,"dnsPort":":1053"})";
// The version record written on a fresh start. Its appVersion 2.1.3 is the running version every
// version case is compared against.
const QByteArray kDefaultVersion = R"({"serviceVersion":"1.0.0","coreVersion":"1.18.8","appVersion":"2.1.3"})";

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_assets = m_home.makeAssets();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    // m_savedLocale was constructed from the default locale before SetUp changed it, so this puts
    // back whatever locale was in force before the test.
    void TearDown() override { QLocale::setDefault(m_savedLocale); }

    QString config(const QString &name) const { return m_home.configDir() + QLatin1Char('/') + name; }
    QString asset(const QString &name) const { return m_assets + QStringLiteral("/dep/") + name; }

    test::TempHome m_home;
    QString m_assets;
    QLocale m_savedLocale;
};

}  // namespace

TEST_F(SettingsStore, FirstRunPreparesTheDirectoryAndASecondRunChangesNothing)
{
    // The directory must not exist yet, so this is a genuine first run.
    ASSERT_FALSE(QFileInfo::exists(m_home.configDir()));
    ConfigController controller;
    const Status status = controller.initConfig();
    ASSERT_TRUE(status.ok()) << qPrintable(status.error().text());

    // Each copied geo file holds its own name as content, so a match proves it came from the
    // assets and not from the user.
    for (const char *name : {"Country.mmdb", "geoip.dat", "geosite.dat"})
        EXPECT_EQ(readFile(config(QLatin1String(name))), QByteArray(name)) << name;
    EXPECT_EQ(readFile(config(QStringLiteral(".config.json"))), kDefaultGui);
    EXPECT_EQ(readFile(config(QStringLiteral(".version.json"))), kDefaultVersion);
    EXPECT_EQ(controller.guiConfig().language, QStringLiteral("en_US"));
    EXPECT_EQ(controller.versionConfig().appVersion, QStringLiteral("2.1.3"));

    // The user's own geo file and generated files survive a start of the same version.
    writeFile(config(QStringLiteral("geoip.dat")), "mine");
    writeFile(config(QStringLiteral("proxy.yaml")), "generated");
    // A second controller with an equal stored version must leave the user's geoip.dat, the
    // generated proxy.yaml and both records exactly as they were.
    ConfigController again;
    ASSERT_TRUE(again.initConfig().ok());
    EXPECT_EQ(readFile(config(QStringLiteral("geoip.dat"))), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo::exists(config(QStringLiteral("proxy.yaml"))));
    EXPECT_EQ(readFile(config(QStringLiteral(".config.json"))), kDefaultGui);
    EXPECT_EQ(readFile(config(QStringLiteral(".version.json"))), kDefaultVersion);
}

TEST_F(SettingsStore, StoredVersionDecidesWhetherTheDirectoryStartsAfresh)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> versionFile;  // none: no ".version.json"
        bool wiped;
        QString appVersionAfter;
    };
    // Builds a version record that differs from kDefaultVersion only in appVersion.
    const auto record = [](const char *appVersion) {
        return QByteArray(R"({"serviceVersion":"1.0.0","coreVersion":"1.18.8","appVersion":")") + appVersion + "\"}";
    };
    // Worked case "older patch": 2.1.2 compares below 2.1.3, so the directory is wiped. proxy.yaml
    // disappears, geoip.dat is copied afresh and the record becomes 2.1.3. A newer or unreadable
    // version keeps the files. "beta" and "2.x.3" also keep their stored text, while a record that
    // is not JSON or has no appVersion reports 2.1.3. A missing record wipes.
    const Case cases[] = {
        {"same", record("2.1.3"), false, QStringLiteral("2.1.3")},
        {"older patch", record("2.1.2"), true, QStringLiteral("2.1.3")},
        {"older major", record("1.9.9"), true, QStringLiteral("2.1.3")},
        {"newer minor", record("2.2.0"), false, QStringLiteral("2.2.0")},
        {"newer major", record("3.0.0"), false, QStringLiteral("3.0.0")},
        {"fourth part ignored", record("2.1.3.7"), false, QStringLiteral("2.1.3.7")},
        {"short, missing parts are 0", record("2.1"), true, QStringLiteral("2.1.3")},
        {"not numeric", record("beta"), false, QStringLiteral("beta")},
        {"partly numeric", record("2.x.3"), false, QStringLiteral("2.x.3")},
        {"no version record", std::nullopt, true, QStringLiteral("2.1.3")},
        {"version record not JSON", QByteArray("{oops"), false, QStringLiteral("2.1.3")},
        {"no appVersion", QByteArray(R"({"coreVersion":"1.18.8"})"), false, QStringLiteral("2.1.3")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty directory, so one case's wipe or copy cannot carry into
        // the next.
        QDir(m_home.configDir()).removeRecursively();
        writeFile(config(QStringLiteral("proxy.yaml")), "generated");
        writeFile(config(QStringLiteral("geoip.dat")), "mine");
        // What the user chose and what must still be put back survive any start.
        writeFile(config(QStringLiteral("vorta.conf")), "[General]\nselectedNodeId=7\n");
        writeFile(config(QStringLiteral(".system-proxy-backup.json")), "{\"backend\":\"gnome\"}");
        if (c.versionFile)
            writeFile(config(QStringLiteral(".version.json")), *c.versionFile);

        // vorta.conf and the backup file are checked after a wipe too: a wipe removes the
        // generated and geo files but must not touch these two.
        ConfigController controller;
        ASSERT_TRUE(controller.initConfig().ok());
        EXPECT_EQ(readFile(config(QStringLiteral("vorta.conf"))), QByteArray("[General]\nselectedNodeId=7\n"));
        EXPECT_EQ(readFile(config(QStringLiteral(".system-proxy-backup.json"))), QByteArray("{\"backend\":\"gnome\"}"));

        // proxy.yaml and the user's geoip.dat show whether a wipe happened. Country.mmdb is
        // expected in every case because a missing asset is copied either way.
        EXPECT_EQ(QFileInfo::exists(config(QStringLiteral("proxy.yaml"))), !c.wiped);
        EXPECT_EQ(readFile(config(QStringLiteral("geoip.dat"))), c.wiped ? QByteArray("geoip.dat") : QByteArray("mine"));
        EXPECT_EQ(controller.versionConfig().appVersion, c.appVersionAfter);
        EXPECT_TRUE(QFileInfo::exists(config(QStringLiteral("Country.mmdb"))));
    }
}

TEST_F(SettingsStore, SettingsFileKeepsItsValidKeysOverTheDefaults)
{
    struct Case {
        const char *name;
        QByteArray file;
        // expect edits a default GuiConfig into the expected result, so each case names only the
        // fields that should differ from the defaults.
        std::function<void(GuiConfig &)> expect;  // applied to the defaults
    };
    // In "wrong types take defaults" only servicePort and setSystemProxy have the right JSON types
    // and survive. The text interval, the integer 1 for a flag and the number for selected fall
    // back. 3600.5 counts as a wrong type for an integer. Broken, non-object and empty files all
    // give the plain defaults.
    const Case cases[] = {
        {"selected only", R"({"selected":"x.yaml"})", [](GuiConfig &c) { c.selected = QStringLiteral("x.yaml"); }},
        {"extra key dropped", R"({"theme":"dark","dnsPort":":53"})", [](GuiConfig &c) { c.dnsPort = QStringLiteral(":53"); }},
        {"wrong types take defaults",
         R"({"updateInterval":"daily","servicePort":1234,"startAtLogin":1,"setSystemProxy":true,"selected":7})",
         [](GuiConfig &c) {
             c.servicePort = 1234;
             c.setSystemProxy = true;
         }},
        {"fraction is not an integer", R"({"updateInterval":3600.5,"breakConnections":true})",
         [](GuiConfig &c) { c.breakConnections = true; }},
        {"stored language wins", R"({"language":"zh_CN"})", [](GuiConfig &c) { c.language = QStringLiteral("zh_CN"); }},
        {"not JSON", "{\"selected\":", [](GuiConfig &) {}},
        {"not an object", "[1,2,3]", [](GuiConfig &) {}},
        {"empty file", "", [](GuiConfig &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_home.configDir()).removeRecursively();
        writeFile(config(QStringLiteral(".version.json")), kDefaultVersion);
        writeFile(config(QStringLiteral(".config.json")), c.file);

        ConfigController controller;
        ASSERT_TRUE(controller.initConfig().ok());

        // Defaults take en_US from the locale set in SetUp, unless a case overrides the language
        // with a stored value.
        GuiConfig expected;
        expected.language = QStringLiteral("en_US");
        c.expect(expected);
        EXPECT_EQ(controller.guiConfig(), expected);
        // Rewritten whole: all nine keys, in order, nothing else.
        EXPECT_EQ(readFile(config(QStringLiteral(".config.json"))), QByteArray::fromStdString(expected.toJson().dump()));
    }
}

TEST_F(SettingsStore, MissingGeoAssetIsReportedAfterEverythingElseIsDone)
{
    // One asset is removed before the first start. initConfig still copies the other two and
    // writes both records, then returns an error naming the missing source path.
    QFile::remove(asset(QStringLiteral("geoip.dat")));
    ConfigController controller;
    const Status status = controller.initConfig();
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().text().contains(asset(QStringLiteral("geoip.dat")))) << qPrintable(status.error().text());
    EXPECT_TRUE(QFileInfo::exists(config(QStringLiteral("Country.mmdb"))));
    EXPECT_TRUE(QFileInfo::exists(config(QStringLiteral("geosite.dat"))));
    EXPECT_EQ(readFile(config(QStringLiteral(".config.json"))), kDefaultGui);
    EXPECT_EQ(readFile(config(QStringLiteral(".version.json"))), kDefaultVersion);
}

TEST_F(SettingsStore, UnusableConfigurationDirectoryIsAnError)
{
    // A plain file where the directory belongs.
    writeFile(m_home.configDir(), "not a directory");
    ConfigController controller;
    const Status status = controller.initConfig();
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().text().contains(m_home.configDir()));
    // The error leaves the blocking file as it was; initConfig neither removes nor overwrites it.
    EXPECT_EQ(readFile(m_home.configDir()), QByteArray("not a directory"));
}

TEST_F(SettingsStore, SelectedResolvesAgainstTheConfigurationDirectory)
{
    ConfigController controller;
    // A bare name resolves inside the configuration directory; an absolute path is used as given.
    controller.setSelected(QStringLiteral("init_proxy.yaml"));
    EXPECT_EQ(controller.selectedPath(), config(QStringLiteral("init_proxy.yaml")));
    controller.setSelected(QStringLiteral("/elsewhere/proxy.yaml"));
    EXPECT_EQ(controller.selectedPath(), QStringLiteral("/elsewhere/proxy.yaml"));
}

TEST(CompareVersions, OrdersAgainstTheOwnVersion)
{
    struct Case {
        const char *version;
        int sign;
    };
    // Numeric dot parts are compared with 2.1.3, a missing part counting as 0 ("2" is below, "3"
    // above) and parts after the third ignored, even a non-numeric one as in "2.1.3.x". Some
    // inputs compare as 0, equal: an empty text, a sign, surrounding spaces or a newline, an empty
    // part, a negative part, or a number too large.
    const Case cases[] = {
        {"2.1.3", 0},  {"2.1.2", -1}, {"1.9.9", -1}, {"2.2.0", 1},   {"3.0.0", 1},  {"2.1.10", 1},
        {"2.1.3.7", 0}, {"2.1.3.x", 0}, {"2.1", -1},  {"2", -1},      {"3", 1},      {"beta", 0},
        {"", 0},        {"2.1.-1", 0},  {"2..3", 0},  {"+2.1.3", 0},  {"99999999999999999999.0.0", 0},
        {" 3.0.0", 0},  {"2.1.4 ", 0},  {"2.1.4\n", 0},
    };
    for (const Case &c : cases) {
        const int result = ConfigController::compareVersions(QString::fromLatin1(c.version));
        // Only the sign is checked in the table; the two lines below pin the magnitude.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.version;
    }
    // Both values match the difference at the first part that differs: 2.1.1 against 2.1.3 gives 1
    // - 3 = -2, and 4.0.0 against 2.1.3 gives 4 - 2 = 2.
    EXPECT_EQ(ConfigController::compareVersions(QStringLiteral("2.1.1")), -2);
    EXPECT_EQ(ConfigController::compareVersions(QStringLiteral("4.0.0")), 2);
}
