// Core engine figures: writing "proxy.yaml" for 1,000 and 10,000 nodes (against writing the same
// bytes alone), and reading a snapshot of 5,000 connections into Connect. Prints the median of
// several runs of each step, and "result <name> <value>" lines for scripts/bench.sh.

#include "app/engine/replies/connect.h"
#include "app/engine/clashservice.h"
#include "app/engine/configbuilder.h"
#include "app/engine/configtoyaml.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#ifndef VORTA_BUILD_TYPE
// Lets the file build when no VORTA_BUILD_TYPE is passed in.
#define VORTA_BUILD_TYPE "unknown"
#endif

using namespace vorta;
using Clock = std::chrono::steady_clock;

namespace {

// Runs `work` the given number of times and returns the middle duration in milliseconds: the
// fourth fastest of 7 runs, the eighth of 15.
double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The node type cycles with i % 4, so each kind makes up about a quarter of the file: trojan with
// the SNI set to the host, shadowsocks with aes-256-gcm, v2ray with vless set plus an SNI and key,
// and v2ray with vless cleared.
QList<NodeMode> makeNodes(int count)
{
    QList<NodeMode> nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        NodeMode node;
        node.id = i;
        node.name = QStringLiteral("香港 %1 专线").arg(i);
        node.host = QStringLiteral("n%1.example.net").arg(i);
        // For the counts used here, ports run upward from 10000; the modulo only wraps after
        // 50,000 nodes.
        node.port = 10000 + i % 50000;
        node.passwd = QStringLiteral("d38fb172f6d10bee3ea7d1314b2bce85");
        // The uuid ends in the index padded to 12 digits, so node 42 ends in 000000000042 and
        // every uuid has the same length.
        node.uuid = QStringLiteral("6f1c2b9e-3d2a-4f7b-9c1e-%1").arg(i, 12, 10, QLatin1Char('0'));
        // Odd indices turn udp on; even ones leave it off.
        node.udp = i % 2;
        switch (i % 4) {
        case 0:
            node.type = QStringLiteral("trojan");
            node.sni = node.host;
            break;
        case 1:
            node.type = QStringLiteral("shadowsocks");
            node.method = QStringLiteral("aes-256-gcm");
            break;
        case 2:
            node.type = QStringLiteral("v2ray");
            node.vless = 1;
            node.v2Sni = QStringLiteral("www.example.com");
            node.vlessPulkey = QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE");
            break;
        default:
            node.type = QStringLiteral("v2ray");
            node.vless = 0;
            break;
        }
        nodes << node;
    }
    return nodes;
}

// A snapshot as the core writes it, with all of the metadata keys it sends.
QByteArray makeSnapshot(int count)
{
    nlohmann::json connections = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        nlohmann::json metadata = {
            {"network", "tcp"},         {"type", "HTTP"},
            {"sourceIP", "127.0.0.1"},  {"destinationIP", "93.184.216." + std::to_string(i % 256)},
            {"sourceGeoIP", nullptr},   {"destinationGeoIP", nullptr},
            {"sourceIPASN", ""},        {"destinationIPASN", ""},
            {"sourcePort", std::to_string(40000 + i % 20000)},
            {"destinationPort", "443"}, {"inboundIP", "127.0.0.1"},
            {"inboundPort", "9788"},    {"inboundName", "DEFAULT-MIXED"},
            {"inboundUser", ""},        {"host", "www" + std::to_string(i) + ".example.com"},
            {"dnsMode", "normal"},      {"uid", 1000},
            {"process", "firefox"},     {"processPath", "/usr/lib/firefox/firefox"},
            {"specialProxy", ""},       {"specialRules", ""},
            {"remoteDestination", "93.184.216.34"},
            {"dscp", 0},                {"sniffHost", ""}};
        // Adding the index to 100000000000 gives a 12-digit suffix for every index here, so all
        // ids share one length. Upload, download, destination address and host also vary with the
        // index.
        connections.push_back({{"id", "0b1f0c6e-9d0e-4c1e-8a6f-" + std::to_string(100000000000LL + i)},
                               {"metadata", metadata},
                               {"upload", 517 + i},
                               {"download", 4096 * i},
                               {"start", "2025-02-08T23:37:04.123456789+08:00"},
                               {"chains", {"香港 01", "proxy"}},
                               {"rule", "Match"},
                               {"rulePayload", ""}});
    }
    // dump() without indentation gives a compact one-line document, which is what the reads below
    // take in.
    nlohmann::json snapshot = {
        {"downloadTotal", 123456789}, {"uploadTotal", 98765}, {"connections", connections}, {"memory", 0}};
    return QByteArray::fromStdString(snapshot.dump());
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("core engine benchmark (%s build; median of the runs)\n", VORTA_BUILD_TYPE);

    // Only the secret is set; all other settings keep their defaults.
    CoreFileSettings settings;
    settings.secret = QStringLiteral("0123456789abcdef0123456789abcdef");
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/proxy.yaml");
    // Seven runs for each configuration step; the snapshot steps below use 15.
    const int runs = 7;

    for (const int count : {1000, 10000}) {
        const QList<NodeMode> nodes = makeNodes(count);
        ClashConfig config;
        // Build and render are timed apart. `config` and `text` keep the last run's output, so the
        // render step measures YAML alone and the write floor gets exactly the bytes of a real
        // file.
        const double build = medianMs(runs, [&] { config = ConfigBuilder::proxyConfig(nodes, settings).config; });
        QString text;
        const double render = medianMs(runs, [&] { text = ConfigToYaml::toYaml(config); });
        const QByteArray bytes = text.toUtf8();
        // The floor: the same bytes written the same way, with nothing to compute.
        const double write = medianMs(runs, [&] { ClashService::writeFileAtomically(path, bytes); });
        // Each run of the whole step builds, renders and writes from scratch, so it is roughly
        // build plus YAML plus write. The parts are printed beside it to show where the time goes.
        const double whole = medianMs(runs, [&] {
            const QString yaml = ConfigToYaml::toYaml(ConfigBuilder::proxyConfig(nodes, settings).config);
            ClashService::writeFileAtomically(path, yaml.toUtf8());
        });
        std::printf("proxy.yaml, %d nodes (%lld bytes): %.1f ms (build %.1f, YAML %.1f, write alone %.1f)\n", count,
                    static_cast<long long>(bytes.size()), whole, build, render, write);
        // Only the whole figure and its write floor go to scripts/bench.sh.
        std::printf("result config_%d_ms %.3f\nresult config_%d_write_ms %.3f\n", count, whole, count, write);
    }

    const QByteArray snapshot = makeSnapshot(5000);
    // The baseline parse turns exceptions off, so malformed input would give a discarded value
    // instead of throwing; the document is thrown away.
    const double parseOnly = medianMs(15, [&] {
        auto document = nlohmann::json::parse(snapshot.begin(), snapshot.end(), nullptr, false);
        (void)document;
    });
    qsizetype parsed = 0;
    const double connect = medianMs(15, [&] {
        const auto result = Connect::fromText(snapshot);
        // Keeps the number of connections read in the last run, or -1 if fromText failed.
        parsed = result.ok() ? result->connections.size() : -1;
    });
    std::printf("Connect, 5000 connections (%lld bytes, %lld read): %.1f ms (JSON alone %.1f)\n",
                static_cast<long long>(snapshot.size()), static_cast<long long>(parsed), connect, parseOnly);
    std::printf("result snapshot_5000_ms %.3f\nresult snapshot_5000_json_ms %.3f\n", connect, parseOnly);
    // The exit status is 0 only when the last read returned all 5,000 connections.
    return parsed == 5000 ? 0 : 1;
}
