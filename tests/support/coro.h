#pragma once
// Running coroutines to completion in a test, with a time limit, on the real event loop.

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vorta::test {

namespace detail {
template <typename T>
struct Slot {
    std::optional<T> value;
    bool done = false;
    QEventLoop *loop = nullptr;
};
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<Slot<T>> slot)
{
    slot->value.emplace(co_await std::move(task));
    slot->done = true;
    if (slot->loop)
        slot->loop->quit();
}
inline QCoro::Task<void> driveVoid(QCoro::Task<void> task, std::shared_ptr<Slot<bool>> slot)
{
    co_await std::move(task);
    slot->done = true;
    if (slot->loop)
        slot->loop->quit();
}
}  // namespace detail

class CoroTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs the task on the event loop until it completes; throws CoroTimeout after `limit`.
template <typename T>
T run(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    auto slot = std::make_shared<detail::Slot<T>>();
    auto driver = detail::drive<T>(std::move(task), slot);
    if (!slot->done) {
        QEventLoop loop;
        slot->loop = &loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        slot->loop = nullptr;
    }
    if (!slot->done)
        throw CoroTimeout("coroutine did not finish in time");
    return std::move(*slot->value);
}

inline void run(QCoro::Task<void> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    auto slot = std::make_shared<detail::Slot<bool>>();
    auto driver = detail::driveVoid(std::move(task), slot);
    if (!slot->done) {
        QEventLoop loop;
        slot->loop = &loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        slot->loop = nullptr;
    }
    if (!slot->done)
        throw CoroTimeout("coroutine did not finish in time");
}

// Spins the event loop until `condition` holds or `limit` passes; returns whether it held.
inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit.count())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Spins the event loop for a while (lets queued work run).
inline void spin(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace vorta::test
