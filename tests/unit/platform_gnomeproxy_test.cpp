// GNOME's proxy settings through the real gsettings, kept in a private key file: on, off, the
// user's earlier manual proxy restored exactly, and a missing or failing gsettings.

#include "app/platform/linux/desktopproxy.h"
#include "app/platform/linux/gnomeproxy.h"
#include "app/platform/unsupportedproxy.h"
#include "app/platform/commandrunner.h"
#include "support/coro.h"
#include "support/fakeenv.h"
#include "support/temphome.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace vorta;
using vorta::linuxdesktop::DesktopUser;
using vorta::linuxdesktop::GnomeProxy;
using vorta::test::FakeEnv;
using vorta::test::run;

namespace {

// Each entry is "schema key" and is split on its single space into two gsettings arguments. These
// eight keys are everything the snapshots compare, so a change to any other key goes unnoticed.
const QStringList kKeys{"org.gnome.system.proxy mode",          "org.gnome.system.proxy ignore-hosts",
                        "org.gnome.system.proxy.http host",     "org.gnome.system.proxy.http port",
                        "org.gnome.system.proxy.https host",    "org.gnome.system.proxy.https port",
                        "org.gnome.system.proxy.socks host",    "org.gnome.system.proxy.socks port"};

// This runs the real gsettings binary, not a fake. It is skipped where gsettings is not installed,
// so these tests pass vacuously on machines without it.
class GnomeProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (CommandRunner::resolve("gsettings").isEmpty())
            GTEST_SKIP() << "gsettings is not installed";
        // The keyfile backend makes gsettings store values in a file under the temporary config
        // home, so the tests never touch the desktop user's real settings.
        fakes.set("GSETTINGS_BACKEND", "keyfile");
    }

    // Values come back in gsettings' printed form, such as 'manual', 3128 or a bracketed list,
    // which is why the expectations carry quotes. A failed or hung call yields whatever was
    // printed within the ten-second wait, possibly an empty string.
    static QString gsettings(const QStringList &arguments)
    {
        QProcess process;
        process.start("gsettings", arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    // The schema and key are split on the space; the key names themselves contain none.
    static QString get(const QString &schemaAndKey) { return gsettings(QStringList{"get"} + schemaAndKey.split(' ')); }
    static void set(const QString &schemaAndKey, const QString &value)
    {
        // The value goes in as one argument already in GVariant text, e.g. "'manual'" for a string
        // or "3128" for a number.
        gsettings(QStringList{"set"} + schemaAndKey.split(' ') + QStringList{value});
    }
    // Comparing two snapshots proves a round trip left all eight keys exactly as they were,
    // quoting included.
    static QMap<QString, QString> snapshot()
    {
        QMap<QString, QString> values;
        for (const QString &key : kKeys)
            values[key] = get(key);
        return values;
    }
    // The state file exists exactly while the backend holds the user's remembered values, so its
    // presence is checked after each step.
    QString stateFile() const { return home.path() + "/proxy-state.json"; }

    vorta::test::TempHome home;  // XDG_CONFIG_HOME: where the key file lives
    FakeEnv fakes;
};

}  // namespace

// The socks host contains a single quote, so gsettings needs double quotes around it. Restoring it
// exactly proves the remembered value round-trips without being re-quoted wrongly.
TEST_F(GnomeProxyTest, SetsManualProxyAndRestoresTheUsersOwnExactly)
{
    // The user's own manual proxy, with a name that needs quoting.
    set("org.gnome.system.proxy mode", "'manual'");
    set("org.gnome.system.proxy.http host", "'proxy.corp'");
    set("org.gnome.system.proxy.http port", "3128");
    set("org.gnome.system.proxy.socks host", "\"it's.socks\"");
    set("org.gnome.system.proxy ignore-hosts", "['localhost', '*.corp']");
    const QMap<QString, QString> before = snapshot();
    ASSERT_EQ(before["org.gnome.system.proxy.http host"], "'proxy.corp'");

    GnomeProxy backend(stateFile(), DesktopUser::current());
    for (const auto kind : {SystemProxy::Kind::Http, SystemProxy::Kind::Https, SystemProxy::Kind::Socks})
        ASSERT_TRUE(run(backend.setProxy(kind, "127.0.0.1", 9788)).ok());
    ASSERT_TRUE(run(backend.setBypass({"127.0.0.1", "*.local"})).ok());
    EXPECT_EQ(get("org.gnome.system.proxy mode"), "'manual'");
    for (const char *kind : {"http", "https", "socks"}) {
        EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy.%1 host").arg(kind)), "'127.0.0.1'");
        EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy.%1 port").arg(kind)), "9788");
    }
    EXPECT_EQ(get("org.gnome.system.proxy ignore-hosts"), "['127.0.0.1', '*.local']");
    EXPECT_TRUE(QFileInfo::exists(stateFile()));

    ASSERT_TRUE(run(backend.cleanProxy()).ok());
    // Cleaning writes back every remembered key, including the user's own 'manual' mode and ports,
    // and then deletes the state file.
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
}

