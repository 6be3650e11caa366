/*
 * Checks the single-line format the logger writes: a local timestamp, a level, and the message in
 * quotes, published on the logger's "log" event. formatLine builds the line from a message and a
 * time in microseconds since the epoch, and debug() joins its parts and publishes the result.
 * LogHelper writes the same line shape to standard error, with its own level, when it is enabled.
 */
#include "app/base/logger.h"
#include "app/base/loghelper.h"

#include <QDateTime>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>

using namespace vorta;

namespace {
// Local time of a moment, as the line writes it up to the milliseconds.
QString localMillis(qint64 micros)
{
    // Integer division drops the sub-millisecond part, leaving the three fraction digits the line
    // always starts with.
    return QDateTime::fromMSecsSinceEpoch(micros / 1000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
}  // namespace

// The fraction always shows milliseconds, and adds three more digits only when the microseconds
// beyond them are nonzero. For example, base + 123000 gives .123, base + 123007 gives .123007 and
// base + 5 gives .000005.
TEST(LineLogger, TimeCarriesMicrosecondsOnlyWhenThereAreAny)
{
    const qint64 base = 1700000000LL * 1000000;  // a whole second
    struct Case {
        qint64 micros;
        QString fractionTail;  // what follows the milliseconds
    };
    const Case cases[] = {
        {base, QString()},
        {base + 123000, QString()},
        {base + 123007, QStringLiteral("007")},
        {base + 5, QStringLiteral("005")},
        {base + 999999, QStringLiteral("999")},
    };
    for (const Case &c : cases) {
        const QString line = Logger::formatLine(QStringLiteral("x"), c.micros);
        const QString expected =
            QStringLiteral("time=\"%1%2\" level=debug msg=\"x\"").arg(localMillis(c.micros), c.fractionTail);
        EXPECT_EQ(line, expected) << c.micros;
    }
}

TEST(LineLogger, MessageIsWrittenAsGiven)
{
    // Quotes and the newline stay unescaped inside the message's quotes.
    const QString line = Logger::formatLine(QStringLiteral("say \"hi\"\nnext"), 0);
    EXPECT_TRUE(line.endsWith(QStringLiteral(" level=debug msg=\"say \"hi\"\nnext\""))) << qPrintable(line);
}

// debug() takes a message and two optional parts. Each present part is appended after one blank,
// and an absent one adds nothing.
TEST(LineLogger, DebugJoinsThePresentValuesAndPublishesTheLine)
{
    struct Case {
        QString message;
        std::optional<QString> second;
        std::optional<QString> third;
        QString joined;
    };
    const Case cases[] = {
        {QStringLiteral("x"), std::nullopt, std::nullopt, QStringLiteral("x")},
        // An empty text is present: it still gets its blank.
        {QStringLiteral("install"), QString(), QStringLiteral("done"), QStringLiteral("install  done")},
        {QStringLiteral("kill: "), QStringLiteral("core-linux"), std::nullopt, QStringLiteral("kill:  core-linux")},
        {QStringLiteral("m"), std::nullopt, QStringLiteral("third"), QStringLiteral("m third")},
    };
    // DotMatchesEverythingOption lets the captured message span newlines.
    static const QRegularExpression shape(
        QStringLiteral(R"re(^time="\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.(\d{3}|\d{6})" level=debug msg="(.*)"$)re"),
        QRegularExpression::DotMatchesEverythingOption);

    QStringList published;
    // The handler captures the local list by reference, so it is detached after the calls;
    // otherwise later logging would write into a destroyed list.
    const int handle = log().event().on(QStringLiteral("log"),
                                        [&published](const QVariant &data) { published << data.toString(); });
    for (const Case &c : cases)
        log().debug(c.message, c.second, c.third);
    log().event().off(handle);

    // Exactly one line is published per debug call, in call order.
    ASSERT_EQ(published.size(), static_cast<qsizetype>(std::size(cases)));
    for (qsizetype i = 0; i < published.size(); ++i) {
        const auto match = shape.match(published[i]);
        ASSERT_TRUE(match.hasMatch()) << qPrintable(published[i]);
        EXPECT_EQ(match.captured(2), cases[i].joined);
    }
}

TEST(LineLogger, DeveloperLogIsALevelOfTheSameLineOnStandardError)
{
    ::testing::internal::CaptureStderr();
    // d() writes at level debug and e() at level error, one line each on standard error, in the
    // same shape as the logger's lines.
    LogHelper::instance().d(QStringLiteral("step one"));
    LogHelper::instance().e(QStringLiteral("step two"));
    const QString written = QString::fromStdString(::testing::internal::GetCapturedStderr());
    if (!LogHelper::enabled()) {
        EXPECT_TRUE(written.isEmpty()) << qPrintable(written);  // release builds print nothing
        return;
    }
    static const QRegularExpression shape(
        QStringLiteral(R"re(^time="\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.(\d{3}|\d{6})" level=(debug|error) msg="(.*)"$)re"));
    // Splitting with empty parts skipped drops the empty entry after the trailing newline.
    const QStringList lines = written.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << qPrintable(written);
    const auto first = shape.match(lines[0]);
    const auto second = shape.match(lines[1]);
    ASSERT_TRUE(first.hasMatch() && second.hasMatch()) << qPrintable(written);
    EXPECT_EQ(first.captured(2), QStringLiteral("debug"));
    EXPECT_EQ(first.captured(3), QStringLiteral("step one"));
    EXPECT_EQ(second.captured(2), QStringLiteral("error"));
    EXPECT_EQ(second.captured(3), QStringLiteral("step two"));
}
