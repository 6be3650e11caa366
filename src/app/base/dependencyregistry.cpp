#include "app/base/dependencyregistry.h"

namespace vorta {

DependencyRegistry &DependencyRegistry::instance()
{
    static DependencyRegistry registry;
    return registry;
}

void DependencyRegistry::clear()
{
    // Last registered goes first, so nothing is destroyed before what was registered after it.
    auto entries = std::move(m_entries);
    const auto order = std::move(m_order);
    m_entries.clear();
    m_order.clear();
    for (auto type = order.rbegin(); type != order.rend(); ++type) {
        auto found = entries.find(*type);
        if (found == entries.end())
            continue;
        Entry entry = std::move(found->second);
        entries.erase(found);
        if (entry.base)
            entry.base->onClose();
    }
}

}  // namespace vorta
