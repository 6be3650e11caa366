// Screen figures, measured on the real QML views and controllers in a window of this process:
//
//   screens_bench ping [nodes]         the node list's "Ping All" over local listeners (default
//                                      1,000, one listener per node): total time against measuring
//                                      the nodes one by one, and each node's figure against the
//                                      figure it shows when measured alone;
//   screens_bench connections [count] [new]
//                                      the live connections screen fed a snapshot of `count`
//                                      connections (default 5,000) every second, `new` of them
//                                      (default none) not in the snapshot before: CPU of this
//                                      process and the longest gap between frames while the list
//                                      is scrolled, against the same screen without the feed.
//
// Without arguments both run. Frame gaps are the times between QQuickWindow::frameSwapped
// signals; CPU is the process's user and system time (getrusage). The snapshots come from a
// second process (this program, "feed <count> <new>"), so their making is not counted. Besides the
// human-readable lines the program prints "result <name> <value>" lines for scripts/bench.sh.

#include "app/engine/clashservice.h"
#include "app/engine/configcontroller.h"
#include "app/connection/controllers.h"
#include "app/engine/corecontroller.h"
#include "app/base/dependencyregistry.h"
#include "app/screens/dialog/dialogcontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/screens/connect/connectcontroller.h"
#include "app/screens/connect/connectionlistmodel.h"
#include "app/screens/node/nodecontroller.h"
#include "app/screens/router.h"
#include "app/desktop/ui/qmltypes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#ifndef VORTA_BUILD_TYPE
// Lets the file build when no VORTA_BUILD_TYPE is passed in.
#define VORTA_BUILD_TYPE "unknown"
#endif

using namespace vorta;

namespace {

// Both proxy calls report success without touching the desktop's proxy.
class NoSystemProxy : public SystemProxy {
public:
    QCoro::Task<Status> setProxy(Kind, QString, int) override { co_return Status{}; }
    QCoro::Task<Status> cleanProxy() override { co_return Status{}; }
};

// getrusage splits user and system time into seconds and microseconds; both are summed with the
// microseconds scaled. For example, 1 s 250,000 µs user plus 0 s 500,000 µs system gives 1.75.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until `done` or the limit; wakes for every event, so a waiter sees an
// answer as soon as the loop has taken it in.
bool runUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;  // a wake-up now and then, for conditions no event announces
    tick.start(20);
    // WaitForMoreEvents blocks until something arrives. The 20 ms timer guarantees something does,
    // so `done` and the limit are checked at least that often. `done` is tested before the limit,
    // so a condition met on the last wake still returns true.
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Spins a nested event loop for `ms` milliseconds, so timers, sockets and frames keep being served
// while the caller waits.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns 0 for an empty list. Otherwise it returns the upper-middle element after sorting, which
// is the second of the three runs used here.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Records the gaps between swapped frames of a window.
class FrameGaps {
public:
    // The lambda runs in the emitting thread because of the direct connection. The first frame
    // only sets a starting point, since m_last is -1 until then. Gaps are nanoseconds turned into
    // milliseconds: frames at 0, 16 and 50 ms give a longest gap of 34 ms.
    explicit FrameGaps(QQuickWindow *window)
    {
        m_clock.start();
        m_connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_longest = std::max(m_longest, double(now - m_last) / 1e6);
            m_last = now;
            ++m_frames;
        }, Qt::DirectConnection);
    }
    // Disconnecting keeps the window from calling the lambda, which captures this, after the
    // object is gone.
    ~FrameGaps() { QObject::disconnect(m_connection); }
    double longest() const { return m_longest; }
    int frames() const { return m_frames; }

private:
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    double m_longest = 0;
    int m_frames = 0;
    QMetaObject::Connection m_connection;
};

