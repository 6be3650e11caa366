#include "app/account/envelopeinterceptor.h"

#include "app/base/loghelper.h"
#include "app/settings/sharedpreferencesutil.h"
#include "app/base/credentialmask.h"
#include "app/account/custominterceptors.h"

#include <limits>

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

bool isNullOrMissing(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null();
}
}  // namespace

QCoro::Task<std::variant<ApiReply, RequestFailure>> EnvelopeInterceptor::onResponse(ApiReply reply)
{
    const Json envelope = Json::parse(reply.rawBody.constBegin(), reply.rawBody.constEnd(), nullptr, false);
    if (envelope.is_discarded())
        co_return malformed(reply, QStringLiteral("reply body is not JSON"));
    if (!envelope.is_object())
        co_return malformed(reply, QStringLiteral("reply body is a JSON %1, not an object")
                                       .arg(QString::fromLatin1(envelope.type_name())));
    const bool hasRet = !isNullOrMissing(envelope, "ret");
    if (hasRet && (!envelope["ret"].is_number_integer() ||
                   (envelope["ret"].is_number_unsigned() &&
                    envelope["ret"].get<quint64>() > quint64(std::numeric_limits<qint64>::max()))))
        co_return malformed(reply, QStringLiteral("\"ret\" is not an integer"));
    const bool hasMsg = !isNullOrMissing(envelope, "msg");
    if (hasMsg && !envelope["msg"].is_string())
        co_return malformed(reply, QStringLiteral("\"msg\" is not a text"));

    LogHelper::instance().d(QStringLiteral("data:==== ") +
                            QString::fromStdString(maskCredentials(envelope).dump(-1, ' ', false,
                                                                                  Json::error_handler_t::replace)) +
                            QLatin1Char(' '));

    // Recorded before "ret" is looked at: a refusal also proves the endpoint answers.
    co_await m_preferences.setString(StoredKeys::lastSuccessfulUrl, reply.request.baseUrl);

    const qint64 ret = hasRet ? envelope["ret"].get<qint64>() : -1;
    if (ret == 1) {
        m_errorStep.resetRetryCount();
        reply.data = isNullOrMissing(envelope, "data") ? Json() : envelope["data"];
        co_return reply;
    }
    RequestFailure refusal;
    refusal.kind = FailureKind::Other;
    refusal.request = reply.request;
    refusal.refusal = true;
    refusal.detail = QStringLiteral("refused with ret %1").arg(ret);
    refusal.error = Error::app(hasMsg ? QString::fromStdString(envelope["msg"].get<std::string>())
                                      : QStringLiteral("Unknown Error"),
                               ret);
    co_return refusal;
}

}  // namespace vorta
