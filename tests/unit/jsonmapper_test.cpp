// Reading and writing the account records.
#include "app/account/records/jsonmapper.h"
#include "app/account/records/localuser.h"
#include "app/account/records/loginmode.h"
#include "app/account/records/nodemode.h"
#include "app/account/records/sysconfig.h"
#include "app/account/records/updateversion.h"

#include <gtest/gtest.h>

using namespace vorta;
using Json = nlohmann::ordered_json;

namespace {

// One row of the reading table: the input text, whether the read succeeds, and on success the
// expected record, which is empty when the input is null.
struct NodeCase {
    const char *label;
    const char *input;
    bool ok;
    std::optional<NodeMode> expected;  // when ok
};

// A node with only id and online count set, every other field left empty.
NodeMode node(std::optional<qint64> id, std::optional<qint64> onlineUsers = {})
{
    NodeMode n;
    n.id = id;
    n.onlineUsers = onlineUsers;
    return n;
}

}  // namespace

// Integer fields accept JSON integers and numeric text such as "12". They reject other text,
// fractions, booleans and values beyond 64 bits, and text fields reject numbers. Null values and
// unknown keys are ignored. An input of null reads as success with no record, and anything other
// than an object or null fails.
TEST(JsonMapper, ReadsNodeModeFromTheTable)
{
    const NodeCase cases[] = {
        {"numeric text in an integer field", R"({"id": 7, "online_users": "12"})", true, node(7, 12)},
        {"null input gives no record", "null", true, std::nullopt},
        {"null values and unknown keys are ignored", R"({"id": 3, "name": null, "extra": [1]})", true, node(3)},
        {"empty object gives an empty record", "{}", true, NodeMode{}},
        {"non-numeric text in an integer field", R"({"port": "abc"})", false, {}},
        {"fractional number in an integer field", R"({"port": 1.5})", false, {}},
        {"integer too large for 64 bits", R"({"port": 18446744073709551615})", false, {}},
        {"boolean in an integer field", R"({"udp": true})", false, {}},
        {"number in a text field", R"({"name": 5})", false, {}},
        {"array instead of an object", "[1, 2]", false, {}},
        {"number instead of an object", "42", false, {}},
        {"text that is not JSON", R"({"passwd": "hunter2)", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto fromText = jsonmapper::read<NodeMode>(QString::fromUtf8(c.input));
        // On failure, the error text is printed to show why the row did not match.
        ASSERT_EQ(fromText.ok(), c.ok) << (fromText.ok() ? "" : fromText.error().text().toStdString());
        if (c.ok) {
            EXPECT_EQ(*fromText, c.expected);
            // A decoded value reads the same as its text.
            const auto fromValue = jsonmapper::read<NodeMode>(Json::parse(c.input));
            ASSERT_TRUE(fromValue.ok());
            EXPECT_EQ(*fromValue, c.expected);
        } else {
            // A failure names the record being read but never echoes the input's values, here the
            // password text.
            EXPECT_NE(fromText.error().message.indexOf(QLatin1String("NodeMode")), -1) << fromText.error().text().toStdString();
            EXPECT_EQ(fromText.error().message.indexOf(QLatin1String("hunter2")), -1) << "values are never quoted";
        }
    }
}

TEST(JsonMapper, WritesEveryFieldInOrderWithOneBlankIndentation)
{
    // The output uses one-space indentation and lists every field in declaration order; unset
    // fields appear as null.
    LocalUser user;
    user.email = QStringLiteral("a@b.example");
    user.accessToken = QStringLiteral("tok");
    EXPECT_EQ(jsonmapper::write(user).toStdString(),
              "{\n \"email\": \"a@b.example\",\n \"password\": null,\n \"accessToken\": \"tok\"\n}");

    // The service's spelling "user_rofile" is kept both ways.
    SysConfig config;
    config.userProfile = QStringLiteral("https://example.org/profile");
    config.tag = 3;
    const QString text = jsonmapper::write(config);
    // Parsed back as ordered JSON so the key order of the written text can be checked.
    const Json written = Json::parse(text.toStdString());
    std::vector<std::string> keys;
    for (const auto &[key, value] : written.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"affurl", "user_login_url", "user_login_url_ke", "user_buy",
                                              "user_ticket", "user_reg", "user_reset", "user_tutorial",
                                              "user_rofile", "user_download", "tag"}));
    EXPECT_EQ(written["user_rofile"], "https://example.org/profile");
    // Reading the written text must give back an equal record.
    EXPECT_EQ(*jsonmapper::read<SysConfig>(text).value(), config);
}