// Scrolls a list view up and down a little every frame, as a user dragging through it would.
class Scroller {
public:
    // Every 16 ms contentY moves by 45 pixels; past either end the direction flips and y is
    // clamped. With contentHeight 1000 and height 740 the end is 260, so 250 + 45 clamps to 260
    // and the next step goes up. Content shorter than the view gives maxY 0, and the list stays at
    // the top.
    explicit Scroller(QQuickItem *list)
    {
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, [this, list] {
            // Reads and writes the item's properties by name, so `list` must expose contentHeight
            // and contentY.
            const qreal maxY = std::max<qreal>(0, list->property("contentHeight").toReal() - list->height());
            qreal y = list->property("contentY").toReal() + m_step;
            if (y > maxY || y < 0) {
                m_step = -m_step;
                y = std::clamp<qreal>(y, 0, maxY);
            }
            list->setProperty("contentY", y);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
    qreal m_step = 45;
};

// Listening sockets that nobody accepts from: the kernel completes every handshake, and the
// event loop of this process has nothing to do for them.
class Listeners {
public:
    // Binding to port 0 on loopback lets the kernel pick each port, which getsockname reads back.
    // A backlog of 512 lets that many handshakes wait unaccepted. Any failed call prints the error
    // and exits the whole program.
    explicit Listeners(int count)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 512) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
                std::perror("listener");
                std::exit(1);
            }
            m_fds.push_back(fd);
            m_ports.push_back(ntohs(address.sin_port));
        }
    }
    ~Listeners()
    {
        for (const int fd : m_fds)
            ::close(fd);
    }
    // Returns the port of the i-th listener; i must be below the count given to the constructor.
    quint16 port(int i) const { return m_ports[size_t(i)]; }

private:
    std::vector<int> m_fds;
    std::vector<quint16> m_ports;
};

// Holds one QML page in its own engine and window. Members are built in declaration order, engine
// first, and destroyed in reverse.
struct Screen {
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    QQuickItem *page = nullptr;

    // The page is created with its `controller` property already set, then parented into the
    // window's content item and sized to 400 by 740. If the component is not ready or creation
    // fails, the component's errors are printed and the program exits. After show, it waits up to
    // five seconds for the window to be exposed and continues either way.
    Screen(const QString &view, QObject *controller)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        window->resize(400, 740);
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Vorta/") + view));
        QVariantMap properties{{QStringLiteral("controller"), QVariant::fromValue(controller)}};
        if (component.isReady())
            page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
        if (!page) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        page->setParentItem(window->contentItem());
        page->setSize(QSizeF(400, 740));
        window->show();
        runUntil([this] { return window->isExposed(); }, 5000);
    }
    // The page is deleted here, before the window and engine members are destroyed.
    ~Screen() { delete page; }

    // Matches the object name on the page itself first, then among its QQuickItem descendants. A
    // missing item prints its name and exits.
    QQuickItem *find(const QString &name) const
    {
        QQuickItem *item = page->objectName() == name ? page : page->findChild<QQuickItem *>(name);
        if (!item) {
            std::fprintf(stderr, "no item %s on the screen\n", qPrintable(name));
            std::exit(1);
        }
        return item;
    }
};

// Writes one "result <name> <value>" line with three decimals, the form scripts/bench.sh reads.
void result(const char *name, double value)
{
    std::printf("result %s %.3f\n", name, value);
}

// ---- Ping All ----

// The whole milliseconds of a result text ("12ms"); -1 for "Error" or none.
int figureOf(const QString &text)
{
    // "12ms" has the suffix chopped, leaving "12", which gives 12. "Error" fails the suffix test,
    // and a bare "ms" or "1.5ms" fails toInt; all of these give -1.
    if (!text.endsWith(QLatin1String("ms")))
        return -1;
    bool ok = false;
    const int value = text.chopped(2).toInt(&ok);
    return ok ? value : -1;
}

