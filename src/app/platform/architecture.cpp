/*
 * Turns the output of `uname -m` into the core's architecture name and keeps it in a static
 * string. detect() runs the command, maps its answer through fromMachine(), and logs and returns
 * any failure. It stores only a success, so after a failed detection current() keeps its earlier
 * value, empty at first.
 */
#include "app/platform/architecture.h"

#include "app/base/loghelper.h"
#include "app/platform/commandrunner.h"

namespace vorta {

QString Architecture::s_current;

Result<QString> Architecture::fromMachine(const QString &unameOutput)
{
    // trimmed() drops uname's trailing newline, so "x86_64\n" becomes "x86_64" and maps to
    // "amd64".
    const QString machine = unameOutput.trimmed();
    if (machine == QLatin1String("x86_64"))
        return QStringLiteral("amd64");
    if (machine == QLatin1String("aarch64") || machine == QLatin1String("arm64"))
        return QStringLiteral("arm64");
    return Error::plain(QStringLiteral("Unsupported Architecture"));
}

QCoro::Task<Result<QString>> Architecture::detect()
{
    const QStringList arguments{QStringLiteral("-m")};
    const ProcessResult result = co_await CommandRunner::run(QStringLiteral("uname"), arguments);
    // A failed or unstarted uname gets the same error as an unknown machine name.
    Result<QString> architecture = result.succeeded() ? fromMachine(result.stdOut)
                                                      : Result<QString>(Error::plain(QStringLiteral("Unsupported Architecture")));
    if (!architecture) {
        LogHelper::instance().e(QStringLiteral("Unsupported Architecture: ") +
                                (result.succeeded() ? result.stdOut.trimmed() : result.stdErr.trimmed()));
        co_return architecture;
    }
    // Set only on success.
    s_current = architecture.value();
    co_return architecture;
}

QString Architecture::current()
{
    return s_current;
}

}  // namespace vorta
