#include "app/connection/corehostchoice.h"

#include "app/engine/clashservice.h"
#include "app/engine/servicecontroller.h"

namespace vorta {

// The two tests can differ only while an installation or removal runs or after one failed;
// the start-up probe and a finished installation or removal set both.
CoreHost &CoreHostChoice::forStart() const
{
    if (m_service.serviceEnabled())
        return m_service;
    return m_ownCore;
}

CoreHost &CoreHostChoice::current() const
{
    if (m_service.serviceIsRuning())
        return m_service;
    return m_ownCore;
}

}  // namespace vorta
