// The privileged service client against our service run unprivileged on a test port, and against
// a small recording server where the exact bytes on the wire matter.

#include "clientfixture.h"
#include "recordinghttpserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <unistd.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// Fixture for the service-client tests. It adds a recording HTTP server that a test can put in
// place of the service when the raw requests the client sends must be checked.
class ServiceControllerTest : public ClientFixture {
protected:
    // Points the client at the recording server instead of the service.
    void useRecorder() { setServicePort(recorder.port()); }

    // Expected arguments of the one privileged install command: the service port, then stop and
    // uninstall ahead of install and start. The test compares the whole list, so a change in order
    // or an extra argument fails it.
    QStringList installLine() const
    {
        return {QStringLiteral("-port"), QString::number(servicePort), QStringLiteral("stop"), QStringLiteral("uninstall"),
                QStringLiteral("install"), QStringLiteral("start")};
    }

    // Answers each path given to answer() with a fixed status and body, and keeps every request it
    // receives in arrival order. It only sees traffic after useRecorder() has moved the client's
    // port to it.
    RecordingHttpServer recorder;
};

TEST_F(ServiceControllerTest, ProbeFollowsTheServiceAndLeavesTheStateOnAForeignAnswer)
{
    EXPECT_EQ(cc->serviceAddress(), QStringLiteral("127.0.0.1:%1").arg(servicePort));

    // Nothing listens: user mode.
    EXPECT_FALSE(run(cc->isCanOperationService()));
    EXPECT_EQ(cc->serviceStatus(), RunningState::stoped);
    EXPECT_FALSE(cc->serviceEnabled());

    // A service left from an earlier run is found: service mode.
    startService();
    EXPECT_TRUE(run(cc->isCanOperationService()));
    EXPECT_EQ(cc->serviceStatus(), RunningState::running);
    EXPECT_TRUE(cc->serviceEnabled());

    // Something else answers on the port, without 200: not our service, but the state it had stays.
    recorder.answer("/info", 204);
    useRecorder();
    // A 204 from a foreign server fails the probe and clears serviceEnabled. serviceStatus still
    // holds running from the previous probe, so an unknown answer does not overwrite the known
    // state.
    EXPECT_FALSE(run(cc->isCanOperationService()));
    EXPECT_FALSE(cc->serviceEnabled());
    EXPECT_EQ(cc->serviceStatus(), RunningState::running);

    // Exactly one request reached the recorder, so the probe is a single POST with an empty body
    // and no retry.
    ASSERT_EQ(recorder.requests().size(), 1);
    const auto &info = recorder.requests().first();
    EXPECT_EQ(info.method, "POST");
    EXPECT_EQ(info.path, "/info");
    EXPECT_EQ(info.headers.value("user-agent"), "vorta-desk/0.0.1");
    EXPECT_TRUE(info.body.isEmpty());
}

