/*
 * Launches the built tarnlet binary in a throwaway home with its own config directory, assets, an
 * offscreen platform and an account URL nobody answers, then drives it with signals. The first
 * test sends SIGINT and then SIGTERM to separate runs. For each it checks exit code zero, the
 * announced exit line and core-linux killed before service-linux. The pkill calls, which are only
 * recorded, must target this uid. When the developer log is on, the step order is checked too. The
 * second test starts another instance while one runs and expects it to leave after raising the
 * first, and a third launch to start normally once the first has ended. In both tests, start-up
 * counts as far enough along once stdout shows the settings file path.
 */
#include "app/base/loghelper.h"

#include "support/childprocess.h"
#include "support/coro.h"
#include "support/temphome.h"
#include "support/testpaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vorta;

namespace {

// Writes content to path and fails the test if the file cannot be opened; an ASSERT in a void
// helper returns only from the helper, so the caller goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(content);
}

// Returns the non-empty lines of a file, or an empty list when it cannot be opened, which the
// tests read as no recorded calls.
QStringList lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

TEST(Tarnlet, TerminationSignalsRunTheExitSequenceAndEndWithStatusZero)
{
    struct Case {
        int signal;
        const char *line;
    };
    // Each case pairs a signal with the line the exit sequence must print on stdout for it.
    for (const Case c : {Case{SIGINT, "exit: sigint"}, Case{SIGTERM, "exit: sigterm"}}) {
        SCOPED_TRACE(c.line);
        test::TempHome home;
        const QString assets = home.makeAssets();
        // pkill only records: the exit sequence must not reach processes of other programs here.
        const QString killed = home.recordCommand(QStringLiteral("pkill"));
        // A port nobody serves: a privileged service of another run on this machine stays out of it.
        QDir().mkpath(home.configDir());
        writeFile(home.configDir() + QStringLiteral("/.version.json"),
                  R"({"serviceVersion":"1.0.0","coreVersion":"1.18.8","appVersion":"2.1.3"})");
        writeFile(home.configDir() + QStringLiteral("/.config.json"),
                  QStringLiteral(R"({"servicePort":%1})").arg(test::freePort()).toUtf8());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME and the XDG directories point into the temporary home, so settings, data and cache
        // written by the program land there and are removed with it.
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("VORTA_ASSETS_DIR"), assets);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The welcome screen asks the account service at once: nobody answers on this loopback port.
        environment.insert(QStringLiteral("VORTA_API_BASE_URL"), QStringLiteral("http://127.0.0.1:%1").arg(test::freePort()));
        // Removing the fallback URLs leaves only the unreachable base URL to try.
        environment.remove(QStringLiteral("VORTA_API_FALLBACK_URLS"));

        test::ChildProcess tarnlet;
        ASSERT_TRUE(tarnlet.start(test::binPath(QStringLiteral("tarnlet")), {}, environment));

        // The settings step prints where the GUI settings live: start-up has reached its second half.
        const QString settingsFile = home.configDir() + QStringLiteral("/.config.json");
        // Waits up to 30 s for the settings path on stdout; on a timeout both streams are printed
        // to show how far start-up got.
        ASSERT_FALSE(tarnlet.waitForLineContaining(settingsFile, std::chrono::seconds(30)).isEmpty())
            << qPrintable(tarnlet.allStdout()) << qPrintable(tarnlet.allStderr());
        EXPECT_TRUE(QFileInfo(home.configDir()).isDir());
        for (const char *name : {".config.json", ".version.json", "Country.mmdb", "geoip.dat", "geosite.dat"})
            EXPECT_TRUE(QFileInfo::exists(home.configDir() + QLatin1Char('/') + QLatin1String(name))) << name;

        tarnlet.signal(c.signal);
        ASSERT_TRUE(tarnlet.waitForExit(std::chrono::seconds(30))) << qPrintable(tarnlet.allStderr());
        EXPECT_EQ(tarnlet.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tarnlet.exitCode(), 0) << qPrintable(tarnlet.allStderr());

        const QStringList out = tarnlet.stdoutLines();
        // Kill lines are searched only from the announced exit line on, so nothing logged during
        // start-up can match.
        const qsizetype announced = out.indexOf(QString::fromLatin1(c.line));
        ASSERT_GE(announced, 0) << qPrintable(out.join(QLatin1Char('\n')));
        // Leftover core and service processes are killed by name, core first.
        const QStringList afterSignal = out.mid(announced);
        // Returns the index of the first line whose msg is "kill:  " (two spaces) followed by the
        // name and a closing quote, or -1; the quote stops a longer name that begins with the same
        // text from matching.
        const auto killLine = [&afterSignal](const QString &name) {
            for (qsizetype i = 0; i < afterSignal.size(); ++i) {
                if (afterSignal[i].contains(QStringLiteral("msg=\"kill:  ") + name + QLatin1Char('"')))
                    return i;
            }
            return qsizetype(-1);
        };
        const qsizetype coreKill = killLine(QStringLiteral("core-linux"));
        const qsizetype serviceKill = killLine(QStringLiteral("service-linux"));
        EXPECT_GE(coreKill, 0) << qPrintable(afterSignal.join(QLatin1Char('\n')));
        // Requiring the service line after the core line proves core-linux was killed first; a
        // missing service line is -1 and fails here as well.
        EXPECT_GT(serviceKill, coreKill);
        const QStringList killCalls = lines(killed);
        const QString user = QString::number(::getuid());
        // The recorded arguments must use -U with this uid and -x with the exact name, so the kill
        // is limited to this user's processes with that exact name.
        EXPECT_TRUE(killCalls.contains(QStringLiteral("-KILL -U %1 -x core-linux").arg(user)))
            << qPrintable(killCalls.join(QLatin1Char('|')));
        EXPECT_TRUE(killCalls.contains(QStringLiteral("-KILL -U %1 -x service-linux").arg(user)));

        // The step lines appear on stderr only when LogHelper is enabled, so their order is
        // checked only then.
        if (LogHelper::enabled()) {
            // The developer log shows the order of the steps.
            const QString err = tarnlet.allStderr();
            const qsizetype proxyOff = err.indexOf(QStringLiteral("exit: system proxy off"));
            const qsizetype coreStopped = err.indexOf(QStringLiteral("exit: core stopped"));
            const qsizetype trayGone = err.indexOf(QStringLiteral("exit: tray destroyed"));
            const qsizetype windowGone = err.indexOf(QStringLiteral("exit: window destroyed"));
            EXPECT_GE(proxyOff, 0) << qPrintable(err);
            // indexOf gives -1 for a missing line, so a lost later step makes one of these LT
            // checks fail instead of passing.
            EXPECT_LT(proxyOff, coreStopped);
            EXPECT_LT(coreStopped, trayGone);
            EXPECT_LT(trayGone, windowGone);
        }
    }
}

