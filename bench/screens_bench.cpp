// Screen figures, measured on the real QML views in an offscreen window:
//   1. the node list with 5,000 nodes while "Ping All" measures them against local listeners and
//      the list is scrolled: frame gaps, process CPU time, time until every row has its result;
//   2. measurements of one listener taken together (as "Ping All" takes them) against alone;
//   3. the live connections screen fed snapshots of 5,000 connections while it is scrolled.
// Frame gaps are the times between QQuickWindow::frameSwapped signals.

#include "app/clash/service/clashservice.h"
#include "app/controller/configcontroller.h"
#include "app/controller/controllers.h"
#include "app/controller/corecontroller.h"
#include "app/controller/dependencyregistry.h"
#include "app/controller/dialogcontroller.h"
#include "app/controller/globalcontroller.h"
#include "app/modules/connect/controllers/connectcontroller.h"
#include "app/modules/node/controllers/nodecontroller.h"
#include "app/modules/node/controllers/tcpprobe.h"
#include "app/modules/node/controllers/tcpprobequeue.h"
#include "app/routes/router.h"
#include "app/ui/qmltypes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <vector>

#ifndef VORTA_BUILD_TYPE
#define VORTA_BUILD_TYPE "unknown"
#endif

using namespace vorta;

namespace {

class NoSystemProxy : public SystemProxy {
public:
    QCoro::Task<Status> setProxy(Kind, QString, int) override { co_return Status{}; }
    QCoro::Task<Status> cleanProxy() override { co_return Status{}; }
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void spinUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

// Records the gaps between swapped frames of a window.
class FrameGaps {
public:
    explicit FrameGaps(QQuickWindow *window)
    {
        m_clock.start();
        m_connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_gaps.push_back(double(now - m_last) / 1e6);
            m_last = now;
        }, Qt::DirectConnection);
    }
    ~FrameGaps() { QObject::disconnect(m_connection); }

    void print(const char *what) const
    {
        const auto over = std::count_if(m_gaps.begin(), m_gaps.end(), [](double gap) { return gap > 50; });
        std::printf("  %-34s frames %5zu   gap median %6.1f ms   p99 %6.1f ms   max %6.1f ms   >50 ms: %ld\n", what,
                    m_gaps.size() + 1, percentile(m_gaps, 0.5), percentile(m_gaps, 0.99),
                    m_gaps.empty() ? 0.0 : *std::max_element(m_gaps.begin(), m_gaps.end()), long(over));
    }

private:
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    std::vector<double> m_gaps;
    QMetaObject::Connection m_connection;
};

