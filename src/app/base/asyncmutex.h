#pragma once
// Lets one coroutine at a time through a section that spans waits (switching the proxy, starting
// the core), so two requests never interleave their tool calls.

#include <QCoro/QCoroTask>
#include <QObject>

namespace vorta {

class AsyncMutex : public QObject {
    Q_OBJECT
public:
    class Guard {
    public:
        explicit Guard(AsyncMutex *mutex) : m_mutex(mutex) {}
        Guard(Guard &&other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Guard &operator=(Guard &&) = delete;
        ~Guard()
        {
            if (m_mutex)
                m_mutex->unlock();
        }

    private:
        AsyncMutex *m_mutex;
    };

    QCoro::Task<Guard> lock();

Q_SIGNALS:
    void unlocked();

private:
    void unlock();

    bool m_locked = false;
};

}  // namespace vorta
