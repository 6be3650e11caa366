#pragma once
// Brings the welcome screen's controller with the "/welcome" route: registered when the route is
// entered, created at its first lookup, disposed when the route leaves the stack.

#include "app/screens/welcome/welcomecontroller.h"
#include "app/screens/routebinding.h"

namespace vorta {

struct WelcomeBinding {
    static RouteBinding binding() { return RouteBinding::lazy<WelcomeController>(); }
};

}  // namespace vorta