// Scrolls a list view up and down a little every frame, as a user dragging through it would.
class Scroller {
public:
    explicit Scroller(QQuickItem *list)
    {
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, [this, list] {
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

// Local listeners that accept and drop every connection.
class Listeners {
public:
    explicit Listeners(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto server = std::make_unique<QTcpServer>();
            server->listen(QHostAddress::LocalHost, 0);
            QTcpServer *raw = server.get();
            QObject::connect(raw, &QTcpServer::newConnection, [raw] {
                while (QTcpSocket *peer = raw->nextPendingConnection())
                    peer->deleteLater();
            });
            m_servers.push_back(std::move(server));
        }
    }
    quint16 port(int i) const { return m_servers[size_t(i) % m_servers.size()]->serverPort(); }

private:
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
};

struct Screen {
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    QQuickItem *page = nullptr;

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
        spinUntil([this] { return window->isExposed(); }, 5000);
    }
    ~Screen() { delete page; }

    QQuickItem *find(const QString &name) const { return window->contentItem()->findChild<QQuickItem *>(name); }
};

// ---- 1. node list ----

void benchNodeList(const Listeners &listeners)
{
    QList<NodeMode> nodes;
    for (int i = 0; i < 5000; ++i) {
        NodeMode node;
        node.id = i + 1;
        node.name = QStringLiteral("香港 %1 | Trojan").arg(i + 1, 4, 10, QLatin1Char('0'));
        node.countryCode = QStringLiteral("hk");
        node.type = QStringLiteral("trojan");
        node.trafficRate = 1 + i % 3;
        node.leables = QStringLiteral("游戏 | 流媒体");
        node.onlineUsers = i % 40;
        node.host = QStringLiteral("127.0.0.1");
        node.port = listeners.port(i);
        nodes.append(node);
    }
    controllers().global().setNodes(nodes);
    Router::instance().push(QStringLiteral("/node"));
    auto &registry = DependencyRegistry::instance();
    registry.remove<NodeController>();
    registry.lazyPut<NodeController>([] { return std::make_unique<NodeController>(); });
    NodeController *controller = registry.find<NodeController>();
    Screen screen(QStringLiteral("modules/node/views/NodeView.qml"), controller);
    spinUntil([&] { return controller->nodesToDisplay().size() == 5000; }, 5000);
    QQuickItem *list = screen.find(QStringLiteral("nodeList"));

    std::printf("node list, 5,000 nodes on %d local listeners\n", 50);
    {
        FrameGaps gaps(screen.window.get());
        Scroller scroller(list);
        spinUntil([] { return false; }, 2000);
        gaps.print("scrolling, idle");
    }
    {
        FrameGaps gaps(screen.window.get());
        Scroller scroller(list);
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QMetaObject::invokeMethod(controller, "pingAll");
        spinUntil([&] { return controller->pingResults().size() == 5000 &&
                               std::none_of(controller->pinging().cbegin(), controller->pinging().cend(), [](bool b) { return b; }); },
                  60000);
        const qint64 elapsed = wall.elapsed();
        const double cpu = cpuSeconds() - cpuBefore;
        gaps.print("scrolling during Ping All");
        int errors = 0;
        for (const QString &result : controller->pingResults())
            errors += result == QStringLiteral("Error") ? 1 : 0;
        std::printf("  Ping All: %lld results in %lld ms (%d Error), CPU %.2f s\n",
                    static_cast<long long>(controller->pingResults().size()), static_cast<long long>(elapsed), errors, cpu);
    }
    Router::instance().back();
    registry.remove<NodeController>();
}

// ---- 2. one listener, together and alone ----

std::vector<double> measure(quint16 port, int count, bool paced)
{
    std::vector<double> micros;
    int done = 0;
    QObject guard;  // probes still running after a time-out report to nobody
    TcpProbeQueue queue;
    std::vector<TcpProbe *> probes;
    for (int i = 0; i < count; ++i) {
        auto *probe = new TcpProbe(QStringLiteral("127.0.0.1"), port, &guard);
        QObject::connect(probe, &TcpProbe::finished, &guard, [&](qint64 ns) {
            if (ns >= 0)
                micros.push_back(double(ns) / 1e3);
            ++done;
        });
        probes.push_back(probe);
    }
    if (paced) {
        for (TcpProbe *probe : probes)
            queue.enqueue(probe);
    } else {
        // Every connect issued in one go, none noticed before the last has been issued.
        for (TcpProbe *probe : probes)
            probe->start();
    }
    spinUntil([&] { return done == count; }, 30000);
    return micros;
}

void benchSameListener(const Listeners &listeners)
{
    const quint16 port = listeners.port(0);
    std::vector<double> alone;
    for (int i = 0; i < 40; ++i) {
        const auto one = measure(port, 1, true);
        alone.insert(alone.end(), one.begin(), one.end());
    }
    const double lone = percentile(alone, 0.5);
    std::printf("one listener: connect time, alone vs together\n");
    std::printf("  %-30s median %8.1f us   p90 %8.1f us\n", "alone (40 runs)", lone, percentile(alone, 0.9));
    for (const int together : {50, 500, 5000}) {
        const auto paced = measure(port, together, true);
        const auto unpaced = measure(port, together, false);
        std::printf("  %5d together, paced         median %8.1f us   p90 %8.1f us   max %9.1f us   median/alone %.2f\n",
                    together, percentile(paced, 0.5), percentile(paced, 0.9),
                    paced.empty() ? 0.0 : *std::max_element(paced.begin(), paced.end()), percentile(paced, 0.5) / lone);
        std::printf("  %5d together, all issued    median %8.1f us   p90 %8.1f us   max %9.1f us   median/alone %.2f\n",
                    together, percentile(unpaced, 0.5), percentile(unpaced, 0.9),
                    unpaced.empty() ? 0.0 : *std::max_element(unpaced.begin(), unpaced.end()), percentile(unpaced, 0.5) / lone);
    }
}

// ---- 3. live connections ----

QString snapshotText(int connections, int round)
{
    QString text = QStringLiteral(R"({"downloadTotal":%1,"uploadTotal":%2,"connections":[)").arg(round * 1000).arg(round * 100);
    for (int i = 0; i < connections; ++i) {
        if (i)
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

void benchConnections()
{
    QWebSocketServer server(QStringLiteral("core"), QWebSocketServer::NonSecureMode);
    server.listen(QHostAddress::LocalHost, 0);
    std::unique_ptr<QWebSocket> peer;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] { peer.reset(server.nextPendingConnection()); });
    controllers().core().setApi(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), QStringLiteral("bench"));

