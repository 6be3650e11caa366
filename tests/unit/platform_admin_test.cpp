// Administrator rights and killing by name: the quoting rule, the AppleScript that reaches
// osascript, and the exact argument vectors of pkexec, bash and pkill (through recording fakes).

#include "app/platform/linux/pkexecadminlauncher.h"
#include "app/platform/pkillprocesskiller.h"
#include "app/platform/macos/adminscript.h"
#include "app/platform/macos/osascriptadminlauncher.h"
#include "app/platform/macos/psprocessinspector.h"
#include "support/coro.h"
#include "support/fakeenv.h"

#include <QJsonObject>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vorta;
using vorta::test::FakeEnv;

// The cases pin down quoteArgument. A word with no whitespace and no double quote passes
// unchanged. An empty word becomes a pair of double quotes. A word with any whitespace (tab,
// U+3000 and U+00A0 included) or a single quote is wrapped in double quotes. A word with double
// quotes but no single quote is wrapped in single quotes. A word with both gets double quotes
// around it, with each inner double quote backslash-escaped.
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
    // The streamed argument names the failing case in the gtest message, since several cases print
    // alike.
    for (const auto &c : cases)
        EXPECT_EQ(macos::quoteArgument(c.argument), c.quoted) << c.argument.toStdString();
    // quoteArguments quotes each word by the same rule and joins them with single spaces, so an
    // empty argument still keeps its own "" slot.
    EXPECT_EQ(macos::quoteArguments({QStringLiteral("-port"), QStringLiteral("a b"), QString()}),
              QStringLiteral("-port \"a b\" \"\""));
}

// FakeEnv records every command the launcher starts. Each case must produce exactly one call:
// osascript, -e, and the whole AppleScript as a single argument. The script is the quoted command
// line with its double quotes escaped, inside do shell script "..." with administrator privileges.
TEST(OsascriptAdminLauncher, HandsOsascriptTheScriptForEachArgumentShape)
{
    FakeEnv fakes;
    // A path without blanks, so in most cases the executable goes into the command line unquoted
    // and only the arguments vary.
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
    // One launcher serves every case. The calls are cleared per case, so calls[0] is always this
    // case's call.
    macos::OsascriptAdminLauncher launcher;
    for (const auto &c : cases) {
        fakes.clearCalls();
        // run drives the coroutine that runAsAdmin returns to completion and hands back its
        // ProcessResult.
        const ProcessResult result = vorta::test::run(launcher.runAsAdmin(c.executable, c.arguments));
        EXPECT_TRUE(result.succeeded());
        const QList<QStringList> calls = fakes.calls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0], (QStringList{QStringLiteral("osascript"), QStringLiteral("-e"), c.script}))
            << c.arguments.join(QLatin1Char('|')).toStdString();
    }
}

// A refused password prompt looks like a failed osascript. The result must still report started,
// with exit code 1 and the fake's stderr text, rather than a process that never ran.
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

// pkexec gets the executable and each argument as separate vector elements. "a b; rm x" stays one
// element with no quoting, because no shell sits between pkexec and the service.
TEST(PkexecAdminLauncher, PassesTheArgumentsAsAVector)
{
    FakeEnv fakes;
    linuxdesktop::PkexecAdminLauncher launcher;
    const QStringList arguments{QStringLiteral("-port"), QStringLiteral("9899"), QStringLiteral("a b; rm x")};
    vorta::test::run(launcher.runAsAdmin(QStringLiteral("/opt/vorta/service-linux"), arguments));
    EXPECT_EQ(fakes.calls(), (QList<QStringList>{{QStringLiteral("pkexec"), QStringLiteral("/opt/vorta/service-linux"),
                                                  QStringLiteral("-port"), QStringLiteral("9899"), QStringLiteral("a b; rm x")}}));
}

// Both killers send -KILL and limit pkill to the real user's uid with -U. The name has to fit the
// length given to the constructor to be matched exactly with -x. vorta-linux-amd64 has 17
// characters, more than the 15 given to linuxKiller. It is therefore matched with -f against the
// full command line instead.
TEST(ProcessKiller, EndsOnlyThisUsersProcessesOfExactlyThatExecutable)
{
    FakeEnv fakes;
    // pkill's -U takes the uid as a decimal string, so the expected vectors compare against
    // getuid() formatted the same way.
    const QString user = QString::number(::getuid());
    PkillProcessKiller macosKiller(16);
    PkillProcessKiller linuxKiller(15);
    vorta::test::run(macosKiller.killProcess(QStringLiteral("core-darwin")));
    vorta::test::run(linuxKiller.killProcess(QStringLiteral("core-linux")));
    // Longer than the name the kernel keeps: the command's first word must be that executable.
    vorta::test::run(linuxKiller.killProcess(QStringLiteral("vorta-linux-amd64")));
    // The -f pattern accepts a first word that is the bare name or any path ending in /name,
    // followed by a space or the end. That keeps vorta-linux-amd64-old or a mere argument
    // mentioning the name from matching.
    EXPECT_EQ(fakes.calls(), (QList<QStringList>{
                                 {"pkill", "-KILL", "-U", user, "-x", "core-darwin"},
                                 {"pkill", "-KILL", "-U", user, "-x", "core-linux"},
                                 {"pkill", "-KILL", "-U", user, "-f", "^([^ ]*/)?vorta-linux-amd64( |$)"},
                             }));

    // Names that are not plain executable names never reach pkill.
    fakes.clearCalls();
    // Shell syntax, a blank, a regex, a leading dash that pkill would read as an option, and the
    // empty name are all refused. None of them may produce any recorded call.
    for (const QString &name : {QStringLiteral("core; rm -rf ~"), QStringLiteral("$(id)"), QStringLiteral("a b"),
                                QStringLiteral(".*"), QStringLiteral("-x"), QString()})
        vorta::test::run(linuxKiller.killProcess(name));
    EXPECT_TRUE(fakes.calls().isEmpty());
}

// The fake ps serves lines from its state, keyed by pid. The inspector asks for uid, lstart and
// comm with empty headers, so each line splits into the uid, the five-word lstart date kept whole
// as startToken, and the rest as the executable path.
TEST(ProcessInspector, MacosReadsOwnerStartAndExecutableFromPs)
{
    FakeEnv fakes;
    fakes.setState("ps", QJsonObject{{"processes", QJsonObject{
        {"4242", "  501 Wed Dec 16 19:40:01 2026     /Applications/Vorta.app/Contents/core-darwin"},
        {"77", "garbage"}}}});
    macos::PsProcessInspector inspector;
    const auto found = vorta::test::run(inspector.identify(4242));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, 4242);
    EXPECT_EQ(found->uid, 501u);
    EXPECT_EQ(found->startToken, QStringLiteral("Wed Dec 16 19:40:01 2026"));
    EXPECT_EQ(found->executable, QStringLiteral("/Applications/Vorta.app/Contents/core-darwin"));
    EXPECT_EQ(fakes.calls().first(), (QStringList{"ps", "-o", "uid=,lstart=,comm=", "-p", "4242"}));

    // No such process, or a line of another shape: nobody to end.
    EXPECT_FALSE(vorta::test::run(inspector.identify(9999)).has_value());
    EXPECT_FALSE(vorta::test::run(inspector.identify(77)).has_value());
    // Pid 0 is refused before ps runs. Only 4242, 9999 and 77 reach ps, hence exactly three calls.
    EXPECT_FALSE(vorta::test::run(inspector.identify(0)).has_value());
    EXPECT_EQ(fakes.calls().size(), 3) << "no call for pid 0";
}
