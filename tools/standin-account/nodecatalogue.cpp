#include "nodecatalogue.h"

#include "nodeports.h"

#include <QCryptographicHash>
#include <QHostAddress>

using nlohmann::ordered_json;

namespace {

QList<NodeDef> builtInNodes()
{
    QList<NodeDef> list;
    auto add = [&list](NodeDef n) { list.append(std::move(n)); };

    NodeDef n;
    // Each node starts from a reset NodeDef, so no field carries over from the previous one.
    n = {};
    n.id = 1; n.name = "香港 01 | Trojan"; n.countryCode = "hk"; n.type = "trojan";
    n.onlineUsers = 12; n.leables = "游戏 | 流媒体"; n.group = "1"; n.sni = "hk01.vorta.example";
    add(n);

    n = {};
    n.id = 2; n.name = "香港 02 | Trojan"; n.countryCode = "hk"; n.type = "trojan";
    n.onlineUsers = 30; n.leables = "流媒体"; n.group = "1"; n.udp = 0; n.numbersAsText = true;
    add(n);

    n = {};
    n.id = 3; n.name = "香港 03 | Shadowsocks"; n.countryCode = "hk"; n.type = "shadowsocks";
    n.onlineUsers = 7; n.leables = "游戏 | 流媒体"; n.group = "1"; n.method = "aes-256-gcm";
    add(n);

    n = {};
    n.id = 4; n.name = "香港 04 | VLESS"; n.countryCode = "hk"; n.type = "v2ray"; n.vless = 1;
    n.onlineUsers = 7; n.trafficRate = 2; n.leables = "流媒体 | 高速"; n.group = "2";
    n.method = "none"; n.v2Net = "tcp"; n.v2Type = "none"; n.v2Tls = "reality";
    n.v2Sni = "hk04.vorta.example";
    add(n);

    n = {};
    n.id = 5; n.name = "日本 01 | VMess"; n.countryCode = "jp"; n.type = "v2ray";
    n.onlineUsers = 18; n.leables = "游戏 | 流媒体"; n.group = "1"; n.method = "auto";
    n.v2Net = "ws"; n.v2Type = "none"; n.v2Host = "jp01.vorta.example"; n.v2Path = "/vmess";
    n.v2Tls = "tls"; n.numbersAsText = true;
    add(n);

    n = {};
    n.id = 6; n.name = "新加坡 01 | Shadowsocks"; n.countryCode = "sg"; n.type = "shadowsocks";
    n.onlineUsers = 9; n.leables = "游戏"; n.group = "1"; n.method = "chacha20-ietf-poly1305";
    add(n);

    n = {};
    n.id = 7; n.name = "美国 01 | Trojan"; n.countryCode = "us"; n.type = "trojan";
    n.onlineUsers = 4; n.trafficRate = 2; n.leables = "流媒体 | 高速"; n.group = "2";
    n.sni = "us01.vorta.example";
    add(n);

    // Listed but not answering: a client measures "Error" for it.
    n = {};
    n.id = 8; n.name = "美国 02 | VLESS"; n.countryCode = "us"; n.type = "v2ray"; n.vless = 1;
    n.onlineUsers = 0; n.leables = "备用"; n.group = "1"; n.method = "none"; n.v2Net = "tcp";
    n.v2Type = "none"; n.v2Tls = "reality"; n.v2Sni = "us02.vorta.example"; n.reachable = false;
    add(n);

    return list;
}

// Sends a number either as a JSON number or as decimal text, e.g. 443 or "443", for nodes flagged
// numbersAsText.
ordered_json number(int value, bool asText)
{
    return asText ? ordered_json(std::to_string(value)) : ordered_json(value);
}

} // namespace

QString realityPublicKey(int nodeId)
{
    // Hashing a per-id seed makes the key the same for a given node on every run.
    const QByteArray seed = "vorta standin node key " + QByteArray::number(nodeId);
    const QByteArray key = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
    return QString::fromLatin1(
        key.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

NodeCatalogue::NodeCatalogue(QString host) : m_host(std::move(host)), m_nodes(builtInNodes()) {}

bool NodeCatalogue::openPorts(NodePorts &ports, QString *error)
{
    for (auto &node : m_nodes) {
        // Unreachable nodes get a bound but non-listening port, so connects to them are refused.
        node.port = node.reachable ? ports.openPort(error) : ports.closedPort(error);
        // 0 means failure; nodes handled earlier keep their ports and the rest stay at 0.
        if (node.port == 0)
            return false;
    }
    return true;
}

const NodeDef *NodeCatalogue::find(int id) const
{
    for (const auto &n : m_nodes)
        if (n.id == id)
            return &n;
    return nullptr;
}

int NodeCatalogue::defaultNodeId() const
{
    const NodeDef *best = nullptr;
    // Strict < keeps the first of equal counts: among Hong Kong nodes 1 (12 users), 2 (30), 3 (7)
    // and 4 (7), node 3 wins.
    for (const auto &n : m_nodes)
        if (n.countryCode == "hk" && n.reachable && (!best || n.onlineUsers < best->onlineUsers))
            best = &n;
    // Falls back to the first node when no reachable Hong Kong node exists; the built-in list is
    // never empty.
    return best ? best->id : m_nodes.first().id;
}

ordered_json NodeCatalogue::nodeJson(const NodeDef &n, const Account &account) const
{
    // Password-based types get the account's proxy password and v2ray gets the account's uuid; the
    // field that does not apply is sent empty.
    const bool usesPassword = n.type == "trojan" || n.type == "shadowsocks";
    const bool isV2ray = n.type == "v2ray";
    const bool ipHost = !QHostAddress(m_host).isNull();
    return ordered_json{
        {"id", n.id},
        {"name", n.name.toStdString()},
        {"host", m_host.toStdString()},
        {"group", n.group.toStdString()},
        {"type", n.type.toStdString()},
        {"port", number(n.port, n.numbersAsText)},
        {"passwd", usesPassword ? account.proxyPassword.toStdString() : ""},
        {"sni", n.sni.isEmpty() ? ordered_json(nullptr) : ordered_json(n.sni.toStdString())},
        {"udp", number(n.udp, n.numbersAsText)},
        {"ip", ipHost ? m_host.toStdString() : ""},
        {"online_users", number(n.onlineUsers, n.numbersAsText)},
        {"country_code", n.countryCode.toStdString()},
        {"uuid", isV2ray ? account.uuid.toStdString() : ""},
        {"method", n.method.toStdString()},
        {"v2_alter_id", number(0, n.numbersAsText)},
        {"v2_net", n.v2Net.toStdString()},
        {"v2_type", n.v2Type.toStdString()},
        {"v2_host", n.v2Host.toStdString()},
        {"v2_path", n.v2Path.toStdString()},
        {"v2_tls", n.v2Tls.toStdString()},
        {"v2_sni", n.v2Sni.toStdString()},
        {"vless", n.vless},
        {"leables", n.leables.toStdString()},
        {"traffic_rate", number(n.trafficRate, n.numbersAsText)},
        {"vless_pulkey", n.vless == 1 ? realityPublicKey(n.id).toStdString() : ""},
    };
}

ordered_json NodeCatalogue::listJson(const Account &account, bool withVless) const
{
    ordered_json list = ordered_json::array();
    // With withVless false, nodes 4 and 8 of the built-in list are left out.
    for (const auto &n : m_nodes)
        if (withVless || n.vless != 1)
            list.push_back(nodeJson(n, account));
    return list;
}
