/*
 * Reads yaml-cpp nodes with Go-style typing rules and error texts. resolve decides a scalar's kind
 * from its tag or spelling. The strict readers accept only matching kinds and throw "yaml:
 * unmarshal errors", while the weak readers convert loosely and throw strconv-style errors.
 * checkDuplicateKeys walks a tree to reject repeated map keys. Every failure is a ConfigError.
 */
#include "yamlfields.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>

namespace yamlfields {
namespace {

// An optional sign comes first, then a 0x, 0o or 0b prefix picks base 16, 8 or 2, so "-0x1F" gives
// -31 and "010" stays decimal 10. A second sign after the prefix is refused because strtoll would
// accept it. Trailing text or overflow (errno set) fails.
bool parseGoInt(const std::string &text, long long &out)
{
    if (text.empty())
        return false;
    std::string s = text;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.erase(0, 1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, s.erase(0, 2);
    else if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'O')) base = 8, s.erase(0, 2);
    else if (s.size() > 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) base = 2, s.erase(0, 2);
    if (s.empty() || s[0] == '+' || s[0] == '-')
        return false;
    errno = 0;
    char *end = nullptr;
    long long value = std::strtoll(s.c_str(), &end, base);
    if (errno != 0 || end != s.c_str() + s.size())
        return false;
    out = negative ? -value : value;
    return true;
}

// The YAML infinity and NaN spellings count as floats but yield 0. Otherwise the text needs a
// digit and must be consumed entirely by strtod, so "1e3" gives 1000 while "1.5x" fails.
bool parseFloat(const std::string &text, double &out)
{
    static const std::set<std::string> specials{".inf", ".Inf", ".INF", "+.inf", "-.inf", ".nan", ".NaN", ".NAN"};
    if (specials.count(text)) {
        out = 0;
        return true;
    }
    if (text.empty() || text.find_first_of("0123456789") == std::string::npos)
        return false;
    char *end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// Scalars longer than 40 characters are cut to 37 plus "...", so every quoted value is at most 40
// characters inside the backticks.
std::string scalarQuote(const YAML::Node &node)
{
    std::string text = node.Scalar();
    if (text.size() > 40)
        text = text.substr(0, 37) + "...";
    return "`" + text + "`";
}

// Any scalar is described as "string", whatever its resolved kind.
[[noreturn]] void weakError(const YAML::Node &node, const std::string &field, const std::string &expected)
{
    std::string got = isMap(node) ? "map" : isSequence(node) ? "slice" : "string";
    throw ConfigError("'" + field + "' expected type '" + expected + "', got unconvertible type '" + got +
                      "', value: '" + (isScalar(node) ? node.Scalar() : std::string()) + "'");
}

}  // namespace

std::string toLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string toUpper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// An explicit tag decides first: yaml-cpp tags quoted scalars "!", so they are always strings. A
// plain scalar is then tried as null, bool, int and float in that order. So "yes" stays Str while
// "0x10" is Int.
ScalarKind resolve(const YAML::Node &node)
{
    if (!node.IsDefined() || node.IsNull())
        return ScalarKind::Null;
    const std::string &tag = node.Tag();
    if (tag == "!" || tag == "tag:yaml.org,2002:str")
        return ScalarKind::Str;
    if (tag == "tag:yaml.org,2002:int") return ScalarKind::Int;
    if (tag == "tag:yaml.org,2002:bool") return ScalarKind::Bool;
    if (tag == "tag:yaml.org,2002:float") return ScalarKind::Float;
    const std::string &text = node.Scalar();
    static const std::set<std::string> nulls{"", "~", "null", "Null", "NULL"};
    static const std::set<std::string> bools{"true", "True", "TRUE", "false", "False", "FALSE"};
    if (nulls.count(text)) return ScalarKind::Null;
    if (bools.count(text)) return ScalarKind::Bool;
    long long i = 0;
    if (parseGoInt(text, i)) return ScalarKind::Int;
    double d = 0;
    if (parseFloat(text, d)) return ScalarKind::Float;
    return ScalarKind::Str;
}

std::string tagName(const YAML::Node &node)
{
    if (isMap(node)) return "!!map";
    if (isSequence(node)) return "!!seq";
    switch (resolve(node)) {
    case ScalarKind::Null: return "!!null";
    case ScalarKind::Bool: return "!!bool";
    case ScalarKind::Int: return "!!int";
    case ScalarKind::Float: return "!!float";
    case ScalarKind::Str: break;
    }
    return "!!str";
}

// yaml-cpp marks are 0-based, and the messages use 1-based lines.
int lineOf(const YAML::Node &node) { return node.Mark().line + 1; }

bool isNull(const YAML::Node &node) { return !node.IsDefined() || node.IsNull(); }
bool isMap(const YAML::Node &node) { return node.IsDefined() && node.IsMap(); }
bool isSequence(const YAML::Node &node) { return node.IsDefined() && node.IsSequence(); }
bool isScalar(const YAML::Node &node) { return node.IsDefined() && node.IsScalar(); }

void typeError(const YAML::Node &node, const std::string &goType)
{
    std::string what = tagName(node);
    if (isScalar(node))
        what += " " + scalarQuote(node);
    throw ConfigError("yaml: unmarshal errors:\n  line " + std::to_string(lineOf(node)) + ": cannot unmarshal " +
                      what + " into " + goType);
}

// Accepts Int kinds within 32-bit range, and floats truncated toward zero, so "3.9" gives 3. A
// quoted "5" resolves as Str and is refused.
int strictInt(const YAML::Node &node)
{
    if (!isScalar(node))
        typeError(node, "int");
    ScalarKind kind = resolve(node);
    long long value = 0;
    double d = 0;
    if (kind == ScalarKind::Int && parseGoInt(node.Scalar(), value) && value >= INT32_MIN && value <= INT32_MAX)
        return int(value);
    if (kind == ScalarKind::Float && parseFloat(node.Scalar(), d) && d >= INT32_MIN && d <= INT32_MAX)
        return int(d);
    typeError(node, "int");
}

bool strictBool(const YAML::Node &node)
{
    if (!isScalar(node))
        typeError(node, "bool");
    const std::string &text = node.Scalar();
    if (resolve(node) == ScalarKind::Bool)
        return toLower(text) == "true";
    // YAML 1.1 spellings are accepted for typed booleans, quoted or not.
    static const std::set<std::string> yes{"y", "Y", "yes", "Yes", "YES", "on", "On", "ON"};
    static const std::set<std::string> no{"n", "N", "no", "No", "NO", "off", "Off", "OFF"};
    if (yes.count(text)) return true;
    if (no.count(text)) return false;
    typeError(node, "bool");
}

// Null gives "", numbers and booleans come back as their text, and maps or sequences throw.
std::string strictString(const YAML::Node &node)
{
    if (isNull(node))
        return {};
    if (!isScalar(node))
        typeError(node, "string");
    return node.Scalar();
}

std::vector<std::string> strictStringList(const YAML::Node &node)
{
    std::vector<std::string> out;
    if (isNull(node))
        return out;
    if (!isSequence(node))
        typeError(node, "[]string");
    for (const auto &item : node)
        out.push_back(strictString(item));
    return out;
}

void requireMap(const YAML::Node &node, const std::string &goType)
{
    if (!isNull(node) && !isMap(node))
        typeError(node, goType);
}

void requireSequence(const YAML::Node &node, const std::string &goType)
{
    if (!isNull(node) && !isSequence(node))
        typeError(node, goType);
}

// Integer text is tried first, then bool words (true is 1, false is 0), then floats truncated, so
// "2.7" gives 2. Anything else throws.
int weakInt(const YAML::Node &node, const std::string &field)
{
    if (!isScalar(node))
        weakError(node, field, "int");
    long long value = 0;
    double d = 0;
    const std::string &text = node.Scalar();
    if (parseGoInt(text, value) && value >= INT32_MIN && value <= INT32_MAX)
        return int(value);
    if (resolve(node) == ScalarKind::Bool)
        return toLower(text) == "true" ? 1 : 0;
    if (parseFloat(text, d) && d >= INT32_MIN && d <= INT32_MAX)
        return int(d);
    throw ConfigError("cannot parse '" + field + "' as int: strconv.ParseInt: parsing \"" + text +
                      "\": invalid syntax");
}

// Go's bool spellings come first, with "" also counting as false. After that any integer counts,
// so "2" is true and "0x0" is false.
bool weakBool(const YAML::Node &node, const std::string &field)
{
    if (!isScalar(node))
        weakError(node, field, "bool");
    const std::string &text = node.Scalar();
    static const std::set<std::string> yes{"1", "t", "T", "true", "True", "TRUE"};
    static const std::set<std::string> no{"0", "f", "F", "false", "False", "FALSE", ""};
    if (yes.count(text)) return true;
    if (no.count(text)) return false;
    long long value = 0;
    if (parseGoInt(text, value))
        return value != 0;
    throw ConfigError("cannot parse '" + field + "' as bool: strconv.ParseBool: parsing \"" + text +
                      "\": invalid syntax");
}

std::string weakString(const YAML::Node &node, const std::string &field)
{
    if (isNull(node))
        return {};
    if (!isScalar(node))
        weakError(node, field, "string");
    return node.Scalar();
}

// Items are reported as field[index] in errors, for example "nameserver[2]".
std::vector<std::string> weakStringList(const YAML::Node &node, const std::string &field)
{
    std::vector<std::string> out;
    if (isNull(node))
        return out;
    if (!isSequence(node))
        weakError(node, field, "[]string");
    int index = 0;
    for (const auto &item : node)
        out.push_back(weakString(item, field + "[" + std::to_string(index++) + "]"));
    return out;
}

// Recurses into sequence items and map values. Keys are compared by scalar text, so quoted "1" and
// plain 1 collide, and keys that are not scalars are not checked. The error names the later line
// and the line of the first definition.
void checkDuplicateKeys(const YAML::Node &node)
{
    if (isSequence(node)) {
        for (const auto &item : node)
            checkDuplicateKeys(item);
        return;
    }
    if (!isMap(node))
        return;
    std::map<std::string, int> seen;
    for (const auto &entry : node) {
        if (isScalar(entry.first)) {
            auto [it, inserted] = seen.emplace(entry.first.Scalar(), lineOf(entry.first));
            if (!inserted)
                throw ConfigError("yaml: unmarshal errors:\n  line " + std::to_string(lineOf(entry.first)) +
                                  ": mapping key \"" + entry.first.Scalar() + "\" already defined at line " +
                                  std::to_string(it->second));
        }
        checkDuplicateKeys(entry.second);
    }
}

}  // namespace yamlfields