TEST(JsonMapper, LoginModeNestsUserAndRoundTripsExactly)
{
    const char *reply = R"({
        "access_token": "secret-token",
        "user": {"id": "9", "passwd": "pw", "enable": 1, "ban_time": {"b": 1, "a": [2, "x"]},
                 "group": "vip", "reset_time": 12.5, "user_group_id": null, "unusedTraffic": "1.2 GB"},
        "tutorial": "https://example.org/t"
    })";
    const auto login = jsonmapper::read<LoginMode>(QString::fromUtf8(reply));
    ASSERT_TRUE(login.ok()) << login.error().text().toStdString();
    ASSERT_TRUE(login.value()->user.has_value());
    const User &user = *login.value()->user;
    // The text "9" becomes the integer 9. ban_time, group and reset_time come back exactly as the
    // JSON given, and a null user_group_id leaves that field empty.
    EXPECT_EQ(user.id, 9);
    EXPECT_EQ(user.password, QStringLiteral("pw"));
    EXPECT_EQ(user.banTime, Json::parse(R"({"b": 1, "a": [2, "x"]})"));
    EXPECT_EQ(user.group, Json("vip"));
    EXPECT_EQ(user.resetTime, Json(12.5));
    EXPECT_FALSE(user.userGroupId.has_value());

    // Write, read and write again: the second read must equal the first, and the second text must
    // match the first character for character.
    const QString once = jsonmapper::write(**login);
    const auto again = jsonmapper::read<LoginMode>(once);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *login);
    EXPECT_EQ(jsonmapper::write(**again), once);

    // A null user gives no nested record, and an absent access_token leaves that field empty.
    const auto noUser = jsonmapper::read<LoginMode>(QStringLiteral(R"({"user": null, "tutorial": "t"})"));
    ASSERT_TRUE(noUser.ok());
    EXPECT_FALSE(noUser.value()->user.has_value());
    EXPECT_FALSE(noUser.value()->accessToken.has_value());

    // A fault inside the nested record fails the whole read and names both records.
    const auto badUser = jsonmapper::read<LoginMode>(QStringLiteral(R"({"access_token": "t", "user": {"port": "x"}})"));
    ASSERT_FALSE(badUser.ok());
    EXPECT_NE(badUser.error().message.indexOf(QLatin1String("LoginMode")), -1);
    EXPECT_NE(badUser.error().message.indexOf(QLatin1String("User")), -1);
    // A nested record given as text instead of an object also fails the read.
    EXPECT_FALSE(jsonmapper::read<LoginMode>(QStringLiteral(R"({"user": "someone"})")).ok());
}

TEST(JsonMapper, EveryRecordRoundTrips)
{
    // Nonzero and non-ASCII values survive a write and a read; -1 as an id is an ordinary value
    // here.
    NodeMode n;
    n.id = -1;
    n.name = QStringLiteral("香港 01");
    n.port = 443;
    n.vless = 1;
    n.vlessPulkey = QStringLiteral("k");
    UpdateVersion u;
    u.appmsg = QStringLiteral("有更新");
    u.versionupdate = 1;
    EXPECT_EQ(*jsonmapper::read<NodeMode>(jsonmapper::write(n)).value(), n);
    EXPECT_EQ(*jsonmapper::read<UpdateVersion>(jsonmapper::write(u)).value(), u);
    EXPECT_EQ(*jsonmapper::read<User>(jsonmapper::write(User{})).value(), User{});
    // toJson writes every field even when all are empty: 25 for a node and 24 for a user.
    EXPECT_EQ(jsonmapper::toJson(NodeMode{}).size(), 25u);
    EXPECT_EQ(jsonmapper::toJson(User{}).size(), 24u);
}
