#pragma once
// Brings the node list screen's controller with the "/node" route: registered when the route is
// entered, created at its first lookup, disposed when the route leaves the stack.

#include "app/modules/node/controllers/nodecontroller.h"
#include "app/routes/routebinding.h"

namespace vorta {

struct NodeBinding {
    static RouteBinding binding() { return RouteBinding::lazy<NodeController>(); }
};

}  // namespace vorta
