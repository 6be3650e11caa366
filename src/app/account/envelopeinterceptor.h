#pragma once
// Response step: checks the service's reply envelope {"ret", "data", "msg"} of every reply with
// a success status, records the endpoint as "last_successful_url" and unwraps "data".

#include "app/account/apireply.h"
#include "app/account/requestfailure.h"

#include <QCoro/QCoroTask>
#include <variant>

namespace vorta {

class CustomInterceptors;
class SharedPreferencesUtil;

class EnvelopeInterceptor {
public:
    EnvelopeInterceptor(SharedPreferencesUtil &preferences, CustomInterceptors &errorStep)
        : m_preferences(preferences), m_errorStep(errorStep)
    {
    }

    // `reply.rawBody` in; on "ret" 1 the same reply with `data` set to the envelope's "data".
    // A refusal fails with kind Other and carries AppException("msg", "ret"); a body that is no
    // envelope fails with kind Other marked `malformed`.
    QCoro::Task<std::variant<ApiReply, RequestFailure>> onResponse(ApiReply reply);

private:
    SharedPreferencesUtil &m_preferences;
    CustomInterceptors &m_errorStep;
};

}  // namespace vorta
