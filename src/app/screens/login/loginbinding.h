#pragma once
// Brings the login screen's controller with the "/login" route: registered when the route is
// entered, created at its first lookup, disposed when the route leaves the stack.

#include "app/screens/login/logincontroller.h"
#include "app/screens/routebinding.h"

namespace vorta {

struct LoginBinding {
    static RouteBinding binding() { return RouteBinding::lazy<LoginController>(); }
};

}  // namespace vorta
