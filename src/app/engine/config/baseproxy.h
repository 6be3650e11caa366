#pragma once
// What every proxy entry of "proxies" shares. Each kind of entry writes its own keys, in its own
// order, through toJson.

#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>

namespace vorta {

class BaseProxy {
public:
    BaseProxy() = default;
    BaseProxy(QString name, QString server, qint64 port, bool udp)
        : name(std::move(name)), server(std::move(server)), port(port), udp(udp)
    {
    }
    virtual ~BaseProxy() = default;

    virtual nlohmann::ordered_json toJson() const = 0;

    QString name;
    QString server;
    qint64 port = 0;
    bool udp = false;

protected:
    BaseProxy(const BaseProxy &) = default;
    BaseProxy &operator=(const BaseProxy &) = default;
};

}  // namespace vorta
