// The privileged service as a real process on loopback, unprivileged, with the platform tools
// replaced by recording fakes and GNOME's settings in a private key file.

#include "app/platform/commandrunner.h"
#include "support/childprocess.h"
#include "support/coro.h"
#include "support/fakeenv.h"
#include "support/testpaths.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <unistd.h>
#include <gtest/gtest.h>

using vorta::test::ChildProcess;
using vorta::test::FakeEnv;
using vorta::test::waitUntil;

namespace {

struct Reply {
    int status = 0;
    QJsonObject body;
};

const QStringList kProxyKeys{"org.gnome.system.proxy mode",      "org.gnome.system.proxy ignore-hosts",
                             "org.gnome.system.proxy.http host", "org.gnome.system.proxy.http port",
                             "org.gnome.system.proxy.https host", "org.gnome.system.proxy.https port",
                             "org.gnome.system.proxy.socks host", "org.gnome.system.proxy.socks port"};

// What the client sends to switch on, in system-proxy mode (dns_ip empty) or TUN mode.
QByteArray onBody(const QString &dnsIp)
{
    return QJsonDocument(QJsonObject{{"http_port", 9788},
                                     {"https_port", 9788},
                                     {"socks_port", 9788},
                                     {"bypass", "127.0.0.1, 192.168.0.0/16, localhost, *.local"},
                                     {"dns_ip", dnsIp},
                                     {"dns_type", ""},
                                     {"address", "127.0.0.1"}})
        .toJson(QJsonDocument::Compact);
}

QByteArray offBody(const QString &dnsIp)
{
    return QJsonDocument(QJsonObject{{"bypass", ""}, {"dns_ip", dnsIp}}).toJson(QJsonDocument::Compact);
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(vorta::test::binPath("service-linux")).isExecutable())
            GTEST_SKIP() << "service-linux is not built";
        // The service and its core lie together in a "bin" folder, as in the asset folder.
        QDir().mkpath(bin());
        QDir().mkpath(configDir());
        ASSERT_TRUE(QFile::copy(vorta::test::binPath("service-linux"), bin() + "/service-linux"));
        writeScript(bin() + "/core-linux",
                    "#!/bin/sh\n"
                    "echo \"$$ $*\" >> \"$VORTA_FAKE_CORE_LOG\"\n"
                    "if [ -n \"$VORTA_FAKE_CORE_EXIT\" ]; then exit \"$VORTA_FAKE_CORE_EXIT\"; fi\n"
                    "exec sleep 600\n");
        QFile(configFile()).open(QIODevice::WriteOnly);
        fakes.set("GSETTINGS_BACKEND", "keyfile");
        fakes.set("XDG_CONFIG_HOME", (dir.path() + "/xdg").toUtf8());
        fakes.set("VORTA_FAKE_CORE_LOG", coreLog().toUtf8());
        nam.setProxy(QNetworkProxy::NoProxy);
    }

    static void writeScript(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString bin() const { return dir.path() + "/bin"; }
    QString core() const { return bin() + "/core-linux"; }
    QString configDir() const { return dir.path() + "/config"; }
    QString configFile() const { return configDir() + "/init_proxy.yaml"; }
    QString stateDir() const { return dir.path() + "/state"; }
    QString coreLog() const { return dir.path() + "/core-args.log"; }

    void startService(const QStringList &extra = {})
    {
        port = vorta::test::freePort();
        ASSERT_TRUE(service.start(bin() + "/service-linux",
                                  QStringList{"-port", QString::number(port), "--state-dir", stateDir()} + extra));
        ASSERT_FALSE(service.waitForLineContaining("listening on 127.0.0.1").isEmpty()) << service.allStderr().toStdString();
    }

    Reply post(const QString &path, const QByteArray &body = {}, const QByteArray &origin = {})
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain; charset=utf-8");
        request.setRawHeader("User-Agent", "vorta-desk/0.0.1");
        if (!origin.isEmpty())
            request.setRawHeader("Origin", origin);
        QNetworkReply *reply = nam.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        Reply result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return result;
    }
    Reply start(const QString &program, const QStringList &args)
    {
        return post("start", QJsonDocument(QJsonObject{{"coreName", program}, {"args", QJsonArray::fromStringList(args)}})
                                 .toJson(QJsonDocument::Compact));
    }
    QStringList coreArgs() const { return {"-d", configDir(), "-f", configFile()}; }

    // Sends raw bytes; the status code of the answer (0 when none came).
    int raw(const QByteArray &bytes)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (!socket.waitForConnected(5000))
            return 0;
        socket.write(bytes);
        QByteArray answer;
        while (socket.waitForReadyRead(5000))
            answer += socket.readAll();
        answer += socket.readAll();
        return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
    }

    static QString gsettings(const QStringList &arguments)
    {
        QProcess process;
        process.start("gsettings", arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    static QMap<QString, QString> proxySettings()
    {
        QMap<QString, QString> values;
        for (const QString &key : kProxyKeys)
            values[key] = gsettings(QStringList{"get"} + key.split(' '));
        return values;
    }
    // The user's own manual proxy, which must come back exactly.
    static void setUsersProxy()
    {
        gsettings({"set", "org.gnome.system.proxy", "mode", "'manual'"});
        gsettings({"set", "org.gnome.system.proxy.http", "host", "'proxy.corp'"});
        gsettings({"set", "org.gnome.system.proxy.http", "port", "3128"});
        gsettings({"set", "org.gnome.system.proxy", "ignore-hosts", "['localhost', '*.corp']"});
    }
    QJsonArray dnsLinks() const { return fakes.state("resolvectl")["links"].toArray(); }
    QList<qint64> corePids() const
    {
        QList<qint64> pids;
        QFile file(coreLog());
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    pids << line.split(' ').first().toLongLong();
        }
        return pids;
    }
    static bool alive(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }

    QTemporaryDir dir;
    FakeEnv fakes;
    ChildProcess service;
    QNetworkAccessManager nam;
    int port = 0;
};

