#pragma once

#include "account.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

class NodePorts;

// One proxy server of the service. Which numbers travel as numeric text
// mirrors what real panels send, so clients must accept both forms.
struct NodeDef
{
    int id = 0;
    QString name;
    QString countryCode;
    QString type;  // "trojan", "shadowsocks" or "v2ray"
    int vless = 0;
    int onlineUsers = 0;
    int trafficRate = 1;
    QString leables;
    QString group;
    QString sni;  // empty: sent as null
    QString method;
    int udp = 1;
    QString v2Net, v2Type, v2Host, v2Path, v2Tls, v2Sni;
    bool numbersAsText = false;
    bool reachable = true;
    quint16 port = 0;  // filled in when the ports are opened
};

class NodeCatalogue
{
public:
    explicit NodeCatalogue(QString host);

    bool openPorts(NodePorts &ports, QString *error);

    const QList<NodeDef> &nodes() const { return m_nodes; }
    const NodeDef *find(int id) const;
    // The Hong Kong node with the fewest users: what a new account is given.
    int defaultNodeId() const;

    nlohmann::ordered_json nodeJson(const NodeDef &node, const Account &account) const;
    nlohmann::ordered_json listJson(const Account &account, bool withVless) const;

private:
    QString m_host;
    QList<NodeDef> m_nodes;
};

// A 32-byte key in unpadded base64url (43 characters), stable per node.
QString realityPublicKey(int nodeId);
