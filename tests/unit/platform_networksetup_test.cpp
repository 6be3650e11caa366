// The macOS backends (system proxy and DNS) against a stateful recording "networksetup": two
// enabled services and a disabled one; what the user had is restored exactly.

#include "app/platform/macos/networksetupdns.h"
#include "app/platform/macos/networksetupproxy.h"
#include "support/coro.h"
#include "support/fakeenv.h"

#include <QFileInfo>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace vorta;
using vorta::test::FakeEnv;
using vorta::test::run;

namespace {

// One proxy entry in the fake networksetup's state. A disabled proxy may still keep a server and
// port, as networksetup does.
QJsonObject proxy(bool enabled, const QString &server = {}, int port = 0)
{
    return {{"enabled", enabled}, {"server", server}, {"port", port}};
}

// Every service starts with all three proxies off and empty bypass and DNS lists unless the caller
// overrides web.
QJsonObject service(const QString &name, bool enabled, QJsonObject web = proxy(false))
{
    return {{"name", name},           {"enabled", enabled},         {"web", web},
            {"secureweb", proxy(false)}, {"socksfirewall", proxy(false)}, {"bypass", QJsonArray{}},
            {"dns", QJsonArray{}}};
}

// Wi-Fi with the user's own HTTP proxy and bypass list, Ethernet with nothing, Bluetooth PAN disabled.
QJsonObject machine()
{
    // Wi-Fi carries the user's own settings that must come back exactly. Ethernet has nothing, and
    // the disabled Bluetooth PAN must never be read or written.
    QJsonObject wifi = service("Wi-Fi", true, proxy(true, "proxy.corp", 3128));
    wifi["bypass"] = QJsonArray{"*.corp", "10.1.0.0/16"};
    wifi["dns"] = QJsonArray{"10.1.0.53"};
    return {{"services", QJsonArray{wifi, service("Ethernet", true), service("Bluetooth PAN", false)}}};
}

// Builds the recorded argv of one networksetup call, so expectations read like the command line.
QStringList call(std::initializer_list<const char *> words)
{
    QStringList list{QStringLiteral("networksetup")};
    for (const char *word : words)
        list << QString::fromUtf8(word);
    return list;
}

class NetworkSetupTest : public ::testing::Test {
protected:
    // Each test starts the fake networksetup from machine(). The fake applies set commands to this
    // state, so later reads see earlier writes.
    void SetUp() override { fakes.setState("networksetup", machine()); }
    QString stateFile() const { return fakes.path() + "/remembered.json"; }

    FakeEnv fakes;
};

}  // namespace

