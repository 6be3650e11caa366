#pragma once
// The one question the account client asks about the network: is any network up at all?

namespace vorta {

struct Reachability {
    // False only when the platform's reachability service reports no network. Without a
    // reachability backend (or while it does not know) the answer is true.
    static bool isConnected();
};

}  // namespace vorta
