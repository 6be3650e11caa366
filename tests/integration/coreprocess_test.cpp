// Starting, switching and stopping the core process, against the stand-in core.

#include "integration/coreengine_fixture.h"

#include "app/settings/paths.h"

#include <QElapsedTimer>

using namespace vorta;
using namespace vorta::test;

namespace {
// The status line written once per poll while the core's API is not yet answering; the late-start
// test counts how often it appears.
const QString kWaiting = QStringLiteral("等待内核启动..");
}

TEST_F(CoreEngineTest, StartWaitsForACoreThatOpensLate)
{
    // The API of the started core stays closed for 3000 ms, so startCore has to keep polling, and
    // the elapsed-time check shows it did not report success early.
    setEnv("STANDIN_CORE_API_DELAY_MS", "3000");
    QElapsedTimer clock;
    clock.start();
    startCore();
    EXPECT_GE(clock.elapsed(), 3000);
    // One status line per poll, every 200 ms for about three seconds.
    EXPECT_GE(countStatus(kWaiting), 10);
    // The expected count is 3000 ms / 200 ms = 15 polls, and the 10 to 20 range leaves room for
    // timer and scheduling slack.
    EXPECT_LE(countStatus(kWaiting), 20);
    const QStringList expectedTail{QStringLiteral("重新加载内核成功,点击连接 "), QStringLiteral("启动内核成功...")};
    // mid(size - 2) takes the last two status lines, which must be exactly these two in this
    // order.
    EXPECT_EQ(m_statuses.mid(m_statuses.size() - 2), expectedTail);
    // The first status names the init file, so the start used Files::makeInitProxyConfig and not
    // the node file.
    EXPECT_EQ(m_statuses.first(), QStringLiteral("启动内核---") + Files::makeInitProxyConfig());
    EXPECT_EQ(m_statuses.at(1), QStringLiteral("启动内核初始化"));
    EXPECT_EQ(m_global->statusMessage(), QStringLiteral("启动内核成功..."));
    // The version and settings were read from the running core.
    EXPECT_FALSE(m_core->clashCoreVersion().version.isEmpty());
    EXPECT_EQ(m_core->clashCoreConfig().mixedPort, m_config->clashCoreMixedPort());
    EXPECT_EQ(m_core->proxyConfig().http, QStringLiteral("127.0.0.1:%1").arg(m_config->clashCoreMixedPort()));
}

TEST_F(CoreEngineTest, StartGivesUpOnACoreThatNeverAnswers)
{
    // The API delay of ten minutes is far beyond the 2 s start time-out, so only the time-out can
    // end the wait; the 6000 ms bound leaves slack above those 2 s.
    setEnv("STANDIN_CORE_API_DELAY_MS", "600000");
    m_service->setStartTimeout(std::chrono::seconds(2));
    QElapsedTimer clock;
    clock.start();
    // A time-out is a normal outcome, so it comes back as ok() holding false, not as an error
    // Result.
    const Result<bool> started = run(m_service->initClashCoreConfig());
    ASSERT_TRUE(started.ok());
    EXPECT_FALSE(*started);
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_EQ(m_service->runningState(), RunningState::error);
    EXPECT_TRUE(m_statuses.contains(QStringLiteral("内核启动超时，重新点击加速后尝试。")));
    EXPECT_EQ(m_statuses.last(), QStringLiteral("启动内核失败..."));
    // The process is left running; the next stop ends it.
    ASSERT_NE(m_service->process(), nullptr);
    EXPECT_EQ(m_service->process()->state(), QProcess::Running);
}

TEST_F(CoreEngineTest, CoreThatExitsWhileStartingEndsTheWaitAtOnce)
{
    // The core exits with code 1 after 500 ms while its API is still closed, so only the exit can
    // end the wait.
    setEnv("STANDIN_CORE_API_DELAY_MS", "600000");
    setEnv("STANDIN_CORE_EXIT_AFTER_MS", "500");
    setEnv("STANDIN_CORE_EXIT_CODE", "1");
    // startClashCore starts from the selected file, so the init file is written and selected
    // first.
    ASSERT_TRUE(run(m_service->makeInitConfig()).ok());
    m_config->setSelected(Files::makeInitProxyConfig());
    QElapsedTimer clock;
    clock.start();
    const Result<bool> started = run(m_service->startClashCore());
    ASSERT_TRUE(started.ok());
    EXPECT_FALSE(*started);
    EXPECT_LT(clock.elapsed(), 3000);  // not the 30 s time-out
    EXPECT_EQ(m_service->runningState(), RunningState::error);
    EXPECT_EQ(m_statuses.last(), QStringLiteral("启动内核错误,请重启点电脑测试"));
    // exitCode() keeps the code of the core that exited.
    EXPECT_EQ(m_service->exitCode(), 1);
}

