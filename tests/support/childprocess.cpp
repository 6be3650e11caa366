/*
 * Wraps a QProcess for tests. Output is pulled lazily by drain, which every reader calls: it
 * appends stderr and stdout to their totals and splits stdout into complete lines, keeping any
 * unfinished line back. waitForLine polls those lines on the event loop through waitUntil. The
 * destructor calls stop, which sends a terminate and falls back to a kill after three seconds.
 */
#include "support/childprocess.h"

#include "support/coro.h"

#include <csignal>

namespace vorta::test {

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::start(const QString &program, const QStringList &arguments,
                         const QProcessEnvironment &environment)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessEnvironment(environment);
    m_process.start();
    return m_process.waitForStarted(10000);
}

void ChildProcess::drain()
{
    // The channels are read separately, so only stdout is split into lines.
    const QString out = QString::fromUtf8(m_process.readAllStandardOutput());
    m_stderr += QString::fromUtf8(m_process.readAllStandardError());
    if (out.isEmpty())
        return;
    m_stdout += out;
    m_partial += out;
    qsizetype newline;
    // Text after the last '\n' waits in m_partial for more output; an unfinished final line never
    // reaches m_lines.
    while ((newline = m_partial.indexOf(QLatin1Char('\n'))) >= 0) {
        m_lines << m_partial.left(newline);
        m_partial.remove(0, newline + 1);
    }
}

QString ChildProcess::waitForLine(const std::function<bool(const QString &)> &match,
                                  std::chrono::milliseconds limit)
{
    // seen starts at zero on each call, so every wait scans all lines again, and a line matched by
    // an earlier wait matches again.
    qsizetype seen = 0;
    QString found;
    waitUntil(
        [&] {
            drain();
            for (; seen < m_lines.size(); ++seen) {
                if (match(m_lines[seen])) {
                    found = m_lines[seen];
                    return true;
                }
            }
            // The wait stops once the process has exited, which makes the result empty when no
            // line matched; drain runs before this check, so lines printed just before the exit
            // are still scanned.
            return m_process.state() == QProcess::NotRunning;
        },
        limit);
    return found;
}

QString ChildProcess::waitForLineContaining(const QString &text, std::chrono::milliseconds limit)
{
    return waitForLine([&](const QString &line) { return line.contains(text); }, limit);
}

QString ChildProcess::firstLine(std::chrono::milliseconds limit)
{
    return waitForLine([](const QString &) { return true; }, limit);
}

void ChildProcess::signal(int signalNumber)
{
    // Without the check, processId() would be 0 and kill(0, ...) would signal the whole process
    // group.
    if (m_process.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(m_process.processId()), signalNumber);
}

bool ChildProcess::waitForExit(std::chrono::milliseconds limit)
{
    const bool ended = waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, limit);
    // Draining after the wait collects the output printed just before the exit.
    drain();
    return ended;
}

void ChildProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    drain();
}

bool ChildProcess::running() const
{
    return m_process.state() != QProcess::NotRunning;
}

QStringList ChildProcess::stdoutLines()
{
    drain();
    return m_lines;
}

QString ChildProcess::allStdout()
{
    drain();
    return m_stdout;
}

QString ChildProcess::allStderr()
{
    drain();
    return m_stderr;
}

}  // namespace vorta::test
