// Linux facilities of the privileged service: the peer's user from the kernel's socket table,
// DNS through systemd-resolved, the systemd unit and the KDE proxy (through recording fakes).

#include "app/platform/linux/kdeproxy.h"
#include "app/platform/linux/procnettcp.h"
#include "app/platform/linux/resolveddns.h"
#include "app/platform/linux/sockdiag.h"
#include "app/platform/linux/systemdregistration.h"
#include "app/platform/macos/launchdregistration.h"
#include "support/coro.h"
#include "support/fakeenv.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTcpServer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace vorta;
using vorta::test::FakeEnv;
using vorta::test::run;

// The table follows the /proc/net/tcp layout: hex address:port pairs, a state column (0A
// listening, 01 established), the uid and the inode. findUid looks for a row whose local end is
// the peer and whose remote end is us. The answer is that row's uid, but only for an established
// row with a nonzero inode. Row 1 is the server's own end and never counts.
TEST(ProcNetTcp, FindsTheOwnerOfThePeersLiveSocketOnly)
{
    // The server listens on 127.0.0.1:9899 (0x26AB); peers connected from ports 50000 (0xC350) on.
    const QByteArray table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:26AB 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 0100007F:26AB 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 2 1\n"
        "   2: 0100007F:C350 0100007F:26AB 01 00000000:00000000 00:00000000 00000000  1000        0 3 1\n"
        "   3: 0A00000F:C351 0A000001:26AB 01 00000000:00000000 00:00000000 00000000  1001        0 4 1\n"
        // A peer that sent its request and closed: FIN_WAIT2, listed as root's with inode 0.
        "   4: 0100007F:C353 0100007F:26AB 05 00000000:00000000 00:00000000 00000000     0        0 0 1\n"
        // An established row whose socket is gone.
        "   5: 0100007F:C354 0100007F:26AB 01 00000000:00000000 00:00000000 00000000  1003        0 0 1\n"
        // Another loopback address than ours.
        "   6: 0100007F:C355 0200007F:26AB 01 00000000:00000000 00:00000000 00000000  1004        0 9 1\n";
    // The IPv6 table holds a dual-stack socket whose addresses are IPv4-mapped. findUid must match
    // it against plain IPv4 endpoints.
    const QByteArray table6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0000000000000000FFFF00000100007F:C352 0000000000000000FFFF00000100007F:26AB 01 00000000:00000000 00:00000000 00000000  1002 0 5 1\n";
    const TcpEndpoint us{QHostAddress(QHostAddress::LocalHost), 9899};
    const auto peer = [](quint16 port) { return TcpEndpoint{QHostAddress(QHostAddress::LocalHost), port}; };
    const struct {
        // A reference is enough because both tables outlive the loop.
        const QByteArray &table;
        TcpEndpoint peer;
        std::optional<uint> uid;
    } cases[] = {
        {table, peer(50000), 1000u},
        {table, peer(50001), std::nullopt},   // only connections to our address count
        {table6, peer(50002), 1002u},          // a dual-stack socket with a mapped address
        {table, peer(50003), std::nullopt},   // closed at once: not root's, nobody's
        {table, peer(50004), std::nullopt},
        {table, peer(50005), std::nullopt},
        {table, TcpEndpoint{QHostAddress("127.0.0.2"), 50000}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(linuxdesktop::ProcNetTcp::findUid(c.table, c.peer, us), c.uid) << c.peer.port;
    // Unparseable input yields no owner rather than an error or a crash.
    EXPECT_EQ(linuxdesktop::ProcNetTcp::findUid("garbage\n  0: x y", peer(1), us), std::nullopt);
}

// The kernel's own answer for real loopback connections: from an IPv4 socket and from a
// dual-stack IPv6 socket with a mapped address, while open and after the peer closed.
TEST(SockDiag, FindsTheOwnerOfALiveSocketByItsEndpoints)
{
    // The server listens on IPv4 loopback on a port the kernel picks, so the test never clashes
    // with a fixed port.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const TcpEndpoint ours{QHostAddress(QHostAddress::LocalHost), server.serverPort()};
    for (const int family : {AF_INET, AF_INET6}) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_storage to{};
        socklen_t size = 0;
        if (family == AF_INET) {
            auto *v4 = reinterpret_cast<sockaddr_in *>(&to);
            v4->sin_family = AF_INET;
            v4->sin_port = htons(ours.port);
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof *v4;
        } else {
            auto *v6 = reinterpret_cast<sockaddr_in6 *>(&to);
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(ours.port);
            ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &v6->sin6_addr), 1);
            size = sizeof *v6;
        }
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&to), size), 0) << family;
        sockaddr_storage own{};
        socklen_t ownSize = sizeof own;
        // getsockname yields the ephemeral port the kernel gave the client, in network byte order.
        // It is the peer port the service would see.
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&own), &ownSize), 0);
        const quint16 peerPort = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in *>(&own)->sin_port
                                                         : reinterpret_cast<sockaddr_in6 *>(&own)->sin6_port);
        // The peer is given as plain IPv4 loopback even for the IPv6 socket, so socketOwner must
        // find the mapped-address socket from it.
        const TcpEndpoint peer{QHostAddress(QHostAddress::LocalHost), peerPort};

        // asked reports whether the sock_diag query got an answer at all. owner then carries the
        // uid, whether the socket is established and its inode.
        const linuxdesktop::SockDiagAnswer open = linuxdesktop::socketOwner(peer, ours);
        ASSERT_TRUE(open.asked) << "this kernel answers sock_diag";
        ASSERT_TRUE(open.owner.has_value()) << family;
        EXPECT_EQ(open.owner->uid, ::getuid());
        EXPECT_TRUE(open.owner->established);
        EXPECT_NE(open.owner->inode, 0u);
        // uidOfPeer must agree with the kernel's answer for a live connection.
        EXPECT_EQ(linuxdesktop::ProcNetTcp().uidOfPeer(peer, ours), ::getuid());
        // The same port pair towards another address, and an unused port: no socket.
        EXPECT_FALSE(linuxdesktop::socketOwner(peer, TcpEndpoint{QHostAddress("127.0.0.2"), ours.port}).owner.has_value());
        EXPECT_FALSE(linuxdesktop::socketOwner(TcpEndpoint{peer.address, 1}, ours).owner.has_value());

        // Sent and closed at once: whatever the kernel still lists is nobody's live socket.
        ::close(fd);
        const linuxdesktop::SockDiagAnswer closed = linuxdesktop::socketOwner(peer, ours);
        // After close the kernel may still list the socket, for example waiting to finish closing.
        // The test accepts no entry, a non-established one or inode 0, but uidOfPeer must give no
        // uid in every case.
        EXPECT_TRUE(!closed.owner || !closed.owner->established || closed.owner->inode == 0) << family;
        EXPECT_EQ(linuxdesktop::ProcNetTcp().uidOfPeer(peer, ours), std::nullopt);
    }
}

