// Connect and disconnect in user mode against the stand-in core: the time from the connect call
// to "连接成功" without the fixed pause before the traffic switch, and the time of a disconnect,
// each against its floor: the core's own requests for the same change (load the file, point the
// group at the node; load the start-up file) sent alone. Prints the median of several runs, and
// "result <name> <value>" lines for scripts/bench.sh. The desktop's proxy is left alone (a no-op
// backend). Usage: connection_bench [node count, default 500]

#include "app/engine/clashservice.h"
#include "app/settings/paths.h"
#include "app/engine/configcontroller.h"
#include "app/connection/controllers.h"
#include "app/i18n/i18n.h"
#include "app/engine/corecontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/engine/servicecontroller.h"
#include "app/connection/connectionservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#ifndef VORTA_BUILD_TYPE
// Lets the file build when no VORTA_BUILD_TYPE is passed in; the value only appears in the heading
// line.
#define VORTA_BUILD_TYPE "unknown"
#endif

using namespace vorta;
using Clock = std::chrono::steady_clock;

namespace {

// Seven runs per figure, so each median below is the element at index 3 after sorting.
constexpr int kRuns = 7;

// Reports success for both proxy calls and changes nothing, so connecting and disconnecting leave
// the desktop's proxy settings as they were.
class QuietProxy final : public SystemProxy {
public:
    QCoro::Task<Status> setProxy(Kind, QString, int) override { co_return Status{}; }
    QCoro::Task<Status> cleanProxy() override { co_return Status{}; }
};

// Runs a task to completion from ordinary code. A wrapping coroutine stores the result and quits a
// local event loop, which is spun until then.
template <typename T>
T finish(QCoro::Task<T> task)
{
    std::optional<T> value;
    QEventLoop loop;
    auto driver = [](QCoro::Task<T> inner, std::optional<T> &out, QEventLoop &done) -> QCoro::Task<void> {
        out.emplace(co_await std::move(inner));
        done.quit();
    }(std::move(task), value, loop);
    // The driver may already have finished by now, having set the value and called quit on a loop
    // that was not yet running. Entering exec then would wait for a quit that already happened, so
    // the loop is only entered while the value is still missing.
    if (!value)
        loop.exec();
    return std::move(*value);
}

// Works like the template above for tasks with no result, with a flag in place of the optional.
void finish(QCoro::Task<void> task)
{
    bool done = false;
    QEventLoop loop;
    auto driver = [](QCoro::Task<void> inner, bool &flag, QEventLoop &quit) -> QCoro::Task<void> {
        co_await std::move(inner);
        flag = true;
        quit.quit();
    }(std::move(task), done, loop);
    if (!done)
        loop.exec();
}

// Listening on port 0 lets the kernel pick an unused port. The server closes when it leaves scope,
// so the number is free again for the core to bind.
int freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Sorts a copy; for the seven runs used here it returns the fourth value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The nodes differ only in id, name and online users. The number in the name is padded to three
// digits, so node 7 ends in "007"; node 1 has 999 online users.
QList<NodeMode> nodes(int count)
{
    QList<NodeMode> list;
    for (int i = 1; i <= count; ++i) {
        NodeMode node;
        node.id = i;
        node.name = QStringLiteral("香港 %1").arg(i, 3, 10, QLatin1Char('0'));
        node.type = QStringLiteral("trojan");
        node.host = QStringLiteral("127.0.0.1");
        node.port = 443;
        node.passwd = QStringLiteral("d38fb172f6d10bee3ea7d1314b2bce85");
        node.countryCode = QStringLiteral("hk");
        node.onlineUsers = 1000 - i;
        list << node;
    }
    return list;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A missing argument gives 500. A zero, negative or unreadable one becomes 1 through std::max,
    // since toInt yields 0 for text it cannot read.
    const int nodeCount = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 500;
    std::printf("connection benchmark (%s build; %d nodes; median of %d runs)\n", VORTA_BUILD_TYPE, nodeCount, kRuns);

    // A private HOME and asset folder with the stand-in core as the core.
    QTemporaryDir home;
    // Both variables point into the temporary folder before any controller is built. QTemporaryDir
    // removes that folder when `home` goes out of scope at the end of main.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    const QString assets = home.path() + QStringLiteral("/assets");
    QDir().mkpath(assets + QStringLiteral("/bin"));
    QDir().mkpath(assets + QStringLiteral("/dep"));
    // Each data file gets its own name as content, so it exists and is not empty.
    for (const char *name : {"Country.mmdb", "geoip.dat", "geosite.dat"}) {
        QFile file(assets + QStringLiteral("/dep/") + QLatin1String(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(name);
    }
    // The core is a symbolic link to the binary named by VORTA_STANDIN_CORE at build time, placed
    // as bin/core-linux in the asset folder set just below.
    QFile::link(QStringLiteral(VORTA_STANDIN_CORE), assets + QStringLiteral("/bin/core-linux"));
    qputenv("VORTA_ASSETS_DIR", assets.toUtf8());

    ConfigController config;
    if (const Status ready = config.initConfig(); !ready) {
        std::fprintf(stderr, "settings: %s\n", qPrintable(ready.error().text()));
        return 1;
    }
    // Each freePort call releases its port, so two calls can return the same number; the loop
    // draws again until the API port differs from the mixed port.
    config.setClashCoreMixedPort(freePort());
    int apiPort = freePort();
    while (apiPort == config.clashCoreMixedPort())
        apiPort = freePort();
    config.setClashCoreApiPort(apiPort);
    CoreController core;
    GlobalController global(std::make_unique<QuietProxy>());
    // ClashService reaches the global controller through the callback passed to proxySwitchOf.
    ClashService clash(config, core, GlobalController::proxySwitchOf([&global] { return &global; }));
    ServiceController service(config, core, clash);
    global.followHost(clash);
    global.followHost(service);
    // The shared controllers() registry stores pointers to these stack objects; resetForTests at
    // the end clears them before the objects are destroyed.
    controllers().setConfig(&config);
    controllers().setCore(&core);
    controllers().setService(&clash);
    controllers().setGlobal(&global);
    controllers().setCcService(&service);
    finish(service.initConfig());
    global.setNodes(nodes(nodeCount));

    bool ok = true;
    // The status callback is ignored; success is judged from the global controller's status
    // message instead.
    ConnectionService connection(global, [](ConnectionStatus) {});
    finish(connection.coreInit());
    // Without a running core there is nothing to time, so the program stops here and prints the
    // global status message.
    if (clash.runningState() != RunningState::running) {
        std::fprintf(stderr, "the core did not start: %s\n", qPrintable(global.statusMessage()));
        return 1;
    }

    std::vector<double> connects;
    std::vector<double> disconnects;
    for (int i = 0; i < kRuns && ok; ++i) {
        auto start = Clock::now();
        finish(connection.startConnection());
        const double connectMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // The status line follows the desktop's language.
        if (global.statusMessage() != I18n::text("status_connected")) {
            std::fprintf(stderr, "connect failed: %s\n", qPrintable(global.errorMessage()));
            ok = false;
            break;
        }
        // The connect call includes the switchDelay pause before traffic is switched. Subtracting
        // it leaves only the work: a 1,350 ms call with a 1,000 ms delay records 350 ms.
        connects.push_back(connectMs - double(connection.switchDelay().count()));

        start = Clock::now();
        finish(connection.stopConnection());
        disconnects.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // A failed disconnect still records this run's time but stops further runs through `ok`.
        if (global.statusMessage() != I18n::text("status_disconnected")) {
            std::fprintf(stderr, "disconnect failed: %s\n", qPrintable(global.errorMessage()));
            ok = false;
        }
    }

    // The floor: the core's requests for the same changes, sent straight after each other.
    std::vector<double> connectFloors;
    std::vector<double> disconnectFloors;
    // The floor switches the "proxy" group to the node selected during the connection runs, or to
    // an empty name when none is selected.
    const QString nodeName = global.selectedNode() ? global.selectedNode()->name.value_or(QString()) : QString();
    for (int i = 0; i < kRuns && ok; ++i) {
        auto start = Clock::now();
        // Timed from loading the proxy configuration through the group switch: the core's side of
        // a connect without the controller's own work.
        const Status loaded = finish(core.changeConfig(Files::makeProxyConfig()));
        const bool switched = finish(core.fetchSetProxieGroup(QStringLiteral("proxy"), nodeName));
        connectFloors.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        // The disconnect floor is a single request, loading the start-up configuration back.
        const Status back = finish(core.changeConfig(Files::makeInitProxyConfig()));
        disconnectFloors.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // The replies are checked after both timings are recorded, so a refusal ends the loop only
        // after the current run.
        if (!loaded || !switched || !back) {
            std::fprintf(stderr, "the core refused a request of the floor\n");
            ok = false;
        }
    }

    // Figures print only when every connect, disconnect and floor request succeeded; otherwise
    // only the error lines appear and the exit status is 1.
    if (ok) {
        std::printf("  connect to \"连接成功\" (without the %lld ms pause): %8.1f ms   (the core's requests alone %.1f ms)\n",
                    static_cast<long long>(connection.switchDelay().count()), median(connects), median(connectFloors));
        std::printf("  disconnect to \"已断开连接\":                        %8.1f ms   (the core's request alone %.1f ms)\n",
                    median(disconnects), median(disconnectFloors));
        std::printf("result connect_ms %.3f\nresult connect_floor_ms %.3f\n", median(connects), median(connectFloors));
        std::printf("result disconnect_ms %.3f\nresult disconnect_floor_ms %.3f\n", median(disconnects),
                    median(disconnectFloors));
    }

    // The core is stopped and its process is given up to three seconds to exit before main
    // returns.
    finish(clash.stopClashCore());
    if (QProcess *process = clash.process(); process && process->state() != QProcess::NotRunning)
        process->waitForFinished(3000);
    // Clears the registry's pointers to config, core, clash, global and service, which are
    // destroyed when main returns.
    controllers().resetForTests();
    return ok ? 0 : 1;
}