// Each setProxy lists the services once. Only the first one reads all four settings of each
// enabled service before any write. The HTTPS and SOCKS calls find the values already remembered
// and go straight to setting. Bluetooth PAN is disabled and appears in no call.
TEST_F(NetworkSetupTest, SetsEveryEnabledServiceAndRestoresWhatTheUserHad)
{
    macos::NetworkSetupProxy backend(stateFile());
    ASSERT_TRUE(run(backend.setProxy(SystemProxy::Kind::Http, "127.0.0.1", 9788)).ok());
    ASSERT_TRUE(run(backend.setProxy(SystemProxy::Kind::Https, "127.0.0.1", 9788)).ok());
    ASSERT_TRUE(run(backend.setProxy(SystemProxy::Kind::Socks, "127.0.0.1", 9788)).ok());

    const QList<QStringList> expected{
        call({"-listallnetworkservices"}),
        // Before the first change: what each enabled service had.
        call({"-getwebproxy", "Wi-Fi"}), call({"-getsecurewebproxy", "Wi-Fi"}),
        call({"-getsocksfirewallproxy", "Wi-Fi"}), call({"-getproxybypassdomains", "Wi-Fi"}),
        call({"-getwebproxy", "Ethernet"}), call({"-getsecurewebproxy", "Ethernet"}),
        call({"-getsocksfirewallproxy", "Ethernet"}), call({"-getproxybypassdomains", "Ethernet"}),
        call({"-setwebproxy", "Wi-Fi", "127.0.0.1", "9788"}), call({"-setwebproxy", "Ethernet", "127.0.0.1", "9788"}),
        call({"-listallnetworkservices"}),
        call({"-setsecurewebproxy", "Wi-Fi", "127.0.0.1", "9788"}),
        call({"-setsecurewebproxy", "Ethernet", "127.0.0.1", "9788"}),
        call({"-listallnetworkservices"}),
        call({"-setsocksfirewallproxy", "Wi-Fi", "127.0.0.1", "9788"}),
        call({"-setsocksfirewallproxy", "Ethernet", "127.0.0.1", "9788"}),
    };
    EXPECT_EQ(fakes.calls(), expected);
    EXPECT_TRUE(QFileInfo::exists(stateFile()));

    fakes.clearCalls();
    ASSERT_TRUE(run(backend.cleanProxy()).ok());
    // Ethernet had every proxy off, so each kind is switched off and its bypass list set to
    // networksetup's literal "Empty". Wi-Fi's web proxy is restored by setting its server and port
    // again. Its bypass domains go back as separate arguments.
    const QList<QStringList> restore{
        call({"-listallnetworkservices"}),
        call({"-setwebproxystate", "Ethernet", "off"}),
        call({"-setsecurewebproxystate", "Ethernet", "off"}),
        call({"-setsocksfirewallproxystate", "Ethernet", "off"}),
        call({"-setproxybypassdomains", "Ethernet", "Empty"}),
        call({"-setwebproxy", "Wi-Fi", "proxy.corp", "3128"}),
        call({"-setsecurewebproxystate", "Wi-Fi", "off"}),
        call({"-setsocksfirewallproxystate", "Wi-Fi", "off"}),
        call({"-setproxybypassdomains", "Wi-Fi", "*.corp", "10.1.0.0/16"}),
    };
    EXPECT_EQ(fakes.calls(), restore);
    EXPECT_FALSE(QFileInfo::exists(stateFile()));

    // Every setting is back as it was; Ethernet's proxies are off again.
    const QJsonArray after = fakes.state("networksetup")["services"].toArray();
    const QJsonArray before = machine()["services"].toArray();
    // Server and port are compared only where one was recorded, since switching a proxy off leaves
    // its last server in place.
    for (int i = 0; i < before.size(); ++i) {
        for (const char *kind : {"web", "secureweb", "socksfirewall"}) {
            const QJsonObject was = before[i].toObject()[kind].toObject();
            const QJsonObject now = after[i].toObject()[kind].toObject();
            EXPECT_EQ(now["enabled"], was["enabled"]) << kind;
            if (!was["server"].toString().isEmpty()) {
                EXPECT_EQ(now["server"], was["server"]);
                EXPECT_EQ(now["port"], was["port"]);
            }
        }
        EXPECT_EQ(after[i].toObject()["bypass"], before[i].toObject()["bypass"]);
    }
}

TEST_F(NetworkSetupTest, WithNothingRememberedCleaningSwitchesOffOnlyWhatPointsAtUs)
{
    // A crashed run left Ethernet's web proxy on our core; Wi-Fi keeps the user's own proxy.
    QJsonObject state = machine();
    // Copied out and written back because QJsonObject and QJsonArray elements are values; editing
    // services[1] in place would not change state.
    QJsonArray services = state["services"].toArray();
    QJsonObject ethernet = services[1].toObject();
    ethernet["web"] = proxy(true, "127.0.0.1", 9788);
    ethernet["socksfirewall"] = proxy(true, "127.0.0.1", 1080);  // the user's, on another port
    services[1] = ethernet;
    state["services"] = services;
    fakes.setState("networksetup", state);

    macos::NetworkSetupProxy unknown(stateFile());
    ASSERT_TRUE(run(unknown.cleanProxy()).ok());
    EXPECT_EQ(fakes.state("networksetup"), state) << "without our address nothing is touched";

    macos::NetworkSetupProxy backend(stateFile());
    backend.setOwnAddress("127.0.0.1", 9788);
    // Only a proxy whose host and port both equal the own address is switched off. Ethernet's
    // SOCKS proxy on port 1080 shares the host but stays on.
    ASSERT_TRUE(run(backend.cleanProxy()).ok());
    const QJsonObject after = fakes.state("networksetup");
    EXPECT_EQ(after["services"][0], state["services"][0]);
    EXPECT_EQ(after["services"][1]["web"]["enabled"], false);
    EXPECT_EQ(after["services"][1]["socksfirewall"], proxy(true, "127.0.0.1", 1080));
    // Counting calls whose option ends in "state" proves exactly one proxy was switched off,
    // namely Ethernet's web proxy.
    int switches = 0;
    for (const QStringList &made : fakes.calls())
        switches += made.value(1).endsWith("state") ? 1 : 0;
    EXPECT_EQ(switches, 1);
}

