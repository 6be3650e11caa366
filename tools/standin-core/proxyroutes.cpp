// /proxies: listing, selecting and unpinning.
#include <nlohmann/json.hpp>

#include "jsonutil.h"
#include "routes.h"

namespace {

// This 404 is shared by every unknown proxy or group name.
ApiOutcome notFound() { return ApiOutcome::reply(ApiResponse::message(404, "Resource not found")); }

}  // namespace

namespace routes {

ApiOutcome getProxies(CoreRuntime &core, const ApiRequest &)
{
    return ApiOutcome::reply(ApiResponse::json(200, jsonutil::encode(core.proxies().allJson())));
}

ApiOutcome getProxy(CoreRuntime &core, const ApiRequest &, const std::string &name)
{
    if (!core.proxies().contains(name))
        return notFound();
    return ApiOutcome::reply(ApiResponse::json(200, jsonutil::encode(core.proxies().proxyJson(name))));
}

// Checks run in the core's order: unknown name, body, selectable group, member.
ApiOutcome putProxy(CoreRuntime &core, const ApiRequest &request, const std::string &name)
{
    // The name is checked before the body, so an unknown name gives 404 even when the body is
    // malformed.
    if (!core.proxies().contains(name))
        return notFound();
    // Parsing without exceptions marks bad JSON as discarded instead of throwing; an empty body is
    // discarded too and gets 400.
    nlohmann::json body = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr, false);
    std::string member;
    if (body.is_discarded() || !(body.is_object() || body.is_null()))
        return ApiOutcome::reply(ApiResponse::message(400, "Body invalid"));
    // A null body, a missing name or a null name leave member empty, and select then checks that
    // empty value against the group's members like any other.
    if (body.is_object()) {
        const nlohmann::json *value = jsonutil::findField(body, "name");
        if (value && !value->is_null()) {
            if (!value->is_string())
                return ApiOutcome::reply(ApiResponse::message(400, "Body invalid"));
            member = value->get<std::string>();
        }
    }
    switch (core.proxies().select(name, member)) {
    case ProxyTable::SelectResult::NotFound:
        return notFound();
    case ProxyTable::SelectResult::NotSelector:
        return ApiOutcome::reply(ApiResponse::message(400, "Must be a Selector"));
    case ProxyTable::SelectResult::NoMember:
        return ApiOutcome::reply(ApiResponse::message(400, "Selector update error: proxy not exist"));
    case ProxyTable::SelectResult::Ok:
        break;
    }
    // Only a successful selection is remembered.
    core.rememberSelection(name, member);
    return ApiOutcome::reply(ApiResponse::noContent());
}

ApiOutcome deleteProxy(CoreRuntime &core, const ApiRequest &, const std::string &name)
{
    if (!core.proxies().contains(name))
        return notFound();
    // contains has already passed, so false here means the entry is not a URLTest or Fallback
    // group, such as a Selector or a single proxy.
    if (!core.proxies().unfix(name))
        return ApiOutcome::reply(ApiResponse::message(400, "Body invalid"));
    return ApiOutcome::reply(ApiResponse::noContent());
}

}  // namespace routes
