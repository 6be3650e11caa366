#pragma once
// What a route brings along: its screen controller, registered lazily in the dependency registry
// when the route is entered (created at the first lookup) and removed when the route leaves the
// navigation stack.

#include "app/base/dependencyregistry.h"

#include <QObject>
#include <functional>
#include <memory>

namespace vorta {

class RouteBinding {
public:
    // A route without a controller of its own.
    RouteBinding() = default;

    template <typename T>
    static RouteBinding lazy(std::function<std::unique_ptr<T>()> factory = [] { return std::make_unique<T>(); })
    {
        RouteBinding binding;
        binding.m_dependencies = [factory] { DependencyRegistry::instance().lazyPut<T>(factory); };
        binding.m_controller = []() -> QObject * { return DependencyRegistry::instance().find<T>(); };
        binding.m_dispose = [] { DependencyRegistry::instance().remove<T>(); };
        return binding;
    }

    bool isEmpty() const { return !m_dependencies; }
    // Registers the controller's factory (entering the route).
    void dependencies() const
    {
        if (m_dependencies)
            m_dependencies();
    }
    // The controller, created at the first call.
    QObject *controller() const { return m_controller ? m_controller() : nullptr; }
    // Removes and destroys the controller (the route has left the stack).
    void dispose() const
    {
        if (m_dispose)
            m_dispose();
    }

private:
    std::function<void()> m_dependencies;
    std::function<QObject *()> m_controller;
    std::function<void()> m_dispose;
};

}  // namespace vorta