TEST_F(NetworkSetupTest, AFailingToolLosesNothingOfTheUsersSettings)
{
    macos::NetworkSetupProxy backend(stateFile());
    // Failing before anything changed: nothing remembered, nothing changed.
    fakes.fail("networksetup:-getsecurewebproxy");
    Status status = run(backend.setProxy(SystemProxy::Kind::Http, "127.0.0.1", 9788));
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().message.contains("networksetup")) << status.error().message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
    EXPECT_EQ(fakes.state("networksetup"), machine());

    // Failing half-way: the earlier settings are remembered and survive a failing restore.
    fakes.fail("networksetup:-setsecurewebproxy");
    ASSERT_TRUE(run(backend.setProxy(SystemProxy::Kind::Http, "127.0.0.1", 9788)).ok());
    EXPECT_FALSE(run(backend.setProxy(SystemProxy::Kind::Https, "127.0.0.1", 9788)).ok());
    fakes.fail("networksetup:-setwebproxy");
    EXPECT_FALSE(run(backend.cleanProxy()).ok());
    EXPECT_TRUE(QFileInfo::exists(stateFile()));

    // An empty key lifts the injected failure, so this clean restores Wi-Fi's own web proxy and
    // removes the file.
    fakes.fail({});
    ASSERT_TRUE(run(backend.cleanProxy()).ok());
    const QJsonObject wifiWeb = fakes.state("networksetup")["services"][0]["web"].toObject();
    EXPECT_EQ(wifiWeb, proxy(true, "proxy.corp", 3128));

    // No networksetup at all.
    fakes.set("PATH", fakes.path().toUtf8());
    status = run(backend.setProxy(SystemProxy::Kind::Http, "127.0.0.1", 9788));
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().message.contains("networksetup"));
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
}

TEST_F(NetworkSetupTest, DnsIsRememberedPerServiceAndRestored)
{
    // Restoring with nothing remembered applies the fallback servers. services[1] is Ethernet,
    // which receives 223.5.5.5. The state is then reset so the round trip below starts clean.
    macos::NetworkSetupDns dns(fakes.path() + "/dns.json");
    // Nothing remembered: the fallback is used.
    ASSERT_TRUE(run(dns.restore({"223.5.5.5"})).ok());
    EXPECT_EQ(fakes.state("networksetup")["services"][1]["dns"], QJsonArray{"223.5.5.5"});
    fakes.setState("networksetup", machine());
    fakes.clearCalls();

    ASSERT_TRUE(run(dns.setServers({"198.18.0.2"})).ok());
    EXPECT_TRUE(fakes.calls().contains(call({"-setdnsservers", "Wi-Fi", "198.18.0.2"})));
    EXPECT_TRUE(fakes.calls().contains(call({"-setdnsservers", "Ethernet", "198.18.0.2"})));
    // Wi-Fi gets back its own 10.1.0.53. Ethernet had no servers and is set to "Empty", which
    // clears manual DNS, so the whole state equals machine() again.
    ASSERT_TRUE(run(dns.restore({"223.5.5.5"})).ok());
    EXPECT_TRUE(fakes.calls().contains(call({"-setdnsservers", "Wi-Fi", "10.1.0.53"})));
    EXPECT_TRUE(fakes.calls().contains(call({"-setdnsservers", "Ethernet", "Empty"})));
    EXPECT_EQ(fakes.state("networksetup"), machine());
}
