/*
 * Implements SecureStore with a map held in a State shared through shared_ptr. A test keeps the
 * handle from state() and can inspect or change entries, operations, unavailable and latency while
 * the store itself is owned elsewhere. read, write and remove each first wait for the latency
 * through a single-shot timer, then log "verb key", then answer Unavailable if flagged, and
 * otherwise act on the map. The log entry is added before the availability check, so refused calls
 * are recorded too.
 */
#pragma once
// A secure credential store in memory for tests: it can answer late (like a real keychain), be
// unavailable, and it records what reached it.

#include "app/platform/securestore.h"

#include <QCoro/QCoroTimer>
#include <QMap>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>

namespace vorta::test {

class FakeSecureStore : public SecureStore {
public:
    struct State {
        QMap<QString, QString> entries;
        QStringList operations;  // "write token", "remove token", "read token"
        bool unavailable = false;
        std::chrono::milliseconds latency{0};
    };

    explicit FakeSecureStore(std::shared_ptr<State> state = std::make_shared<State>()) : m_state(std::move(state)) {}
    std::shared_ptr<State> state() const { return m_state; }

    QCoro::Task<SecureStoreReply> read(QString key) override
    {
        // Copying the shared_ptr into the coroutine frame keeps State alive across the await, even
        // if the store is destroyed meanwhile.
        auto state = m_state;
        co_await wait(state);
        state->operations << QStringLiteral("read ") + key;
        if (state->unavailable)
            co_return unavailable();
        // A missing key is NotFound, which is distinct from Ok with an empty value.
        if (!state->entries.contains(key))
            co_return SecureStoreReply{SecureStoreReply::Outcome::NotFound, {}, {}};
        co_return SecureStoreReply{SecureStoreReply::Outcome::Ok, state->entries.value(key), {}};
    }

    QCoro::Task<SecureStoreReply> write(QString key, QString value) override
    {
        auto state = m_state;
        co_await wait(state);
        state->operations << QStringLiteral("write ") + key;
        if (state->unavailable)
            co_return unavailable();
        state->entries.insert(key, value);
        co_return SecureStoreReply{};
    }

    QCoro::Task<SecureStoreReply> remove(QString key) override
    {
        auto state = m_state;
        co_await wait(state);
        state->operations << QStringLiteral("remove ") + key;
        if (state->unavailable)
            co_return unavailable();
        // Removing an absent key changes nothing and gets the same reply as removing a present
        // one.
        state->entries.remove(key);
        co_return SecureStoreReply{};
    }

private:
    static QCoro::Task<void> wait(std::shared_ptr<State> state)
    {
        // With zero latency no timer is created and the call goes straight on to its answer.
        if (state->latency.count() > 0) {
            // The timer lives in the coroutine frame, so it survives until it fires.
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(state->latency);
            co_await timer;
        }
    }
    static SecureStoreReply unavailable()
    {
        return SecureStoreReply{SecureStoreReply::Outcome::Unavailable, {}, QStringLiteral("no secret service")};
    }

    std::shared_ptr<State> m_state;
};

}  // namespace vorta::test
