#pragma once
// A parsed YAML document as typed JSON, so that a quoted "123" and a plain 123 differ; and the
// same text as the core's YAML reader sees it. Shared by the unit tests and the fuzz harness.

#include "app/engine/yamlscalar.h"

#include <nlohmann/json.hpp>
#include <string>
#include <yaml-cpp/yaml.h>

namespace vorta::test {

inline nlohmann::ordered_json typedYaml(const YAML::Node &node)
{
    using json = nlohmann::ordered_json;
    if (node.IsMap()) {
        json out = json::object();
        for (const auto &item : node)
            out[item.first.Scalar()] = typedYaml(item.second);
        return out;
    }
    if (node.IsSequence()) {
        json out = json::array();
        for (const auto &item : node)
            out.push_back(typedYaml(item));
        return out;
    }
    switch (yamlscalar::resolve(node)) {
    case yamlscalar::Kind::Null: return nullptr;
    case yamlscalar::Kind::Bool: return node.as<bool>();
    case yamlscalar::Kind::Int: return node.as<long long>();
    case yamlscalar::Kind::Float: return node.as<double>();
    case yamlscalar::Kind::Text: return node.Scalar();
    }
    return nullptr;
}

// The core's YAML reader also ends a line at NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR; yaml-cpp
// does not. Turning them into line feeds shows the document as the core would read it.
inline std::string asTheCoreReadsIt(std::string text)
{
    for (const std::string separator : {"\u0085", "\u2028", "\u2029"})
        for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, at))
            text.replace(at, separator.size(), "\n");
    return text;
}

}  // namespace vorta::test
