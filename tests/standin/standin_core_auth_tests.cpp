// The controller's secret rules, and what is answered before any secret is checked.
#include <gtest/gtest.h>

#include "standin_core_http.h"
#include "standin_core_process.h"

namespace {

// Value sent as Sec-WebSocket-Key in every upgrade request these tests build.
const QByteArray kWsKey = "dGhlIHNhbXBsZSBub25jZQ==";

// Builds the four headers of a version-13 WebSocket upgrade and appends the extra headers after
// them, so a case can add Authorization to an otherwise valid handshake.
HeaderList upgradeHeaders(HeaderList extra = {})
{
    HeaderList headers{{"Upgrade", "websocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Version", "13"},
                       {"Sec-WebSocket-Key", kWsKey}};
    headers.insert(headers.end(), extra.begin(), extra.end());
    return headers;
}

class AuthTest : public ::testing::Test
{
protected:
    // Sets the secret before writing the config from core.header(), then starts the process; a
    // failed start ends the test and prints the process output.
    void startWithSecret(const QByteArray &secret)
    {
        core.setSecret(secret);
        core.writeFile("config.yaml", core.header());
        ASSERT_TRUE(core.start("config.yaml")) << core.output().toStdString();
    }
    StandinProcess core;
};

TEST_F(AuthTest, SecretIsCheckedExactly)
{
    startWithSecret("s3cret");
    struct Case
    {
        const char *what;
        QByteArray target;
        HeaderList headers;
        int status;
    };
    // Only "Bearer " followed by exactly the secret passes. A token query parameter counts only on
    // a WebSocket upgrade. There, a non-empty token is checked in place of the header, even when
    // the header is right. An empty token defers to the header.
    const Case cases[] = {
        {"no header", "/version", {}, 401},
        {"exact bearer", "/version", {{"Authorization", "Bearer s3cret"}}, 200},
        {"bearer with nothing after it", "/version", {{"Authorization", "Bearer "}}, 401},
        {"bearer without blank", "/version", {{"Authorization", "Bearer"}}, 401},
        {"lower-case scheme", "/version", {{"Authorization", "bearer s3cret"}}, 401},
        {"two blanks", "/version", {{"Authorization", "Bearer  s3cret"}}, 401},
        {"wrong secret", "/version", {{"Authorization", "Bearer wrong"}}, 401},
        {"token on plain HTTP", "/version?token=s3cret", {}, 401},
        {"token on a WebSocket upgrade", "/connections?token=s3cret", upgradeHeaders(), 101},
        {"wrong token beats a right header", "/connections?token=nope",
         upgradeHeaders({{"Authorization", "Bearer s3cret"}}), 401},
        {"empty token falls back to the header", "/connections?token=",
         upgradeHeaders({{"Authorization", "Bearer s3cret"}}), 101},
    };
    for (const Case &c : cases) {
        RawResponse response = rawRequest(core.apiPort(), "GET", c.target, c.headers, {}, 2000);
        EXPECT_EQ(response.status, c.status) << c.what;
        // Every refusal carries the same JSON body and content type, and never a WWW-Authenticate
        // challenge.
        if (c.status == 401) {
            EXPECT_EQ(response.body, "{\"message\":\"Unauthorized\"}\n") << c.what;
            EXPECT_EQ(response.header("content-type"), "application/json") << c.what;
            EXPECT_TRUE(response.header("www-authenticate").isEmpty()) << c.what;
        }
    }
}

TEST_F(AuthTest, WithoutSecretAnyAuthorizationPasses)
{
    // An empty secret turns the check off, so even malformed Authorization values get 200. The
    // root path answers with its greeting without any header.
    startWithSecret("");
    for (QByteArray value : {QByteArray("Bearer "), QByteArray("garbage"), QByteArray("Bearer wrong")}) {
        RawResponse response = rawRequest(core.apiPort(), "GET", "/version", {{"Authorization", value}});
        EXPECT_EQ(response.status, 200) << value.toStdString();
    }
    EXPECT_EQ(rawRequest(core.apiPort(), "GET", "/").body, "{\"hello\":\"mihomo\"}\n");
}

TEST_F(AuthTest, UnknownPathsAndWrongMethodsAnswerBeforeAuth)
{
    startWithSecret("s3cret");
    // A wrong secret still gets 404 with a plain-text body on unknown paths, including /configs
    // with a trailing slash. The route is therefore resolved before the secret is checked.
    for (QByteArray path : {QByteArray("/info"), QByteArray("/configs/"), QByteArray("/nothing/here")}) {
        RawResponse response = rawRequest(core.apiPort(), "GET", path, {{"Authorization", "Bearer wrong"}});
        EXPECT_EQ(response.status, 404) << path.toStdString();
        EXPECT_EQ(response.body, "404 page not found\n");
        EXPECT_TRUE(response.header("content-type").startsWith("text/plain"));
    }
    // No Authorization header is sent, yet the answer is 405, not 401. The body is empty and Allow
    // lists the methods /configs takes. HEAD on /version is refused the same way.
    RawResponse wrongMethod = rawRequest(core.apiPort(), "POST", "/configs");
    EXPECT_EQ(wrongMethod.status, 405);
    EXPECT_TRUE(wrongMethod.body.isEmpty());
    EXPECT_EQ(wrongMethod.header("allow"), "GET, PUT, PATCH");
    EXPECT_EQ(rawRequest(core.apiPort(), "HEAD", "/version").status, 405);
}

}  // namespace
