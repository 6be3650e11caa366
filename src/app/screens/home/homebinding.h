#pragma once
// Brings the home screen's controller with the "/home" route: registered when the route is
// entered, created at its first lookup, disposed when the route leaves the stack.

#include "app/screens/home/homecontroller.h"
#include "app/screens/routebinding.h"

namespace vorta {

struct HomeBinding {
    static RouteBinding binding() { return RouteBinding::lazy<HomeController>(); }
};

}  // namespace vorta
