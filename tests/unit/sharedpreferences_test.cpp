// Stored preferences and credentials: routing by key, read-after-write through the cache, the
// order in which writes reach the secure store, and the in-memory fallback without one.
#include "app/settings/settingslock.h"
#include "app/settings/sharedpreferencesutil.h"
#include "app/base/dependencyregistry.h"
#include "app/account/localstorageservice.h"
#include "app/account/userservice.h"
#include "support/coro.h"
#include "support/fakesecurestore.h"
#include "support/temphome.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;
using namespace std::chrono_literals;

namespace {

// Each test gets its own HOME and a FakeSecureStore state held by shared_ptr. That state outlives
// any SharedPreferencesUtil built on it, so a second util over the same state plays the next run
// of the app.
class Preferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Native QSettings is pointed at the temporary HOME, so the preference file lands where
        // filesUnderHome can read it and the real user configuration is not touched.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + QStringLiteral("/.config"));
        store->latency = 20ms;  // answers later, like a real keychain
    }

    // These helpers run the coroutine to completion through run() and turn the C-string key into a
    // QString.
    std::optional<QString> get(SharedPreferencesUtil &p, const char *key) { return run(p.getString(QString::fromLatin1(key))); }
    void set(SharedPreferencesUtil &p, const char *key, const QString &v) { run(p.setString(QString::fromLatin1(key), v)); }

    // Everything written below HOME, as one text.
    QString filesUnderHome() const
    {
        QString all;
        // Files that cannot be opened are skipped; the joined text is used only to check that
        // credential values never appear in plain form anywhere under HOME.
        for (const QString &path : home.allFiles()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }

    TempHome home;
    // The store state is shared with every FakeSecureStore the tests create, so its entries and
    // its operations log can be inspected after the util has written.
    std::shared_ptr<FakeSecureStore::State> store = std::make_shared<FakeSecureStore::State>();
};

}  // namespace

TEST_F(Preferences, WritesAreVisibleAtOnceAndRoutedByKey)
{
    SharedPreferencesUtil prefs(std::make_unique<FakeSecureStore>(store));
    // A fresh store answers nullopt for a credential key and for a plain key alike.
    EXPECT_EQ(get(prefs, "token"), std::nullopt);
    EXPECT_EQ(get(prefs, "sysconfig"), std::nullopt);

    // token and localUser are expected to go to the secure store, and sysconfig and
    // last_successful_url to the preference file; each value must read back at once, before any
    // flush.
    for (const char *key : {"token", "localUser", "sysconfig", "last_successful_url"}) {
        SCOPED_TRACE(key);
        set(prefs, key, QStringLiteral("value of ") + QLatin1String(key));
        EXPECT_EQ(get(prefs, key), QStringLiteral("value of ") + QLatin1String(key));
    }
    // flush waits until every queued write has reached its store; only after it can the store
    // entries and the file be inspected.
    run(prefs.flush());

    // Credentials are in the secure store only; the other keys in the preference file only.
    EXPECT_EQ(store->entries.keys(), (QList<QString>{QStringLiteral("localUser"), QStringLiteral("token")}));
    // This opens the preference file under the organisation and application names the test expects
    // the util to use.
    QSettings settings(QStringLiteral("vorta"), QStringLiteral("vorta"));
    EXPECT_EQ(settings.value(QStringLiteral("sysconfig")).toString(), QStringLiteral("value of sysconfig"));
    EXPECT_FALSE(settings.contains(QStringLiteral("token")));
    EXPECT_FALSE(filesUnderHome().contains(QStringLiteral("value of token")));
    EXPECT_FALSE(filesUnderHome().contains(QStringLiteral("value of localUser")));

    run(prefs.deleteKey(QStringLiteral("token")));
    run(prefs.deleteKey(QStringLiteral("last_successful_url")));
    // Deleting a key that was never stored must be harmless.
    run(prefs.deleteKey(QStringLiteral("never-stored")));
    EXPECT_EQ(get(prefs, "token"), std::nullopt);
    EXPECT_EQ(get(prefs, "last_successful_url"), std::nullopt);
    // A delete touches only its own key, so localUser is still readable from the cache.
    EXPECT_EQ(get(prefs, "localUser"), QStringLiteral("value of localUser"));
    run(prefs.flush());
    EXPECT_FALSE(store->entries.contains(QStringLiteral("token")));

    // The next run reads what reached the stores.
    SharedPreferencesUtil nextRun(std::make_unique<FakeSecureStore>(store));
    // The new util reads from the stores rather than the old cache: token was deleted before the
    // flush, and the other two keys persisted.
    EXPECT_EQ(get(nextRun, "token"), std::nullopt);
    EXPECT_EQ(get(nextRun, "localUser"), QStringLiteral("value of localUser"));
    EXPECT_EQ(get(nextRun, "sysconfig"), QStringLiteral("value of sysconfig"));
}

