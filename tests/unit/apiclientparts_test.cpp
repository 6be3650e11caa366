// Pieces of the account client that need no server: request URLs, the exception table and the
// masking of credentials before a reply is logged.
#include "app/account/apirequest.h"
#include "app/account/appexception.h"
#include "app/base/credentialmask.h"

#include <gtest/gtest.h>

using namespace vorta;
using Json = nlohmann::ordered_json;

// Each case is traced through ApiRequest::url(): the base and path are joined, parameters are
// appended in the object's key order, and the result is compared in its fully encoded form.
TEST(ApiRequestUrl, JoinsBaseAndPathAndEncodesParameters)
{
    // One case is a base URL, a path that may already hold a query, parameters to add, and the
    // exact URL that must come out.
    struct Case {
        const char *base;
        const char *path;
        Json query;
        const char *url;
    };
    // The cases cover several joins: a trailing slash on the base does not double with the path's
    // leading one, and a query already in the path is extended with "&". A number is written as
    // text, so {"n": 5} becomes "n=5".
    const Case cases[] = {
        {"https://api.example.org", "/api/client/v3/getconfig", Json::object(), "https://api.example.org/api/client/v3/getconfig"},
        {"https://api.example.org/", "/a", Json::object(), "https://api.example.org/a"},
        {"http://192.0.2.10:8383", "/api/client/v4/nodes?vless=1", Json::object(), "http://192.0.2.10:8383/api/client/v4/nodes?vless=1"},
        {"http://127.0.0.1:1", "/v", Json{{"tag", "mac"}, {"appverion", "2.1.3"}}, "http://127.0.0.1:1/v?tag=mac&appverion=2.1.3"},
        {"http://127.0.0.1:1", "/v?x=1", Json{{"n", 5}}, "http://127.0.0.1:1/v?x=1&n=5"},
        // A value cannot add parameters of its own.
        {"http://127.0.0.1:1", "/v", Json{{"q", "a&admin=1 #"}}, "http://127.0.0.1:1/v?q=a%26admin%3D1%20%23"},
    };
    for (const auto &c : cases) {
        ApiRequest request;
        request.baseUrl = QString::fromLatin1(c.base);
        request.path = QString::fromLatin1(c.path);
        request.queryParameters = c.query;
        // FullyEncoded keeps the percent-escapes in the last case ("&" as %26, "=" as %3D, space
        // as %20, "#" as %23), so they are compared as written and not decoded back.
        EXPECT_EQ(request.url().toString(QUrl::FullyEncoded).toStdString(), c.url);
    }
}

TEST(AppExceptionTable, MessageAndCodeByFailureKind)
{
    struct Case {
        FailureKind kind;
        std::optional<int> status;
        const char *message;
        std::optional<qint64> code;
    };
    // Only Response puts its status into the message. For Other, a 502 still reaches error.code
    // while the message stays the same, and without a status code stays empty.
    const Case cases[] = {
        {FailureKind::ConnectTimeout, {}, "连接超时", {}},
        {FailureKind::SendTimeout, {}, "请求超时", {}},
        {FailureKind::ReceiveTimeout, {}, "响应超时", {}},
        {FailureKind::Response, 503, "服务器返回异常，状态码：503", 503},
        {FailureKind::Cancel, {}, "请求被取消", {}},
        {FailureKind::Other, {}, "网络连接失败", {}},
        {FailureKind::Other, 502, "网络连接失败", 502},
    };
    for (const auto &c : cases) {
        RequestFailure failure;
        failure.kind = c.kind;
        failure.statusCode = c.status;
        const Error error = AppException::create(failure);
        EXPECT_TRUE(error.isApp());
        EXPECT_EQ(error.text(), QString::fromUtf8(c.message)) << "text form is the message alone";
        EXPECT_EQ(error.code, c.code);
    }
}

TEST(CredentialMask, MasksSecretsAtAnyDepthAndNothingElse)
{
    const Json reply = Json::parse(R"({
        "ret": 1, "msg": "",
        "data": {"access_token": "t", "user": {"passwd": "p", "uuid": "u", "email": "a@b"},
                 "nodes": [{"passwd": "n1", "port": 1}, [{"uuid": "n2"}]], "empty": {"passwd": null}}
    })");
    // maskCredentials returns a masked copy. The reply nests objects in arrays and an array in an
    // array ("n2"), so masking must reach every depth.
    const Json masked = maskCredentials(reply);
    const std::string text = masked.dump();
    // Searching the dumped text for each quoted secret shows that no copy survives anywhere,
    // without naming every masked path.
    for (const char *secret : {"\"t\"", "\"p\"", "\"u\"", "\"n1\"", "\"n2\""})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    // The e-mail address is personal: masked too.
    EXPECT_EQ(masked["data"]["user"]["email"], "******");
    EXPECT_EQ(masked["data"]["nodes"][0]["port"], 1);
    // A null secret stays null rather than turning into the mask text. Fields that are not secret,
    // such as "port" and "ret", keep their values and their number type.
    EXPECT_TRUE(masked["data"]["empty"]["passwd"].is_null());
    EXPECT_EQ(masked["ret"], 1);
}
