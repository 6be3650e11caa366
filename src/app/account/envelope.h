#pragma once
// The account service's reply envelope {"ret", "data", "msg"}, read from a reply body. Pure, so
// that it can be checked against any bytes a server may send.

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

namespace vorta {

struct Envelope {
    nlohmann::ordered_json body;  // the whole decoded object
    std::optional<qint64> ret;    // absent when missing or null
    std::optional<QString> msg;   // absent when missing or null
    nlohmann::ordered_json data;  // null when missing

    bool succeeded() const { return ret == 1; }
};

// The envelope, or why the body is none: not JSON, not an object, "ret" not an integer, "msg"
// not a text.
std::variant<Envelope, QString> readEnvelope(const QByteArray &body);

}  // namespace vorta