int benchPing(int count, int runs)
{
    // One descriptor per listener and one per attempt in flight.
    rlimit limit{};
    // Raises the soft descriptor limit to the hard one, so the listeners and the sockets of the
    // pings fit.
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);

    const Listeners listeners(count);
    QList<NodeMode> nodes;
    for (int i = 0; i < count; ++i) {
        NodeMode node;
        // Ids start at 1, and pingResults is keyed by id: the node in row i has id i + 1.
        node.id = i + 1;
        node.name = QStringLiteral("香港 %1 | Trojan").arg(i + 1, 4, 10, QLatin1Char('0'));
        node.countryCode = QStringLiteral("hk");
        node.type = QStringLiteral("trojan");
        node.trafficRate = 1 + i % 3;
        node.leables = QStringLiteral("游戏 | 流媒体");
        node.onlineUsers = i % 40;
        node.host = QStringLiteral("127.0.0.1");
        // Each node points at its own loopback listener, so every attempt completes a handshake
        // without work in this process.
        node.port = listeners.port(i);
        nodes.append(node);
    }
    controllers().global().setNodes(nodes);
    Router::instance().push(QStringLiteral("/node"));
    auto &registry = DependencyRegistry::instance();
    // Any earlier NodeController is dropped and a factory registered, so the controller that find
    // returns comes from the factory after the node list was set.
    registry.remove<NodeController>();
    registry.lazyPut<NodeController>([] { return std::make_unique<NodeController>(); });
    NodeController *controller = registry.find<NodeController>();
    Screen screen(QStringLiteral("screens/node/NodeView.qml"), controller);
    // Waits up to 10 s for the controller to list every node, then 300 ms more so the first frames
    // are done before timing.
    runUntil([&] { return controller->nodesToDisplay().size() == count; }, 10000);
    runFor(300);

    const auto idle = [&] {
        const auto &pinging = controller->pinging();
        return std::none_of(pinging.cbegin(), pinging.cend(), [](bool on) { return on; });
    };
    // Figures are looked up by id (row + 1); a node with no result or a non-time text gets -1.
    const auto figures = [&] {
        std::vector<int> out(size_t(count), -1);
        for (int i = 0; i < count; ++i)
            out[size_t(i)] = figureOf(controller->pingResults().value(i + 1));
        return out;
    };

    // Each node alone, through its row's button, one after the other.
    QElapsedTimer wall;
    wall.start();
    // Each row is pinged through pingRow and awaited until its id has a result and nothing is in
    // flight, so attempts never overlap. The summed wall time is the one-by-one figure, and the
    // results become the per-node baselines.
    for (int row = 0; row < count; ++row) {
        controller->pingRow(row);
        if (!runUntil([&] { return controller->pingResults().contains(row + 1) && idle(); }, 10000)) {
            std::fprintf(stderr, "node %d was not measured alone\n", row + 1);
            return 1;
        }
    }
    const double oneByOneMs = double(wall.nsecsElapsed()) / 1e6;
    const std::vector<int> lone = figures();

    std::vector<double> totals;
    std::vector<double> outside;
    std::vector<double> worst;
    int errors = 0;
    // Each run pauses 200 ms, pings every node at once, and waits up to 60 s until no node is
    // still pinging.
    for (int run = 0; run < runs; ++run) {
        runFor(200);
        wall.restart();
        controller->pingAll();
        if (!runUntil(idle, 60000)) {
            std::fprintf(stderr, "Ping All did not finish\n");
            return 1;
        }
        totals.push_back(double(wall.nsecsElapsed()) / 1e6);
        const std::vector<int> together = figures();
        int off = 0;
        double deviation = 0;
        // A node missing a figure, alone or together, counts as an error and as outside. Otherwise
        // it is outside when the difference exceeds 15 % of its lone figure plus 1 ms. For
        // example, 20 ms alone allows 4 ms, so 25 ms together is outside and 23 ms is not.
        for (int i = 0; i < count; ++i) {
            if (together[size_t(i)] < 0 || lone[size_t(i)] < 0) {
                // Errors add up over all runs, not per run.
                ++errors;
                ++off;
                continue;
            }
            const double difference = std::abs(double(together[size_t(i)] - lone[size_t(i)]));
            deviation = std::max(deviation, difference);
            if (difference > 0.15 * lone[size_t(i)] + 1.0)
                ++off;
        }
        outside.push_back(off);
        worst.push_back(deviation);
    }
    // The largest lone figure; -1 entries only win when every node failed alone.
    const int loneMax = *std::max_element(lone.begin(), lone.end());
    std::printf("Ping All, %d nodes on %d local listeners (median of %d runs)\n", count, count, runs);
    std::printf("  total %.1f ms; one by one %.1f ms\n", median(totals), oneByOneMs);
    std::printf("  figures alone: at most %d ms; together: worst difference %.0f ms, %.0f outside 15 %% + 1 ms, %d Error\n",
                loneMax, median(worst), median(outside), errors);
    result("ping_all_total_ms", median(totals));
    result("ping_one_by_one_ms", oneByOneMs);
    result("ping_outside_count", median(outside));
    // Reports the worst run's count next to the median.
    result("ping_outside_worst", *std::max_element(outside.begin(), outside.end()));
    result("ping_worst_difference_ms", median(worst));
    result("ping_lone_max_ms", loneMax);
    result("ping_errors", errors);

    // Leaves the node route and drops the controller, so the next benchmark starts from the home
    // route.
    Router::instance().back();
    registry.remove<NodeController>();
    return 0;
}

