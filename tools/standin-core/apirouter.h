#pragma once

#include <string>
#include <vector>

#include "apioutcome.h"
#include "coreruntime.h"
#include "testknobs.h"

// Matches a request to a route the way the core's router does: unknown paths and wrong methods
// are answered before authentication, everything else only with the right secret.
class ApiRouter
{
public:
    ApiRouter(CoreRuntime &core, const TestKnobs &knobs);

    ApiOutcome handle(const ApiRequest &request);

    // The path the router matches on: decoded, unless the sender's encoding differs from the
    // canonical one (for example %2F), in which case the raw form is kept.
    static bool routingPath(const QByteArray &rawPath, QByteArray &out);
    // A route parameter: percent-decoded once more, kept as it is when that fails.
    static std::string unescapeParam(const QByteArray &param);

private:
    enum class RouteId { Root, Version, Configs, Proxies, Proxy, Connections, Connection, Traffic };
    struct Route
    {
        RouteId id;
        std::vector<QByteArray> segments;  // "{}" marks the parameter
        std::vector<QByteArray> methods;
    };

    bool authorized(const ApiRequest &request) const;
    ApiOutcome dispatch(RouteId id, const ApiRequest &request, const QByteArray &param);

    CoreRuntime &m_core;
    const TestKnobs &m_knobs;
    std::vector<Route> m_routes;
};
