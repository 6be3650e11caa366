#pragma once
// Brings the live connections screen's controller with the "/connect" route: registered when the route is
// entered, created at its first lookup, disposed when the route leaves the stack.

#include "app/screens/connect/connectcontroller.h"
#include "app/screens/routebinding.h"

namespace vorta {

struct ConnectBinding {
    static RouteBinding binding() { return RouteBinding::lazy<ConnectController>(); }
};

}  // namespace vorta