const QJsonArray kUsersDns{QJsonArray{"lo", QJsonArray{}}, QJsonArray{"eth0", QJsonArray{"192.168.1.1"}},
                           QJsonArray{"wlan0", QJsonArray{}}};

}  // namespace

TEST_F(ServiceTest, AnswersInfoAndRefusesBadRequestsWhileItKeepsServing)
{
    startService();
    const Reply info = post("info");
    EXPECT_EQ(info.status, 200);
    EXPECT_EQ(info.body["pid"].toInteger(), service.pid());
    EXPECT_FALSE(info.body["version"].toString().isEmpty());
    const QMap<QString, QString> before = proxySettings();

    const auto request = [](const QByteArray &head, const QByteArray &body) {
        return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    const struct {
        QByteArray bytes;
        int status;
    } cases[] = {
        {"GET /info HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {request("POST /nothing HTTP/1.1\r\n", ""), 404},
        {request("POST /info HTTP/1.1\r\nOrigin: https://example.com\r\n", ""), 403},
        {request("POST /on HTTP/1.1\r\nOrigin: null\r\n", onBody("")), 403},
        {"this is not http\r\n\r\n", 400},
        {request("POST /on HTTP/1.1\r\n", "{\"http_port\": 97"), 400},
        {request("POST /on HTTP/1.1\r\n", "[1, 2]"), 400},
        {request("POST /on HTTP/1.1\r\n", QByteArray(onBody("")).replace("9788", "\"9788\"")), 400},
        {request("POST /on HTTP/1.1\r\n", QByteArray(onBody("")).replace("9788", "70000")), 400},
        {request("POST /on HTTP/1.1\r\n", onBody("--interface=lo")), 400},
        {request("POST /on HTTP/1.1\r\n", QByteArray(onBody("")).replace("\"address\":\"127.0.0.1\"", "\"address\":\"-x\"")), 400},
        {request("POST /off HTTP/1.1\r\n", "{}"), 400},
        {request("POST /start HTTP/1.1\r\n", "{\"coreName\": \"x\", \"args\": [1]}"), 400},
        {"POST /on HTTP/1.1\r\nContent-Length: 100000\r\n\r\n", 413},
        {request("POST /on HTTP/1.1\r\n", QByteArray(70 * 1024, ' ')), 413},
        {"POST /on HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
        {"POST /on HTTP/1.1\r\n" + QByteArray(20000, 'x') + "\r\n\r\n", 431},
    };
    for (const auto &c : cases)
        EXPECT_EQ(raw(c.bytes), c.status) << c.bytes.left(80).toStdString();

    // A client that goes away half-way through its request.
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write("POST /on HTTP/1.1\r\nContent-Length: 50\r\n\r\n{");
        socket.waitForBytesWritten(1000);
    }
    EXPECT_EQ(post("info", {}, "http://evil.example").status, 403);
    EXPECT_EQ(post("info").status, 200);
    EXPECT_TRUE(fakes.calls().isEmpty());
    EXPECT_EQ(proxySettings(), before);
    EXPECT_TRUE(service.running());
}

TEST_F(ServiceTest, StartsOnlyTheCoreBesideItWithExactlyItsArguments)
{
    startService();
    // A copy of the core elsewhere, a link to it from elsewhere, and other programs.
    const QString elsewhere = dir.path() + "/elsewhere";
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::copy(core(), elsewhere + "/core-linux"));
    ASSERT_TRUE(QFile::link(core(), elsewhere + "/linked-core"));
    QFile(dir.path() + "/outside.yaml").open(QIODevice::WriteOnly);
    const struct {
        QString program;
        QStringList args;
    } refused[] = {
        {"/bin/sh", coreArgs()},
        {elsewhere + "/core-linux", coreArgs()},
        {"core-linux", coreArgs()},
        {core(), coreArgs() + QStringList{"-ext-ctl", "0.0.0.0:9090"}},
        {core(), {"-f", configFile(), "-d", configDir()}},
        {core(), {"-d", configDir(), "-f", configDir() + "/../outside.yaml"}},
        {core(), {"-d", configDir(), "-f", dir.path() + "/outside.yaml"}},
        {core(), {"-d", configDir(), "-f", "init_proxy.yaml"}},
        {core(), {"-d", configDir(), "-f", configDir() + "/missing.yaml"}},
        {core(), {"-d", dir.path() + "/no-such-dir", "-f", dir.path() + "/no-such-dir/x.yaml"}},
    };
    for (const auto &r : refused) {
        const Reply reply = start(r.program, r.args);
        EXPECT_NE(reply.body["code"].toInt(), 0) << r.program.toStdString() << " " << r.args.join(' ').toStdString();
        EXPECT_FALSE(reply.body["msg"].toString().isEmpty());
    }
    EXPECT_TRUE(corePids().isEmpty());

    // The core itself, also reached through a link.
    EXPECT_EQ(start(elsewhere + "/linked-core", coreArgs()).body["code"].toInt(-1), 0);
    ASSERT_TRUE(waitUntil([&] { return corePids().size() == 1; }));
    QFile log(coreLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().trimmed().endsWith(coreArgs().join(' ').toUtf8()));
    const qint64 first = corePids().first();
    EXPECT_TRUE(alive(first));

    // Starting again replaces the running core.
    EXPECT_EQ(start(core(), coreArgs()).body["code"].toInt(-1), 0);
    ASSERT_TRUE(waitUntil([&] { return corePids().size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return !alive(first); }));
    const qint64 second = corePids().last();

    EXPECT_EQ(post("stop").status, 200);
    EXPECT_TRUE(waitUntil([&] { return !alive(second); }));
    EXPECT_TRUE(QFileInfo::exists(stateDir() + "/core.log"));
}

TEST_F(ServiceTest, ACoreThatEndsAtOnceIsAFailedStart)
{
    fakes.set("VORTA_FAKE_CORE_EXIT", "3");
    startService();
    const Reply reply = start(core(), coreArgs());
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body["code"].toInt(), 0);
    EXPECT_TRUE(reply.body["msg"].toString().contains("exit code 3")) << reply.body["msg"].toString().toStdString();
}

