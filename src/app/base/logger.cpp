/*
 * Implements the logger: debug and developer build a line with formatLine from the current time in
 * microseconds, and every output, formatted or plain, goes through writeLine, which flushes after
 * each line.
 */
#include "app/base/logger.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vorta {

namespace {
void writeLine(const QString &line, std::FILE *stream)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // Flushing makes each line visible at once even when the stream is buffered, e.g. when
    // standard output is piped.
    std::fflush(stream);
}

qint64 nowMicros()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}
}  // namespace

Logger &log()
{
    static Logger instance;
    return instance;
}

void consoleLine(const QString &text)
{
    log().plain(text);
}

bool Logger::developerLogEnabled()
{
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

QString Logger::formatLine(const QString &joined, qint64 microsSinceEpoch, Level level)
{
    // Splits the time into whole seconds for the local date and a microsecond remainder;
    // 1714564800123456 gives seconds 1714564800 and micros 123456.
    const std::time_t seconds = static_cast<std::time_t>(microsSinceEpoch / 1000000);
    const int micros = static_cast<int>(microsSinceEpoch % 1000000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, micros / 1000);
    QString time = QString::fromLatin1(stamp);
    // Microseconds are appended only when the time is not a whole millisecond: micros 123456
    // prints ".123456", micros 123000 only ".123".
    if (micros % 1000 != 0)
        time += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
    const QString levelWord = level == Level::Error ? QStringLiteral("error") : QStringLiteral("debug");
    return QStringLiteral("time=\"%1\" level=%2 msg=\"%3\"").arg(time, levelWord, joined);
}

void Logger::debug(const QString &message, std::optional<QString> second, std::optional<QString> third)
{
    QString joined = message;
    for (const auto &part : {second, third}) {
        if (part)
            joined += QLatin1Char(' ') + *part;
    }
    const QString line = formatLine(joined, nowMicros());
    writeLine(line, stdout);
    // Listeners get the same formatted line that was printed, after it was written.
    m_event.emitEvent(QStringLiteral("log"), line);
}

void Logger::developer(Level level, const QString &message)
{
    if (developerLogEnabled())
        writeLine(formatLine(message, nowMicros(), level), stderr);
}

void Logger::plain(const QString &text)
{
    writeLine(text, stdout);
}

}  // namespace vorta
