#pragma once
// A reply with an HTTP success status. After the envelope step `data` holds the envelope's
// "data" (null when the key is missing).

#include "app/account/apirequest.h"

#include <nlohmann/json.hpp>

namespace vorta {

struct ApiReply {
    ApiRequest request;
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray rawBody;
    nlohmann::ordered_json data;
};

}  // namespace vorta
