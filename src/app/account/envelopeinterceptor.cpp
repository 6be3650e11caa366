/*
 * Response step for replies with a 2xx status. It reads the envelope, logs the body with
 * credentials masked and stores the endpoint. It then either moves "data" into the reply or turns
 * any "ret" other than 1 into a refusal. A body that is no envelope becomes a malformed failure of
 * kind Other without refusal, so the error step may still try the next endpoint.
 */
#include "app/account/envelopeinterceptor.h"

#include "app/account/custominterceptors.h"
#include "app/account/envelope.h"
#include "app/base/credentialmask.h"
#include "app/base/loghelper.h"
#include "app/settings/sharedpreferencesutil.h"

namespace vorta {

using Json = nlohmann::ordered_json;

namespace {
RequestFailure malformed(const ApiReply &reply, const QString &why)
{
    RequestFailure failure;
    failure.kind = FailureKind::Other;
    failure.request = reply.request;
    failure.malformed = true;
    failure.statusCode = reply.statusCode;
    failure.detail = why;
    return failure;
}
}  // namespace

QCoro::Task<std::variant<ApiReply, RequestFailure>> EnvelopeInterceptor::onResponse(ApiReply reply)
{
    auto read = readEnvelope(reply.rawBody);
    if (const QString *why = std::get_if<QString>(&read))
        co_return malformed(reply, *why);
    Envelope envelope = std::get<Envelope>(std::move(read));

    // The replace handler keeps invalid UTF-8 in strings from throwing while the body is logged.
    LogHelper::instance().d(QStringLiteral("data:==== ") +
                            QString::fromStdString(maskCredentials(envelope.body).dump(-1, ' ', false,
                                                                                       Json::error_handler_t::replace)) +
                            QLatin1Char(' '));

    // Recorded before "ret" is looked at: a refusal also proves the endpoint answers.
    co_await m_preferences.setString(StoredKeys::lastSuccessfulUrl, reply.request.baseUrl);

    if (envelope.succeeded()) {
        // After a success the next failure starts failover from the first fallback URL again.
        m_errorStep.resetRetryCount();
        reply.data = std::move(envelope.data);
        co_return reply;
    }
    // A missing or null "ret" is reported as -1, e.g. {"msg":"x"} fails with text "x" and code -1.
    const qint64 ret = envelope.ret.value_or(-1);
    RequestFailure refusal;
    refusal.kind = FailureKind::Other;
    refusal.request = reply.request;
    refusal.refusal = true;
    refusal.detail = QStringLiteral("refused with ret %1").arg(ret);
    refusal.error = Error::app(envelope.msg.value_or(QStringLiteral("Unknown Error")), ret);
    co_return refusal;
}

}  // namespace vorta
