#pragma once
// Brings the node list screen's controller with the "/node" route: registered when the route is
// entered, created at its first lookup, disposed when the route leaves the stack.

#include "app/screens/node/nodecontroller.h"
#include "app/screens/routebinding.h"

namespace vorta {

struct NodeBinding {
    static RouteBinding binding() { return RouteBinding::lazy<NodeController>(); }
};

}  // namespace vorta
