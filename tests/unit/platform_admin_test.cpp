// Administrator rights and killing by name: the quoting rule, the AppleScript that reaches
// osascript, and the exact argument vectors of pkexec, bash and pkill (through recording fakes).

#include "app/platform/linux/pkexecadminlauncher.h"
#include "app/platform/linux/pkillprocesskiller.h"
#include "app/platform/macos/adminscript.h"
#include "app/platform/macos/osascriptadminlauncher.h"
#include "app/platform/macos/psprocesskiller.h"
#include "support/coro.h"
#include "support/fakeenv.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace vorta;
using vorta::test::FakeEnv;

TEST(AdminQuoting, FollowsTheArgumentRule)
{
    const struct {
        QString argument;
        QString quoted;
    } cases[] = {
        {QString(), QStringLiteral("\"\"")},
        {QStringLiteral("-port"), QStringLiteral("-port")},
        {QStringLiteral("9899"), QStringLiteral("9899")},
        {QStringLiteral("install"), QStringLiteral("install")},
        {QStringLiteral("a b"), QStringLiteral("\"a b\"")},
        {QStringLiteral("tab\there"), QStringLiteral("\"tab\there\"")},
        {QStringLiteral("ideographic\u3000space"), QStringLiteral("\"ideographic\u3000space\"")},
        {QStringLiteral("nbsp\u00a0x"), QStringLiteral("\"nbsp\u00a0x\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("'say \"hi\"'")},
        {QStringLiteral("it's"), QStringLiteral("\"it's\"")},
        {QStringLiteral("it's \"so\""), QStringLiteral("\"it's \\\"so\\\"\"")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(macos::quoteArgument(c.argument), c.quoted) << c.argument.toStdString();
    EXPECT_EQ(macos::quoteArguments({QStringLiteral("-port"), QStringLiteral("a b"), QString()}),
              QStringLiteral("-port \"a b\" \"\""));
}

TEST(OsascriptAdminLauncher, HandsOsascriptTheScriptForEachArgumentShape)
{
    FakeEnv fakes;
    const QString exe = QStringLiteral("/Applications/Vorta.app/Contents/bin/service-darwin");
    const struct {
        QString executable;
        QStringList arguments;
        QString script;
    } cases[] = {
        // The install command line: plain words stay as they are.
        {exe,
         {QStringLiteral("-port"), QStringLiteral("9899"), QStringLiteral("stop"), QStringLiteral("uninstall"),
          QStringLiteral("install"), QStringLiteral("start")},
         QStringLiteral("do shell script \"%1 -port 9899 stop uninstall install start\" with administrator privileges").arg(exe)},
        // The rule's double quotes become escaped inside the AppleScript string.
        {exe, {QStringLiteral("a b")}, QStringLiteral("do shell script \"%1 \\\"a b\\\"\" with administrator privileges").arg(exe)},
        {exe, {QString()}, QStringLiteral("do shell script \"%1 \\\"\\\"\" with administrator privileges").arg(exe)},
        {exe, {QStringLiteral("say \"hi\"")},
         QStringLiteral("do shell script \"%1 'say \\\"hi\\\"'\" with administrator privileges").arg(exe)},
        {exe, {QStringLiteral("it's")}, QStringLiteral("do shell script \"%1 \\\"it's\\\"\" with administrator privileges").arg(exe)},
        // Shell syntax that the rule would hand to a root shell is single-quoted instead.
        {exe, {QStringLiteral("$(id)")}, QStringLiteral("do shell script \"%1 '$(id)'\" with administrator privileges").arg(exe)},
        {exe, {QStringLiteral("a;b")}, QStringLiteral("do shell script \"%1 'a;b'\" with administrator privileges").arg(exe)},
        {exe, {QStringLiteral("it's $HOME")},
         QStringLiteral("do shell script \"%1 'it'\\\\''s $HOME'\" with administrator privileges").arg(exe)},
        // An executable path with a blank is quoted like any other word.
        {QStringLiteral("/Applications/My Vorta.app/service-darwin"), {QStringLiteral("stop")},
         QStringLiteral("do shell script \"\\\"/Applications/My Vorta.app/service-darwin\\\" stop\" with administrator privileges")},
    };
    macos::OsascriptAdminLauncher launcher;
    for (const auto &c : cases) {
        fakes.clearCalls();
        const ProcessResult result = vorta::test::run(launcher.runAsAdmin(c.executable, c.arguments));
        EXPECT_TRUE(result.succeeded());
        const QList<QStringList> calls = fakes.calls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0], (QStringList{QStringLiteral("osascript"), QStringLiteral("-e"), c.script}))
            << c.arguments.join(QLatin1Char('|')).toStdString();
    }
}

TEST(OsascriptAdminLauncher, ReportsARefusedPromptThroughTheResult)
{
    FakeEnv fakes;
    fakes.fail(QStringLiteral("osascript"));
    macos::OsascriptAdminLauncher launcher;
    const ProcessResult result = vorta::test::run(launcher.runAsAdmin(QStringLiteral("/x/service-darwin"), {QStringLiteral("stop")}));
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.stdErr.contains(QStringLiteral("simulated failure")));
}

TEST(PkexecAdminLauncher, PassesTheArgumentsAsAVector)
{
    FakeEnv fakes;
    linuxdesktop::PkexecAdminLauncher launcher;
    const QStringList arguments{QStringLiteral("-port"), QStringLiteral("9899"), QStringLiteral("a b; rm x")};
    vorta::test::run(launcher.runAsAdmin(QStringLiteral("/opt/vorta/service-linux"), arguments));
    EXPECT_EQ(fakes.calls(), (QList<QStringList>{{QStringLiteral("pkexec"), QStringLiteral("/opt/vorta/service-linux"),
                                                  QStringLiteral("-port"), QStringLiteral("9899"), QStringLiteral("a b; rm x")}}));
}

TEST(ProcessKiller, RunsThePipelineOnMacosAndPkillOnLinux)
{
    FakeEnv fakes;
    macos::PsProcessKiller ps;
    vorta::test::run(ps.killProcess(QStringLiteral("core-darwin")));
    linuxdesktop::PkillProcessKiller pkill;
    vorta::test::run(pkill.killProcess(QStringLiteral("core-linux")));
    EXPECT_EQ(fakes.calls(),
              (QList<QStringList>{
                  {QStringLiteral("bash"), QStringLiteral("-c"),
                   QStringLiteral("ps -ef | grep core-darwin | grep -v grep | awk '{print $2}' | xargs kill -9")},
                  {QStringLiteral("pkill"), QStringLiteral("-KILL"), QStringLiteral("-x"), QStringLiteral("-U"),
                   QString::number(::getuid()), QStringLiteral("core-linux")}}));
}

TEST(ProcessKiller, RefusesNamesThatAreNotPlainExecutableNames)
{
    FakeEnv fakes;
    macos::PsProcessKiller ps;
    for (const QString &name : {QStringLiteral("core; rm -rf ~"), QStringLiteral("$(id)"), QStringLiteral("a b"), QString()})
        vorta::test::run(ps.killProcess(name));
    EXPECT_TRUE(fakes.calls().isEmpty());
    EXPECT_TRUE(macos::PsProcessKiller::isAcceptedName(QStringLiteral("service-darwin")));
    EXPECT_TRUE(macos::PsProcessKiller::isAcceptedName(QStringLiteral("core_1.2-x")));
}
