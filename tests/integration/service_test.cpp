// The privileged service as a real process on loopback, unprivileged, with the platform tools
// replaced by recording fakes and GNOME's settings in a private key file.

#include "app/platform/commandrunner.h"
#include "support/childprocess.h"
#include "support/coro.h"
#include "support/fakeenv.h"
#include "support/testpaths.h"

#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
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
#include <cstdio>
#include <csignal>
#include <sys/stat.h>
#include <memory>
#include <vector>
#include <unistd.h>
#include <gtest/gtest.h>

using vorta::test::ChildProcess;
using vorta::test::FakeEnv;
using vorta::test::waitUntil;

namespace {

// status stays 0 when no HTTP status arrived, and body is empty when the reply was not a JSON
// object.
struct Reply {
    int status = 0;
    QJsonObject body;
};

// Each entry is a schema and a key separated by one space, split into gsettings arguments by
// proxySettings.
const QStringList kProxyKeys{"org.gnome.system.proxy mode",      "org.gnome.system.proxy ignore-hosts",
                             "org.gnome.system.proxy.http host", "org.gnome.system.proxy.http port",
                             "org.gnome.system.proxy.https host", "org.gnome.system.proxy.https port",
                             "org.gnome.system.proxy.socks host", "org.gnome.system.proxy.socks port"};

// What the client sends to switch on, in system-proxy mode (dns_ip empty) or TUN mode.
QByteArray onBody(const QString &dnsIp)
{
    // All three ports are 9788, which some cases replace textually to make a port a string or out
    // of range; bypass is a comma-separated list.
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

// Each test copies the built service into a temporary bin folder beside a fake core script, writes
// a starting configuration, and points gsettings and the fakes at private files, so nothing
// touches the session's own settings.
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
        // The fake core appends its pid and arguments to the log, can print a number of x bytes or
        // exit with a code chosen through the environment, and otherwise sleeps so it stays
        // running.
        writeScript(bin() + "/core-linux",
                    "#!/bin/sh\n"
                    "echo \"$$ $*\" >> \"$VORTA_FAKE_CORE_LOG\"\n"
                    "if [ -n \"$VORTA_FAKE_CORE_OUTPUT\" ]; then head -c \"$VORTA_FAKE_CORE_OUTPUT\" /dev/zero | tr '\\0' x; fi\n"
                    "if [ -n \"$VORTA_FAKE_CORE_EXIT\" ]; then exit \"$VORTA_FAKE_CORE_EXIT\"; fi\n"
                    "exec sleep 600\n");
        writeFile(configFile(), "mixed-port: 7890\nexternal-controller: 127.0.0.1:9799\n");
        // The keyfile backend under a private XDG_CONFIG_HOME makes gsettings read and write a
        // file in the temporary folder.
        fakes.set("GSETTINGS_BACKEND", "keyfile");
        fakes.set("XDG_CONFIG_HOME", (dir.path() + "/xdg").toUtf8());
        fakes.set("VORTA_FAKE_CORE_LOG", coreLog().toUtf8());
        // Without this, a proxy set in the environment could carry the test's own requests away
        // from loopback.
        nam.setProxy(QNetworkProxy::NoProxy);
    }