TEST(ResolvedDns, RemembersEachLinkAndRestoresIt)
{
    FakeEnv fakes;
    linuxdesktop::ResolvedDns dns(fakes.path() + "/dns.json");
    const QJsonObject before = QJsonObject{{"links", QJsonArray{QJsonArray{"lo", QJsonArray{}},
                                                                 QJsonArray{"eth0", QJsonArray{"192.168.1.1", "192.168.1.2"}},
                                                                 QJsonArray{"wlan0", QJsonArray{}}}}};
    fakes.setState("resolvectl", before);

    // A bare "resolvectl dns" lists the links. lo is never changed. eth0 and wlan0 get the new
    // server after the earlier lists are remembered.
    ASSERT_TRUE(run(dns.setServers({"198.18.0.2"})).ok());
    ASSERT_TRUE(run(dns.restore({"223.5.5.5"})).ok());
    // On restore, eth0 gets its two servers back in order. wlan0 had none and is reverted rather
    // than set to an empty list. The fake's state ends exactly as before and the file is gone.
    EXPECT_EQ(fakes.calls(), (QList<QStringList>{{"resolvectl", "dns"},
                                                 {"resolvectl", "dns", "eth0", "198.18.0.2"},
                                                 {"resolvectl", "dns", "wlan0", "198.18.0.2"},
                                                 {"resolvectl", "dns"},
                                                 {"resolvectl", "dns", "eth0", "192.168.1.1", "192.168.1.2"},
                                                 {"resolvectl", "revert", "wlan0"}}));
    EXPECT_EQ(fakes.state("resolvectl"), before);
    EXPECT_FALSE(QFileInfo::exists(fakes.path() + "/dns.json"));

    // Nothing remembered: the fallback; without one, nothing at all.
    fakes.clearCalls();
    // With nothing remembered and no fallback, restore makes no call at all, not even the listing.
    ASSERT_TRUE(run(dns.restore({})).ok());
    EXPECT_TRUE(fakes.calls().isEmpty());
    ASSERT_TRUE(run(dns.restore({"223.5.5.5"})).ok());
    // links[1] is eth0, which receives the fallback when nothing is remembered.
    EXPECT_EQ(fakes.state("resolvectl")["links"][1][1], QJsonArray{"223.5.5.5"});

    // Without systemd-resolved: a clear error.
    fakes.set("PATH", QByteArray("/nonexistent"));
    const Status status = run(dns.setServers({"198.18.0.2"}));
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().message.contains("resolvectl"));
}

