#pragma once
// The addresses a system proxy or a shell uses to reach the core's mixed port.

#include <QObject>
#include <QString>
#include <optional>

namespace vorta {

struct SystemProxyConfig {
    Q_GADGET
    Q_PROPERTY(QString http READ httpText)
    Q_PROPERTY(QString https READ httpsText)
public:
    std::optional<QString> http;   // "127.0.0.1:<port>"
    std::optional<QString> https;  // "127.0.0.1:<port>"

    QString httpText() const { return http.value_or(QString()); }
    QString httpsText() const { return https.value_or(QString()); }

    bool operator==(const SystemProxyConfig &) const = default;
};

}  // namespace vorta