TEST_F(CoreEngineTest, CoreThatRefusesItsFileFailsAtOnce)
{
    // The real core exits with code 1 when its start-up file does not parse.
    ASSERT_TRUE(run(m_service->makeInitConfig()).ok());
    // Appending to the written init file makes it one the core refuses, so the core exits almost
    // at once.
    QFile file(Files::makeInitProxyConfig());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("mode: sideways\n");
    file.close();
    m_config->setSelected(Files::makeInitProxyConfig());
    QElapsedTimer clock;
    clock.start();
    const Result<bool> started = run(m_service->startClashCore());
    ASSERT_TRUE(started.ok());
    EXPECT_FALSE(*started);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(m_statuses.last(), QStringLiteral("启动内核错误,请重启点电脑测试"));
}

TEST_F(CoreEngineTest, MissingExecutableFailsAtOnce)
{
    // With the executable gone, QProcess cannot start, and the failure must come back within a
    // second without any polling.
    removeCore();
    QElapsedTimer clock;
    clock.start();
    const Result<bool> started = run(m_service->initClashCoreConfig());
    ASSERT_TRUE(started.ok());
    EXPECT_FALSE(*started);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(m_service->runningState(), RunningState::error);
    EXPECT_TRUE(m_statuses.contains(QStringLiteral("启动内核错误")));
    EXPECT_EQ(m_statuses.last(), QStringLiteral("启动内核失败..."));
}

TEST_F(CoreEngineTest, StartWithoutAReadableConfigurationReachesTheCaller)
{
    // A selected file that does not exist makes startClashCore return an error Result, not false;
    // no process is created and the state stays stoped.
    m_config->setSelected(QStringLiteral("absent.yaml"));
    const Result<bool> started = run(m_service->startClashCore());
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(m_service->runningState(), RunningState::stoped);
    EXPECT_EQ(m_service->process(), nullptr);
}

TEST_F(CoreEngineTest, ReloadAndStopSwitchTheRunningCoreBetweenTheTwoFiles)
{
    // Records every API request, so the secret flag and the number of PUT /configs can be checked
    // at the end.
    logRequests();
    startCore();
    QList<NodeMode> nodes;
    NodeMode node;
    node.type = QStringLiteral("trojan");
    node.name = QStringLiteral("香港 01");
    node.host = QStringLiteral("hk.example.net");
    node.port = 443;
    nodes << node;
    // Writes the node file with one trojan node, which the reload then loads into the running
    // core.
    ASSERT_TRUE(run(m_service->saveConfigToFile(Files::makeProxyConfig(), nodes)).ok());

    const Status reloaded = run(m_service->reloadClashCore());
    ASSERT_TRUE(reloaded.ok()) << qPrintable(reloaded.error().text());
    EXPECT_EQ(m_config->selected(), Files::makeProxyConfig());
    EXPECT_EQ(m_statuses.last(), QStringLiteral("fetchReloadConfig") + m_config->clashCoreApiAddress() + QStringLiteral("..."));
    // The node file is loaded: its selector group exists.
    EXPECT_TRUE(run(m_core->fetchSetProxieGroup(QStringLiteral("proxy"), *node.name)));

    // stopClash loads the init file back, which has no "proxy" group, so the same selection fails
    // after it.
    const Status stopped = run(m_service->stopClash());
    ASSERT_TRUE(stopped.ok()) << qPrintable(stopped.error().text());
    EXPECT_FALSE(run(m_core->fetchSetProxieGroup(QStringLiteral("proxy"), *node.name)));
    EXPECT_EQ(m_service->runningState(), RunningState::running);  // the core keeps running
    // Every request carried the controller secret.
    EXPECT_TRUE(requests().filter(QStringLiteral("auth=no")).isEmpty()) << qPrintable(requests().join('\n'));
    // There are two PUT /configs: one from the reload and one from the stop.
    EXPECT_EQ(requests(QStringLiteral("PUT /configs")).size(), 2);
}

