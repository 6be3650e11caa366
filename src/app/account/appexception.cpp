/*
 * Turns a RequestFailure into the user-facing App error. Each time-out kind and Cancel get their
 * own localized text, and Response gets its status in both text and code. Kind Other falls through
 * to the too-large, malformed and general texts, checked in that order.
 */
#include "app/account/appexception.h"
#include "app/i18n/i18n.h"

namespace vorta {

Error AppException::create(const RequestFailure &failure)
{
    switch (failure.kind) {
    case FailureKind::ConnectTimeout:
        return Error::app(I18n::text("error_network_connect_timeout"));
    case FailureKind::SendTimeout:
        return Error::app(I18n::text("error_network_send_timeout"));
    case FailureKind::ReceiveTimeout:
        return Error::app(I18n::text("error_network_receive_timeout"));
    case FailureKind::Response: {
        // A Response failure without a status reads as 0, e.g. text "status 0" with code 0, rather
        // than failing.
        const int status = failure.statusCode.value_or(0);
        return Error::app(I18n::fill("error_network_status", {{QStringLiteral("status"), QString::number(status)}}), status);
    }
    case FailureKind::Cancel:
        return Error::app(I18n::text("error_network_cancelled"));
    case FailureKind::Other:
        break;
    }
    if (failure.tooLarge)
        return Error::app(I18n::text("error_network_too_large"));
    // An answer with a success status that is no envelope is not a connection problem; say so.
    if (failure.malformed)
        return Error::app(I18n::text("error_network_bad_reply"));
    const QString failed = I18n::text("error_network_failed");
    // The general text carries the HTTP status as its code only when the failure has one.
    return failure.statusCode ? Error::app(failed, *failure.statusCode) : Error::app(failed);
}

Error AppException::noNetwork()
{
    return Error::app(I18n::text("error_network_offline"));
}

}  // namespace vorta