TEST_F(ServiceTest, SystemProxyModeSwitchesTheProxyAndRestoresTheUsersOwn)
{
    setUsersProxy();
    const QMap<QString, QString> before = proxySettings();
    startService();

    const Reply on = post("on", onBody(""));
    EXPECT_EQ(on.status, 200);
    EXPECT_EQ(on.body["code"].toInt(-1), 0) << on.body["msg"].toString().toStdString();
    const QMap<QString, QString> during = proxySettings();
    EXPECT_EQ(during["org.gnome.system.proxy mode"], "'manual'");
    for (const char *kind : {"http", "https", "socks"}) {
        EXPECT_EQ(during[QStringLiteral("org.gnome.system.proxy.%1 host").arg(kind)], "'127.0.0.1'");
        EXPECT_EQ(during[QStringLiteral("org.gnome.system.proxy.%1 port").arg(kind)], "9788");
    }
    EXPECT_EQ(during["org.gnome.system.proxy ignore-hosts"], "['127.0.0.1', '192.168.0.0/16', 'localhost', '*.local']");
    EXPECT_TRUE(fakes.callsOf("resolvectl").isEmpty());

    const Reply off = post("off", offBody(""));
    EXPECT_EQ(off.body["code"].toInt(-1), 0);
    EXPECT_EQ(proxySettings(), before);
    EXPECT_TRUE(fakes.callsOf("resolvectl").isEmpty());
}

