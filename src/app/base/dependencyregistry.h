#pragma once
// The dependency registry: one instance per type. `put` registers (and runs the on-init hook),
// `lazyPut` registers a factory that creates the instance at its first lookup, `find` looks it up
// and fails when nothing is registered, `remove` runs the on-close hook and destroys the instance.

#include "app/base/controllerbase.h"

#include <QHash>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace vorta {

class DependencyRegistry {
public:
    static DependencyRegistry &instance();

    template <typename T>
    T *put(std::unique_ptr<T> object)
    {
        T *raw = object.get();
        m_entries[typeid(T)] = Entry{std::shared_ptr<void>(std::move(object)), raw, {}};
        noteRegistered(typeid(T));
        raw->onInit();
        return raw;
    }

    template <typename T>
    void lazyPut(std::function<std::unique_ptr<T>()> factory)
    {
        if (m_entries.count(typeid(T)))
            return;
        m_entries[typeid(T)] = Entry{nullptr, nullptr, [factory]() -> std::pair<std::shared_ptr<void>, ControllerBase *> {
                                         auto object = factory();
                                         ControllerBase *base = object.get();
                                         return {std::shared_ptr<void>(std::move(object)), base};
                                     }};
        noteRegistered(typeid(T));
    }

    template <typename T>
    bool isRegistered() const
    {
        return m_entries.count(typeid(T)) > 0;
    }

    template <typename T>
    T *find()
    {
        auto it = m_entries.find(typeid(T));
        if (it == m_entries.end())
            throw std::logic_error(std::string("no instance registered for ") + typeid(T).name());
        Entry &entry = it->second;
        if (!entry.object) {
            auto [object, base] = entry.factory();
            entry.object = std::move(object);
            entry.base = base;
            base->onInit();
        }
        return static_cast<T *>(entry.object.get());
    }

    template <typename T>
    void remove()
    {
        auto it = m_entries.find(typeid(T));
        if (it == m_entries.end())
            return;
        Entry entry = std::move(it->second);
        m_entries.erase(it);
        std::erase(m_order, std::type_index(typeid(T)));
        if (entry.base)
            entry.base->onClose();
    }

    // Drops everything (tests start from an empty registry).
    void clear();

    // The registered types, in the order they were registered (put or lazyPut).
    const std::vector<std::type_index> &registeredTypes() const { return m_order; }

private:
    void noteRegistered(std::type_index type)
    {
        std::erase(m_order, type);
        m_order.push_back(type);
    }

    struct Entry {
        std::shared_ptr<void> object;
        ControllerBase *base = nullptr;
        std::function<std::pair<std::shared_ptr<void>, ControllerBase *>()> factory;
    };
    std::unordered_map<std::type_index, Entry> m_entries;
    std::vector<std::type_index> m_order;
};

}  // namespace vorta
