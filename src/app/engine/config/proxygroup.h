#pragma once
// One entry of "proxy-groups".

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace vorta {

struct ProxyGroup {
    QString name;
    QString type;
    QStringList proxies;

    nlohmann::ordered_json toJson() const;
};

}  // namespace vorta
