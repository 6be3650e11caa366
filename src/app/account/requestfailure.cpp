/*
 * Gives each FailureKind a fixed lower-camel-case name. Other, and any value outside the
 * enumeration, both leave the switch and give "other".
 */
#include "app/account/requestfailure.h"

namespace vorta {

QString failureKindName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::ConnectTimeout:
        return QStringLiteral("connectTimeout");
    case FailureKind::SendTimeout:
        return QStringLiteral("sendTimeout");
    case FailureKind::ReceiveTimeout:
        return QStringLiteral("receiveTimeout");
    case FailureKind::Response:
        return QStringLiteral("response");
    case FailureKind::Cancel:
        return QStringLiteral("cancel");
    case FailureKind::Other:
        break;
    }
    return QStringLiteral("other");
}

}  // namespace vorta
