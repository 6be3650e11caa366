#pragma once
// The state of the home screen's connect button.

#include <QObject>

namespace vorta {
namespace ConnectionStatusNs {
Q_NAMESPACE

enum class ConnectionStatus { disconnected, connecting, stopped, connected };
Q_ENUM_NS(ConnectionStatus)

}  // namespace ConnectionStatusNs

using ConnectionStatus = ConnectionStatusNs::ConnectionStatus;

}  // namespace vorta
