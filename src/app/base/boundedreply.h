#pragma once
// Waiting for a reply from a local peer (the core's controller, the privileged service) for a
// bounded time: a peer that hangs must not hang the client.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <chrono>

namespace vorta {

struct BoundedReply {
    int status = 0;   // the HTTP status; 0 when no answer came
    QByteArray body;
    QString failure;  // why no answer came (refused, dropped, timed out); empty on an answer
};

// Waits for `reply` at most `timeout`, ends it when it is late, and reads its status and body.
// The reply is deleted later in every case.
QCoro::Task<BoundedReply> awaitBoundedReply(QPointer<QNetworkReply> reply, std::chrono::milliseconds timeout);

}  // namespace vorta