// ---- live connections ----

// Round `round` of the stream: connections `round * fresh` to `round * fresh + connections`, so
// that each round the oldest `fresh` ones are gone and `fresh` new ones are listed last.
QString snapshotText(int connections, int round, int fresh)
{
    QString text = QStringLiteral(R"({"downloadTotal":%1,"uploadTotal":%2,"connections":[)").arg(round * 1000).arg(round * 100);
    for (int n = 0; n < connections; ++n) {
        const int i = round * fresh + n;
        // Puts commas only between entries, never before the first.
        if (n)
            text += QLatin1Char(',');
        text += QStringLiteral(
                    R"({"id":"c-%1-%2","speed":{"download":%3,"upload":12},"metadata":{"network":"tcp","type":"HTTP",)"
                    R"("sourceIP":"127.0.0.1","destinationIP":"93.184.%4.%5","sourcePort":"%6","destinationPort":"443",)"
                    R"("host":"host-%1.example.org","dnsMode":"normal","processPath":"/usr/bin/app"},"upload":%3,)"
                    R"("download":%7,"start":"2024-05-01T10:%8:%9.000000000+08:00","chains":["香港 01","proxy"],)"
                    R"("rule":"Match","rulePayload":""})")
                    .arg(i)
                    .arg(round % 3)
                    .arg(i * 7 + round)
                    .arg(i / 256 % 256)
                    .arg(i % 256)
                    .arg(40000 + i % 20000)
                    .arg(i * 31)
                    .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0'));
    }
    return text + QStringLiteral("]}");
}

