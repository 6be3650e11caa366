/*
 * Asks QNetworkInformation whether any network is up; a missing backend counts as connected.
 */
#include "app/account/reachability.h"

#include <QNetworkInformation>

namespace vorta {

bool Reachability::isConnected()
{
    static const bool loaded = QNetworkInformation::loadDefaultBackend();
    QNetworkInformation *info = loaded ? QNetworkInformation::instance() : nullptr;
    if (!info)
        return true;
    return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

}  // namespace vorta
