/*
 * Stores listeners per name with increasing handles, so off() can find a listener without its name
 * by scanning every list.
 */
#include "app/base/event.h"

namespace vorta {

int Event::on(const QString &name, Listener listener)
{
    // Handles start at 1 and only grow, so a stale off() cannot remove a newer listener.
    const int handle = m_next++;
    m_listeners[name].push_back({handle, std::move(listener)});
    return handle;
}

void Event::off(int handle)
{
    for (auto &list : m_listeners)
        std::erase_if(list, [handle](const Entry &e) { return e.handle == handle; });
}

Event &Event::emitEvent(const QString &name, const QVariant &data)
{
    const auto it = m_listeners.constFind(name);
    if (it == m_listeners.constEnd())
        return *this;
    // Copy: a listener may add or remove listeners while we iterate.
    const auto listeners = *it;
    for (const auto &entry : listeners)
        entry.listener(data);
    return *this;
}

}  // namespace vorta
