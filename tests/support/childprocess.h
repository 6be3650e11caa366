#pragma once
// A real program started by a test: waits for a line on its output, collects everything it
// printed, and is stopped (SIGTERM, then SIGKILL) when the object goes away.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace vorta::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts the program; false when it could not be started.
    bool start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // Waits until a stdout line satisfies `match` (returns that line) or the time runs out (returns empty).
    QString waitForLine(const std::function<bool(const QString &)> &match,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));
    QString waitForLineContaining(const QString &text, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The first stdout line (for programs that print their URL first).
    QString firstLine(std::chrono::milliseconds limit = std::chrono::seconds(10));

    void signal(int signalNumber);
    // Waits for the process to end; false on time-out.
    bool waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(10));
    void stop();

    bool running() const;
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    qint64 pid() const { return m_process.processId(); }
    QStringList stdoutLines();
    QString allStdout();
    QString allStderr();

private:
    void drain();

    QProcess m_process;
    QString m_stdout;
    QString m_stderr;
    QStringList m_lines;
    QString m_partial;
};

}  // namespace vorta::test
