#pragma once
// Renders a core configuration record as one block-style YAML document. Every value keeps its
// type: texts that would read back as numbers, booleans or null are quoted.

#include "app/engine/config/clashconfig.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

namespace vorta {

class ConfigToYaml {
public:
    static QString toYaml(const ClashConfig &config);
    // Any JSON value (maps keep their order) as a YAML document.
    static std::string render(const nlohmann::ordered_json &value);
};

}  // namespace vorta