    Router::instance().push(QStringLiteral("/connect"));
    auto &registry = DependencyRegistry::instance();
    registry.remove<ConnectController>();
    registry.lazyPut<ConnectController>([] { return std::make_unique<ConnectController>(); });
    ConnectController *controller = registry.find<ConnectController>();
    Screen screen(QStringLiteral("modules/connect/views/ConnectView.qml"), controller);
    spinUntil([&] { return peer != nullptr; }, 5000);
    const std::vector<QString> messages{snapshotText(5000, 0), snapshotText(5000, 1), snapshotText(5000, 2)};
    QQuickItem *list = screen.find(QStringLiteral("connectionList"));
    peer->sendTextMessage(messages[0]);
    spinUntil([&] { return controller->connections()->rowCount() == 5000; }, 5000);

    std::printf("live connections, 5,000 per message (%lld kB each)\n", static_cast<long long>(messages[0].toUtf8().size() / 1024));
    for (const int perSecond : {1, 5}) {
        FrameGaps gaps(screen.window.get());
        Scroller scroller(list);
        QTimer feeder;
        int round = 0;
        QObject::connect(&feeder, &QTimer::timeout, [&] { peer->sendTextMessage(messages[size_t(++round) % messages.size()]); });
        feeder.start(1000 / perSecond);
        const double cpuBefore = cpuSeconds();
        spinUntil([] { return false; }, 5000);
        feeder.stop();
        const double cpu = cpuSeconds() - cpuBefore;
        char what[64];
        std::snprintf(what, sizeof what, "%d message%s a second, scrolling", perSecond, perSecond == 1 ? "" : "s");
        gaps.print(what);
        std::printf("  %-34s CPU %.2f s of 5.0 s (%d messages)\n", "", cpu, round);
    }
    Router::instance().back();
    registry.remove<ConnectController>();
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QApplication app(argc, argv);
    std::printf("screens_bench (%s build, %s platform, %s renderer)\n", VORTA_BUILD_TYPE,
                qgetenv("QT_QPA_PLATFORM").constData(), qgetenv("QT_QUICK_BACKEND").constData());

    auto &registry = DependencyRegistry::instance();
    controllers().setCore(registry.put(std::make_unique<CoreController>()));
    controllers().core().setApi(QStringLiteral("127.0.0.1:9"), QStringLiteral("bench"));
    controllers().setConfig(registry.put(std::make_unique<ConfigController>()));
    controllers().setService(registry.put(std::make_unique<ClashService>()));
    controllers().setGlobal(registry.put(std::make_unique<GlobalController>(std::make_unique<NoSystemProxy>())));
    controllers().setDialog(registry.put(std::make_unique<DialogController>()));
    registerQmlTypes();
    Router::instance().replaceAll(QStringLiteral("/home"));

    const Listeners listeners(50);
    benchNodeList(listeners);
    benchSameListener(listeners);
    benchConnections();

    registry.clear();
    return 0;
}
