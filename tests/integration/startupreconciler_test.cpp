// Start-up after a run that ended without its exit sequence: its core is ended only when it
// still is that core, the user's own desktop proxy comes back, and a damaged journal stops
// nothing.

#include "integration/clientfixture.h"

#include "app/settings/networkjournal.h"
#include "app/settings/paths.h"
#include "app/platform/linux/procprocessinspector.h"
#include "app/connection/startupreconciler.h"
#include "app/platform/commandrunner.h"

#include <unistd.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// The gsettings schema and key pairs, separated by a space, that together make up the desktop
// proxy; desktopProxy reads them in this order, so two snapshots compare element by element.
const QStringList kProxyKeys{"org.gnome.system.proxy mode", "org.gnome.system.proxy ignore-hosts",
                             "org.gnome.system.proxy.http host", "org.gnome.system.proxy.http port",
                             "org.gnome.system.proxy.https host", "org.gnome.system.proxy.https port",
                             "org.gnome.system.proxy.socks host", "org.gnome.system.proxy.socks port"};

// Runs gsettings with the arguments, waits up to ten seconds and returns its trimmed standard
// output; failures are not reported, so callers only compare the text that came back.
QString gsettingsRun(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList desktopProxy()
{
    QStringList values;
    for (const QString &key : kProxyKeys)
        values << gsettingsRun(QStringList{QStringLiteral("get")} + key.split(QLatin1Char(' ')));
    return values;
}

class StartupRepair : public ClientFixture {
protected:
    // A core as a crashed run left it: running, with its start-up file, not a child of ours.
    void startLeftoverCore(ChildProcess &leftover)
    {
        // The init config is written first because the core is started with it through -f.
        ASSERT_TRUE(run(clash->makeInitConfig()).ok());
        ASSERT_TRUE(leftover.start(assets + QStringLiteral("/bin/core-linux"),
                                   {QStringLiteral("-d"), home.configDir(), QStringLiteral("-f"),
                                    Files::makeInitProxyConfig()}));
        // Waiting for the API line makes sure the core is fully up before the journal names it.
        ASSERT_FALSE(leftover.waitForLineContaining(QStringLiteral("RESTful API listening")).isEmpty());
    }

    // Builds the journal entry a run records for its core: pid, executable and start token as
    // ProcProcessInspector reads them for the live process, plus this user's uid; if the pid
    // cannot be read, the test fails and those fields stay empty.
    static JournalCore journalled(qint64 pid)
    {
        const auto identity = linuxdesktop::ProcProcessInspector::read(pid);
        EXPECT_TRUE(identity.has_value());
        JournalCore core;
        core.pid = pid;
        core.executable = identity ? identity->executable : QString();
        core.uid = ::getuid();
        core.startToken = identity ? identity->startToken : QString();
        return core;
    }

    void repair(GlobalController &state)
    {
        // Runs the reconciler on the given state and the fixture's cc until its task ends; done()
        // must be true afterwards, whatever it found.
        StartupReconciler reconciler(state, *cc);
        run(reconciler.run());
        EXPECT_TRUE(reconciler.done());
    }
};

}  // namespace

TEST_F(StartupRepair, ACoreLeftByACrashIsEndedButAPidThatIsNoLongerItIsLeftAlone)
{
    struct Case {
        const char *what;
        bool isCore;                                 // start a core, else another program
        std::function<void(JournalCore &)> tweak;    // what the journal says differs from it
        bool ended;
    };
    // Each case records an entry that differs from the live process in at most one field; the test
    // expects the process to be ended only for the untouched entry.
    const QList<Case> cases{
        {"the core itself", true, [](JournalCore &) {}, true},
        {"another program got the pid", false,
         [this](JournalCore &core) { core.executable = QFileInfo(assets + QStringLiteral("/bin/core-linux")).canonicalFilePath(); },
         false},
        {"a core started later under the same pid", true, [](JournalCore &core) { core.startToken += QStringLiteral("0"); },
         false},
        {"a core of another user", true, [](JournalCore &core) { core.uid = ::getuid() + 1; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess leftover;
        if (c.isCore)
            startLeftoverCore(leftover);
        else
            ASSERT_TRUE(leftover.start(QStringLiteral("sleep"), {QStringLiteral("60")}));
        // The identity is read from the live process before tweak runs, so the tweaked field is
        // the only mismatch.
        JournalCore core = journalled(leftover.pid());
        c.tweak(core);
        ASSERT_TRUE(global->journal().recordCore(core).ok());

        repair(*global);
        if (c.ended) {
            EXPECT_TRUE(leftover.waitForExit(std::chrono::seconds(10)));
        } else {
            // For the processes that must stay, a 300 ms spin gives any kill time to land before
            // running() is checked.
            spin(std::chrono::milliseconds(300));
            EXPECT_TRUE(leftover.running());
        }
        // The core entry must be gone from the journal in every case, whether the process was
        // ended or not.
        EXPECT_FALSE(global->journal().entry().core.has_value()) << "nothing is tried twice";
    }
}

TEST_F(StartupRepair, TheUsersOwnDesktopProxyComesBackAfterACrash)
{
    if (CommandRunner::resolve(QStringLiteral("gsettings")).isEmpty())
        GTEST_SKIP() << "gsettings is not installed";
    // These writes set a known manual proxy as the user's own; the snapshot taken right after them
    // is what repair must bring back.
    gsettingsRun({"set", "org.gnome.system.proxy", "mode", "'manual'"});
    gsettingsRun({"set", "org.gnome.system.proxy.http", "host", "'127.0.0.1'"});
    gsettingsRun({"set", "org.gnome.system.proxy.http", "port", "3128"});
    gsettingsRun({"set", "org.gnome.system.proxy", "ignore-hosts", "['localhost', 'corp.example']"});
    const QStringList users = desktopProxy();

    // Connected when the run was killed: the desktop points at its core.
    ASSERT_TRUE(run(global->openProxy()).ok());
    // openProxy has pointed the desktop at the core's mixed port, which shows the user's values
    // were overwritten before the run was cut short.
    ASSERT_EQ(gsettingsRun({"get", "org.gnome.system.proxy.http", "port"}), QString::number(mixedPort));

    // The next start: a new state, the journal and the backend's memory from disk.
    GlobalController next(SystemProxy::create(home.path() + QStringLiteral("/proxy-backup.json")));
    // A fresh controller reads the journal and this backup file the way the next start would, then
    // repairs.
    repair(next);
    EXPECT_EQ(desktopProxy(), users);
    // The journal flag is cleared once the user's values are back.
    EXPECT_FALSE(next.journal().entry().desktopProxyOn);
}

TEST_F(StartupRepair, ADamagedJournalStopsNothing)
{
    ChildProcess leftover;
    startLeftoverCore(leftover);
    const QString path = global->journal().path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The JSON stops in the middle of a string, so it cannot be parsed, yet it holds the pid of a
    // live core; repair must not act on it.
    file.write(QStringLiteral(R"({"core":{"pid":%1,"executable":"/)").arg(leftover.pid()).toUtf8());  // cut off
    file.close();

    repair(*global);
    EXPECT_TRUE(leftover.running()) << "a journal that cannot be read names no core";
}
