#pragma once
// Where the client's files lie. Every getter builds a fresh path from HOME and the asset folder.

#include <QString>

namespace vorta {

namespace Paths {
QString config();     // ~/.config/vorta
// What we changed on the machine and must put back, outside the folder an upgrade clears:
// $XDG_STATE_HOME/vorta (~/.local/state/vorta) on Linux, ~/Library/Application Support/vorta on macOS.
QString state();
QString assets();     // the asset folder
QString assetsBin();  // assets/bin
QString assetsDep();  // assets/dep
}  // namespace Paths

namespace Files {
QString assetsVorta();           // the core executable
QString assetsClashService();    // the privileged service executable
QString assetsCountryMmdb();
QString assetsGeoIP();
QString assetsGeosite();
QString configCountryMmdb();
QString configGeoIP();
QString configGeosite();
QString configConfig();          // .config.json
QString versionConfig();         // .version.json
QString makeInitProxyConfig();   // init_proxy.yaml
QString makeProxyConfig();       // proxy.yaml
}  // namespace Files

}  // namespace vorta