TEST_F(ServiceTest, TunModeSwitchesDnsAndOffRestoresTheRememberedServers)
{
    startService();
    EXPECT_EQ(post("on", onBody("198.18.0.2")).body["code"].toInt(-1), 0);
    const QJsonArray during = dnsLinks();
    EXPECT_EQ(during[1].toArray()[1], QJsonArray{"198.18.0.2"});
    EXPECT_EQ(during[2].toArray()[1], QJsonArray{"198.18.0.2"});
    EXPECT_EQ(proxySettings()["org.gnome.system.proxy mode"], "'manual'");

    // "off" names 223.5.5.5, but what the user had comes first.
    EXPECT_EQ(post("off", offBody("223.5.5.5")).body["code"].toInt(-1), 0);
    EXPECT_EQ(dnsLinks(), kUsersDns);
    EXPECT_EQ(proxySettings()["org.gnome.system.proxy mode"], "'none'");

    // With nothing remembered, "off" falls back to its own server.
    EXPECT_EQ(post("off", offBody("223.5.5.5")).body["code"].toInt(-1), 0);
    EXPECT_EQ(dnsLinks()[1].toArray()[1], QJsonArray{"223.5.5.5"});
}

TEST_F(ServiceTest, WhenTheCoreDiesTheProxyAndDnsAreRestored)
{
    setUsersProxy();
    const QMap<QString, QString> before = proxySettings();
    startService();
    ASSERT_EQ(start(core(), coreArgs()).body["code"].toInt(-1), 0);
    ASSERT_EQ(post("on", onBody("198.18.0.2")).body["code"].toInt(-1), 0);
    ASSERT_NE(proxySettings(), before);
    ASSERT_TRUE(waitUntil([&] { return !corePids().isEmpty(); }));

    ::kill(static_cast<pid_t>(corePids().first()), SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return proxySettings() == before && dnsLinks() == kUsersDns; }, std::chrono::seconds(8)));
    EXPECT_FALSE(QFileInfo::exists(stateDir() + "/proxy.json"));
    EXPECT_EQ(post("info").status, 200);
}

TEST_F(ServiceTest, SigtermStopsTheCoreAndRestoresTheUsersSettings)
{
    setUsersProxy();
    const QMap<QString, QString> before = proxySettings();
    startService();
    ASSERT_EQ(start(core(), coreArgs()).body["code"].toInt(-1), 0);
    ASSERT_EQ(post("on", onBody("198.18.0.2")).body["code"].toInt(-1), 0);
    ASSERT_TRUE(waitUntil([&] { return !corePids().isEmpty(); }));

    service.signal(SIGTERM);
    ASSERT_TRUE(service.waitForExit(std::chrono::seconds(15)));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_FALSE(alive(corePids().first()));
    EXPECT_EQ(proxySettings(), before);
    EXPECT_EQ(dnsLinks(), kUsersDns);
}