TEST_F(CoreEngineTest, ReloadAndStopLeaveAStoppedCoreAlone)
{
    logRequests();
    // With no core running, reload and stop only change the selected file; they send no request
    // and write no status.
    ASSERT_TRUE(run(m_service->reloadClashCore()).ok());
    EXPECT_EQ(m_config->selected(), Files::makeProxyConfig());
    ASSERT_TRUE(run(m_service->stopClash()).ok());
    EXPECT_EQ(m_config->selected(), Files::makeInitProxyConfig());
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_TRUE(m_statuses.isEmpty());
}

TEST_F(CoreEngineTest, RefusedReloadIsRetriedOnceAndThenReported)
{
    logRequests();
    // Every PUT /configs is answered with 400 and this text, and the reload error must pass the
    // core's text on to the caller.
    setEnv("STANDIN_CORE_STATUS", "PUT /configs=400:proxy 0: key 'cipher' missing");
    startCore();
    ASSERT_TRUE(run(m_service->saveConfigToFile(Files::makeProxyConfig(), {})).ok());
    const Status reloaded = run(m_service->reloadClashCore());
    ASSERT_FALSE(reloaded.ok());
    EXPECT_TRUE(reloaded.error().message.contains(QStringLiteral("key 'cipher' missing")));
    EXPECT_TRUE(m_statuses.contains(QStringLiteral("切换配置...")));
    EXPECT_EQ(m_statuses.last(), QStringLiteral("重新配置..."));
    // The count is 2 rounds × 5 attempts = 10 requests.
    EXPECT_EQ(requests(QStringLiteral("PUT /configs")).size(), 10);  // five attempts, twice
}

TEST_F(CoreEngineTest, StopEndsTheCoreAndClearsTheSystemProxy)
{
    startCore();
    QProcess *process = m_service->process();
    // Stopping ends the process and clears the system proxy exactly once, while the QProcess
    // handle stays in the service.
    run(m_service->stopClashCore());
    EXPECT_EQ(m_service->runningState(), RunningState::stoped);
    EXPECT_EQ(m_proxyCleans, 1);
    EXPECT_TRUE(waitUntil([process] { return process->state() == QProcess::NotRunning; }));
    EXPECT_EQ(m_service->process(), process);  // the handle stays
}

TEST_F(CoreEngineTest, StopWithoutACoreStillClearsTheSystemProxy)
{
    // Collects each state as it is emitted, so the order can be checked even when there is no
    // process.
    std::vector<RunningState> states;
    QObject::connect(m_service.get(), &ClashService::runningStateChanged,
                     [&] { states.push_back(m_service->runningState()); });
    run(m_service->stopClashCore());
    EXPECT_EQ(states, (std::vector<RunningState>{RunningState::stopping, RunningState::stoped}));
    EXPECT_EQ(m_proxyCleans, 1);
}

TEST_F(CoreEngineTest, SecondStartReplacesTheFirstCore)
{
    startCore();
    // The QPointer turns null if the first QProcess is deleted, so the wait below accepts deletion
    // as well as NotRunning.
    QPointer<QProcess> first = m_service->process();
    const Result<bool> again = run(m_service->startClashCore());
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(*again) << qPrintable(m_statuses.join('|'));
    EXPECT_NE(m_service->process(), first.data());
    // The old core made way: it cannot share the ports with the new one.
    EXPECT_TRUE(waitUntil([&] { return !first || first->state() == QProcess::NotRunning; }));
}

TEST_F(CoreEngineTest, CoreThatDiesWhileRunningIsNoLongerReportedRunning)
{
    startCore();
    // Killing the process from outside must be noticed by the service, which moves to error so
    // that clashServiceIsRuning returns false.
    m_service->process()->kill();
    EXPECT_TRUE(waitUntil([this] { return m_service->runningState() == RunningState::error; }));
    EXPECT_FALSE(m_service->clashServiceIsRuning());
}