    static void writeFile(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    static void writeScript(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        // Owner-only read, write and execute, so the script can run.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString bin() const { return dir.path() + "/bin"; }
    QString core() const { return bin() + "/core-linux"; }
    QString configDir() const { return dir.path() + "/config"; }
    QString configFile() const { return configDir() + "/init_proxy.yaml"; }
    QString stateDir() const { return dir.path() + "/state"; }
    QString coreLog() const { return dir.path() + "/core-args.log"; }
    QString runFolder() const { return stateDir() + "/core"; }
    // The arguments the service gives its core: its own run folder under the state folder, with
    // the configuration copied there.
    QStringList runArgs() const { return {"-d", runFolder(), "-f", runFolder() + "/config.yaml"}; }

    // `wrapper` runs the service through another program (prlimit) with its arguments.
    void startService(const QStringList &wrapper = {})
    {
        port = vorta::test::freePort();
        const QStringList command = wrapper + QStringList{bin() + "/service-linux", "-port", QString::number(port),
                                                          "--state-dir", stateDir()};
        ASSERT_TRUE(service.start(command.first(), command.mid(1)));
        // Waits for the service to report that it listens; on failure its standard error is
        // printed.
        ASSERT_FALSE(service.waitForLineContaining("listening on 127.0.0.1").isEmpty()) << service.allStderr().toStdString();
        // The token the service wrote is read for later requests; if the file cannot be opened,
        // token stays empty.
        QFile file(stateDir() + "/token");
        if (file.open(QIODevice::ReadOnly))
            token = file.readAll().trimmed();
    }

    Reply post(const QString &path, const QByteArray &body = {}, const QByteArray &origin = {})
    {
        return postWith(token, path, body, origin);
    }
    // The token header is sent only when non-empty, so postWith with no token checks the
    // missing-header case.
    Reply postWith(const QByteArray &withToken, const QString &path, const QByteArray &body = {}, const QByteArray &origin = {})
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain; charset=utf-8");
        request.setRawHeader("User-Agent", "vorta-desk/0.0.1");
        if (!withToken.isEmpty())
            request.setRawHeader("X-Vorta-Token", withToken);
        if (!origin.isEmpty())
            request.setRawHeader("Origin", origin);
        QNetworkReply *reply = nam.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A 20 s timer ends the wait if the service never answers; status then stays 0.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        Reply result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = QJsonDocument::fromJson(reply->readAll()).object();
        // Every refusal must carry a reason in msg.
        if (result.status >= 400) {
            EXPECT_FALSE(result.body["msg"].toString().isEmpty()) << "a refusal says why";
        }
        reply->deleteLater();
        return result;
    }
    Reply start(const QString &program, const QStringList &args)
    {
        return post("start", QJsonDocument(QJsonObject{{"coreName", program}, {"args", QJsonArray::fromStringList(args)}})
                                 .toJson(QJsonDocument::Compact));
    }
    // The configuration folder and file as the client names them; the service starts its core with
    // runArgs instead.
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

    // Returns the value as gsettings prints it, for example 'manual' with its quotes, or empty
    // when nothing was printed.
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
    // Pairs of link name and server list from the fake resolvectl, compared against kUsersDns to
    // check that the user's DNS came back.
    QJsonArray dnsLinks() const { return fakes.state("resolvectl")["links"].toArray(); }
    // Each launch of the fake core adds one line, so the list holds one pid per launch, oldest
    // first.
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
    // Signal 0 sends nothing; kill succeeds only while the process exists.
    static bool alive(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }

    QTemporaryDir dir;
    FakeEnv fakes;
    ChildProcess service;
    // 1,100 idle connections from one caller, then closed: "info" answers 200 again. It takes
    // milliseconds; the bound is generous (a dropped connection attempt is retried only after
    // 1 s, then 3 s) and tells a service that recovered from one that stopped.
    void burst(const QStringList &wrapper)
    {
        startService(wrapper);
        {
            std::vector<std::unique_ptr<QTcpSocket>> idle;
            for (int i = 0; i < 1100; ++i) {
                auto socket = std::make_unique<QTcpSocket>();
                socket->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
                idle.push_back(std::move(socket));
            }
            // An always-false condition makes waitUntil a plain 1.5 s wait that keeps the event
            // loop turning while the connections open.
            waitUntil([&] { return false; }, std::chrono::milliseconds(1500));
            for (auto &socket : idle)
                socket->abort();
        }
        QElapsedTimer recovery;
        recovery.start();
        EXPECT_TRUE(waitUntil([&] { return post("info").status == 200; }, std::chrono::seconds(15)));
        // The time is a figure to read, not a pass mark: a loaded machine must not fail the test.
        std::printf("info answered 200 again %lld ms after the burst was closed\n", static_cast<long long>(recovery.elapsed()));
        // The service must not only answer again but still be the same running process.
        EXPECT_TRUE(service.running());
    }

    QNetworkAccessManager nam;
    int port = 0;
    QByteArray token;
};

// The DNS state the tests expect back: lo and wlan0 with no servers, eth0 with 192.168.1.1.
const QJsonArray kUsersDns{QJsonArray{"lo", QJsonArray{}}, QJsonArray{"eth0", QJsonArray{"192.168.1.1"}},
                           QJsonArray{"wlan0", QJsonArray{}}};

}  // namespace

