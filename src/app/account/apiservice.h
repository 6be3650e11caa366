#pragma once
// One typed operation per account-service endpoint. Each request goes to the endpoint of the
// last good reply (if any) and its payload is read into the matching record; failures come back
// as the AppException of the client, a mapping error, or a general error.

#include "app/base/result.h"
#include "app/account/records/loginmode.h"
#include "app/account/records/nodemode.h"
#include "app/account/records/sysconfig.h"
#include "app/account/records/updateversion.h"
#include "app/account/records/user.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <nlohmann/json.hpp>

namespace vorta {

class ApiHttpClient;
class SharedPreferencesUtil;

class ApiService {
public:
    // The process-wide service, on the process-wide client.
    static ApiService &_instance();

    explicit ApiService(ApiHttpClient &client, SharedPreferencesUtil *preferences = nullptr);

    // `params`: "email" and "password".
    QCoro::Task<Result<LoginMode>> login(nlohmann::ordered_json params);
    QCoro::Task<Result<LoginMode>> reg(nlohmann::ordered_json params);
    QCoro::Task<Result<SysConfig>> fetchLogout();
    QCoro::Task<Result<NodeMode>> fetchAuthUser();
    QCoro::Task<Result<User>> userinfo();
    QCoro::Task<Result<QList<NodeMode>>> getNode();
    QCoro::Task<Result<SysConfig>> fetchSysConfig();
    // `params`: query parameters, e.g. "tag" and "appverion".
    QCoro::Task<Result<UpdateVersion>> fetchUpdateVersion(nlohmann::ordered_json params);

    // Points the client at "last_successful_url" when one is stored.
    QCoro::Task<void> init();
    using Request = std::function<QCoro::Task<Result<nlohmann::ordered_json>>()>;
    QCoro::Task<Result<nlohmann::ordered_json>> _requestWrapper(Request request);

private:
    template <typename T>
    QCoro::Task<Result<T>> fetchRecord(Request request);

    ApiHttpClient &m_client;
    SharedPreferencesUtil &m_preferences;
};

}  // namespace vorta
