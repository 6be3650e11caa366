#pragma once
// A snapshot of the core's connections (GET /connections and the /connections stream).
// Reading is strict: a required key missing or of the wrong type fails the whole snapshot.

#include "app/base/result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <nlohmann/json.hpp>
#include <optional>

namespace vorta {

class ConnectFastReader;

struct ConnectConnectionSpeed {
    Q_GADGET
    Q_PROPERTY(qint64 download MEMBER download)
    Q_PROPERTY(qint64 upload MEMBER upload)
public:
    qint64 download = 0;
    qint64 upload = 0;

    nlohmann::ordered_json toJson() const;
    bool operator==(const ConnectConnectionSpeed &) const = default;
};

struct ConnectConnectionMetadata {
    Q_GADGET
    Q_PROPERTY(QString network MEMBER network)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString sourceIP MEMBER sourceIP)
    Q_PROPERTY(QString destinationIP MEMBER destinationIP)
    Q_PROPERTY(QString sourcePort MEMBER sourcePort)
    Q_PROPERTY(QString destinationPort MEMBER destinationPort)
    Q_PROPERTY(QString host MEMBER host)
    Q_PROPERTY(QString dnsMode MEMBER dnsMode)
    Q_PROPERTY(QString processPath MEMBER processPath)
public:
    QString network;
    QString type;
    QString sourceIP;
    QString destinationIP;
    QString sourcePort;  // the core sends ports as texts
    QString destinationPort;
    QString host;
    QString dnsMode;
    QString processPath;

    nlohmann::ordered_json toJson() const;
    bool operator==(const ConnectConnectionMetadata &) const = default;
};

struct ConnectConnection {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(vorta::ConnectConnectionSpeed speed MEMBER speed)
    Q_PROPERTY(vorta::ConnectConnectionMetadata metadata MEMBER metadata)
    Q_PROPERTY(qint64 upload MEMBER upload)
    Q_PROPERTY(qint64 download MEMBER download)
    Q_PROPERTY(QString start MEMBER start)
    Q_PROPERTY(QStringList chains MEMBER chains)
    Q_PROPERTY(QString rule MEMBER rule)
    Q_PROPERTY(QString rulePayload MEMBER rulePayload)
    Q_PROPERTY(QString target READ target)
public:
    QString id;
    ConnectConnectionSpeed speed;  // 0 and 0 when the core sent none
    ConnectConnectionMetadata metadata;
    qint64 upload = 0;
    qint64 download = 0;
    QString start;
    QStringList chains;  // innermost first: the node, then the groups around it
    QString rule;
    QString rulePayload;

    // "network://" followed by host and IP (whichever are present, side by side), ":" and port.
    QString target() const;

    nlohmann::ordered_json toJson() const;
    bool operator==(const ConnectConnection &) const = default;
};

struct Connect {
    Q_GADGET
    Q_PROPERTY(qint64 downloadTotal MEMBER downloadTotal)
    Q_PROPERTY(qint64 uploadTotal MEMBER uploadTotal)
    Q_PROPERTY(QVariantList connections READ connectionsForUi)
public:
    qint64 downloadTotal = 0;
    qint64 uploadTotal = 0;
    QList<ConnectConnection> connections;

    // "connections" may be null: the core writes null when nothing is open.
    static Result<Connect> fromJson(const nlohmann::json &object);
    // Decodes a reply body; the body must be a JSON object.
    static Result<Connect> fromText(QByteArrayView text);
    // One message of the connections stream: a snapshot for an object, nothing for any other
    // JSON value (null, an array), an error for text that is not JSON or a bad snapshot.
    // A stream passes its reader, which keeps its buffers between messages.
    static Result<std::optional<Connect>> fromMessage(QByteArrayView text, ConnectFastReader *reader = nullptr);

    nlohmann::ordered_json toJson() const;
    QString toString() const;
    QVariantList connectionsForUi() const;

    bool operator==(const Connect &) const = default;
};

}  // namespace vorta