// The child: a stand-in for the core's /connections stream. Prints its port, sends one snapshot
// to each new peer, and then one every <ms> after the line "rate <ms>" on standard input
// ("rate 0" stops).
int feed(int connections, int fresh)
{
    QWebSocketServer server(QStringLiteral("core"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    std::vector<QString> messages;
    // All three rounds are built before the event loop starts, so their making falls outside the
    // parent's timed windows.
    for (int round = 0; round < 3; ++round)
        messages.push_back(snapshotText(connections, round, fresh));
    QWebSocket *peer = nullptr;
    int round = 0;
    // Each new peer becomes the timer's target in place of the one before and gets round 0 at
    // once, which is the snapshot the parent waits for before measuring.
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        peer->sendTextMessage(messages[0]);
    });
    QTimer timer;
    // Each tick sends the next round, cycling 1, 2, 0, 1, and so on; nothing is sent before a peer
    // has connected.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (peer)
            peer->sendTextMessage(messages[size_t(++round) % messages.size()]);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    // Keeps partial lines in `pending` and acts on each full line. End of input or a read error
    // quits the feeder, which is how the parent stops it. "rate N" with N above 0 starts the timer
    // at that interval; 0 or an unreadable number stops it. Other lines are ignored.
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, got);
        while (pending.contains('\n')) {
            const QByteArray line = pending.left(pending.indexOf('\n')).trimmed();
            pending.remove(0, pending.indexOf('\n') + 1);
            if (line.startsWith("rate ")) {
                const int ms = line.mid(5).toInt();
                if (ms > 0)
                    timer.start(ms);
                else
                    timer.stop();
            }
        }
    });
    // Standard output is a pipe to the parent, so the port line is flushed at once for the
    // parent's waitForReadyRead to see it.
    std::printf("port %d\n", server.serverPort());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int benchConnections(int count, int fresh, int seconds, int runs)
{
    QProcess feeder;
    // The feeder is this same executable, started with "feed", the count and the number of fresh
    // connections.
    feeder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("feed"), QString::number(count), QString::number(fresh)});
    // Thirty seconds for the first output leaves the feeder time to build its three snapshots.
    if (!feeder.waitForStarted(5000) || !feeder.waitForReadyRead(30000)) {
        std::fprintf(stderr, "the snapshot feeder did not start\n");
        return 1;
    }
    const QByteArray portLine = feeder.readLine().trimmed();
    // A line not starting with "port " leaves port 0.
    const int port = portLine.startsWith("port ") ? portLine.mid(5).toInt() : 0;
    // Points the core controller's API at the feeder, replacing the address set in main.
    controllers().core().setApi(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("bench"));
    // Each rate change is a line on the feeder's standard input, with up to one second allowed for
    // it to be written.
    const auto setRate = [&](int ms) {
        feeder.write("rate " + QByteArray::number(ms) + "\n");
        feeder.waitForBytesWritten(1000);
    };

    Router::instance().push(QStringLiteral("/connect"));
    auto &registry = DependencyRegistry::instance();
    registry.remove<ConnectController>();
    registry.lazyPut<ConnectController>([] { return std::make_unique<ConnectController>(); });
    ConnectController *controller = registry.find<ConnectController>();
    Screen screen(QStringLiteral("screens/connect/ConnectView.qml"), controller);
    // The feeder sends round 0 as soon as the screen's socket connects, with no rate set yet. This
    // waits up to 30 s for exactly `count` rows.
    if (!runUntil([&] { return controller->connections()->rowCount() == count; }, 30000)) {
        std::fprintf(stderr, "the first snapshot did not arrive\n");
        return 1;
    }
    QQuickItem *list = screen.find(QStringLiteral("connectionList"));
    runFor(500);

    struct Window {
        double cpuPercent;
        double longestGap;
    };
    // Order matters: the scroller starts, 300 ms pass, the feed starts, and only then do frame
    // gaps and CPU start counting. CPU is 100 × CPU seconds over wall seconds, so 0.4 s over 5 s
    // gives 8 %. Afterwards the feed stops, the scroller goes, and 300 ms pass so the next window
    // starts quiet.
    const auto measure = [&](bool feeding, bool scrolling) {
        std::unique_ptr<Scroller> scroller;
        if (scrolling)
            scroller = std::make_unique<Scroller>(list);
        runFor(300);  // the first frames of a scroll are not the screen's steady state
        if (feeding)
            setRate(1000);
        FrameGaps gaps(screen.window.get());
        const double before = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(seconds * 1000);
        const Window figures{100.0 * (cpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9), gaps.longest()};
        if (feeding)
            setRate(0);
        scroller.reset();
        runFor(300);
        return figures;
    };

    std::vector<double> restingCpu, scrollGap, feedCpu, feedGap, feedScrollCpu;
    // Each run measures four windows in a fixed order: resting, scrolling without the feed, fed,
    // and fed while scrolling. From the first three, only the figure of interest is kept.
    for (int run = 0; run < runs; ++run) {
        restingCpu.push_back(measure(false, false).cpuPercent);
        scrollGap.push_back(measure(false, true).longestGap);
        feedCpu.push_back(measure(true, false).cpuPercent);
        const Window both = measure(true, true);
        feedGap.push_back(both.longestGap);
        feedScrollCpu.push_back(both.cpuPercent);
    }
    // Every snapshot holds exactly `count` entries, so any other row count after the last window
    // fails the exit status.
    const int rows = controller->connections()->rowCount();
    std::printf("live connections, %d per snapshot (%d new), one snapshot a second (median of %d runs of %d s)\n", count, fresh, runs,
                seconds);
    std::printf("  CPU: %.1f %% of a core fed, %.1f %% resting; %.1f %% fed while scrolling\n", median(feedCpu),
                median(restingCpu), median(feedScrollCpu));
    std::printf("  longest frame gap while scrolling: %.1f ms fed (worst %.1f), %.1f ms without the feed\n", median(feedGap),
                *std::max_element(feedGap.begin(), feedGap.end()), median(scrollGap));
    result("connections_cpu_percent", median(feedCpu));
    result("connections_resting_cpu_percent", median(restingCpu));
    result("connections_scrolling_cpu_percent", median(feedScrollCpu));
    result("connections_gap_ms", median(feedGap));
    result("connections_gap_worst_ms", *std::max_element(feedGap.begin(), feedGap.end()));
    result("connections_scroll_gap_ms", median(scrollGap));

    Router::instance().back();
    registry.remove<ConnectController>();
    // Closing the feeder's input makes its read return end of input and quit; if it has not exited
    // within five seconds, it is killed.
    feeder.closeWriteChannel();
    if (!feeder.waitForFinished(5000))
        feeder.kill();
    return rows == count ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    // Arguments are positional: mode, size, then the number of fresh connections. A missing or
    // unreadable number reads as 0.
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int size = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    const int fresh = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;
    // The feeder needs no window, so it starts with QCoreApplication before the platform and
    // renderer settings below. It uses 5,000 connections when size is not positive.
    if (mode == QLatin1String("feed")) {
        QCoreApplication app(argc, argv);
        return feed(size > 0 ? size : 5000, fresh);
    }

    // Both settings must come before QApplication: the offscreen platform unless QT_QPA_PLATFORM
    // is set, and the software renderer unless QT_QUICK_BACKEND names another.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QTemporaryDir home;
    // HOME and XDG_CONFIG_HOME point into a temporary folder that is removed when main returns.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QApplication app(argc, argv);
    std::printf("screens_bench (%s build, %s platform)\n", VORTA_BUILD_TYPE, qgetenv("QT_QPA_PLATFORM").constData());

    auto &registry = DependencyRegistry::instance();
    // Each controller is owned by the dependency registry and also reachable through
    // controllers(). The ClashService is built from the config and core registered just before it.
    controllers().setCore(registry.put(std::make_unique<CoreController>()));
    // A first API address; benchConnections replaces it with the feeder's.
    controllers().core().setApi(QStringLiteral("127.0.0.1:9"), QStringLiteral("bench"));
    controllers().setConfig(registry.put(std::make_unique<ConfigController>()));
    controllers().setService(registry.put(std::make_unique<ClashService>(controllers().config(), controllers().core())));
    controllers().setGlobal(registry.put(std::make_unique<GlobalController>(std::make_unique<NoSystemProxy>())));
    controllers().setDialog(registry.put(std::make_unique<DialogController>()));
    // QML types are registered before any view is loaded.
    registerQmlTypes();
    // The route stack starts at /home, so each benchmark's push and back return to it.
    Router::instance().replaceAll(QStringLiteral("/home"));

    int status = 0;
    // With no mode both benchmarks run at their defaults and size is ignored; a named mode uses
    // size when it is positive. Ping takes 3 runs. The connections benchmark takes 3 runs of
    // 5-second windows and only runs if ping succeeded.
    if (mode.isEmpty() || mode == QLatin1String("ping"))
        status |= benchPing(mode.isEmpty() || size <= 0 ? 1000 : size, 3);
    if (status == 0 && (mode.isEmpty() || mode == QLatin1String("connections")))
        status |= benchConnections(mode.isEmpty() || size <= 0 ? 5000 : size, fresh, 5, 3);

    // Destroys the registered controllers before the application object goes away.
    registry.clear();
    return status;
}
