// After a login, some account requests and a log-out, neither the password nor the token is in
// any log line or in any file under HOME; nor, in the log, the subscription address (it carries
// the subscription key) or the e-mail address.
#include "accountclientfixture.h"
#include "app/base/loghelper.h"
#include "app/connection/globalcontroller.h"
#include "app/account/records/jsonmapper.h"
#include "app/account/records/localuser.h"
#include "app/account/apiservice.h"
#include "app/connection/networkservice.h"

#include <QFile>

using namespace vorta;
using namespace vorta::test;
using Json = nlohmann::ordered_json;

TEST_F(AccountClientTest, NoSecretInLogsOrFilesAfterLoginAndLogout)
{
    // The login, account requests, log-out and flush below run against the HOME and the
    // preferences set up by the fixture.
    auto client = makeClient(standin.url());
    ApiService api(*client, &prefs);
    GlobalController global;
    NetworkService network(global, &api, &prefs);
    const QString password = QStringLiteral("vorta-demo");

    // Output is captured from the login up to the flush; the asserts come only after the capture
    // ends, so a failure cannot leave output captured.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Json params = {{"email", "demo@vorta.example"}, {"password", password.toStdString()}};
    const auto login = run(api.login(params));
    std::optional<QString> token;
    std::optional<QString> subscription;
    // The token and subscription are kept only when the login succeeded; without a token the
    // assert below reports the failure.
    if (login.ok() && login->accessToken) {
        token = login->accessToken;
        subscription = login->clashConfig;
        // What the login screen keeps.
        store("token", *token);
        LocalUser local;
        local.email = QStringLiteral("demo@vorta.example");
        local.password = password;
        local.accessToken = token;
        store("localUser", jsonmapper::write(local));
    }
    const auto user = run(network.fetchUserinfo());
    const auto nodes = run(api.getNode());
    run(network.outlogin());
    // Flushing writes the preferences to disk before the files under HOME are read.
    run(prefs.flush());
    const QString logged = QString::fromStdString(testing::internal::GetCapturedStdout()) +
                           QString::fromStdString(testing::internal::GetCapturedStderr());

    ASSERT_TRUE(token.has_value()) << "login failed";
    ASSERT_TRUE(user.has_value());
    ASSERT_TRUE(nodes.ok());
    // The secrets are the token and the password, plus the user's password and uuid when the user
    // info carries them.
    QStringList hidden{*token, password};
    if (user->password)
        hidden << *user->password;
    if (user->uuid)
        hidden << *user->uuid;

    QString files;
    // The contents of every readable file under the temporary HOME are joined into one string;
    // files that cannot be opened are skipped.
    for (const QString &path : home.allFiles()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files += QString::fromUtf8(file.readAll());
    }
    for (const QString &secret : hidden) {
        EXPECT_FALSE(logged.contains(secret)) << "secret in the log output";
        EXPECT_FALSE(files.contains(secret)) << "secret in a file under HOME";
    }
    ASSERT_TRUE(subscription.has_value()) << "the stand-in sends a subscription address";
    EXPECT_FALSE(logged.contains(*subscription)) << "subscription address in the log output";
    EXPECT_FALSE(logged.contains(QStringLiteral("demo@vorta.example"))) << "e-mail address in the log output";
    // The masked-reply marker is expected only when logging is turned on.
    if (LogHelper::enabled())
        EXPECT_TRUE(logged.contains(QStringLiteral("data:==== "))) << "the replies were logged, masked";
    EXPECT_FALSE(stored("token").has_value());
    // The credentials that are kept live in the secure store only.
    EXPECT_FALSE(secrets->entries.contains(QStringLiteral("token")));
    EXPECT_TRUE(secrets->entries.value(QStringLiteral("localUser")).contains(password));
}