// Before any install, stop and uninstall succeed without running anything, while start fails. No
// systemctl call may be recorded.
TEST(ServiceRegistration, SystemdUnitIsWrittenEnabledAndRemoved)
{
    FakeEnv fakes;
    linuxdesktop::SystemdRegistration systemd(fakes.path() + "/units");
    // Not installed: stopping and uninstalling have nothing to do.
    ASSERT_TRUE(run(systemd.stop()).ok());
    ASSERT_TRUE(run(systemd.uninstall()).ok());
    EXPECT_FALSE(run(systemd.start()).ok());
    EXPECT_TRUE(fakes.calls().isEmpty());

    // The blank, percent sign and dollar sign exercise the ExecStart quoting. Every word is
    // double-quoted, % is doubled to %% and $ to $$, so systemd neither splits nor expands them.
    const ServiceLaunch launch{"/opt/My Vorta/service-linux", {"-port", "10000", "--state-dir", "/var/lib/50%$x"}};
    ASSERT_TRUE(run(systemd.install(launch)).ok());
    QFile unit(systemd.definitionFile());
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    EXPECT_TRUE(unit.readAll().contains(
        "ExecStart=\"/opt/My Vorta/service-linux\" \"-port\" \"10000\" \"--state-dir\" \"/var/lib/50%%$$x\"\n"));
    ASSERT_TRUE(run(systemd.start()).ok());
    ASSERT_TRUE(run(systemd.stop()).ok());
    ASSERT_TRUE(run(systemd.uninstall()).ok());
    EXPECT_FALSE(QFileInfo::exists(systemd.definitionFile()));
    // install reloads the unit files before enable --now. uninstall disables with --now before
    // reloading, so the service is stopped and the deleted unit forgotten.
    EXPECT_EQ(fakes.calls(), (QList<QStringList>{{"systemctl", "daemon-reload"},
                                                 {"systemctl", "enable", "--now", "vorta-service.service"},
                                                 {"systemctl", "start", "vorta-service.service"},
                                                 {"systemctl", "stop", "vorta-service.service"},
                                                 {"systemctl", "disable", "--now", "vorta-service.service"},
                                                 {"systemctl", "daemon-reload"}}));
}

TEST(ServiceRegistration, LaunchdDaemonIsWrittenLoadedAndRemoved)
{
    FakeEnv fakes;
    macos::LaunchdRegistration launchd(fakes.path() + "/LaunchDaemons");
    // The & in the path must appear in the plist as &amp;, with the executable and each argument
    // in their own string element.
    ASSERT_TRUE(run(launchd.install({"/Applications/V&V.app/service-darwin", {"-port", "9899"}})).ok());
    QFile plist(launchd.definitionFile());
    ASSERT_TRUE(plist.open(QIODevice::ReadOnly));
    const QByteArray text = plist.readAll();
    EXPECT_TRUE(text.contains("<string>/Applications/V&amp;V.app/service-darwin</string>\n"
                              "        <string>-port</string>\n        <string>9899</string>"));
    ASSERT_TRUE(run(launchd.uninstall()).ok());
    EXPECT_FALSE(QFileInfo::exists(launchd.definitionFile()));
    const QString file = launchd.definitionFile();
    // install loads the daemon with -w and uninstall unloads it the same way, both by the plist's
    // full path.
    EXPECT_EQ(fakes.calls(), (QList<QStringList>{{"launchctl", "load", "-w", file}, {"launchctl", "unload", "-w", file}}));
}

TEST(KdeProxy, SetsKioslavercAndRestoresTheUsersValues)
{
    FakeEnv fakes;
    const QJsonObject before{{"kioslaverc/Proxy Settings", QJsonObject{{"ProxyType", "0"}, {"httpProxy", "http://corp 8080"}}}};
    fakes.setState("kconfig", before);
    linuxdesktop::KdeProxy kde(fakes.path() + "/kde.json", linuxdesktop::DesktopUser::current());
    ASSERT_TRUE(run(kde.setProxy(SystemProxy::Kind::Http, "127.0.0.1", 9788)).ok());
    ASSERT_TRUE(run(kde.setProxy(SystemProxy::Kind::Socks, "127.0.0.1", 9788)).ok());
    const QJsonObject during = fakes.state("kconfig")["kioslaverc/Proxy Settings"].toObject();
    EXPECT_EQ(during["ProxyType"], "1");
    EXPECT_EQ(during["httpProxy"], "http://127.0.0.1 9788");
    EXPECT_EQ(during["socksProxy"], "socks://127.0.0.1 9788");
    ASSERT_TRUE(run(kde.cleanProxy()).ok());
    EXPECT_EQ(fakes.state("kconfig"), before);
}
