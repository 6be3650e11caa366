/*
 * Tests small utilities in isolation: the shell commands that copy a proxy address to a clipboard,
 * the next-port rule, mapping machine names to architecture names, and the platform string. The
 * copy tests use a fake clipboard that records the last text and how often it was written. A
 * result with no write leaves the clipboard exactly as it started. The architecture detection test
 * runs a coroutine synchronously through test::run and compares it with the cached accessors.
 */
#include "app/platform/clipboard.h"
#include "app/platform/architecture.h"
#include "app/platform/platformstate.h"
#include "app/engine/portutils.h"
#include "app/desktop/proxycommands.h"

#include "support/coro.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>

using namespace vorta;

namespace {
// Starts with the text "before" so a test can tell an untouched clipboard from one written with an
// empty string; writes counts every setText call.
class FakeClipboard final : public Clipboard {
public:
    void setText(const QString &text) override
    {
        m_text = text;
        ++writes;
    }
    QString text() const override { return m_text; }
    int writes = 0;

private:
    QString m_text = QStringLiteral("before");
};
}  // namespace

TEST(CommandLineProxy, EachShellGetsItsOwnText)
{
    const QString address = QStringLiteral("127.0.0.1:9788");
    struct Case {
        const char *kind;
        std::optional<QString> http;
        std::optional<QString> https;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"bash", address, address,
         QStringLiteral(R"(export http_proxy="http://127.0.0.1:9788" && export https_proxy="http://127.0.0.1:9788")")},
        {"cmd", address, address, QStringLiteral("set http_proxy=http://127.0.0.1:9788&&set https_proxy=http://127.0.0.1:9788")},
        {"powershell", address, address,
         QStringLiteral(R"($env:http_proxy="http://127.0.0.1:9788";$env:https_proxy="http://127.0.0.1:9788")")},
        // One address: one line, no join.
        {"bash", std::nullopt, address, QStringLiteral(R"(export https_proxy="http://127.0.0.1:9788")")},
        {"cmd", QStringLiteral("127.0.0.1:7890"), std::nullopt, QStringLiteral("set http_proxy=http://127.0.0.1:7890")},
        // Nothing to copy.
        {"zsh", address, address, std::nullopt},
        {"Bash", address, address, std::nullopt},
        {"", address, address, std::nullopt},
        {"powershell", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // A fresh clipboard per case, so the writes count and the "before" text belong to that
        // case only.
        FakeClipboard clipboard;
        copyCommandLineProxy(QString::fromLatin1(c.kind), c.http, c.https, &clipboard);
        if (c.text) {
            EXPECT_EQ(clipboard.text(), *c.text);
            EXPECT_EQ(clipboard.writes, 1);
        } else {
            EXPECT_EQ(clipboard.text(), QStringLiteral("before"));
            EXPECT_EQ(clipboard.writes, 0);
        }
    }
}

// No clipboard is passed, so this test has no assertion: it only requires that the call returns
// without crashing.
TEST(CommandLineProxy, WithoutAClipboardNothingHappens)
{
    copyCommandLineProxy(QStringLiteral("bash"), QStringLiteral("127.0.0.1:1"), std::nullopt);
}

// The result is simply port + 1 and nothing is probed, so it can be a port in use; past the top,
// 65535 wraps to 1024, not to 65536 or 0.
TEST(Ports, NextPortIsTheOneAfterWithoutProbing)
{
    EXPECT_EQ(findAvailablePort(9788), 9789);
    EXPECT_EQ(findAvailablePort(9799), 9800);
    EXPECT_EQ(findAvailablePort(65535), 1024);
}

// A trailing newline is tolerated; x86_64 maps to amd64, and both aarch64 and arm64 map to arm64.
// 32-bit names and the empty string fail with the fixed text "Unsupported Architecture".
TEST(Architecture, MachineNamesMapToTheCoreSpelling)
{
    struct Case {
        const char *machine;
        const char *architecture;  // nullptr: unsupported
    };
    const Case cases[] = {
        {"x86_64\n", "amd64"}, {"aarch64", "arm64"}, {"arm64\n", "arm64"},
        {"i686", nullptr},     {"armv7l", nullptr},  {"", nullptr},
    };
    for (const Case &c : cases) {
        const auto result = Architecture::fromMachine(QString::fromLatin1(c.machine));
        if (c.architecture) {
            ASSERT_TRUE(result.ok()) << c.machine;
            EXPECT_EQ(result.value(), QString::fromLatin1(c.architecture));
        } else {
            ASSERT_FALSE(result.ok()) << c.machine;
            EXPECT_EQ(result.error().text(), QStringLiteral("Unsupported Architecture"));
        }
    }
}

TEST(Architecture, PlatformTextNamesThisMachine)
{
    // current() is expected to return what detect() produced, and the platform string to be
    // "linux-" plus that name, so this test only passes on a Linux amd64 or arm64 host.
    const auto detected = test::run(Architecture::detect());
    ASSERT_TRUE(detected.ok()) << qPrintable(detected.error().text());
    EXPECT_EQ(Architecture::current(), detected.value());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^linux-(amd64|arm64)$")).match(platformState()).hasMatch())
        << qPrintable(platformState());
}
