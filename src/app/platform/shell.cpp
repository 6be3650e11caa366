/*
 * Thin wrappers that create a fresh platform backend for each call and await it. The backend lives
 * in the coroutine frame until that call completes.
 */
#include "app/platform/shell.h"

#include "app/platform/adminlauncher.h"
#include "app/platform/processkiller.h"

namespace vorta {

QCoro::Task<ProcessResult> runAsAdmin(QString executable, QStringList arguments)
{
    const auto launcher = AdminLauncher::create();
    co_return co_await launcher->runAsAdmin(executable, arguments);
}

QCoro::Task<void> killProcess(QString name)
{
    const auto killer = ProcessKiller::create();
    co_await killer->killProcess(name);
}

}  // namespace vorta
