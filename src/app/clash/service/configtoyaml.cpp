/*
 * Converts an ordered JSON value into YAML text by walking it recursively through a yaml-cpp
 * emitter, so object keys come out in the order the JSON holds them. Keys and string values both
 * go through writeText, which double-quotes a string only when yamlscalar::needsQuotes asks for it
 * and otherwise writes it plain. toYaml renders a ClashConfig by passing its JSON form to render.
 */
#include "app/clash/service/configtoyaml.h"

#include "app/clash/service/yamlscalar.h"

#include <yaml-cpp/yaml.h>

namespace vorta {

namespace {

void writeText(YAML::Emitter &out, const std::string &text)
{
    // Keys and string values share this test, so a key is quoted under exactly the same rule as a
    // value with the same text.
    if (yamlscalar::needsQuotes(text))
        out << YAML::DoubleQuoted << text;
    else
        out << text;
}

void writeValue(YAML::Emitter &out, const nlohmann::ordered_json &value)
{
    using Type = nlohmann::ordered_json::value_t;
    switch (value.type()) {
    case Type::object:
        out << YAML::BeginMap;
        for (const auto &[key, item] : value.items()) {
            out << YAML::Key;
            writeText(out, key);
            out << YAML::Value;
            writeValue(out, item);
        }
        out << YAML::EndMap;
        break;
    case Type::array:
        out << YAML::BeginSeq;
        for (const auto &item : value)
            writeValue(out, item);
        out << YAML::EndSeq;
        break;
    case Type::string:
        writeText(out, value.get_ref<const std::string &>());
        break;
    case Type::boolean:
        out << value.get<bool>();
        break;
    case Type::number_integer:
        out << value.get<std::int64_t>();
        break;
    case Type::number_unsigned:
        out << value.get<std::uint64_t>();
        break;
    case Type::number_float:
        out << value.get<double>();
        break;
    // Null, discarded and binary values all come out as YAML null; binary content is never
    // written.
    case Type::null:
    case Type::discarded:
    case Type::binary:
        out << YAML::Null;
        break;
    }
}

}  // namespace

std::string ConfigToYaml::render(const nlohmann::ordered_json &value)
{
    YAML::Emitter out;
    out.SetIndent(2);
    writeValue(out, value);
    std::string text = out.c_str();
    // The emitter's text need not end in a line break; one is added so the file ends with a
    // newline, while an empty result stays empty.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    return text;
}

QString ConfigToYaml::toYaml(const ClashConfig &config)
{
    return QString::fromStdString(render(config.toJson()));
}

}  // namespace vorta
