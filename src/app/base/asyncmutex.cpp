/*
 * Waiters loop on the unlocked signal and re-check the flag, so only one resumes holding the lock.
 */
#include "app/base/asyncmutex.h"

#include <QCoroSignal>

namespace vorta {

QCoro::Task<AsyncMutex::Guard> AsyncMutex::lock()
{
    while (m_locked)
        co_await qCoro(this, &AsyncMutex::unlocked);
    m_locked = true;
    co_return Guard(this);
}

void AsyncMutex::unlock()
{
    m_locked = false;
    Q_EMIT unlocked();
}

}  // namespace vorta
