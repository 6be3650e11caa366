/*
 * Runs one request through the chain. fetch fills the base URL and calls attempt, which adds the
 * token, skips plain-http endpoints for requests with credentials, transfers, and hands replies to
 * the envelope step. Failures that are not refusals go to the error step, which calls attempt
 * again for each fallback URL. transfer guards a QNetworkReply with connect, receive and total
 * timers and a size cap, and sorts its end into a 2xx reply or a RequestFailure by kind.
 */
#include "app/account/httpclient.h"

#include "app/account/transportpolicy.h"
#include "app/base/logger.h"

#include <QCoro/QCoroSignal>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace vorta {

// m_errorStep is declared before m_envelope, so it exists when the envelope step takes a reference
// to it.
HttpClient::HttpClient(HttpClientOptions options, SharedPreferencesUtil &preferences, QStringList fallbackUrls,
                       std::function<bool()> isConnected)
    : m_options(std::move(options)),
      m_token(preferences),
      m_errorStep(std::make_unique<CustomInterceptors>(*this, std::move(fallbackUrls), std::move(isConnected))),
      m_envelope(std::make_unique<EnvelopeInterceptor>(preferences, *m_errorStep))
{
}

HttpClient::~HttpClient() = default;

QCoro::Task<FetchOutcome> HttpClient::fetch(ApiRequest request)
{
    if (request.baseUrl.isEmpty())
        request.baseUrl = m_options.baseUrl;
    FetchOutcome outcome = co_await attempt(std::move(request));
    if (std::holds_alternative<ApiReply>(outcome))
        co_return outcome;
    RequestFailure failure = std::get<RequestFailure>(std::move(outcome));
    // A refusal is the service's answer: it goes straight back to the caller.
    if (failure.refusal)
        co_return failure;
    // The error step may call attempt on other endpoints; its outcome replaces this one.
    co_return co_await m_errorStep->onError(std::move(failure));
}

QCoro::Task<FetchOutcome> HttpClient::attempt(ApiRequest request)
{
    // The token step runs first, so the credentials check sees the request as it will be sent.
    co_await m_token.onRequest(request);
    if (carriesCredentials(request) && !mayCarryCredentials(request.url())) {
        // Skipped like an endpoint that does not answer, so failover moves on to the next one.
        log().debug(QStringLiteral("not sending credentials over plain http, endpoint skipped:"), request.baseUrl);
        RequestFailure skipped;
        skipped.request = std::move(request);
        skipped.detail = QStringLiteral("plain http endpoint skipped for a request with credentials");
        co_return skipped;
    }
    FetchOutcome outcome = co_await transfer(std::move(request));
    if (std::holds_alternative<RequestFailure>(outcome))
        co_return outcome;
    // Only transfers that ended with a 2xx status reach the envelope step.
    co_return co_await m_envelope->onResponse(std::get<ApiReply>(std::move(outcome)));
}

namespace {
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        // Disconnected before deleteLater so no later signal reaches the lambdas below, which
        // refer to this coroutine's locals.
        reply->disconnect();
        reply->deleteLater();
    }
};

bool isNetworkLayerError(QNetworkReply::NetworkError error)
{
    // Connection, TLS and proxy failures (1..199); content, protocol and server errors come with
    // an HTTP status of their own.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}
}  // namespace

