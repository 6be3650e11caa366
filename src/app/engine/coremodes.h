#pragma once
// The two modes the user picks that shape what the core runs: how it routes ("rule" or
// "global") and how traffic reaches it ("sys" for the system proxy, "tun" for TUN with DNS).
// They belong to the global state; the engine gets them as parameters.

#include <QString>

namespace vorta {

struct CoreModes {
    QString proxyMode = QStringLiteral("rule");
    QString routeMode = QStringLiteral("sys");

    bool tun() const { return routeMode == QStringLiteral("tun"); }
    // The selector group a node is chosen in: "GLOBAL" in global mode, "proxy" otherwise.
    QString selectorGroup() const
    {
        return proxyMode == QStringLiteral("global") ? QStringLiteral("GLOBAL") : QStringLiteral("proxy");
    }
};

}  // namespace vorta
