/*
 * Declares the REST controller's handlers, one per endpoint. Each takes the shared CoreRuntime and
 * the parsed request and returns an ApiOutcome for the router to send. The handlers that act on
 * one proxy or one connection also receive the name or id that the router took from the path. All
 * of them run only after the router's own checks.
 */
#pragma once

#include <string>

#include "apioutcome.h"
#include "coreruntime.h"

// Route handlers of the REST controller; the router has already checked path, method and auth.
namespace routes {

ApiOutcome hello(CoreRuntime &core, const ApiRequest &request);
ApiOutcome version(CoreRuntime &core, const ApiRequest &request);

ApiOutcome getConfigs(CoreRuntime &core, const ApiRequest &request);
ApiOutcome putConfigs(CoreRuntime &core, const ApiRequest &request);
ApiOutcome patchConfigs(CoreRuntime &core, const ApiRequest &request);

ApiOutcome getProxies(CoreRuntime &core, const ApiRequest &request);
ApiOutcome getProxy(CoreRuntime &core, const ApiRequest &request, const std::string &name);
ApiOutcome putProxy(CoreRuntime &core, const ApiRequest &request, const std::string &name);
ApiOutcome deleteProxy(CoreRuntime &core, const ApiRequest &request, const std::string &name);

ApiOutcome getConnections(CoreRuntime &core, const ApiRequest &request);
ApiOutcome deleteConnections(CoreRuntime &core, const ApiRequest &request);
ApiOutcome deleteConnection(CoreRuntime &core, const ApiRequest &request, const std::string &id);
ApiOutcome traffic(CoreRuntime &core, const ApiRequest &request);

}  // namespace routes

// The version this core reports.
inline constexpr const char *kCoreVersion = "v1.19.2-standin";
