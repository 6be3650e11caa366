// Process behaviour: start-up failures, signals and the test knobs.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>

#include "standin_core_http.h"
#include "standin_core_process.h"

namespace {

// Any reply counts, even an error status; 0 means no answer within 300 ms.
bool apiAnswers(int port) { return rawRequest(port, "GET", "/version", {}, {}, 300).status != 0; }

TEST(Lifecycle, RefusedStartupFileExitsWithFatalLine)
{
    StandinProcess core;
    core.writeFile("config.yaml", core.header() + "rules:\n  - GEOIP,CN,DIRECT\n");  // no geo data in home
    ASSERT_TRUE(core.start("config.yaml", false));
    // A GEOIP rule without geo data is fatal: the process exits with code 1, the parse error is
    // logged, and the API never comes up.
    EXPECT_EQ(core.waitForExit(5000), 1);
    EXPECT_TRUE(core.output().contains("level=fatal msg=\"Parse config error: rules[0] [GEOIP,CN,DIRECT] error:"))
        << core.output().toStdString();
    EXPECT_FALSE(apiAnswers(core.apiPort()));
}

TEST(Lifecycle, ClientStartupFileStartsTheCore)
{
    StandinProcess core;
    core.addGeoData();
    core.writeFile("init_proxy.yaml", core.fixture("init_proxy.yaml"));
    ASSERT_TRUE(core.start("init_proxy.yaml")) << core.output().toStdString();
    QByteArray out = core.output();
    EXPECT_TRUE(out.contains("level=info msg=\"RESTful API listening at: 127.0.0.1:" +
                             QByteArray::number(core.apiPort()) + "\""));
    EXPECT_TRUE(out.contains("Mixed(http+socks) proxy listening at: 127.0.0.1:" + QByteArray::number(core.mixedPort())));
    // The API secret must never appear in the log output.
    EXPECT_FALSE(out.contains(core.secret()));
    EXPECT_EQ(authed(core.apiPort(), core.secret(), "GET", "/version").body,
              "{\"meta\":true,\"version\":\"v1.19.2-standin\"}\n");

    core.process().terminate();  // SIGTERM
    EXPECT_EQ(core.waitForExit(5000), 0);
}

TEST(Lifecycle, ApiDelayAndExitKnobs)
{
    StandinProcess core;
    // The API stays silent for 800 ms after start, and the process exits with code 3 after 1800
    // ms.
    core.setEnv("STANDIN_CORE_API_DELAY_MS", "800");
    core.setEnv("STANDIN_CORE_EXIT_AFTER_MS", "1800");
    core.setEnv("STANDIN_CORE_EXIT_CODE", "3");
    core.writeFile("config.yaml", core.header());
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(core.start("config.yaml", false));
    // 300 ms is well inside the 800 ms delay, so the API must not answer yet.
    settle(300);
    EXPECT_FALSE(apiAnswers(core.apiPort()));
    EXPECT_TRUE(waitUntil([&] { return apiAnswers(core.apiPort()); }, 3000));
    EXPECT_GE(timer.elapsed(), 800);
    EXPECT_EQ(core.waitForExit(5000), 3);
    EXPECT_GE(timer.elapsed(), 1800);
}

TEST(Lifecycle, StatusHangAndRequestLogKnobs)
{
    StandinProcess core;
    const QString log = core.path("requests.log");
    // Entries are separated by semicolons, each written as request=status with an optional
    // :message body. The * entry matches /proxies/GLOBAL but not /proxies itself.
    core.setEnv("STANDIN_CORE_STATUS", "PUT /configs=400:refused on purpose;GET /proxies/*=503");
    core.setEnv("STANDIN_CORE_HANG", "PATCH /configs");
    core.setEnv("STANDIN_CORE_REQUEST_LOG", log);
    core.writeFile("config.yaml", core.header());
    ASSERT_TRUE(core.start("config.yaml"));

    RawResponse forced = authed(core.apiPort(), core.secret(), "PUT", "/configs", "{}");
    EXPECT_EQ(forced.status, 400);
    EXPECT_EQ(forced.body, "{\"message\":\"refused on purpose\"}\n");
    EXPECT_EQ(authed(core.apiPort(), core.secret(), "GET", "/proxies/GLOBAL").status, 503);
    EXPECT_EQ(authed(core.apiPort(), core.secret(), "GET", "/proxies").status, 200);

    QElapsedTimer timer;
    timer.start();
    // The hung PATCH never answers, so the request gives up at its 600 ms timeout with status 0.
    EXPECT_EQ(rawRequest(core.apiPort(), "PATCH", "/configs", {}, "{}", 600).status, 0);
    EXPECT_GE(timer.elapsed(), 550);
    EXPECT_EQ(rawRequest(core.apiPort(), "GET", "/connections?token=s3cret",
                         {{"Authorization", "Bearer s3cret"}}).status, 200);

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // Five requests were made, logged in order: the PUT, both GETs to /proxies, the PATCH sent
    // without a header and so logged auth=no, and the GET with its token masked.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "PUT /configs auth=yes");
    EXPECT_EQ(lines[3], "PATCH /configs auth=no");
    EXPECT_EQ(lines[4], "GET /connections?token=*** auth=yes");  // the token is the secret
}

TEST(Lifecycle, TestFlagReportsTheVerdict)
{
    StandinProcess core;
    core.writeFile("good.yaml", "mode: rule\n");
    core.writeFile("bad.yaml", "mode: sideways\n");
    // -t checks the file and exits: code 0 with the success text for a valid mode, and code 1 with
    // the failure text for an unknown one.
    for (const auto &[file, code, text] : {std::tuple{"good.yaml", 0, "test is successful"},
                                           std::tuple{"bad.yaml", 1, "test failed"}}) {
        QProcess process;
        process.start(QStringLiteral(STANDIN_CORE_BIN), {"-d", core.home(), "-f", core.path(file), "-t"});
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), code) << file;
        EXPECT_TRUE(process.readAllStandardOutput().contains(text)) << file;
    }
}

}  // namespace
