#pragma once
// The line logger: one formatted line per call on standard output, handed to the event bus as "log".

#include "app/base/event.h"

#include <QString>
#include <optional>

namespace vorta {

class Logger {
public:
    Event &event() { return m_event; }

    // Absent values are skipped; an empty text is present and still joined with a blank.
    void debug(const QString &message, std::optional<QString> second = std::nullopt,
               std::optional<QString> third = std::nullopt);

    // The line that debug() writes, for a given joined message and time (exposed for tests).
    static QString formatLine(const QString &joined, qint64 microsSinceEpoch);

private:
    Event m_event;
};

// The process-wide line logger, created on first use.
Logger &log();

// A plain console line (the core engine's and service client's own lines), one write per line.
void consoleLine(const QString &text);

}  // namespace vorta
