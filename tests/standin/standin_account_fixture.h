#pragma once

// Shared set-up of the standin-account tests: one running stand-in per suite,
// reset before every test, and the record shapes the service promises.

#include "standin_account_client.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using nlohmann::json;

namespace standin_account {

inline constexpr char kLogin[] = "/api/client/v3/login";
inline constexpr char kRegister[] = "/api/client/v2/register";
inline constexpr char kLogout[] = "/api/client/v2/logout";
inline constexpr char kAuthUser[] = "/api/client/v2/authUser";
inline constexpr char kUserinfo[] = "/api/client/v4/userinfo";
// The query is part of the constant, so every request made with it asks for vless nodes.
inline constexpr char kNodes[] = "/api/client/v4/nodes?vless=1";
inline constexpr char kConfig[] = "/api/client/v3/getconfig";
inline constexpr char kVersion[] = "/api/client/v3/version?tag=mac&appverion=2.1.3";

inline constexpr char kDemoEmail[] = "demo@vorta.example";
inline constexpr char kDemoPassword[] = "vorta-demo";
inline constexpr char kSessionExpired[] = "登录已过期,请重新登录";

// Compared as an ordered vector, so moving a field to another position fails the test.
inline const std::vector<std::string> kUserKeys = {
    "id", "nickname", "account", "port", "passwd", "uuid", "transfer_enable", "unusedTraffic",
    "u", "d", "t", "enable", "speed_limit", "credit", "expired_at", "ban_time", "level", "group",
    "last_login", "reset_time", "invite_num", "user_group_id", "status", "code"};
inline const std::vector<std::string> kLoginKeys = {
    "access_token", "user", "tutorial", "swoftdownload", "affurl", "user_login_url", "user_buy",
    "user_ticket", "clash_config"};
inline const std::vector<std::string> kNodeKeys = {
    "id", "name", "host", "group", "type", "port", "passwd", "sni", "udp", "ip", "online_users",
    "country_code", "uuid", "method", "v2_alter_id", "v2_net", "v2_type", "v2_host", "v2_path",
    "v2_tls", "v2_sni", "vless", "leables", "traffic_rate", "vless_pulkey"};
// A subset of kNodeKeys whose values must pass isIntegerLike. Every other node key must be a
// string or null.
inline const std::vector<std::string> kIntNodeKeys = {"id", "port", "udp", "online_users", "v2_alter_id",
                                               "vless", "traffic_rate"};
inline const std::vector<std::string> kSysConfigKeys = {
    "affurl", "user_login_url", "user_login_url_ke", "user_buy", "user_ticket", "user_reg",
    "user_reset", "user_tutorial", "user_rofile", "user_download", "tag"};

// ordered_json::parse throws on invalid text, because exceptions are left on by default.
inline std::vector<std::string> keysInOrder(const std::string &text)
{
    // nlohmann::json sorts keys; the ordered variant keeps the wire order.
    const auto j = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto &item : j.items())
        keys.push_back(item.key());
    return keys;
}

inline QByteArray credentials(const std::string &email, const std::string &password)
{
    return QByteArray::fromStdString(json{{"email", email}, {"password", password}}.dump());
}

// An integer, or text that reads as one: both forms occur in real node lists.
inline bool isIntegerLike(const json &v)
{
    if (v.is_number_integer())
        return true;
    // For example, "30" and "-1" match, while "4.5", "" and " 7" do not.
    return v.is_string() && QRegularExpression(QStringLiteral("^-?\\d+$"))
                                .match(QString::fromStdString(v.get<std::string>())).hasMatch();
}

inline int asInt(const json &v)
{
    // Text goes through std::stoi and anything else through get<int>, so a non-numeric string
    // throws.
    return v.is_string() ? std::stoi(v.get<std::string>()) : v.get<int>();
}

class StandinAccount : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_standin = new StandinAccountProcess(); }
    static void TearDownTestSuite()
    {
        delete s_standin;
        s_standin = nullptr;
    }
    void SetUp() override
    {
        // An ASSERT here skips the test body when the shared process never printed its URL.
        ASSERT_TRUE(s_standin->isUp());
        ASSERT_EQ(standin().request("POST", "/__control/reset").status, 200);
    }

    static StandinAccountProcess &standin() { return *s_standin; }

    // A successful envelope's data; fails the test on anything else.
    static json data(const HttpReply &reply)
    {
        // Uses EXPECT because ASSERT only works in functions that return void. Failures are
        // recorded and a value is still returned.
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        const json j = reply.json();
        EXPECT_TRUE(j.is_object()) << reply.body.toStdString();
        if (!j.is_object())
            return nullptr;
        // The default of -99 makes a missing ret fail the check.
        EXPECT_EQ(j.value("ret", -99), 1) << reply.body.toStdString();
        return j.value("data", json());
    }

    static QString login(const std::string &email = kDemoEmail,
                         const std::string &password = kDemoPassword)
    {
        const json d = data(standin().postJson(kLogin, credentials(email, password)));
        // Returns an empty QString on any failure, so callers can assert on isEmpty().
        return d.is_object() ? QString::fromStdString(d.value("access_token", "")) : QString();
    }

    static void inject(const json &rule)
    {
        const auto reply = standin().postJson("/__control/inject", QByteArray::fromStdString(rule.dump()));
        // In a void helper, ASSERT leaves only the helper, not the calling test.
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    }

    // inline static lets the header define the pointer with no separate definition.
    inline static StandinAccountProcess *s_standin = nullptr;
};

} // namespace standin_account
