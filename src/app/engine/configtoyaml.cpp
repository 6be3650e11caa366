#include "app/engine/configtoyaml.h"

#include "app/engine/yamlscalar.h"

#include <yaml-cpp/yaml.h>

namespace vorta {

namespace {

using Json = nlohmann::ordered_json;

// yaml-cpp's emitter checks every plain scalar with its own pattern matcher, which made a node
// list of 10,000 entries take a third of a second. The writer below produces the emitter's text
// byte for byte (two-space indent, a sequence indented under its key, the first key of a map in
// a sequence beside the dash) and leaves to the emitter only the scalars that are rare in a
// configuration: floats, and texts with characters it escapes or replaces.

bool hasRareCharacters(const std::string &text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            return true;
        // U+0080..U+00A0 (C2 80..C2 A0), U+FEFF (EF BB BF), U+FFFE and U+FFFF (EF BF BE/BF):
        // the emitter escapes or replaces them.
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0xa0)
            return true;
        if (c == 0xef && i + 2 < text.size()) {
            const unsigned char second = static_cast<unsigned char>(text[i + 1]);
            const unsigned char third = static_cast<unsigned char>(text[i + 2]);
            if ((second == 0xbb && third == 0xbf) || (second == 0xbf && third >= 0xbe))
                return true;
        }
    }
    return false;
}

template <typename Value>
void emitOne(std::string &out, const Value &value)
{
    YAML::Emitter emitter;
    emitter << value;
    out += emitter.c_str();
}

void writeText(std::string &out, const std::string &text)
{
    const bool quoted = yamlscalar::needsQuotes(text);
    if (hasRareCharacters(text)) {
        // The emitter may refuse such a text plain, and knows how to escape it.
        YAML::Emitter emitter;
        if (quoted)
            emitter << YAML::DoubleQuoted;
        emitter << text;
        out += emitter.c_str();
        return;
    }
    if (!quoted) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

void writeScalar(std::string &out, const Json &value)
{
    using Type = Json::value_t;
    switch (value.type()) {
    case Type::string:
        writeText(out, value.get_ref<const std::string &>());
        break;
    case Type::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Type::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        break;
    case Type::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        break;
    case Type::number_float:
        emitOne(out, value.get<double>());
        break;
    default:
        out += '~';
        break;
    }
}

bool isContainer(const Json &value)
{
    return (value.is_object() || value.is_array()) && !value.empty();
}

void writeMap(std::string &out, const Json &map, int indent, bool firstInline);
void writeSeq(std::string &out, const Json &seq, int indent, bool firstInline);

// A value after "key:" or "-". Scalars stay on the same line, and so does a map after a dash;
// everything else starts on the next line, empty ones as "{}" or "[]": the emitter's layout.
void writeNested(std::string &out, const Json &value, int indent, bool afterDash)
{
    if (!value.is_object() && !value.is_array()) {
        out += ' ';
        writeScalar(out, value);
        out += '\n';
        return;
    }
    if (afterDash && value.is_object()) {
        if (value.empty()) {
            out += " {}\n";
            return;
        }
        out += ' ';
        writeMap(out, value, indent + 2, true);
        return;
    }
    out += '\n';
    if (value.empty()) {
        out.append(size_t(indent + 2), ' ');
        out += value.is_object() ? "{}\n" : "[]\n";
    } else if (value.is_object()) {
        writeMap(out, value, indent + 2, false);
    } else {
        writeSeq(out, value, indent + 2, false);
    }
}

void writeMap(std::string &out, const Json &map, int indent, bool firstInline)
{
    bool first = true;
    for (const auto &[key, item] : map.items()) {
        if (!first || !firstInline)
            out.append(size_t(indent), ' ');
        first = false;
        writeText(out, key);
        out += ':';
        writeNested(out, item, indent, false);
    }
}

void writeSeq(std::string &out, const Json &seq, int indent, bool firstInline)
{
    bool first = true;
    for (const Json &item : seq) {
        if (!first || !firstInline)
            out.append(size_t(indent), ' ');
        first = false;
        out += '-';
        writeNested(out, item, indent, true);
    }
}

}  // namespace

std::string ConfigToYaml::render(const nlohmann::ordered_json &value)
{
    std::string text;
    if (isContainer(value)) {
        // Roughly the size of the text, so a long node list is not copied over and over as the
        // text grows.
        size_t entries = value.size();
        for (const Json &item : value)
            entries += item.is_array() || item.is_object() ? item.size() : 0;
        text.reserve(4096 + entries * 256);
        if (value.is_object())
            writeMap(text, value, 0, false);
        else
            writeSeq(text, value, 0, false);
        return text;
    }
    if (value.is_object())
        text = "{}";
    else if (value.is_array())
        text = "[]";
    else
        writeScalar(text, value);
    return text + '\n';
}

QString ConfigToYaml::toYaml(const ClashConfig &config)
{
    return QString::fromStdString(render(config.toJson()));
}

}  // namespace vorta
