/*
 * Turns one network reply into a BoundedReply, filling either status and body or failure, never
 * both.
 */
#include "app/base/boundedreply.h"

#include <QCoro/QCoroNetworkReply>

namespace vorta {

QCoro::Task<BoundedReply> awaitBoundedReply(QPointer<QNetworkReply> reply, std::chrono::milliseconds timeout)
{
    BoundedReply result;
    const bool finished = co_await qCoro(reply.data()).waitForFinished(timeout);
    // The QPointer is null when the reply was deleted during the wait, so nothing is left to read
    // or delete.
    if (!reply) {
        result.failure = QStringLiteral("the request was dropped");
        co_return result;
    }
    if (!finished) {
        // A timed-out wait leaves the request running: end it here.
        reply->abort();
        reply->deleteLater();
        result.failure = QStringLiteral("no answer within %1 ms").arg(timeout.count());
        co_return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A valid status means the peer answered, even with 404 or 500; only a missing one is a
    // failure.
    if (status.isValid()) {
        result.status = status.toInt();
        result.body = reply->readAll();
    } else {
        result.failure = reply->errorString();
    }
    reply->deleteLater();
    co_return result;
}

}  // namespace vorta
