#pragma once

#include "httpmessage.h"

#include <QString>

#include <nlohmann/json.hpp>

// Every API answer is {"ret": ..., "data": ..., "msg": ...} with HTTP 200;
// protocol mistakes by the caller get a plain HTTP error instead.
HttpResponse envelope(int ret, const nlohmann::ordered_json &data, const QString &msg);
HttpResponse success(const nlohmann::ordered_json &data, const QString &msg = QStringLiteral("获取成功"));
HttpResponse refusal(int ret, const QString &msg);
HttpResponse httpError(int status, const QString &reason);

QByteArray dumpJson(const nlohmann::ordered_json &value);

inline constexpr int kRetSessionExpired = -1;
inline constexpr int kRetPlanExpired = 445;
