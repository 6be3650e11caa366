#pragma once
// An administrator launcher for tests: records every command line and answers through a
// handler (run the program unprivileged, or fail like a refused password prompt).

#include "app/platform/adminlauncher.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

namespace vorta::test {

struct AdminCall {
    QString executable;
    QStringList arguments;
};

class FakeAdminLauncher : public AdminLauncher {
public:
    using Handler = std::function<QCoro::Task<ProcessResult>(QString, QStringList)>;

    // Shared with the test, which keeps reading it after the launcher moved into its owner.
    struct Record {
        QList<AdminCall> calls;
        Handler handler;
    };

    explicit FakeAdminLauncher(std::shared_ptr<Record> record) : m_record(std::move(record)) {}

    QCoro::Task<ProcessResult> runAsAdmin(QString executable, QStringList arguments) override
    {
        auto record = m_record;
        record->calls.append({executable, arguments});
        if (!record->handler)
            co_return ProcessResult{true, false, 0, {}, {}};
        co_return co_await record->handler(executable, arguments);
    }

    // The answer of a refused password prompt, or of a failing command.
    static ProcessResult failure(int exitCode, const QString &stdErr)
    {
        return ProcessResult{true, false, exitCode, {}, stdErr};
    }

private:
    std::shared_ptr<Record> m_record;
};

}  // namespace vorta::test