TEST_F(ServiceControllerTest, RequestBodiesAreExactInBothRouteModes)
{
    recorder.answer("/start", 200, R"({"code":0,"msg":""})");
    useRecorder();
    const QString port = QString::number(mixedPort);
    const QByteArray bypass = ServiceController::bypassText().toUtf8();
    // The prefix holds eight entries. Eleven separators mean twelve entries in all, so four more
    // follow the part checked here.
    EXPECT_TRUE(bypass.startsWith("127.0.0.1, 192.168.0.0/16, 10.0.0.0/8, 172.16.0.0/12, 100.64.0.0/10, "
                                  "17.0.0.0/8, localhost, *.local, "));
    EXPECT_EQ(bypass.count(", "), 11);

    // System mode sends an empty dns_ip in both bodies. Tun mode sends one address when switching
    // on and a different one when switching off.
    const struct {
        bool tun;
        QByteArray onDns;
        QByteArray offDns;
    } cases[] = {{false, "", ""}, {true, "198.18.0.2", "223.5.5.5"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tun ? "tun" : "sys");
        run(global->TunProxySwitch(c.tun));
        EXPECT_TRUE(run(cc->fetchSetProxy(global->coreModes())).ok());
        EXPECT_TRUE(run(cc->fetchSetProxyStop(global->coreModes())).ok());
        // last() takes this iteration's request, because the previous case's requests stay in the
        // recorder.
        const auto on = recorder.requestsTo("/on").last();
        const auto off = recorder.requestsTo("/off").last();
        // The body is compared byte for byte, so key order and the lack of spaces are part of the
        // wire format. The http, https and socks ports all carry the same mixed port.
        EXPECT_EQ(on.body, QByteArray(R"({"http_port":)" + port.toUtf8() + R"(,"https_port":)" + port.toUtf8() +
                                      R"(,"socks_port":)" + port.toUtf8() + R"(,"bypass":")" + bypass +
                                      R"(","dns_ip":")" + c.onDns + R"(","dns_type":"","address":"127.0.0.1"})"));
        EXPECT_EQ(off.body, QByteArray(R"({"bypass":"","dns_ip":")" + c.offDns + R"("})"));
        for (const auto &request : {on, off}) {
            EXPECT_EQ(request.method, "POST");
            // The bodies are JSON, but each request is still labelled text/plain with a UTF-8
            // charset.
            EXPECT_EQ(request.headers.value("content-type"), "text/plain; charset=utf-8");
            EXPECT_EQ(request.headers.value("user-agent"), "vorta-desk/0.0.1");
        }
    }

    // "start" follows a "stop" and names the core beside the service and the start-up file.
    ASSERT_TRUE(run(cc->fetchStartInit()).ok());
    // fetchStartInit sends /stop with an empty body just before /start, so these are the last two
    // requests.
    const auto &all = recorder.requests();
    ASSERT_GE(all.size(), 2);
    EXPECT_EQ(all[all.size() - 2].path, "/stop");
    EXPECT_TRUE(all[all.size() - 2].body.isEmpty());
    const QJsonObject start = QJsonDocument::fromJson(all.last().body).object();
    // Checked on the raw bytes because parsed JSON loses key order. coreName must come first.
    EXPECT_EQ(all.last().body.left(12), QByteArray(R"({"coreName":)"));
    EXPECT_EQ(start["coreName"].toString(), assets + QStringLiteral("/bin/core-linux"));
    EXPECT_EQ(start["args"].toArray(),
              QJsonArray({"-d", home.configDir(), "-f", home.configDir() + QStringLiteral("/init_proxy.yaml")}));
}

TEST_F(ServiceControllerTest, StartRunsTheCoreAndStopEndsIt)
{
    startService();
    ASSERT_TRUE(run(cc->isCanOperationService()));

    const Status started = run(cc->fetchStartInit());
    // On failure, the message carries the service's stdout so the cause is visible in the test
    // log.
    ASSERT_TRUE(started.ok()) << started.error().text().toStdString() << service.allStdout().toStdString();
    EXPECT_EQ(cc->coreStatus(), RunningState::running);
    EXPECT_EQ(global->statusMessage(), QStringLiteral("服务模式初始化成功.."));
    // A successful start also makes the client's config selection point at init_proxy.yaml in the
    // config folder.
    EXPECT_EQ(config->selectedPath(), home.configDir() + QStringLiteral("/init_proxy.yaml"));
    // The core may not answer at the moment the start call returns, so the check polls until it
    // does.
    EXPECT_TRUE(waitUntil([this] { return coreAnswers(); }));
    EXPECT_FALSE(coreRunsNodeConfig());

    EXPECT_TRUE(run(cc->fetchStop()).ok());
    EXPECT_EQ(cc->coreStatus(), RunningState::stoped);
    EXPECT_FALSE(coreAnswers());
}

TEST_F(ServiceControllerTest, AnotherProgramOnOurPortsMovesTheServicesCoreToFreeOnes)
{
    startService();
    ASSERT_TRUE(run(cc->isCanOperationService()));
    // Another program listens where our core would: on the mixed port and on the controller's.
    QTcpServer mixedHolder, apiHolder;
    // Holding both ports before the start forces the start path to choose other ports.
    ASSERT_TRUE(mixedHolder.listen(QHostAddress::LocalHost, quint16(config->clashCoreMixedPort())));
    ASSERT_TRUE(apiHolder.listen(QHostAddress::LocalHost, quint16(config->clashCoreApiPort())));

    const Status started = run(cc->fetchStartInit());
    ASSERT_TRUE(started.ok()) << started.error().text().toStdString() << service.allStdout().toStdString();
    // The ports read back now differ from the held ones, so the start wrote the new ports into
    // config.
    EXPECT_NE(config->clashCoreMixedPort(), mixedHolder.serverPort());
    EXPECT_NE(config->clashCoreApiPort(), apiHolder.serverPort());
    // The core the service started answers our secret on the new controller port.
    EXPECT_TRUE(waitUntil([this] { return coreAnswers(); }));
    EXPECT_TRUE(run(cc->fetchStop()).ok());
}

