// /, /version, /connections and /traffic.
#include <QCryptographicHash>

#include <nlohmann/json.hpp>

#include "jsonutil.h"
#include "routes.h"

namespace {

ApiResponse plainText(int status, const QByteArray &text)
{
    ApiResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = text;
    return response;
}

// Splits the header on commas and compares each trimmed, lower-cased part, so "keep-alive,
// Upgrade" matches "upgrade". The token passed in must therefore be lower case.
bool hasToken(const QByteArray &headerValue, const QByteArray &token)
{
    for (const QByteArray &part : headerValue.split(','))
        if (part.trimmed().toLower() == token)
            return true;
    return false;
}

// Checks the opening handshake; on success fills the accept key, otherwise gives the refusal.
std::optional<ApiResponse> checkHandshake(const ApiRequest &request, QByteArray &acceptKey)
{
    // Checks run in this order and stop at the first failure: the Connection token, then version
    // 13, then a key that Base64-decodes to 16 bytes.
    if (!hasToken(request.header("connection"), "upgrade"))
        return plainText(400, "ws: bad \"Connection\" header\n");
    if (request.header("sec-websocket-version") != "13") {
        ApiResponse response = plainText(426, "ws: bad \"Sec-WebSocket-Version\" header\n");
        // The 426 reply advertises the one version that is accepted.
        response.headers.emplace_back("Sec-WebSocket-Version", "13");
        return response;
    }
    QByteArray key = request.header("sec-websocket-key");
    if (QByteArray::fromBase64(key).size() != 16)
        return plainText(400, "ws: bad \"Sec-WebSocket-Key\" header\n");
    // The accept key is the Base64 of the SHA-1 of the client's key joined with the protocol's
    // fixed suffix string.
    acceptKey = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                    .toBase64();
    return std::nullopt;
}

ApiOutcome stream(const ApiRequest &request, StreamSpec::Topic topic)
{
    // Without an "Upgrade: websocket" header the stream stays plain, with websocket false and no
    // handshake checked; a refused handshake becomes an ordinary reply instead.
    ApiOutcome outcome = ApiOutcome::of(ApiOutcome::Kind::Stream);
    outcome.stream.topic = topic;
    if (request.header("upgrade") == "websocket") {
        if (auto refusal = checkHandshake(request, outcome.stream.acceptKey))
            return ApiOutcome::reply(*refusal);
        outcome.stream.websocket = true;
    }
    return outcome;
}

}  // namespace

namespace routes {

ApiOutcome hello(CoreRuntime &, const ApiRequest &)
{
    return ApiOutcome::reply(ApiResponse::json(200, jsonutil::encode(nlohmann::ordered_json{{"hello", "mihomo"}})));
}

ApiOutcome version(CoreRuntime &, const ApiRequest &)
{
    nlohmann::ordered_json out{{"meta", true}, {"version", kCoreVersion}};
    return ApiOutcome::reply(ApiResponse::json(200, jsonutil::encode(out)));
}

ApiOutcome getConnections(CoreRuntime &core, const ApiRequest &request)
{
    // A plain GET gets a single snapshot as JSON rather than a stream.
    if (request.header("upgrade") != "websocket")
        return ApiOutcome::reply(ApiResponse::json(200, jsonutil::encode(core.tracker().snapshot())));

    ApiOutcome outcome = stream(request, StreamSpec::Topic::Connections);
    // Only a refused handshake reaches this return, because the upgrade header has already been
    // seen.
    if (outcome.kind != ApiOutcome::Kind::Stream)
        return outcome;
    QByteArray interval = queryValue(request, "interval");
    // E.g. "abc" gives Silent, "0" or "-5" gives OnceThenSilent, and "500" sets 500 ms; an absent
    // or empty interval keeps the StreamSpec default.
    if (!interval.isEmpty()) {
        bool ok = false;
        int value = interval.toInt(&ok);
        // A bad interval is refused only after the upgrade, so the client just hears nothing;
        // a non-positive one stops the ticker after the first snapshot.
        if (!ok)
            outcome.stream.cadence = StreamSpec::Cadence::Silent;
        else if (value <= 0)
            outcome.stream.cadence = StreamSpec::Cadence::OnceThenSilent;
        else
            outcome.stream.intervalMs = value;
    }
    return outcome;
}

ApiOutcome deleteConnections(CoreRuntime &core, const ApiRequest &)
{
    core.tracker().closeAll();
    return ApiOutcome::reply(ApiResponse::noContent());
}

ApiOutcome deleteConnection(CoreRuntime &core, const ApiRequest &, const std::string &id)
{
    // An unknown id is ignored and still answered with 204.
    core.tracker().close(id);
    return ApiOutcome::reply(ApiResponse::noContent());
}

ApiOutcome traffic(CoreRuntime &, const ApiRequest &request)
{
    // Unlike /connections, traffic is streamed even without a WebSocket upgrade.
    return stream(request, StreamSpec::Topic::Traffic);
}

}  // namespace routes
