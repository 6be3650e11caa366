// The platform's secure credential store through qtkeychain. Needs a Secret Service on the
// session bus (scripts/test.sh runs the suite with an unlocked throw-away gnome-keyring).
#include "app/settings/sharedpreferencesutil.h"
#include "app/platform/keychainsecurestore.h"
#include "support/coro.h"
#include "support/temphome.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// Why the Secret Service cannot be reached, or empty when it can.
QString secretServiceMissing()
{
    // Without a session bus address there is no bus to ask.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
    // Asks the bus daemon through dbus-send whether any connection owns the Secret Service name;
    // the printed reply holds "boolean true" when one does.
    QProcess query;
    const QStringList arguments{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                                QStringLiteral("string:org.freedesktop.secrets")};
    query.start(QStringLiteral("dbus-send"), arguments);
    // A query that runs past 5 s, crashes or exits non-zero counts as an unreachable bus.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return QStringLiteral("cannot ask the session bus (dbus-send failed)");
    if (!query.readAllStandardOutput().contains("boolean true"))
        return QStringLiteral("no Secret Service (org.freedesktop.secrets) on the session bus");
    return {};
}

class SecureStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips with the reason instead of failing when no Secret Service can be reached.
        const QString missing = secretServiceMissing();
        if (!missing.isEmpty())
            GTEST_SKIP() << "Secure store test skipped: " << missing.toStdString()
                         << " — run the suite through scripts/test.sh";
        // User-scope native settings files go under the temporary home, where the restart test
        // scans every file.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + QStringLiteral("/.config"));
    }
    void TearDown() override
    {
        // A skipped test wrote nothing, so only tests that ran remove the two entries under this
        // test's service name.
        if (!IsSkipped()) {
            KeychainSecureStore cleanup(service);
            run(cleanup.remove(QStringLiteral("token")));
            run(cleanup.remove(QStringLiteral("localUser")));
        }
    }

    TempHome home;
    // Naming the service after the process id keeps the entries of concurrent runs apart.
    const QString service = QStringLiteral("vorta-test-%1").arg(QCoreApplication::applicationPid());
};

}  // namespace

TEST_F(SecureStoreTest, EntriesRoundTripAndDisappear)
{
    KeychainSecureStore store(service);
    // A value with non-ASCII characters checks that text comes back from the store unchanged.
    const QString value = QStringLiteral("令牌-%1").arg(QCoreApplication::applicationPid());
    const auto written = run(store.write(QStringLiteral("token"), value));
    ASSERT_TRUE(written.ok()) << written.error.toStdString();

    const auto read = run(store.read(QStringLiteral("token")));
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.value, value);

    ASSERT_TRUE(run(store.remove(QStringLiteral("token"))).ok());
    // After removal, a read reports NotFound as its outcome rather than failing.
    EXPECT_EQ(run(store.read(QStringLiteral("token"))).outcome, SecureStoreReply::Outcome::NotFound);
    EXPECT_TRUE(run(store.remove(QStringLiteral("token"))).ok()) << "removing a missing entry is fine";
}

TEST_F(SecureStoreTest, CredentialsSurviveARestartAndStayOutOfThePreferenceFile)
{
    const QString token = QStringLiteral("tok-%1").arg(QCoreApplication::applicationPid());
    {
        SharedPreferencesUtil firstRun(std::make_unique<KeychainSecureStore>(service));
        run(firstRun.setString(QStringLiteral("token"), token));
        // An ordinary preference beside the token, so the flush writes a preference file for the
        // scan below to read.
        run(firstRun.setString(QStringLiteral("sysconfig"), QStringLiteral("{}")));
        run(firstRun.flush());
        EXPECT_TRUE(firstRun.secureStoreAvailable());
    }
    SharedPreferencesUtil nextRun(std::make_unique<KeychainSecureStore>(service));
    EXPECT_EQ(run(nextRun.getString(QStringLiteral("token"))), token);
    // Every file under the temporary home, preference files included, must lack the token's bytes.
    for (const QString &path : home.allFiles()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(token.toUtf8())) << path.toStdString();
    }
}
