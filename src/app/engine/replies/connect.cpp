/*
 * Decodes connection snapshots with nlohmann and writes them back as JSON. fromJson walks the top
 * object, then each connection through readConnection, readSpeed and readMetadata. These throw
 * JsonReadError, and a single catch turns the first failure into the snapshot's error. fromText
 * handles a one-off reply body. fromMessage serves the stream: it tries the simdjson reader first
 * and falls back to this reader only when that one declines, so any error text comes from here.
 */
#include "app/engine/replies/connect.h"

#include "app/base/jsonread.h"
#include "app/engine/replies/connectfastread.h"

namespace vorta {

namespace {

using jsonread::json;

// Both counters default to 0 when absent, but the object itself is still required, so "speed":
// null fails.
ConnectConnectionSpeed readSpeed(const json &object, const QString &where)
{
    jsonread::requireObject(object, where);
    ConnectConnectionSpeed speed;
    speed.download = jsonread::optionalInt(object, "download", where, 0);
    speed.upload = jsonread::optionalInt(object, "upload", where, 0);
    return speed;
}

// All nine fields are required texts, and the first one missing stops the read.
ConnectConnectionMetadata readMetadata(const json &object, const QString &where)
{
    using namespace jsonread;
    requireObject(object, where);
    ConnectConnectionMetadata meta;
    meta.network = requireText(object, "network", where);
    meta.type = requireText(object, "type", where);
    meta.sourceIP = requireText(object, "sourceIP", where);
    meta.destinationIP = requireText(object, "destinationIP", where);
    meta.sourcePort = requireText(object, "sourcePort", where);
    meta.destinationPort = requireText(object, "destinationPort", where);
    meta.host = requireText(object, "host", where);
    meta.dnsMode = requireText(object, "dnsMode", where);
    meta.processPath = requireText(object, "processPath", where);
    return meta;
}

// `where` grows into a path such as Connect.connections[2].metadata, so an error names the exact
// entry. "speed" may be absent, leaving 0 and 0, but every other key is required.
ConnectConnection readConnection(const json &object, const QString &where)
{
    using namespace jsonread;
    requireObject(object, where);
    ConnectConnection connection;
    connection.id = requireText(object, "id", where);
    if (const auto it = object.find("speed"); it != object.end())
        connection.speed = readSpeed(*it, where + QStringLiteral(".speed"));
    connection.metadata = readMetadata(requireKey(object, "metadata", where), where + QStringLiteral(".metadata"));
    connection.upload = requireInt(object, "upload", where);
    connection.download = requireInt(object, "download", where);
    connection.start = requireText(object, "start", where);
    connection.chains = requireTextList(object, "chains", where);
    connection.rule = requireText(object, "rule", where);
    connection.rulePayload = requireText(object, "rulePayload", where);
    return connection;
}

}  // namespace

QString ConnectConnection::target() const
{
    QString line = metadata.network + QStringLiteral("://") + metadata.host + metadata.destinationIP;
    return line + QLatin1Char(':') + metadata.destinationPort;
}

Result<Connect> Connect::fromJson(const json &object)
{
    using namespace jsonread;
    const QString where = QStringLiteral("Connect");
    try {
        requireObject(object, where);
        Connect snapshot;
        snapshot.downloadTotal = requireInt(object, "downloadTotal", where);
        snapshot.uploadTotal = requireInt(object, "uploadTotal", where);
        // requireKey fails when the key is absent, so the only accepted values are null and an
        // array. Null leaves the list empty.
        const json &list = requireKey(object, "connections", where);
        if (list.is_array()) {
            snapshot.connections.reserve(static_cast<qsizetype>(list.size()));
            qsizetype index = 0;
            // index counts from 0 in the array's order and matches the position shown in the error
            // path.
            for (const json &item : list)
                snapshot.connections.append(
                    readConnection(item, QStringLiteral("Connect.connections[%1]").arg(index++)));
        } else if (!list.is_null()) {
            throw JsonReadError(QStringLiteral("Connect: \"connections\" must be an array, not %1")
                                    .arg(typeName(list))
                                    .toStdString());
        }
        return snapshot;
    } catch (const JsonReadError &error) {
        return Error::general(QString::fromStdString(error.what()));
    }
}

Result<Connect> Connect::fromText(QByteArrayView text)
{
    // Parsing runs without exceptions, so a syntax error yields a discarded value. A body that
    // parses but is not an object fails in fromJson's requireObject.
    json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded())
        return Error::general(QStringLiteral("Connect: the reply is not valid JSON"));
    return fromJson(document);
}

Result<std::optional<Connect>> Connect::fromMessage(QByteArrayView text, ConnectFastReader *reader)
{
    // An engaged answer from the fast reader is final, whether it holds a snapshot or nothing. An
    // empty answer means the fast reader declined, and the general reader below decides, including
    // the error text.
    if (auto fast = reader ? reader->read(text) : readConnectMessageFast(text))
        return std::move(*fast);
    json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded())
        return Error::general(QStringLiteral("Connect: the message is not valid JSON"));
    // Unlike fromText, a non-object here is not an error but a message without a snapshot.
    if (!document.is_object())
        return std::optional<Connect>();
    auto snapshot = fromJson(document);
    if (!snapshot)
        return snapshot.error();
    return std::optional<Connect>(std::move(*snapshot));
}

nlohmann::ordered_json ConnectConnectionSpeed::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["download"] = download;
    out["upload"] = upload;
    return out;
}

nlohmann::ordered_json ConnectConnectionMetadata::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["network"] = network.toStdString();
    out["type"] = type.toStdString();
    out["sourceIP"] = sourceIP.toStdString();
    out["destinationIP"] = destinationIP.toStdString();
    out["sourcePort"] = sourcePort.toStdString();
    out["destinationPort"] = destinationPort.toStdString();
    out["host"] = host.toStdString();
    out["dnsMode"] = dnsMode.toStdString();
    out["processPath"] = processPath.toStdString();
    return out;
}

// speed is always written, so a connection that was read without one comes back out with 0 and 0.
nlohmann::ordered_json ConnectConnection::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = id.toStdString();
    out["speed"] = speed.toJson();
    out["metadata"] = metadata.toJson();
    out["upload"] = upload;
    out["download"] = download;
    out["start"] = start.toStdString();
    auto list = nlohmann::ordered_json::array();
    for (const auto &chain : chains)
        list.push_back(chain.toStdString());
    out["chains"] = std::move(list);
    out["rule"] = rule.toStdString();
    out["rulePayload"] = rulePayload.toStdString();
    return out;
}

nlohmann::ordered_json Connect::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["downloadTotal"] = downloadTotal;
    out["uploadTotal"] = uploadTotal;
    auto list = nlohmann::ordered_json::array();
    for (const auto &connection : connections)
        list.push_back(connection.toJson());
    out["connections"] = std::move(list);
    return out;
}

QString Connect::toString() const
{
    return QString::fromStdString(toJson().dump());
}

// Each connection is wrapped as a QVariant so its gadget properties can be read through the
// connections property. The list is rebuilt on every read.
QVariantList Connect::connectionsForUi() const
{
    QVariantList list;
    list.reserve(connections.size());
    for (const auto &connection : connections)
        list.append(QVariant::fromValue(connection));
    return list;
}

}  // namespace vorta
