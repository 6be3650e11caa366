#pragma once
// The client's one logger. Every formatted line has the same shape,
//   time="2024-05-01 12:00:00.123" level=debug msg="..."
// and there are three outputs:
// - debug(): the line logger's lines, on standard output, also handed to the event bus as "log";
// - developer(): the developer log (LogHelper), lines of level debug or error on standard error,
//   in development builds only;
// - plain(): the core engine's and the service client's own console lines, unformatted, on
//   standard output.
// Each line is written with one write call, so lines never interleave.

#include "app/base/event.h"

#include <QString>
#include <optional>

namespace vorta {

class Logger {
public:
    enum class Level { Debug, Error };

    Event &event() { return m_event; }

    // Absent values are skipped; an empty text is present and still joined with a blank.
    void debug(const QString &message, std::optional<QString> second = std::nullopt,
               std::optional<QString> third = std::nullopt);
    // Prints only when developerLogEnabled().
    void developer(Level level, const QString &message);
    void plain(const QString &text);

    // Development builds (assertions on) print the developer log; release builds do not.
    static bool developerLogEnabled();

    // The line for a given joined message and time (exposed for tests).
    static QString formatLine(const QString &joined, qint64 microsSinceEpoch, Level level = Level::Debug);

private:
    Event m_event;
};

// The process-wide line logger, created on first use.
Logger &log();

// A plain console line (the core engine's and service client's own lines): log().plain(text).
void consoleLine(const QString &text);

}  // namespace vorta
