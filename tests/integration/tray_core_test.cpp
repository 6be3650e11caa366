// The tray's node and copy entries against a running stand-in core.

#include "unit/desktopfixture.h"

#include "support/childprocess.h"
#include "support/coro.h"
#include "support/testpaths.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;
using Action = TrayMenuEntry::Action;

namespace {

const QString kSecret = QStringLiteral("tray-test-secret");

// Builds a node with only id and name set; the names match the proxies in the config, so picking a
// node can reach the core's group.
NodeMode node(qint64 id, const QString &name)
{
    NodeMode n;
    n.id = id;
    n.name = name;
    return n;
}

class TrayWithCore : public ::testing::Test {
protected:
    // Writes a config with two proxies in a select group named proxy, starts the standin-core
    // binary on two fresh ports and waits for its API line. It then points the desktop fixture's
    // core API at it and gives the global state nodes 1 and 2 with matching names.
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(binPath(QStringLiteral("standin-core"))));
        apiPort = freePort();
        mixedPort = freePort();
        const QString config = coreHome.filePath(QStringLiteral("proxy.yaml"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("mixed-port: %1\n"
                                  "external-controller: 127.0.0.1:%2\n"
                                  "secret: %3\n"
                                  "mode: rule\n"
                                  "proxies:\n"
                                  "  - {name: 香港 01, type: ss, server: 127.0.0.1, port: 8388, cipher: aes-256-gcm, password: a}\n"
                                  "  - {name: 日本 02, type: ss, server: 127.0.0.1, port: 8389, cipher: aes-256-gcm, password: b}\n"
                                  "proxy-groups:\n"
                                  "  - {name: proxy, type: select, proxies: [香港 01, 日本 02]}\n"
                                  "rules:\n"
                                  "  - MATCH,proxy\n")
                       .arg(mixedPort)
                       .arg(apiPort)
                       .arg(kSecret)
                       .toUtf8());
        file.close();
        const QStringList arguments{QStringLiteral("-d"), coreHome.path(), QStringLiteral("-f"), config};
        ASSERT_TRUE(core.start(binPath(QStringLiteral("standin-core")), arguments));
        ASSERT_FALSE(core.waitForLineContaining(QStringLiteral("RESTful API listening")).isEmpty()) << core.allStdout().toStdString();
        env.core().setApi(QStringLiteral("127.0.0.1:%1").arg(apiPort), kSecret);
        env.global().setNodes({node(1, QStringLiteral("香港 01")), node(2, QStringLiteral("日本 02"))});
    }

    // Reads the proxy group from the core's API with the bearer secret and returns its "now"
    // field, the member currently selected; run blocks until the coroutine that awaits the reply
    // ends.
    QString selectedInGroup()
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/proxies/proxy").arg(apiPort)));
        request.setRawHeader("Authorization", "Bearer " + kSecret.toUtf8());
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        run([](QNetworkReply *r) -> QCoro::Task<void> { co_await r; }(reply.get()));
        return QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("now")).toString();
    }

    // Returns the first top-level menu entry with this action, or a default entry when none has
    // it.
    TrayMenuEntry entryFor(Action action)
    {
        for (const auto &entry : env.trayController().buildMenu())
            if (entry.action == action)
                return entry;
        return {};
    }

    QTemporaryDir coreHome;
    ChildProcess core;
    DesktopFixture env;
    QNetworkAccessManager network;
    int apiPort = 0;
    int mixedPort = 0;
};

}  // namespace

TEST_F(TrayWithCore, NodeEntrySwitchesTheCoresProxyGroup)
{
    // The select group starts on its first member.
    ASSERT_EQ(selectedInGroup(), QStringLiteral("香港 01"));
    // Index 2 of the built menu is taken as the node entry; its submenu lists the nodes in
    // setNodes order, so nodes[1] is the second node.
    const auto nodes = env.trayController().buildMenu()[2].submenu;
    ASSERT_EQ(nodes.size(), 2);
    run(env.trayController().handleClick(nodes[1]));
    EXPECT_EQ(selectedInGroup(), QStringLiteral("日本 02"));
    EXPECT_EQ(env.global().currentNodeId(), 2);
}

TEST_F(TrayWithCore, CopyEntriesPutTheShellCommandsForTheCorePortOnTheClipboard)
{
    // The copy entry is read only after the config update and the connected state are set, and the
    // test expects it enabled then.
    ASSERT_TRUE(run(env.core().updateConfig()).ok());
    env.global().setConnected(true);
    const TrayMenuEntry copy = env.trayController().buildMenu()[7];
    ASSERT_FALSE(copy.disabled);
    ASSERT_EQ(copy.submenu.size(), 3);

    const QString address = QStringLiteral("127.0.0.1:%1").arg(mixedPort);
    const QString expected[] = {
        QStringLiteral("export http_proxy=\"http://%1\" && export https_proxy=\"http://%1\"").arg(address),
        QStringLiteral("set http_proxy=http://%1&&set https_proxy=http://%1").arg(address),
        QStringLiteral("$env:http_proxy=\"http://%1\";$env:https_proxy=\"http://%1\"").arg(address),
    };
    for (int i = 0; i < 3; ++i) {
        // Clearing before each click makes sure the text compared is the one this entry wrote, not
        // what a previous entry left behind.
        env.clipboard->content.clear();
        run(env.trayController().handleClick(copy.submenu[i]));
        EXPECT_EQ(env.clipboard->content, expected[i]) << copy.submenu[i].label.toStdString();
    }
}