TEST_F(ServiceControllerTest, StartTheServiceRefusesIsAFailedStart)
{
    startService();
    ASSERT_TRUE(run(cc->isCanOperationService()));
    // The configuration folder belongs to another user: the root core must not read it.
    ASSERT_EQ(::chown(QFile::encodeName(home.configDir()).constData(), 65534, 65534), 0);

    const Status started = run(cc->fetchStartInit());
    ASSERT_FALSE(started.ok());
    EXPECT_TRUE(started.error().message.contains(QStringLiteral("belongs to another user")))
        << started.error().message.toStdString();
    // A start the service refuses leaves the core in error rather than stoped, and nothing answers
    // afterwards.
    EXPECT_EQ(cc->coreStatus(), RunningState::error);
    EXPECT_EQ(global->statusMessage(), QStringLiteral("服务模式初始化失败.."));
    EXPECT_FALSE(coreAnswers());
}

TEST_F(ServiceControllerTest, EveryRequestCarriesTheTokenOnlyTheInstallingUserCanRead)
{
    useRecorder();
    // No token file: the request goes out without it (a service that ignores it keeps working).
    run(cc->isCanOperationService());
    QDir().mkpath(serviceState());
    QFile token(serviceState() + QStringLiteral("/token"));
    ASSERT_TRUE(token.open(QIODevice::WriteOnly));
    // The file ends in a newline, yet the expected header value does not, so the client trims the
    // file's content.
    token.write("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n");
    token.close();
    run(cc->isCanOperationService());
    run(cc->fetchSetProxy());
    const auto requests = recorder.requests();
    // Three requests: the probe without a token, then the probe and the set-proxy call with it.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_FALSE(requests[0].headers.contains("x-vorta-token"));
    for (const auto &request : requests.mid(1))
        EXPECT_EQ(request.headers.value("x-vorta-token"), "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
}

TEST_F(ServiceControllerTest, OnAndOffSwitchTheDesktopThroughTheService)
{
    startService();
    ASSERT_TRUE(run(cc->isCanOperationService()));
    // The mode before switching is saved, so switching off is checked as a restore of that mode,
    // not as a fixed value.
    const QString before = proxyMode();

    for (const bool tun : {false, true}) {
        SCOPED_TRACE(tun ? "tun" : "sys");
        run(global->TunProxySwitch(tun));
        const Status on = run(cc->fetchSetProxy(global->coreModes()));
        ASSERT_TRUE(on.ok()) << on.error().text().toStdString();
        EXPECT_EQ(proxyMode(), QStringLiteral("'manual'"));
        EXPECT_EQ(gsettings(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host")),
                  QStringLiteral("'127.0.0.1'"));
        EXPECT_EQ(gsettings(QStringLiteral("org.gnome.system.proxy.socks"), QStringLiteral("port")),
                  QString::number(mixedPort));
        const QString dns = QString::fromUtf8(QJsonDocument(fakes.state(QStringLiteral("resolvectl"))).toJson());
        // The address appears in the fake resolvectl state only in tun mode.
        EXPECT_EQ(dns.contains(QStringLiteral("198.18.0.2")), tun);

        const Status off = run(cc->fetchSetProxyStop(global->coreModes()));
        ASSERT_TRUE(off.ok()) << off.error().text().toStdString();
        EXPECT_EQ(proxyMode(), before);
        EXPECT_FALSE(QJsonDocument(fakes.state(QStringLiteral("resolvectl"))).toJson().contains("198.18.0.2"));
    }
    // None of it went through the client's own proxy backend.
    EXPECT_EQ(proxyCounts->sets, 0);
    EXPECT_EQ(proxyCounts->cleans, 0);
}

TEST_F(ServiceControllerTest, SwitchingOnInstallsTakesOverTheCoreAndStartsTwice)
{
    adminRunsServiceUnprivileged();
    // The client's own core is running before the switch, so the switch has to take it over.
    ASSERT_TRUE(run(clash->initClashCoreConfig()).ok());
    ASSERT_EQ(clash->runningState(), RunningState::running);
    statuses.clear();

    // Allows 60 seconds because one switch installs, waits for the service and starts the core.
    run(cc->serviceModeSwitch(true), std::chrono::seconds(60));

    ASSERT_EQ(admin->calls.size(), 1);
    EXPECT_EQ(admin->calls[0].executable, assets + QStringLiteral("/bin/service-linux"));
    EXPECT_EQ(admin->calls[0].arguments, installLine());
    EXPECT_EQ(cc->serviceStatus(), RunningState::running);
    EXPECT_TRUE(cc->serviceEnabled());
    EXPECT_EQ(cc->coreStatus(), RunningState::running);
    // The init status appears twice, so the core is started twice within one switch.
    EXPECT_EQ(countStatus(QStringLiteral("服务模式初始化...")), 2) << statuses.join(u'|').toStdString();
    EXPECT_EQ(statuses.first(), QStringLiteral("安装服务"));
    EXPECT_EQ(statuses.last(), QStringLiteral("服务模式初始化成功.."));
    // The client's own core gave way to the service's.
    EXPECT_EQ(clash->runningState(), RunningState::stoped);
    // runningState changes before the process has exited, so the test waits for NotRunning.
    EXPECT_TRUE(waitUntil([this] { return clash->process()->state() == QProcess::NotRunning; }));
    EXPECT_TRUE(coreAnswers());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();

    // Switching off removes the service and brings the client's own core back.
    statuses.clear();
    run(cc->serviceModeSwitch(false), std::chrono::seconds(60));
    ASSERT_EQ(admin->calls.size(), 2);
    // Removal passes only stop and uninstall, with no port argument.
    EXPECT_EQ(admin->calls[1].arguments, QStringList({QStringLiteral("stop"), QStringLiteral("uninstall")}));
    EXPECT_FALSE(service.running());
    EXPECT_EQ(cc->serviceStatus(), RunningState::stoped);
    EXPECT_FALSE(cc->serviceEnabled());
    EXPECT_EQ(clash->runningState(), RunningState::running);
    EXPECT_EQ(statuses.first(), QStringLiteral("卸载服务"));
    EXPECT_TRUE(coreAnswers());
}

TEST_F(ServiceControllerTest, RefusedPasswordLeavesTheModeAsItWas)
{
    // Every privileged call fails with exit code 126 and a dismissal text, as a refused password
    // would.
    admin->handler = [](QString, QStringList) -> QCoro::Task<ProcessResult> {
        co_return FakeAdminLauncher::failure(126, QStringLiteral("Error executing command as another user: Request dismissed\n"));
    };

    // Installing: stays in user mode, with the reason shown once, and no start is sent.
    run(cc->serviceModeSwitch(true));
    EXPECT_FALSE(cc->serviceEnabled());
    EXPECT_EQ(cc->serviceStatus(), RunningState::stoped);  // not stuck at "starting"
    // Exactly one error: the install-failure label followed by the command's output with its
    // trailing newline removed.
    EXPECT_EQ(errors, QStringList(QStringLiteral(
                          "安装服务失败: Error executing command as another user: Request dismissed")));
    // No init status means no start request was sent after the failed install.
    EXPECT_EQ(countStatus(QStringLiteral("服务模式初始化...")), 0);

    // Removing: the service stays installed and in use.
    startService();
    ASSERT_TRUE(run(cc->isCanOperationService()));
    run(cc->serviceModeSwitch(false));
    EXPECT_TRUE(cc->serviceEnabled());
    EXPECT_EQ(cc->serviceStatus(), RunningState::running);  // not stuck at "uninstall"
    EXPECT_EQ(errors.last(), QStringLiteral("卸载服务失败: Error executing command as another user: Request dismissed"));
    EXPECT_TRUE(service.running());
}

TEST_F(ServiceControllerTest, InstalledServiceThatNeverAnswersFailsTheInstallation)
{
    ServiceController::Pauses pauses = cc->pauses();
    // Shortened to one second so the test does not wait out the default. The error text quotes
    // this number.
    pauses.serviceWait = std::chrono::seconds(1);
    cc->setPauses(pauses);
    // The command succeeds, but no service comes up.
    admin->handler = [](QString, QStringList) -> QCoro::Task<ProcessResult> { co_return ProcessResult{true, false, 0, {}, {}}; };

    run(cc->serviceModeSwitch(true));
    EXPECT_FALSE(cc->serviceEnabled());
    EXPECT_EQ(cc->serviceStatus(), RunningState::stoped);
    ASSERT_EQ(errors.size(), 1);
    // The install is reported as failed with the timeout message, and the mode stays in user mode.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("安装服务失败: 服务已安装，但在 1 秒内没有响应"))) << errors[0].toStdString();
}

}  // namespace