TEST_F(ServiceTest, InstallsAndUninstallsThroughTheServiceManager)
{
    const QString units = dir.path() + "/units";
    const QStringList common{"--state-dir", stateDir(), "--unit-dir", units};
    const auto runService = [&](const QStringList &arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PKEXEC_UID", "4242");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(bin() + "/service-linux", arguments);
        process.waitForFinished(30000);
        return std::make_pair(process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError()));
    };

    auto [code, error] = runService(QStringList{"-port", "10000"} + common + QStringList{"stop", "uninstall", "install", "start"});
    ASSERT_EQ(code, 0) << error.toStdString();
    QFile unit(units + "/vorta-service.service");
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    EXPECT_TRUE(unit.readAll().contains(QStringLiteral("ExecStart=\"%1/service-linux\" \"-port\" \"10000\" \"--state-dir\" \"%2\"")
                                            .arg(QFileInfo(bin()).canonicalFilePath(), stateDir())
                                            .toUtf8()));
    QFile record(stateDir() + "/install.json");
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QJsonObject installed = QJsonDocument::fromJson(record.readAll()).object();
    EXPECT_EQ(installed["uid"].toInt(), 4242);
    EXPECT_EQ(installed["port"].toInt(), 10000);
    EXPECT_EQ(fakes.callsOf("systemctl"), (QList<QStringList>{{"systemctl", "daemon-reload"},
                                                              {"systemctl", "enable", "--now", "vorta-service.service"},
                                                              {"systemctl", "start", "vorta-service.service"}}));

    fakes.clearCalls();
    std::tie(code, error) = runService(common + QStringList{"stop", "uninstall"});
    ASSERT_EQ(code, 0) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(units + "/vorta-service.service"));
    EXPECT_FALSE(QFileInfo::exists(stateDir() + "/install.json"));
    EXPECT_EQ(fakes.callsOf("systemctl"), (QList<QStringList>{{"systemctl", "stop", "vorta-service.service"},
                                                              {"systemctl", "disable", "--now", "vorta-service.service"},
                                                              {"systemctl", "daemon-reload"}}));

    // A failing service manager: a non-zero exit and the reason on standard error.
    fakes.fail("systemctl:enable");
    std::tie(code, error) = runService(common + QStringList{"install"});
    EXPECT_NE(code, 0);
    EXPECT_TRUE(error.contains("simulated failure")) << error.toStdString();
    std::tie(code, error) = runService({"-port", "http"});
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(error.contains("-port"));
}

TEST_F(ServiceTest, OnlyTheInstallingUserMayCallIt)
{
    if (::geteuid() != 0 || vorta::CommandRunner::resolve("runuser").isEmpty() ||
        vorta::CommandRunner::resolve("curl").isEmpty())
        GTEST_SKIP() << "needs root, runuser and curl to call as another user";
    // Installed by uid 65534 ("nobody"); this test runs as root, the service's own user.
    QDir().mkpath(stateDir());
    QFile record(stateDir() + "/install.json");
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write("{\"uid\": 65534, \"port\": 9899}");
    record.close();
    startService();
    const auto curlAs = [&](const QString &user) {
        QProcess curl;
        curl.start("runuser", {"-u", user, "--", "curl", "-s", "--noproxy", "*", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST",
                               QStringLiteral("http://127.0.0.1:%1/info").arg(port)});
        curl.waitForFinished(20000);
        return QString::fromUtf8(curl.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(curlAs("nobody"), "200");
    EXPECT_EQ(post("info").status, 200);
    // Any other user is refused.
    QProcess users;
    users.start("getent", {"passwd", "daemon"});
    users.waitForFinished(5000);
    if (users.readAllStandardOutput().startsWith("daemon:")) {
        EXPECT_EQ(curlAs("daemon"), "403");
    }
}