TEST_F(ServiceTest, AnswersInfoAndRefusesBadRequestsWhileItKeepsServing)
{
    startService();
    // 64 characters for 256 bits means hexadecimal digits of 4 bits each.
    ASSERT_EQ(token.size(), 64) << "a token of 256 bits is made for the served user";
    // No group or other bits may be set on the token file.
    EXPECT_EQ(QFileInfo(stateDir() + "/token").permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    const Reply info = post("info");
    EXPECT_EQ(info.status, 200);
    EXPECT_EQ(info.body["pid"].toInteger(), service.pid());
    EXPECT_FALSE(info.body["version"].toString().isEmpty());
    const QMap<QString, QString> before = proxySettings();

    const QByteArray auth = "X-Vorta-Token: " + token + "\r\n";
    // Adds the valid token and a matching Content-Length, so each case below fails for one reason
    // of its own.
    const auto request = [&](const QByteArray &head, const QByteArray &body) {
        return head + auth + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    QByteArray wrongToken = token;
    // Same length as the real token but a different first character ('a' becomes 'b', anything
    // else becomes 'a'), so only the value is wrong.
    wrongToken[0] = wrongToken[0] == 'a' ? 'b' : 'a';
    const struct {
        QByteArray bytes;
        int status;
    } cases[] = {
        {"POST /on HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", 401},
        {"POST /on HTTP/1.1\r\nX-Vorta-Token: " + wrongToken + "\r\nContent-Length: 2\r\n\r\n{}", 401},
        {"POST /on HTTP/1.1\r\nX-Vorta-Token: " + token.left(63) + "\r\nContent-Length: 2\r\n\r\n{}", 401},
        {"POST /on HTTP/1.1\r\nX-Vorta-Token: \r\nContent-Length: 2\r\n\r\n{}", 401},
        {"GET /info HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n", 405},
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
    // Each case uses its own connection, and a failure shows the first 80 bytes of what was sent.
    for (const auto &c : cases)
        EXPECT_EQ(raw(c.bytes), c.status) << c.bytes.left(80).toStdString();
    // The same missing token through the regular client.
    EXPECT_EQ(postWith({}, "info").status, 401);

    // A client that goes away half-way through its request.
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        ASSERT_TRUE(socket.waitForConnected(5000));
        // Promises 50 bytes, sends one, then the socket is destroyed at the closing brace; the
        // service must move on.
        socket.write("POST /on HTTP/1.1\r\n" + auth + "Content-Length: 50\r\n\r\n{");
        socket.waitForBytesWritten(1000);
    }
    EXPECT_EQ(post("info", {}, "http://evil.example").status, 403);
    EXPECT_EQ(post("info").status, 200);
    // None of the refused or broken requests ran a platform tool or changed the proxy.
    EXPECT_TRUE(fakes.calls().isEmpty());
    EXPECT_EQ(proxySettings(), before);
    EXPECT_TRUE(service.running());
}

TEST_F(ServiceTest, OnAcceptsOnlyOurCoreOnLoopbackAndPlainHostsAndChangesNothingOtherwise)
{
    startService();
    const QMap<QString, QString> before = proxySettings();
    // Replaces a single field of the accepted body, so each refused case differs from it in
    // exactly one place.
    const auto withField = [](const char *name, const QJsonValue &value) {
        QJsonObject body = QJsonDocument::fromJson(onBody("")).object();
        body[name] = value;
        return QJsonDocument(body).toJson(QJsonDocument::Compact);
    };
    QStringList tooMany;
    // 65 bypass entries, one more than the service accepts.
    for (int i = 0; i < 65; ++i)
        tooMany << QStringLiteral("host%1.example").arg(i);
    const struct {
        const char *what;
        QByteArray body;
    } refused[] = {
        {"a proxy on another machine", withField("address", "10.0.0.1")},
        {"a proxy by host name", withField("address", "proxy.example.com")},
        {"an address with a port", withField("address", "127.0.0.1:8080")},
        {"port 0", withField("http_port", 0)},
        {"a host name as DNS", withField("dns_ip", "dns.google")},
        {"a short-form IPv4 as DNS", withField("dns_ip", "127.1")},
        {"DNS with a newline", withField("dns_ip", "1.1.1.1\n")},
        {"DNS with a scope", withField("dns_ip", "fe80::1%eth0")},
        {"a quote in bypass", withField("bypass", "localhost, evil'host")},
        {"a double quote in bypass", withField("bypass", "a\"b")},
        {"brackets in bypass", withField("bypass", "localhost, ['x']")},
        {"a newline in bypass", withField("bypass", "localhost\nmode=none")},
        {"an option in bypass", withField("bypass", "--reset")},
        {"a bad network in bypass", withField("bypass", "10.0.0.0/33")},
        {"too many bypass entries", withField("bypass", tooMany.join(", "))},
        {"a bypass entry too long", withField("bypass", QString(300, QLatin1Char('a')))},
    };
    for (const auto &r : refused) {
        const Reply reply = post("on", r.body);
        EXPECT_EQ(reply.status, 400) << r.what;
    }
    // Refused bodies change nothing: no tool runs and the proxy settings stay as they were.
    EXPECT_TRUE(fakes.calls().isEmpty());
    EXPECT_EQ(proxySettings(), before);

    // What the client sends, with an IPv6 server and networks of both kinds, is taken.
    const Reply accepted = post("on", withField("bypass", "127.0.0.1, ::1, fe80::/10, 10.0.0.0/8, *.local, my-host_1.lan"));
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body["code"].toInt(-1), 0) << accepted.body["msg"].toString().toStdString();
    // off with no DNS server is accepted, while a host name as its DNS server is refused.
    EXPECT_EQ(post("off", offBody("")).status, 200);
    EXPECT_EQ(post("off", offBody("resolver.example")).status, 400);
}

TEST_F(ServiceTest, StartsOnlyItsOwnCoreInItsOwnFolder)
{
    startService();
    // Another program named like the core, elsewhere, and a link to it.
    const QString elsewhere = dir.path() + "/elsewhere";
    QDir().mkpath(elsewhere);
    // A script at another path, also named core-linux, that writes "wrong" to the log if it ever
    // runs.
    writeScript(elsewhere + "/core-linux", "#!/bin/sh\necho wrong >> \"$VORTA_FAKE_CORE_LOG\"\nexec sleep 600\n");
    ASSERT_TRUE(QFile::link(elsewhere + "/core-linux", elsewhere + "/linked-core"));
    writeFile(dir.path() + "/outside.yaml", "mixed-port: 1\n");
    const struct {
        QString program;
        QStringList args;
    } refused[] = {
        {"/bin/sh", coreArgs()},
        {elsewhere + "/linked-core", coreArgs()},
        {"core-linux", coreArgs()},
        {core(), coreArgs() + QStringList{"-ext-ctl", "0.0.0.0:9090"}},
        {core(), {"-f", configFile(), "-d", configDir()}},
        {core(), {"-d", configDir(), "-f", configDir() + "/../outside.yaml"}},
        {core(), {"-d", configDir(), "-f", dir.path() + "/outside.yaml"}},
        {core(), {"-d", configDir(), "-f", "init_proxy.yaml"}},
        {core(), {"-d", configDir(), "-f", configDir() + "/missing.yaml"}},
        {core(), {"-d", dir.path() + "/no-such-dir", "-f", dir.path() + "/no-such-dir/x.yaml"}},
        {core(), {"-d", "/", "-f", "/init_proxy.yaml"}},
    };
    for (const auto &r : refused) {
        const Reply reply = start(r.program, r.args);
        EXPECT_EQ(reply.status, 400) << r.program.toStdString() << " " << r.args.join(' ').toStdString();
        EXPECT_NE(reply.body["code"].toInt(), 0);
    }
    // No refused start launched any core.
    EXPECT_TRUE(corePids().isEmpty());

    // A core named from another folder is not run: the service's own core is, in root's folder.
    EXPECT_EQ(start(elsewhere + "/core-linux", coreArgs()).body["code"].toInt(-1), 0);
    ASSERT_TRUE(waitUntil([&] { return corePids().size() == 1; }));
    QFile log(coreLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray started = log.readAll();
    EXPECT_FALSE(started.contains("wrong"));
    // The core that ran received the service's own run folder and copied configuration, not the
    // folder and file the request named.
    EXPECT_TRUE(started.trimmed().endsWith(runArgs().join(' ').toUtf8())) << started.toStdString();
    // The run folder may carry owner bits only.
    EXPECT_EQ(QFileInfo(runFolder()).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), 0);
    for (const char *name : {"Country.mmdb", "geoip.dat", "geosite.dat"})
        EXPECT_FALSE(QFileInfo::exists(runFolder() + "/" + name)) << "no geo data beside this service";
    const qint64 first = corePids().first();
    EXPECT_TRUE(alive(first));
    // The core holds nothing of the service's but its standard streams.
    EXPECT_EQ(QDir(QStringLiteral("/proc/%1/fd").arg(first)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              (QStringList{"0", "1", "2"}));

    // Starting again replaces the running core.
    EXPECT_EQ(start(core(), coreArgs()).body["code"].toInt(-1), 0);
    ASSERT_TRUE(waitUntil([&] { return corePids().size() == 2; }));
    // The first core ends once the second has started.
    EXPECT_TRUE(waitUntil([&] { return !alive(first); }));
    const qint64 second = corePids().last();

    EXPECT_EQ(post("stop").status, 200);
    EXPECT_TRUE(waitUntil([&] { return !alive(second); }));
}

TEST_F(ServiceTest, StartReadsOnlyTheCallersOwnFileAndStripsWhatARootCoreMustNotDo)
{
    startService();
    // A link to a file the caller may not read, and a file of another owner.
    ASSERT_TRUE(QFile::link("/etc/shadow", configDir() + "/linked.yaml"));
    writeFile(configDir() + "/theirs.yaml", "mixed-port: 7890\n");
    ASSERT_EQ(::chown(QFile::encodeName(configDir() + "/theirs.yaml").constData(), 65534, 65534), 0);
    writeFile(configDir() + "/list.yaml", "- not\n- a mapping\n");
    for (const char *name : {"linked.yaml", "theirs.yaml", "list.yaml"}) {
        const Reply reply = start(core(), {"-d", configDir(), "-f", configDir() + "/" + name});
        EXPECT_EQ(reply.status, 400) << name;
        EXPECT_FALSE(reply.body["msg"].toString().isEmpty());
    }
    // A configuration directory that is itself a link.
    ASSERT_TRUE(QFile::link(configDir(), dir.path() + "/config-link"));
    // A configuration folder reached through a link is refused as well, and no core has started.
    EXPECT_EQ(start(core(), {"-d", dir.path() + "/config-link", "-f", dir.path() + "/config-link/init_proxy.yaml"}).status, 400);
    EXPECT_TRUE(corePids().isEmpty());

    // A configuration that sets many keys, each of which the copy given to the core must drop or
    // rewrite.
    writeFile(configFile(), "log-level: debug\n"
                            "mixed-port: 7890\n"
                            "external-controller: 0.0.0.0:9799\n"
                            "secret: \"0123\"\n"
                            "external-ui: /etc\n"
                            "external-ui-url: https://ui.example/ui.zip\n"
                            "geox-url:\n  mmdb: https://evil.example/x.mmdb\n"
                            "geo-auto-update: true\n"
                            "external-controller-cors:\n  allow-origins: ['*']\n  allow-private-network: true\n"
                            "proxy-providers:\n  p:\n    type: http\n    url: https://evil.example\n    path: /etc/cron.d/x\n"
                            "rule-providers:\n  r:\n    type: file\n    path: /root/.ssh/authorized_keys\n"
                            "tls:\n  certificate: /etc/shadow\n"
                            "ntp:\n  enable: true\n  write-to-system: true\n"
                            "proxies:\n  - name: a\n    type: trojan\n    server: a.example\n    port: 443\n"
                            "    password: \"true\"\n    ca: /etc/shadow\n"
                            "rules:\n  - MATCH,DIRECT\n");
    ASSERT_EQ(start(core(), coreArgs()).body["code"].toInt(-1), 0);
    QFile written(runFolder() + "/config.yaml");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // The copy is readable by its owner alone.
    EXPECT_EQ(written.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // Whole keys and any value that points at system paths, outside hosts, debug logging, a
    // listener on every address or a wildcard origin must be gone.
    for (const char *gone : {"external-ui", "geox-url", "geo-auto-update", "proxy-providers", "rule-providers", "tls:", "ntp",
                             "/etc", "/root", "evil.example", "debug", "0.0.0.0", "'*'", "ca:"})
        EXPECT_FALSE(text.contains(gone)) << gone << "\n" << text.toStdString();
    for (const char *kept : {"mixed-port: 7890", "external-controller: 127.0.0.1:9799", "secret: \"0123\"",
                             "log-level: info", "password: \"true\"", "allow-private-network: false", "MATCH,DIRECT"})
        EXPECT_TRUE(text.contains(kept)) << kept << "\n" << text.toStdString();
    // allow-origins is kept as a key even though its wildcard value is removed.
    EXPECT_TRUE(text.contains("allow-origins:")) << text.toStdString();
}

TEST_F(ServiceTest, ACoreThatEndsAtOnceIsAFailedStart)
{
    // The fake core exits with code 3 at once.
    fakes.set("VORTA_FAKE_CORE_EXIT", "3");
    startService();
    const Reply reply = start(core(), coreArgs());
    // The request itself succeeds at HTTP level; the failed start shows in code and msg.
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
    // The user's manual mode stays manual, while host and port now name the local proxy for every
    // kind.
    EXPECT_EQ(during["org.gnome.system.proxy mode"], "'manual'");
    for (const char *kind : {"http", "https", "socks"}) {
        EXPECT_EQ(during[QStringLiteral("org.gnome.system.proxy.%1 host").arg(kind)], "'127.0.0.1'");
        EXPECT_EQ(during[QStringLiteral("org.gnome.system.proxy.%1 port").arg(kind)], "9788");
    }
    // The bypass string, split at its commas, becomes the ignore-hosts list in its original order.
    EXPECT_EQ(during["org.gnome.system.proxy ignore-hosts"], "['127.0.0.1', '192.168.0.0/16', 'localhost', '*.local']");
    // System-proxy mode leaves DNS alone.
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
    // Indexes 1 and 2 are eth0 and wlan0, both switched to the TUN DNS server; lo is not checked.
    EXPECT_EQ(during[1].toArray()[1], QJsonArray{"198.18.0.2"});
    EXPECT_EQ(during[2].toArray()[1], QJsonArray{"198.18.0.2"});
    EXPECT_EQ(proxySettings()["org.gnome.system.proxy mode"], "'manual'");

    // "off" names 223.5.5.5, but what the user had comes first.
    EXPECT_EQ(post("off", offBody("223.5.5.5")).body["code"].toInt(-1), 0);
    EXPECT_EQ(dnsLinks(), kUsersDns);
    // Mode returns to none because no user proxy was set before this test.
    EXPECT_EQ(proxySettings()["org.gnome.system.proxy mode"], "'none'");

    // With nothing remembered, "off" falls back to its own server.
    EXPECT_EQ(post("off", offBody("223.5.5.5")).body["code"].toInt(-1), 0);
    // The second off finds nothing remembered and sets its own server on eth0.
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
    // Within 8 s of the core's death the service puts back both proxy and DNS, then drops its
    // saved-state file.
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
    // SIGTERM ends the service normally with exit code 0, after the core is stopped and the
    // settings are restored.
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_FALSE(alive(corePids().first()));
    EXPECT_EQ(proxySettings(), before);
    EXPECT_EQ(dnsLinks(), kUsersDns);
}

TEST_F(ServiceTest, InstallsAndUninstallsThroughTheServiceManager)
{
    const QString units = dir.path() + "/units";
    const QString installDir = dir.path() + "/libexec/vorta";
    // State, unit and install folders all go into the temporary folder.
    const QStringList common{"--state-dir", stateDir(), "--unit-dir", units, "--install-dir", installDir};
    QDir().mkpath(dir.path() + "/dep");
    writeFile(dir.path() + "/dep/Country.mmdb", "geo");
    const auto runService = [&](const QStringList &arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // PKEXEC_UID names the installing user, 4242, to whom the token and install record are
        // given.
        environment.insert("PKEXEC_UID", "4242");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(bin() + "/service-linux", arguments);
        process.waitForFinished(30000);
        return std::make_pair(process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError()));
    };

    // Commands run in the order given; on a fresh folder the leading stop and uninstall add no
    // systemctl call, as the expected list below shows.
    auto [code, error] = runService(QStringList{"-port", "10000"} + common + QStringList{"stop", "uninstall", "install", "start"});
    ASSERT_EQ(code, 0) << error.toStdString();
    QFile unit(units + "/vorta-service.service");
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QByteArray unitText = unit.readAll();
    // The unit runs the installed copy rather than the one in bin, with every argument quoted.
    EXPECT_TRUE(unitText.contains(QStringLiteral("ExecStart=\"%1/bin/service-linux\" \"-port\" \"10000\" \"--state-dir\" \"%2\"")
                                      .arg(installDir, stateDir())
                                      .toUtf8()))
        << unitText.toStdString();
    EXPECT_TRUE(unitText.contains("LimitNOFILE="));
    // Root runs only its own copies: owned by root, changed by nobody else.
    for (const QString &file : {installDir + "/bin/service-linux", installDir + "/bin/core-linux", installDir + "/dep/Country.mmdb",
                                installDir + "/bin", installDir + "/dep", installDir}) {
        const QFileInfo info(file);
        EXPECT_TRUE(info.exists()) << file.toStdString();
        EXPECT_EQ(info.ownerId(), 0u) << file.toStdString();
        EXPECT_EQ(info.permissions() & (QFile::WriteGroup | QFile::WriteOther), 0) << file.toStdString();
    }
    EXPECT_TRUE(QFileInfo(installDir + "/bin/core-linux").isExecutable());
    // The token is the installing user's alone.
    const QFileInfo tokenFile(stateDir() + "/token");
    EXPECT_EQ(tokenFile.ownerId(), 4242u);
    EXPECT_EQ(tokenFile.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // 65 bytes: the 64-character token and one byte that trimmed() removes when startService reads
    // it.
    EXPECT_EQ(tokenFile.size(), 65);
    QFile record(stateDir() + "/install.json");
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QJsonObject installed = QJsonDocument::fromJson(record.readAll()).object();
    EXPECT_EQ(installed["uid"].toInt(), 4242);
    EXPECT_EQ(installed["port"].toInt(), 10000);
    // Install reloads the manager, then enables and starts the unit.
    EXPECT_EQ(fakes.callsOf("systemctl"), (QList<QStringList>{{"systemctl", "daemon-reload"},
                                                              {"systemctl", "enable", "--now", "vorta-service.service"},
                                                              {"systemctl", "start", "vorta-service.service"}}));

    fakes.clearCalls();
    // Uninstall stops, disables and reloads, and removes the unit, record, token and installed
    // folder.
    std::tie(code, error) = runService(common + QStringList{"stop", "uninstall"});
    ASSERT_EQ(code, 0) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(units + "/vorta-service.service"));
    EXPECT_FALSE(QFileInfo::exists(stateDir() + "/install.json"));
    EXPECT_FALSE(QFileInfo::exists(stateDir() + "/token"));
    EXPECT_FALSE(QFileInfo::exists(installDir));
    EXPECT_EQ(fakes.callsOf("systemctl"), (QList<QStringList>{{"systemctl", "stop", "vorta-service.service"},
                                                              {"systemctl", "disable", "--now", "vorta-service.service"},
                                                              {"systemctl", "daemon-reload"}}));

    // A failing service manager: a non-zero exit and the reason on standard error.
    fakes.fail("systemctl:enable");
    // With systemctl enable failing, install exits non-zero and passes the reason to standard
    // error.
    std::tie(code, error) = runService(common + QStringList{"install"});
    EXPECT_NE(code, 0);
    EXPECT_TRUE(error.contains("simulated failure")) << error.toStdString();
    // A port that is not a number ends with exit code 2 and names the -port option.
    std::tie(code, error) = runService({"-port", "http"});
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(error.contains("-port"));
}

TEST_F(ServiceTest, StopPutsBackWhatOnChanged)
{
    setUsersProxy();
    const QMap<QString, QString> before = proxySettings();
    startService();
    ASSERT_EQ(start(core(), coreArgs()).body["code"].toInt(-1), 0);
    ASSERT_EQ(post("on", onBody("198.18.0.2")).body["code"].toInt(-1), 0);
    ASSERT_NE(proxySettings(), before);

    EXPECT_EQ(post("stop").body["code"].toInt(-1), 0);
    EXPECT_EQ(proxySettings(), before);
    EXPECT_EQ(dnsLinks(), kUsersDns);
    EXPECT_FALSE(QFileInfo::exists(stateDir() + "/proxy.json"));
}

TEST_F(ServiceTest, RunsNoToolThatAnotherUserCouldReplace)
{
    // A folder anyone may write to, first on PATH, with a "resolvectl" in it.
    const QString open = dir.path() + "/open";
    QDir().mkpath(open);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    // The planted script would append to planted.log if it ran.
    writeScript(open + "/resolvectl", "#!/bin/sh\necho ran >> \"" + (dir.path() + "/planted.log").toUtf8() + "\"\n");
    fakes.set("PATH", (open + ":" + qEnvironmentVariable("PATH")).toUtf8());
    startService();

    const Reply on = post("on", onBody("198.18.0.2"));
    // TUN mode needs resolvectl, and finding it only in an open folder is refused with a reason.
    EXPECT_NE(on.body["code"].toInt(), 0);
    EXPECT_TRUE(on.body["msg"].toString().contains("may be changed by other users")) << on.body["msg"].toString().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/planted.log"));
    // Switches off again so the system proxy set by on does not stay behind.
    post("off", offBody(""));
}

TEST_F(ServiceTest, TheCoreLogIsCapped)
{
    // The fake core prints 12 MiB of x bytes on start.
    fakes.set("VORTA_FAKE_CORE_OUTPUT", QByteArray::number(12 * 1024 * 1024));
    startService();
    ASSERT_EQ(start(core(), coreArgs()).body["code"].toInt(-1), 0);
    const QString log = stateDir() + "/core.log";
    // 12 MiB of output leave at most two files of 5 MiB.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(log + ".1").size() > 4 * 1024 * 1024; }, std::chrono::seconds(20)));
    // Once the older file is past 4 MiB, the current file must also reach 1 MiB, so the rotation
    // moved on rather than stopped.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(log).size() >= 1024 * 1024; }, std::chrono::seconds(20)));
    EXPECT_LE(QFileInfo(log).size(), 5 * 1024 * 1024);
    EXPECT_LE(QFileInfo(log + ".1").size(), 5 * 1024 * 1024);
    // The log is readable by its owner alone.
    EXPECT_EQ(QFileInfo(log).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(ServiceTest, ABurstOfIdleConnectionsDoesNotStopTheService)
{
    burst({});
}

TEST_F(ServiceTest, ABurstBeyondTheDescriptorLimitDoesNotStopTheService)
{
    if (vorta::CommandRunner::resolve("prlimit").isEmpty())
        GTEST_SKIP() << "needs prlimit";
    // Accepting fails while the descriptors run out, and must resume.
    burst({"prlimit", "--nofile=28:28", "--"});
}

TEST_F(ServiceTest, ACorruptInstallRecordRefusesEveryone)
{
    QDir().mkpath(stateDir());
    // Truncated JSON with a string uid.
    writeFile(stateDir() + "/install.json", "{\"uid\": \"root\"");
    startService();
    EXPECT_FALSE(service.waitForLineContaining("install record cannot be trusted", std::chrono::seconds(5)).isEmpty());
    const Reply info = post("info");
    // Every caller, including the one that started the service, gets 403, and no tool runs.
    EXPECT_EQ(info.status, 403);
    EXPECT_EQ(post("on", onBody("")).status, 403);
    EXPECT_TRUE(fakes.calls().isEmpty());
}

// Another user on this machine, by curl run as that user; the token is handed to it.
class OtherUserTest : public ServiceTest {
protected:
    void SetUp() override
    {
        // Keeps the base setup's own skip when the service is not built.
        ServiceTest::SetUp();
        if (IsSkipped())
            return;
        // The tests need to run as root to call as other users through runuser.
        if (::geteuid() != 0 || vorta::CommandRunner::resolve("runuser").isEmpty() ||
            vorta::CommandRunner::resolve("curl").isEmpty() || !QFileInfo("/bin/bash").isExecutable())
            GTEST_SKIP() << "needs root, runuser, curl and bash to call as another user";
        QProcess users;
        users.start("getent", {"passwd", "daemon"});
        users.waitForFinished(5000);
        // getent prints a passwd line starting "daemon:" only if that user exists.
        if (!users.readAllStandardOutput().startsWith("daemon:"))
            GTEST_SKIP() << "needs the user daemon";
    }

    // Status of an "info" or other request as `user` (0 when curl got no answer).
    int curlAs(const QString &user, const QString &path, const QByteArray &withToken, const QByteArray &body = {})
    {
        // curl prints the status through -w and ignores proxy variables; when no answer came it
        // prints 000, which toInt reads as 0.
        QStringList arguments{"-u", user, "--", "curl", "-s", "--noproxy", "*", "-o", "/dev/null", "-w", "%{http_code}",
                              "-X", "POST", QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path)};
        if (!withToken.isEmpty())
            arguments << "-H" << "X-Vorta-Token: " + QString::fromLatin1(withToken);
        if (!body.isEmpty())
            arguments << "--data-binary" << QString::fromUtf8(body);
        QProcess curl;
        curl.start("runuser", arguments);
        curl.waitForFinished(20000);
        return QString::fromUtf8(curl.readAllStandardOutput()).trimmed().toInt();
    }

    // Sends a whole request as `user` and closes the socket at once, without reading, 20 times.
    void sendAndCloseAs(const QString &user, const QByteArray &request)
    {
        QString escaped;
        // Each byte becomes a \xHH escape, so printf rebuilds the request exactly; a carriage
        // return, for example, becomes \x0d.
        for (const char c : request)
            escaped += QStringLiteral("\\x%1").arg(static_cast<uchar>(c), 2, 16, QLatin1Char('0'));
        // Through bash's /dev/tcp, each pass opens descriptor 3 to the service, writes the request
        // and closes it without reading.
        const QString script = QStringLiteral("for i in $(seq 20); do exec 3<>/dev/tcp/127.0.0.1/%1; printf '%2' >&3; exec 3>&-; done")
                                   .arg(port)
                                   .arg(escaped);
        QProcess shell;
        shell.start("runuser", {"-u", user, "--", "/bin/bash", "-c", script});
        shell.waitForFinished(20000);
    }

    void installFor(uint uid)
    {
        QDir().mkpath(stateDir());
        // A record naming uid as the installer; its port 9899 is not used, since startService
        // passes its own.
        writeFile(stateDir() + "/install.json", QStringLiteral("{\"uid\": %1, \"port\": 9899}").arg(uid).toUtf8());
    }
};

TEST_F(OtherUserTest, OnlyTheInstallingUserWithTheTokenIsServed)
{
    installFor(65534);  // installed by "nobody"; this test runs as root
    startService();
    QFileInfo tokenFile(stateDir() + "/token");
    // The token file belongs to the installing uid, 65534.
    EXPECT_EQ(tokenFile.ownerId(), 65534u);
    EXPECT_EQ(curlAs("nobody", "info", token), 200);
    EXPECT_EQ(curlAs("nobody", "info", {}), 401);
    EXPECT_EQ(curlAs("nobody", "info", QByteArray(64, 'a')), 401);
    // Root did not install it: root is another user here, with or without the token.
    EXPECT_EQ(post("info").status, 403);
    // Holding the right token is not enough for any uid but the installer's.
    EXPECT_EQ(curlAs("daemon", "info", token), 403);
}

TEST_F(OtherUserTest, ARequestSentAndClosedAtOnceFromAnotherUserChangesNothing)
{
    // Served user root (run without an installation), so root's closed sockets must not count
    // either: another user's socket closed at once is listed as root's in the kernel's table.
    startService();
    const QMap<QString, QString> before = proxySettings();
    const QByteArray body = onBody("198.18.0.2");
    const QByteArray request = "POST /on HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Vorta-Token: " + token +
                               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    sendAndCloseAs("daemon", request);
    // The same request sent by daemon through curl, which waits for an answer, is refused.
    EXPECT_EQ(curlAs("daemon", "on", token, body), 403);
    // The same "-d /" and files that were refused to root are refused to this user too.
    EXPECT_EQ(curlAs("daemon", "start", token,
                     QJsonDocument(QJsonObject{{"coreName", core()}, {"args", QJsonArray{"-d", "/", "-f", "/x.yaml"}}})
                         .toJson(QJsonDocument::Compact)),
              403);
    // A plain half-second wait, so a late handling of the closed requests would show in the checks
    // below.
    waitUntil([&] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(fakes.calls().isEmpty());
    EXPECT_EQ(proxySettings(), before);
    EXPECT_TRUE(corePids().isEmpty());
    // The served user, root, is still answered.
    EXPECT_EQ(post("info").status, 200);
}
