#include "app/engine/configtoyaml.h"

#include "app/engine/yamlscalar.h"

#include <yaml-cpp/yaml.h>

namespace vorta {

namespace {

using Json = nlohmann::ordered_json;

// yaml-cpp's emitter checks every plain scalar with its own pattern matcher, which made a node
// list of 10,000 entries take a third of a second. The writer below produces the emitter's text
// (two-space indent, a sequence indented under its key, the first key of a map in a sequence
// beside the dash) and leaves to the emitter only floats.

template <typename Value>
void emitOne(std::string &out, const Value &value)
{
    YAML::Emitter emitter;
    emitter << value;
    out += emitter.c_str();
}

void appendHex(std::string &out, const char *prefix, unsigned value, int digits)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xf];
}

// A double-quoted scalar in which every character that is not plainly printable is escaped, so
// no reader can see a line break (or anything else) that is not there. Texts come from the
// network: a name must never end its line and start a key of its own.
void writeQuoted(std::string &out, std::string_view text)
{
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const int code = yamlscalar::nextCodePoint(text, i);
        if (code == '"' || code == '\\') {
            out += '\\';
            out += char(code);
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\t') {
            out += "\\t";
        } else if (code < 0) {
            // Not UTF-8: the byte is kept as the code point of the same value.
            appendHex(out, "\\x", static_cast<unsigned char>(text[start]), 2);
        } else if (yamlscalar::isSpecialCodePoint(code)) {
            appendHex(out, "\\u", unsigned(code), 4);
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    out += '"';
}

void writeText(std::string &out, const std::string &text)
{
    if (yamlscalar::needsQuotes(text))
        writeQuoted(out, text);
    else
        out += text;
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
