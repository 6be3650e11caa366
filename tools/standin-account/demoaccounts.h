#pragma once

#include "account.h"

#include <QList>
#include <QString>

// The three accounts every run starts with: a working one, one whose plan has
// run out, and one the operator has disabled. All share the demo password.
QList<Account> demoAccounts(const QString &email, const QString &password, int defaultNodeId);

inline constexpr char kExpiredEmail[] = "expired@vorta.example";
inline constexpr char kDisabledEmail[] = "disabled@vorta.example";