TEST_F(Preferences, SecureWritesReachTheStoreInTheOrderIssued)
{
    // Four secure operations are issued back to back, with no flush between them.
    SharedPreferencesUtil prefs(std::make_unique<FakeSecureStore>(store));
    set(prefs, "token", QStringLiteral("a"));
    set(prefs, "token", QStringLiteral("b"));
    run(prefs.deleteKey(QStringLiteral("token")));
    set(prefs, "token", QStringLiteral("c"));
    EXPECT_EQ(get(prefs, "token"), QStringLiteral("c"));
    // With the store's latency, nothing has arrived at the store yet, although the read above
    // already returned "c" from the cache.
    EXPECT_TRUE(store->operations.isEmpty()) << "callers must not wait for the store";
    run(prefs.flush());
    // The store must see the two writes, the removal and the last write in issue order; a
    // reordered queue could end with a value other than "c".
    EXPECT_EQ(store->operations, (QStringList{QStringLiteral("write token"), QStringLiteral("write token"),
                                              QStringLiteral("remove token"), QStringLiteral("write token")}));
    EXPECT_EQ(store->entries.value(QStringLiteral("token")), QStringLiteral("c"));
}

TEST_F(Preferences, AWriteDuringASlowReadWins)
{
    store->entries.insert(QStringLiteral("token"), QStringLiteral("old"));
    SharedPreferencesUtil prefs(std::make_unique<FakeSecureStore>(store));
    std::optional<QString> readResult;
    // The read starts and suspends on the slow store, and the write below lands while it waits;
    // the read must then report the newer value instead of "old".
    auto reading = [&]() -> QCoro::Task<void> { readResult = co_await prefs.getString(QStringLiteral("token")); };
    auto pending = reading();
    set(prefs, "token", QStringLiteral("new"));
    ASSERT_TRUE(waitUntil([&] { return readResult.has_value(); }));
    EXPECT_EQ(readResult, QStringLiteral("new"));
    // The flush lets the queued write finish before the util and the store state are destroyed.
    run(prefs.flush());
}