TEST_F(GnomeProxyTest, CleaningTwiceOrWithNothingRememberedLeavesTheUsersOwnProxyAlone)
{
    // The user's own manual proxy, on the same host as our core but another port.
    set("org.gnome.system.proxy mode", "'manual'");
    set("org.gnome.system.proxy.http host", "'127.0.0.1'");
    set("org.gnome.system.proxy.http port", "3128");
    set("org.gnome.system.proxy ignore-hosts", "['localhost', 'corp.example']");
    const QMap<QString, QString> users = snapshot();

    // Exit cleans once through the proxy switch and once more when the core stops.
    GnomeProxy backend(stateFile(), DesktopUser::current());
    for (const auto kind : {SystemProxy::Kind::Http, SystemProxy::Kind::Https, SystemProxy::Kind::Socks})
        ASSERT_TRUE(run(backend.setProxy(kind, "127.0.0.1", 9788)).ok());
    ASSERT_TRUE(run(backend.setBypass({"127.0.0.1", "*.local"})).ok());
    ASSERT_TRUE(run(backend.cleanProxy()).ok());
    ASSERT_TRUE(run(backend.cleanProxy()).ok());
    EXPECT_EQ(snapshot(), users);

    // A fresh run that knows nothing of us touches nothing.
    GnomeProxy unknown(stateFile(), DesktopUser::current());
    ASSERT_TRUE(run(unknown.cleanProxy()).ok());
    EXPECT_EQ(snapshot(), users);

    // A crashed run's settings without its memory: only what points at our core goes, and the
    // desktop leaves manual mode because nothing of the user's is left in it.
    for (const char *kind : {"http", "https", "socks"}) {
        set(QStringLiteral("org.gnome.system.proxy.%1 host").arg(kind), "'127.0.0.1'");
        set(QStringLiteral("org.gnome.system.proxy.%1 port").arg(kind), "9788");
    }
    GnomeProxy afterCrash(stateFile(), DesktopUser::current());
    afterCrash.setOwnAddress("127.0.0.1", 9788);
    ASSERT_TRUE(run(afterCrash.cleanProxy()).ok());
    EXPECT_EQ(get("org.gnome.system.proxy mode"), "'none'");
    EXPECT_EQ(get("org.gnome.system.proxy.http port"), "0");
    EXPECT_EQ(get("org.gnome.system.proxy ignore-hosts"), "['localhost', 'corp.example']");
}

// Reads go through to the real gsettings, so the backend can remember the 'auto' mode. Writes fail
// with dconf's message on stderr.
TEST_F(GnomeProxyTest, AMissingOrFailingGsettingsLosesNothing)
{
    set("org.gnome.system.proxy mode", "'auto'");
    const QMap<QString, QString> before = snapshot();
    const QString realGsettings = CommandRunner::resolve("gsettings");
    GnomeProxy backend(stateFile(), DesktopUser::current());

    // gsettings that reads but cannot write: the earlier values are remembered, a failure is reported.
    const QString brokenBin = home.path() + "/broken-bin";
    QDir().mkpath(brokenBin);
    QFile script(brokenBin + "/gsettings");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The shim passes every non-set command on to the real binary, which is resolved before PATH
    // is changed so the shim cannot call itself.
    script.write(QStringLiteral("#!/bin/sh\nif [ \"$1\" = set ]; then echo 'failed to commit changes to dconf' >&2; exit 1; fi\n"
                                "exec %1 \"$@\"\n").arg(realGsettings).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray normalPath = qgetenv("PATH");
    // The shim directory goes first in PATH, so "gsettings" resolves to the shim.
    fakes.set("PATH", brokenBin.toUtf8() + ':' + normalPath);
    // The failure carries the tool's stderr. The state file already exists, so the earlier values
    // were saved before the first failing write. A cleanProxy through the same shim must fail and
    // keep that file.
    Status status = run(backend.setProxy(SystemProxy::Kind::Http, "127.0.0.1", 9788));
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().message.contains("failed to commit")) << status.error().message.toStdString();
    EXPECT_FALSE(run(backend.cleanProxy()).ok());
    EXPECT_TRUE(QFileInfo::exists(stateFile()));

    // No gsettings at all.
    fakes.set("PATH", QByteArray("/nonexistent"));
    // With no gsettings on PATH, cleaning fails with an error naming it. The remembered values
    // stay on disk for a later attempt.
    status = run(backend.cleanProxy());
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().message.contains("gsettings"));
    EXPECT_TRUE(QFileInfo::exists(stateFile()));

    // gsettings back: the user's settings come back whole.
    fakes.set("PATH", normalPath);
    // Once the real gsettings is reachable again, the same backend restores the 'auto' mode and
    // every other key from the file it kept.
    ASSERT_TRUE(run(backend.cleanProxy()).ok());
    EXPECT_EQ(snapshot(), before);
}

// DesktopProxy picks the GNOME backend whenever gsettings and its proxy schema are present. With
// nothing found it fails with UnsupportedProxy's standard message.
TEST_F(GnomeProxyTest, TheDesktopBackendPicksGnomeWhenItsSchemaIsThere)
{
    linuxdesktop::DesktopProxy desktop(stateFile(), DesktopUser::current());
    ASSERT_TRUE(run(desktop.setProxy(SystemProxy::Kind::Http, "127.0.0.1", 9788)).ok());
    EXPECT_EQ(get("org.gnome.system.proxy.http port"), "9788");

    fakes.set("PATH", QByteArray("/nonexistent"));
    linuxdesktop::DesktopProxy nothing(stateFile(), DesktopUser::current());
    const Status status = run(nothing.setProxy(SystemProxy::Kind::Http, "127.0.0.1", 9788));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, UnsupportedProxy::message());
}
