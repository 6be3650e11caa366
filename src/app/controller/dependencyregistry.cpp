#include "app/controller/dependencyregistry.h"

namespace vorta {

DependencyRegistry &DependencyRegistry::instance()
{
    static DependencyRegistry registry;
    return registry;
}

void DependencyRegistry::clear()
{
    // Close in reverse order of nothing in particular: owners do not depend on each other's destructors.
    auto entries = std::move(m_entries);
    m_entries.clear();
    for (auto &[type, entry] : entries) {
        if (entry.base)
            entry.base->onClose();
    }
}

}  // namespace vorta
