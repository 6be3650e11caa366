/*
 * Answers the controller's REST requests. Test knobs may first hang the request or force a status.
 * Otherwise the path is normalised, split into segments and matched against a fixed route table. A
 * wrong method gets 405 with an Allow list and a failed secret check gets 401, both before the
 * route runs. dispatch then picks the routes:: handler by route and method, and unmatched paths
 * get the plain 404 page.
 */
#include "apirouter.h"

#include <algorithm>
#include <cctype>

#include "routes.h"

namespace {

// Go's path escaping: what a canonical encoder would send for a decoded path.
QByteArray canonicalEscape(const QByteArray &decoded)
{
    // Letters, digits and these characters stay literal; every other byte, including any of 0x80
    // or above, becomes %XX in upper-case hex.
    static const QByteArray keep = "-_.~$&+,/:;=@";
    QByteArray out;
    for (char c : decoded) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || keep.contains(c)) {
            out += c;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// Every byte is compared whatever the position of the first difference, so the time taken depends
// only on the length.
bool constantTimeEqual(const QByteArray &a, const std::string &b)
{
    if (size_t(a.size()) != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < b.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(int(i))) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

ApiResponse plainBadRequest()
{
    ApiResponse response;
    response.status = 400;
    response.contentType = "text/plain; charset=utf-8";
    response.body = "400 Bad Request";
    return response;
}

}  // namespace

ApiRouter::ApiRouter(CoreRuntime &core, const TestKnobs &knobs) : m_core(core), m_knobs(knobs)
{
    m_routes = {
        {RouteId::Root, {}, {"GET"}},
        {RouteId::Version, {"version"}, {"GET"}},
        {RouteId::Configs, {"configs"}, {"GET", "PUT", "PATCH"}},
        {RouteId::Proxies, {"proxies"}, {"GET"}},
        {RouteId::Proxy, {"proxies", "{}"}, {"GET", "PUT", "DELETE"}},
        {RouteId::Connections, {"connections"}, {"GET", "DELETE"}},
        {RouteId::Connection, {"connections", "{}"}, {"DELETE"}},
        {RouteId::Traffic, {"traffic"}, {"GET"}},
    };
}

bool ApiRouter::routingPath(const QByteArray &rawPath, QByteArray &out)
{
    QByteArray decoded;
    if (!percentDecode(rawPath, decoded, false))
        return false;
    // Example: "/proxies/a%20b" re-escapes to itself, so "/proxies/a b" is used. "/proxies/a%2Fb"
    // decodes to "/proxies/a/b", which re-escapes differently, so the raw form stays and "a%2Fb"
    // remains one segment.
    out = canonicalEscape(decoded) == rawPath ? decoded : rawPath;
    return true;
}

std::string ApiRouter::unescapeParam(const QByteArray &param)
{
    QByteArray decoded;
    // When the path was kept raw, this decodes the parameter, e.g. "a%2Fb" becomes "a/b"; a
    // malformed escape leaves it as is.
    return percentDecode(param, decoded, false) ? decoded.toStdString() : param.toStdString();
}

bool ApiRouter::authorized(const ApiRequest &request) const
{
    const std::string &secret = m_core.secret();
    // An empty secret turns authentication off.
    if (secret.empty())
        return true;
    // The token parameter counts only on WebSocket upgrades, and then it alone decides.
    if (request.header("upgrade") == "websocket") {
        QByteArray token = queryValue(request, "token");
        // An empty or missing token falls through to the header check.
        if (!token.isEmpty())
            return constantTimeEqual(token, secret);
    }
    QByteArray header = request.header("authorization");
    int space = header.indexOf(' ');
    // Only the exact word "Bearer", one space and the secret pass; "bearer x", "Bearer" alone or a
    // doubled space all fail.
    if (space < 0 || header.left(space) != "Bearer")
        return false;
    return constantTimeEqual(header.mid(space + 1), secret);
}

ApiOutcome ApiRouter::handle(const ApiRequest &request)
{
    m_knobs.logRequest(request.method, request.target, request.hasHeader("authorization"));
    if (m_knobs.hangs(request.method, request.path))
        return ApiOutcome::of(ApiOutcome::Kind::Hang);
    if (auto forced = m_knobs.forcedStatus(request.method, request.path)) {
        if (forced->status == 204)
            return ApiOutcome::reply(ApiResponse::noContent());
        return ApiOutcome::reply(ApiResponse::message(forced->status, forced->message));
    }

    QByteArray path;
    if (!routingPath(request.path, path))
        return ApiOutcome::reply(plainBadRequest());
    // Drops the leading slash. "/" yields one empty segment, which is cleared so that only the
    // root route with no segments matches.
    QList<QByteArray> segments = path.mid(1).split('/');
    if (segments.size() == 1 && segments.front().isEmpty())
        segments.clear();

    for (const Route &route : m_routes) {
        if (int(route.segments.size()) != segments.size())
            continue;
        QByteArray param;
        bool match = true;
        for (size_t i = 0; i < route.segments.size() && match; ++i) {
            if (route.segments[i] == "{}") {
                param = segments[int(i)];
                // An empty parameter, as in "/proxies/", fails the match and ends in the 404 page.
                match = !param.isEmpty();
            } else {
                match = route.segments[i] == segments[int(i)];
            }
        }
        if (!match)
            continue;
        bool allowed = std::find(route.methods.begin(), route.methods.end(), request.method) != route.methods.end();
        if (!allowed) {
            ApiResponse response;
            response.status = 405;
            QByteArray allow;
            for (const QByteArray &method : route.methods)
                allow += (allow.isEmpty() ? "" : ", ") + method;
            response.headers.emplace_back("Allow", allow);
            return ApiOutcome::reply(response);
        }
        if (!authorized(request))
            return ApiOutcome::reply(ApiResponse::message(401, "Unauthorized"));
        return dispatch(route.id, request, param);
    }
    return ApiOutcome::reply(ApiResponse::notFoundPage());
}

ApiOutcome ApiRouter::dispatch(RouteId id, const ApiRequest &request, const QByteArray &param)
{
    const QByteArray &method = request.method;
    switch (id) {
    case RouteId::Root: return routes::hello(m_core, request);
    case RouteId::Version: return routes::version(m_core, request);
    case RouteId::Configs:
        if (method == "PUT") return routes::putConfigs(m_core, request);
        if (method == "PATCH") return routes::patchConfigs(m_core, request);
        return routes::getConfigs(m_core, request);
    case RouteId::Proxies: return routes::getProxies(m_core, request);
    case RouteId::Proxy: {
        std::string name = unescapeParam(param);
        if (method == "PUT") return routes::putProxy(m_core, request, name);
        if (method == "DELETE") return routes::deleteProxy(m_core, request, name);
        return routes::getProxy(m_core, request, name);
    }
    case RouteId::Connections:
        if (method == "DELETE") return routes::deleteConnections(m_core, request);
        return routes::getConnections(m_core, request);
    // The connection id is passed undecoded, unlike a proxy name.
    case RouteId::Connection: return routes::deleteConnection(m_core, request, param.toStdString());
    case RouteId::Traffic: return routes::traffic(m_core, request);
    }
    return ApiOutcome::reply(ApiResponse::notFoundPage());
}
