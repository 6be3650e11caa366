#include "app/engine/yamlscalar.h"

#include <yaml-cpp/yaml.h>

#include <array>

namespace vorta::yamlscalar {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isInteger(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    const auto digitsOrUnderscore = [](bool (*digit)(char), std::string_view rest) {
        if (rest.empty())
            return false;
        for (char c : rest)
            if (!digit(c) && c != '_')
                return false;
        return true;
    };
    if (text.size() > 2 && text[0] == '0') {
        const char base = text[1];
        const std::string_view rest = text.substr(2);
        if (base == 'x' || base == 'X')
            return digitsOrUnderscore([](char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }, rest);
        if (base == 'o' || base == 'O')
            return digitsOrUnderscore([](char c) { return c >= '0' && c <= '7'; }, rest);
        if (base == 'b' || base == 'B')
            return digitsOrUnderscore([](char c) { return c == '0' || c == '1'; }, rest);
    }
    return !text.empty() && isDigit(text.front()) && digitsOrUnderscore(isDigit, text);
}

bool isFloat(std::string_view text)
{
    static constexpr std::array<std::string_view, 12> specials{
        ".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF", ".nan", ".NaN", ".NAN"};
    for (auto special : specials)
        if (text == special)
            return true;
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    size_t i = 0;
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        const size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        if (i == start)
            return false;
    }
    return i == text.size();
}

}  // namespace

Kind resolvePlain(std::string_view text)
{
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL")
        return Kind::Null;
    if (text == "true" || text == "True" || text == "TRUE" || text == "false" || text == "False" || text == "FALSE")
        return Kind::Bool;
    if (isInteger(text))
        return Kind::Int;
    if (isFloat(text))
        return Kind::Float;
    return Kind::Text;
}

Kind resolve(const YAML::Node &node)
{
    if (!node.IsDefined() || node.IsNull())
        return Kind::Null;
    // yaml-cpp tags quoted scalars "!" and leaves plain ones "?".
    if (node.Tag() == "!" || node.Tag() == "tag:yaml.org,2002:str")
        return Kind::Text;
    return resolvePlain(node.Scalar());
}

bool needsQuotes(std::string_view text)
{
    if (text.empty())
        return true;
    const char first = text.front();
    // Numbers, signs, and every YAML indicator that may open a scalar.
    static constexpr std::string_view risky = "0123456789+-.~*&!|>'\"%@`,[]{}#?:";
    if (risky.find(first) != std::string_view::npos)
        return true;
    if (text.back() == ' ' || first == ' ')
        return true;
    // Words that YAML 1.1 readers take for booleans or null.
    static constexpr std::array<std::string_view, 22> words{
        "y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO", "on", "On", "ON", "off", "Off", "OFF",
        "true", "True", "TRUE", "false", "False", "FALSE"};
    for (auto word : words)
        if (text == word)
            return true;
    if (resolvePlain(text) != Kind::Text)
        return true;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            return true;
        // ": " starts a mapping value, a trailing ":" makes a key, " #" starts a comment.
        if (c == ':' && (i + 1 == text.size() || text[i + 1] == ' '))
            return true;
        if (c == '#' && text[i - 1] == ' ')
            return true;
    }
    return false;
}

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "boolean";
    case Kind::Int: return "integer";
    case Kind::Float: return "number";
    case Kind::Text: return "text";
    }
    return "text";
}

}  // namespace vorta::yamlscalar