QCoro::Task<FetchOutcome> HttpClient::transfer(ApiRequest request)
{
    QNetworkRequest netRequest(request.url());
    for (const auto &[name, value] : request.headers)
        netRequest.setRawHeader(name, value);

    QNetworkReply *raw = nullptr;
    if (request.body) {
        // Any body is sent as JSON text; the replace handler keeps invalid UTF-8 from throwing.
        netRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
        const QByteArray body =
            QByteArray::fromStdString(request.body->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
        // Methods other than POST that carry a body go through sendCustomRequest with their own
        // verb.
        raw = request.method == "POST" ? m_network.post(netRequest, body)
                                       : m_network.sendCustomRequest(netRequest, request.method, body);
    } else {
        raw = request.method == "GET" ? m_network.get(netRequest) : m_network.sendCustomRequest(netRequest, request.method);
    }
    // From here the reply is released on every return path.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);

    // Our own timers: a time-out is recorded before the abort, so it is never read as a cancel.
    // They belong to the reply, which outlives any signal they are still delivering.
    std::optional<FailureKind> timedOut;
    bool tooLarge = false;
    auto *connectTimer = new QTimer(raw);
    auto *receiveTimer = new QTimer(raw);
    auto *totalTimer = new QTimer(raw);
    for (QTimer *timer : {connectTimer, receiveTimer, totalTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
    }
    QObject::connect(connectTimer, &QTimer::timeout, raw, [raw, &timedOut] {
        timedOut = FailureKind::ConnectTimeout;
        raw->abort();
    });
    QObject::connect(receiveTimer, &QTimer::timeout, raw, [raw, &timedOut] {
        timedOut = FailureKind::ReceiveTimeout;
        raw->abort();
    });
    // The receive time-out restarts with every byte; this one does not, so a peer that drips
    // a byte now and then cannot hold the request for ever.
    QObject::connect(totalTimer, &QTimer::timeout, raw, [raw, connectTimer, &timedOut] {
        // The connect timer can still be running only if connectTimeout is at least totalTimeout;
        // with the defaults (5000 and 20000 ms) it has already fired or been stopped, so this
        // reports a receive time-out.
        timedOut = connectTimer->isActive() ? FailureKind::ConnectTimeout : FailureKind::ReceiveTimeout;
        raw->abort();
    });
    const qint64 maxBytes = m_options.maxReplyBytes;
    // Either bytes received or the announced length above the cap abort. With the default 8388608
    // bytes, a Content-Length of 9000000 aborts before the body arrives.
    const auto cutOffWhenTooLarge = [raw, maxBytes, &tooLarge](qint64 received, qint64 announced) {
        if (received > maxBytes || announced > maxBytes) {
            tooLarge = true;
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, cutOffWhenTooLarge] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            cutOffWhenTooLarge(0, length.toLongLong());
    });
    // downloadProgress passes (received, total); a total of -1 for unknown never exceeds the cap.
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, cutOffWhenTooLarge);
    // The first progress ends the connect phase; from then on a connected peer is judged by
    // stalls, not by the connect limit.
    const auto receiving = [connectTimer, receiveTimer, limit = m_options.receiveTimeout] {
        connectTimer->stop();
        receiveTimer->start(limit);  // restarted by every sign of progress
    };
    QObject::connect(raw, &QNetworkReply::encrypted, receiveTimer, receiving);
    QObject::connect(raw, &QNetworkReply::requestSent, receiveTimer, receiving);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, receiveTimer, receiving);
    QObject::connect(raw, &QNetworkReply::downloadProgress, receiveTimer, receiving);
    // The receive timer starts only with the first progress.
    connectTimer->start(m_options.connectTimeout);
    totalTimer->start(m_options.totalTimeout);

    // A reply may already be finished, and awaiting finished then would never resume.
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    // Stopped so no timer fires between here and the reply's deletion.
    connectTimer->stop();
    receiveTimer->stop();
    totalTimer->stop();

    RequestFailure failure;
    failure.request = request;
    // The flags tell our own aborts apart from a real cancel; a size abort wins over a time-out
    // when both were set.
    if (tooLarge) {
        failure.kind = FailureKind::Other;
        failure.tooLarge = true;
        failure.detail = QStringLiteral("reply larger than %1 bytes from %2").arg(maxBytes).arg(request.baseUrl);
        co_return failure;
    }
    if (timedOut) {
        failure.kind = *timedOut;
        failure.detail = failureKindName(*timedOut) + QStringLiteral(" at ") + request.baseUrl;
        co_return failure;
    }
    const QNetworkReply::NetworkError error = raw->error();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status with a connection, TLS or proxy error, e.g. a connection dropped mid-body, is
    // treated as a transport failure, not an HTTP reply.
    if (status.isValid() && !isNetworkLayerError(error)) {
        const int code = status.toInt();
        // Only 2xx counts as a reply; e.g. 304 or 404 become kind Response with that status.
        if (code >= 200 && code <= 299) {
            ApiReply ok;
            ok.request = std::move(request);
            ok.statusCode = code;
            ok.headers = raw->rawHeaderPairs();
            ok.rawBody = raw->readAll();
            co_return ok;
        }
        failure.kind = FailureKind::Response;
        failure.statusCode = code;
        failure.detail = QStringLiteral("HTTP status %1").arg(code);
        co_return failure;
    }
    // Cancel here is an abort that came from none of the timers or the size check.
    failure.kind = error == QNetworkReply::OperationCanceledError ? FailureKind::Cancel : FailureKind::Other;
    // A cancel is never marked as a socket error, so the error step does not switch endpoint for
    // it.
    failure.socketError = isNetworkLayerError(error) && error != QNetworkReply::OperationCanceledError;
    // The status is kept so the general error text can show it.
    if (status.isValid())
        failure.statusCode = status.toInt();
    failure.detail = raw->errorString();
    co_return failure;
}

}  // namespace vorta
