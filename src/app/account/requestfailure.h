#pragma once
// A request that did not end in a usable reply: the kind of failure, what is known about the
// reply (if any) and the AppException a step has attached to it.

#include "app/base/result.h"
#include "app/account/apirequest.h"

#include <QString>
#include <optional>

namespace vorta {

enum class FailureKind {
    ConnectTimeout,  // no connection within the connect time-out
    SendTimeout,     // never raised: the client sets no send time-out
    ReceiveTimeout,  // connected, but the reply stalled for the receive time-out
    Response,        // a reply whose HTTP status lies outside 200..299
    Cancel,          // aborted by someone other than the client's own timers
    Other,           // anything else: socket errors, refusals, unreadable replies
};

QString failureKindName(FailureKind kind);

struct RequestFailure {
    FailureKind kind = FailureKind::Other;
    ApiRequest request;
    bool socketError = false;          // the connection itself failed (refused, reset, no host, ...)
    bool refusal = false;              // the service answered with "ret" other than 1
    bool malformed = false;            // a success status, but not a readable envelope
    bool tooLarge = false;             // the reply was cut off at the size limit
    std::optional<int> statusCode;     // HTTP status of the reply, when there was one
    QString detail;                    // for the developer log only
    std::optional<Error> error;        // the AppException a step attached
};

}  // namespace vorta
