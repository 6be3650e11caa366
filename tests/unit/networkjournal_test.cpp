// The journal of what the client changed on the machine: written whole at every change, read
// back by the next start, and never an obstacle to starting when it is damaged.

#include "app/settings/networkjournal.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vorta;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

}  // namespace

TEST(NetworkJournal, EveryChangeIsOnDiskForTheNextStart)
{
    test::TempHome home;
    NetworkJournal journal;
    // Outside the configuration folder that an upgrade clears.
    EXPECT_EQ(journal.path(), home.path() + QStringLiteral("/.local/state/vorta/network-journal.json"));
    EXPECT_TRUE(journal.load().empty());

    JournalCore core;
    core.pid = 4242;
    core.executable = QStringLiteral("/opt/vorta/assets/bin/core-linux");
    core.uid = 1000;
    core.startToken = QStringLiteral("boot/123456");
    core.mixedPort = 9788;
    core.apiPort = 9799;
    ASSERT_TRUE(journal.recordCore(core).ok());
    ASSERT_TRUE(journal.markCoreVerified(9790, 9799).ok());
    ASSERT_TRUE(journal.recordDesktopProxy(true, QStringLiteral("127.0.0.1"), 9790).ok());
    ASSERT_TRUE(journal.recordService(true, QStringLiteral("198.18.0.2")).ok());
    ASSERT_TRUE(journal.setMode(QStringLiteral("service")).ok());
    EXPECT_EQ(QFileInfo(journal.path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    NetworkJournal next;  // the next start
    const JournalEntry &read = next.load();
    ASSERT_TRUE(read.core.has_value());
    EXPECT_EQ(read.core->pid, 4242);
    EXPECT_EQ(read.core->executable, core.executable);
    EXPECT_EQ(read.core->uid, 1000u);
    EXPECT_EQ(read.core->startToken, core.startToken);
    EXPECT_EQ(read.core->mixedPort, 9790);
    EXPECT_TRUE(read.core->verified);
    EXPECT_TRUE(read.desktopProxyOn);
    EXPECT_EQ(read.proxyPort, 9790);
    EXPECT_TRUE(read.serviceOn);
    EXPECT_EQ(read.serviceDns, QStringLiteral("198.18.0.2"));
    EXPECT_EQ(read.mode, QStringLiteral("service"));

    // Put back, one by one: nothing is left to repair.
    ASSERT_TRUE(next.forgetCore().ok());
    ASSERT_TRUE(next.recordDesktopProxy(false).ok());
    ASSERT_TRUE(next.recordService(false).ok());
    EXPECT_TRUE(NetworkJournal().load().empty());
    // Written by rename: no temporary file stays beside it.
    EXPECT_EQ(QDir(QFileInfo(journal.path()).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("network-journal.json")});
}

TEST(NetworkJournal, ADamagedJournalMeansNothingRemembered)
{
    test::TempHome home;
    const QString path = NetworkJournal::defaultPath();
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"half written", R"({"format":1,"core":{"pid":42,"execu)"},
        {"not an object", "[1,2,3]"},
        {"empty", ""},
        {"binary", QByteArray("\x00\xff\xfe", 3)},
        // A pid without an absolute executable cannot name a core of ours.
        {"core without executable", R"({"core":{"pid":42,"executable":"core-linux"}})"},
        {"negative pid", R"({"core":{"pid":-1,"executable":"/x/core-linux"}})"},
        {"too large", QByteArray(200 * 1024, ' ') + "{}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.bytes);
        NetworkJournal journal;
        const JournalEntry &entry = journal.load();
        EXPECT_FALSE(entry.core.has_value());
        EXPECT_FALSE(entry.desktopProxyOn);
        EXPECT_FALSE(entry.serviceOn);
        // And it can be written again from there.
        ASSERT_TRUE(journal.recordDesktopProxy(true, QStringLiteral("127.0.0.1"), 9788).ok());
        EXPECT_TRUE(NetworkJournal().load().desktopProxyOn);
    }
}
