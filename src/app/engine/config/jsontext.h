#pragma once
// Small conversions between Qt texts and the JSON maps that the configuration records render to.

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace vorta::jsontext {

inline std::string utf8(const QString &text)
{
    return text.toStdString();
}

inline nlohmann::ordered_json list(const QStringList &items)
{
    auto array = nlohmann::ordered_json::array();
    for (const auto &item : items)
        array.push_back(item.toStdString());
    return array;
}

}  // namespace vorta::jsontext
