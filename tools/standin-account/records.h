#pragma once

#include "account.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

// The records the service sends, with its own key names and key order.
nlohmann::ordered_json userJson(const Account &account, const QDateTime &now);
nlohmann::ordered_json sysConfigJson();
nlohmann::ordered_json loginJson(const Account &account, const QString &accessToken,
                                 const QDateTime &now);
nlohmann::ordered_json updateVersionJson(const QString &tag, bool offerUpdate);

// Remaining traffic as the service formats it, e.g. "97.35GB".
QString formatTraffic(qint64 bytes);

inline constexpr char kSiteBase[] = "https://vorta.example";
