#pragma once
// Node lists and settings for the core configuration tests (unit and integration).

#include "app/engine/configbuilder.h"
#include "app/account/records/nodemode.h"

#include <QList>

namespace vorta::test {

// A valid REALITY public key (32 bytes, base64url).
inline const QString kRealityKey = QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE");

inline NodeMode node(const QString &type, const QString &name)
{
    NodeMode n;
    n.type = type;
    n.name = name;
    n.host = QStringLiteral("node.example.net");
    n.port = 443;
    n.passwd = QStringLiteral("pw-") + name;
    n.uuid = QStringLiteral("6f1c2b9e-3d2a-4f7b-9c1e-2a3b4c5d6e7f");
    return n;
}

// Every kind of node the generator knows, plus the odd ones it must leave out or repair.
inline QList<NodeMode> mixedNodes()
{
    QList<NodeMode> nodes;
    NodeMode trojan = node(QStringLiteral("trojan"), QStringLiteral("香港 01"));
    trojan.sni = QStringLiteral("hk1.example.net");
    trojan.udp = 1;
    nodes << trojan;

    NodeMode trojanNoSni = node(QStringLiteral("trojan"), QStringLiteral("Japan 02"));
    trojanNoSni.udp = 2;  // only 1 means UDP
    nodes << trojanNoSni;

    NodeMode ss = node(QStringLiteral("shadowsocks"), QStringLiteral("SS 03"));
    ss.method = QStringLiteral("aes-256-gcm");
    nodes << ss;

    NodeMode ssNoCipher = node(QStringLiteral("shadowsocks"), QStringLiteral("SS without cipher"));
    nodes << ssNoCipher;

    NodeMode vless = node(QStringLiteral("v2ray"), QStringLiteral("Vless 05"));
    vless.vless = 1;
    vless.v2Sni = QStringLiteral("www.example.com");
    vless.vlessPulkey = kRealityKey;
    vless.udp = 1;
    nodes << vless;

    NodeMode vlessBare = node(QStringLiteral("v2ray"), QStringLiteral("Vless 06"));
    vlessBare.vless = 1;
    nodes << vlessBare;

    NodeMode vmessBare = node(QStringLiteral("v2ray"), QStringLiteral("Vmess 07"));
    vmessBare.vless = 0;
    nodes << vmessBare;

    NodeMode vmess = node(QStringLiteral("v2ray"), QStringLiteral("Vmess 08"));
    vmess.method = QStringLiteral("aes-128-gcm");
    vmess.v2AlterId = 64;
    nodes << vmess;

    nodes << node(QStringLiteral("vmess"), QStringLiteral("Raw vmess type"));

    // Names that read as numbers, booleans or null unless they are quoted.
    NodeMode numeric = node(QStringLiteral("trojan"), QStringLiteral("123"));
    numeric.port.reset();  // port 0
    nodes << numeric;
    nodes << node(QStringLiteral("trojan"), QStringLiteral("yes"));
    nodes << node(QStringLiteral("trojan"), QStringLiteral("null"));

    nodes << node(QStringLiteral("trojan"), QStringLiteral("Japan 02"));  // a second "Japan 02"
    return nodes;
}

inline CoreFileSettings fixedSettings()
{
    CoreFileSettings settings;
    settings.secret = QStringLiteral("0123456789abcdef0123456789abcdef");
    return settings;
}

}  // namespace vorta::test
