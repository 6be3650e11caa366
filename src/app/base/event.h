#pragma once
// A small event bus: listeners are held per event name and called in the order they were added.

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace vorta {

class Event {
public:
    using Listener = std::function<void(const QVariant &)>;

    // Returns a handle for off().
    int on(const QString &name, Listener listener);
    void off(int handle);
    // Qt reserves the word `emit`, so the bus's emit is spelt emitEvent.
    Event &emitEvent(const QString &name, const QVariant &data);

private:
    struct Entry {
        int handle;
        Listener listener;
    };
    QHash<QString, std::vector<Entry>> m_listeners;
    int m_next = 1;
};

}  // namespace vorta
