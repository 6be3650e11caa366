/*
 * Test base for the account client. SetUp points native-format user settings at a .config folder
 * inside home and asserts that standin is up before any test body runs. makeClient builds an
 * ApiHttpClient from the given base and fallback URLs and connectivity check, wired to prefs;
 * stored and store pass the getString and setString of prefs through run. prefs is backed by a
 * FakeSecureStore that shares the secrets state held here, so tests can inspect it.
 */
#pragma once
// Shared set-up of the account client's integration tests: a private HOME and preference file,
// credentials in a fake secure store, and the stand-in account service.

#include "accountendpoints.h"
#include "app/settings/sharedpreferencesutil.h"
#include "app/account/apihttpclient.h"
#include "support/coro.h"
#include "support/fakesecurestore.h"
#include "support/temphome.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace vorta::test {

class AccountClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Affects only QSettings objects created after this call.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + QStringLiteral("/.config"));
        // A failed ASSERT in SetUp skips the test body.
        ASSERT_TRUE(standin.isUp()) << "standin-account did not start";
    }

    std::unique_ptr<ApiHttpClient> makeClient(const QString &baseUrl, const QStringList &fallbacks = {},
                                              std::function<bool()> isConnected = {})
    {
        ApiClientOptions options;
        options.baseUrl = baseUrl;
        options.fallbackUrls = fallbacks;
        options.isConnected = std::move(isConnected);
        // The client holds a raw pointer to prefs, so it must not outlive the fixture.
        options.preferences = &prefs;
        return std::make_unique<ApiHttpClient>(std::move(options));
    }

    std::optional<QString> stored(const char *key) { return run(prefs.getString(QString::fromLatin1(key))); }
    void store(const char *key, const QString &value) { run(prefs.setString(QString::fromLatin1(key), value)); }

    // Declared first, so home is built before the other members and destroyed after them.
    TempHome home;
    std::shared_ptr<FakeSecureStore::State> secrets = std::make_shared<FakeSecureStore::State>();
    SharedPreferencesUtil prefs{std::make_unique<FakeSecureStore>(secrets)};
    StandinAccount standin;
    ContactLog contacts = std::make_shared<QStringList>();
};

// The failure text and code of a result that must have failed as an AppException.
#define EXPECT_APP_FAILURE(result, expectedMessage, expectedCode)                                   \
    do {                                                                                         \
        ASSERT_FALSE((result).ok()) << "expected a failure";                                     \
        EXPECT_TRUE((result).error().isApp()) << (result).error().text().toStdString();          \
        EXPECT_EQ((result).error().message, QString(expectedMessage));                          \
        EXPECT_EQ((result).error().code, (expectedCode));                                         \
    } while (0)

}  // namespace vorta::test