TEST(Tarnlet, ASecondLaunchRaisesTheFirstAndEndsWithoutTouchingAnything)
{
    test::TempHome home;
    const QString assets = home.makeAssets();
    // pkill is recorded here too, so the check below can show the second launch killed nothing.
    const QString killed = home.recordCommand(QStringLiteral("pkill"));
    QDir().mkpath(home.configDir());
    writeFile(home.configDir() + QStringLiteral("/.config.json"),
              QStringLiteral(R"({"servicePort":%1})").arg(test::freePort()).toUtf8());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORTA_ASSETS_DIR"), assets);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VORTA_API_BASE_URL"), QStringLiteral("http://127.0.0.1:%1").arg(test::freePort()));
    environment.remove(QStringLiteral("VORTA_API_FALLBACK_URLS"));

    test::ChildProcess first;
    ASSERT_TRUE(first.start(test::binPath(QStringLiteral("tarnlet")), {}, environment));
    const QString settingsFile = home.configDir() + QStringLiteral("/.config.json");
    ASSERT_FALSE(first.waitForLineContaining(settingsFile, std::chrono::seconds(30)).isEmpty())
        << qPrintable(first.allStdout()) << qPrintable(first.allStderr());
    // The path is printed just before the settings are saved; the version record is saved last.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(home.configDir() + QStringLiteral("/.version.json")); },
                                std::chrono::seconds(10)));
    // Because the version file is written last, the time taken here is final, and any later write
    // by the second launch would show as a change.
    const QDateTime settingsWritten = QFileInfo(settingsFile).lastModified();

    test::ChildProcess second;
    ASSERT_TRUE(second.start(test::binPath(QStringLiteral("tarnlet")), {}, environment));
    // The second launch must end by itself within 20 s with a normal exit and code 0.
    ASSERT_TRUE(second.waitForExit(std::chrono::seconds(20))) << qPrintable(second.allStderr());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.allStdout().contains(QStringLiteral("already running: its window was brought to the front")))
        << qPrintable(second.allStdout()) << qPrintable(second.allStderr());
    // Nothing of the first one's was touched: no settings written, nothing killed, it still runs.
    EXPECT_EQ(QFileInfo(settingsFile).lastModified(), settingsWritten);
    EXPECT_TRUE(lines(killed).isEmpty());
    EXPECT_TRUE(first.running());

    // SIGTERM ends the first instance normally, which must release its single-instance lock.
    first.signal(SIGTERM);
    ASSERT_TRUE(first.waitForExit(std::chrono::seconds(30)));
    EXPECT_EQ(first.exitCode(), 0);
    // The lock goes with its process: the next launch is the client again.
    test::ChildProcess third;
    ASSERT_TRUE(third.start(test::binPath(QStringLiteral("tarnlet")), {}, environment));
    // Printing the settings path shows the third launch went through start-up rather than finding
    // a running instance.
    EXPECT_FALSE(third.waitForLineContaining(settingsFile, std::chrono::seconds(30)).isEmpty());
    third.signal(SIGTERM);
    EXPECT_TRUE(third.waitForExit(std::chrono::seconds(30)));
}