TEST_F(Preferences, WithoutASecureStoreCredentialsStayInMemoryAndItIsSaidOnce)
{
    // The store reports itself unavailable, so credential keys have to be kept in memory only.
    store->unavailable = true;
    SharedPreferencesUtil prefs(std::make_unique<FakeSecureStore>(store));
    int changed = 0;
    QObject::connect(&prefs, &SharedPreferencesUtil::secureStoreAvailableChanged, [&] { ++changed; });

    // Stdout is captured to count the warning and to check that no credential value is printed.
    testing::internal::CaptureStdout();
    EXPECT_EQ(get(prefs, "token"), std::nullopt);
    set(prefs, "token", QStringLiteral("tok-123"));
    set(prefs, "localUser", QStringLiteral("{\"password\": \"pw-456\"}"));
    run(prefs.flush());
    EXPECT_EQ(get(prefs, "token"), QStringLiteral("tok-123"));
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(prefs.secureStoreAvailable());
    EXPECT_EQ(changed, 1);
    size_t lines = 0;
    // This counts each occurrence of the warning text; exactly one is expected, even though
    // several credential operations were made.
    for (size_t at = out.find("Secure credential store unavailable"); at != std::string::npos;
         at = out.find("Secure credential store unavailable", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << out;
    EXPECT_EQ(out.find("tok-123"), std::string::npos);
    // Once known to be missing, the store is not asked again, and nothing lands on disk.
    EXPECT_EQ(store->operations, QStringList{QStringLiteral("read token")});
    const QString onDisk = filesUnderHome();
    EXPECT_FALSE(onDisk.contains(QStringLiteral("tok-123")));
    EXPECT_FALSE(onDisk.contains(QStringLiteral("pw-456")));
}

TEST_F(Preferences, SelectedNodeIdIsAnInteger)
{
    SharedPreferencesUtil prefs(std::make_unique<FakeSecureStore>(store));
    EXPECT_EQ(prefs.getInt(QStringLiteral("selectedNodeId")), std::nullopt);
    prefs.setInt(QStringLiteral("selectedNodeId"), -1);
    EXPECT_EQ(prefs.getInt(QStringLiteral("selectedNodeId")), -1);
    prefs.setInt(QStringLiteral("selectedNodeId"), 42);
    EXPECT_EQ(prefs.getInt(QStringLiteral("selectedNodeId")), 42);
}

TEST_F(Preferences, StoredLoginIsReadThroughTheRegisteredService)
{
    // The process-wide instance is used here because UserService reads through
    // LocalStorageService; resetForTests swaps in this test's store state.
    auto &shared = SharedPreferencesUtil::_singleton();
    shared.resetForTests(std::make_unique<FakeSecureStore>(store));
    auto &registry = DependencyRegistry::instance();
    // Any LocalStorageService left registered is removed, so the first fetch finds none.
    registry.remove<LocalStorageService>();
    UserService users;

    // Without the service, the fetch reports an error rather than an empty result.
    EXPECT_FALSE(run(users.fetchLocalUser()).ok()) << "nothing registered yet";
    registry.put(std::make_unique<LocalStorageService>());

    auto none = run(users.fetchLocalUser());
    ASSERT_TRUE(none.ok());
    // With the service registered but nothing stored, the result is ok and holds an empty
    // optional.
    EXPECT_FALSE(none->has_value());

    set(shared, "localUser", QStringLiteral(R"({"email": "a@b.example", "password": "pw", "accessToken": "t"})"));
    auto stored = run(users.fetchLocalUser());
    ASSERT_TRUE(stored.ok());
    ASSERT_TRUE(stored->has_value());
    EXPECT_EQ((*stored)->email, QStringLiteral("a@b.example"));
    EXPECT_EQ((*stored)->accessToken, QStringLiteral("t"));

    set(shared, "localUser", QStringLiteral(R"({"email": 5})"));
    // The stored email is a number, so parsing must fail, and the error message must name
    // LocalUser.
    auto broken = run(users.fetchLocalUser());
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().message.indexOf(QLatin1String("LocalUser")), -1);

    run(shared.flush());
    registry.remove<LocalStorageService>();
    // The shared instance is put back on a fresh store, so later tests do not see this test's
    // state.
    shared.resetForTests(std::make_unique<FakeSecureStore>());
}

TEST(SettingsLock, OnlyAnEmptyLockLeftBehindIsRemoved)
{
    TempHome home;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + QStringLiteral("/.config"));
    // The lock path is the QSettings file name with ".lock" appended, beside the preference file.
    const QString lockPath = QSettings(QStringLiteral("vorta"), QStringLiteral("vorta")).fileName() + QStringLiteral(".lock");
    // This guard makes sure the path lies under the temporary HOME before any file is created or
    // removed.
    ASSERT_TRUE(lockPath.startsWith(home.path()));
    QDir().mkpath(QFileInfo(lockPath).path());
    // A modification time sixty seconds in the past makes a lock count as old in the cases below.
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-60);

    const struct {
        const char *name;
        QByteArray content;
        QDateTime modified;
        bool removed;
    } cases[] = {
        {"empty and old: its writer died", {}, longAgo, true},
        {"empty and new: being written now", {}, QDateTime::currentDateTime(), false},
        {"names its owner: Qt decides", "12345\nvorta\nhost\n", longAgo, false},
    };
    // Each case writes the lock with the given content and modification time, runs
    // clearStaleSettingsLock and checks whether the file vanished; only the empty, old lock may
    // go.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile lock(lockPath);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(c.content);
        ASSERT_TRUE(lock.setFileTime(c.modified, QFileDevice::FileModificationTime));
        lock.close();
        clearStaleSettingsLock();
        EXPECT_EQ(!QFileInfo::exists(lockPath), c.removed);
        // Whatever is left is removed, so the next case starts from a fresh file.
        QFile::remove(lockPath);
    }
    clearStaleSettingsLock();  // no lock at all: nothing to do
    EXPECT_FALSE(QFileInfo::exists(lockPath));
}
