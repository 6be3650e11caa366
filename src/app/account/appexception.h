#pragma once
// The account client's failure type. An AppException is an `Error` of kind App: `message` is the
// user-facing text (its text form is the message alone), `code` the envelope's "ret", the HTTP
// status, or absent.

#include "app/base/result.h"
#include "app/account/requestfailure.h"

namespace vorta {

struct AppException {
    // The exception that describes a failure by its kind.
    static Error create(const RequestFailure &failure);
    // The one used when the network-reachability service reports no network.
    static Error noNetwork();
};

}  // namespace vorta
