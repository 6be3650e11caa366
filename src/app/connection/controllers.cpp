/*
 * Provides the single function-local static registry, checks that all eight fields are set, and
 * clears it.
 */
#include "app/connection/controllers.h"

namespace vorta {

Controllers &controllers()
{
    static Controllers instance;
    return instance;
}

bool Controllers::isFilled() const
{
    return m_tray && m_window && m_core && m_config && m_service && m_ccService && m_global && m_dialog;
}

void Controllers::resetForTests()
{
    *this = Controllers();
}

}  // namespace vorta
