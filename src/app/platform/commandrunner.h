#pragma once
// Every external command the client runs goes through here: a program and an argument vector,
// started directly (never through a shell string built from data), awaited without blocking the loop.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>

namespace vorta {

struct ProcessResult {
    bool started = false;   // false: the program could not be started (missing, not executable)
    bool timedOut = false;  // killed after the time limit
    int exitCode = -1;
    QString stdOut;
    QString stdErr;

    bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

class CommandRunner {
public:
    // Finds a program by path or on PATH; empty when there is none.
    static QString resolve(const QString &program);

    static QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(30));
};

}  // namespace vorta
