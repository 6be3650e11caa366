#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

// A configuration the core refuses; the message is what the caller gets back.
class ConfigError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Readers with the core's decoding rules. The strict ones behave like the core's top-level YAML
// decoder: a quoted "7890" is text and cannot become an integer. The weak ones behave like its
// proxy decoder, which converts between text, numbers and booleans.
namespace yamlfields {

enum class ScalarKind { Null, Bool, Int, Float, Str };

// How a scalar resolves: quoted scalars are always text.
ScalarKind resolve(const YAML::Node &node);
// The YAML tag name for error messages: "!!str", "!!int", "!!map", ...
std::string tagName(const YAML::Node &node);
int lineOf(const YAML::Node &node);
bool isNull(const YAML::Node &node);
// Safe on the undefined node that a missing key gives.
bool isMap(const YAML::Node &node);
bool isSequence(const YAML::Node &node);
bool isScalar(const YAML::Node &node);

// "line N: cannot unmarshal !!str `x` into int"
[[noreturn]] void typeError(const YAML::Node &node, const std::string &goType);

int strictInt(const YAML::Node &node);
bool strictBool(const YAML::Node &node);
std::string strictString(const YAML::Node &node);
std::vector<std::string> strictStringList(const YAML::Node &node);
void requireMap(const YAML::Node &node, const std::string &goType);
void requireSequence(const YAML::Node &node, const std::string &goType);

// Weak readers name the field in their errors.
int weakInt(const YAML::Node &node, const std::string &field);
bool weakBool(const YAML::Node &node, const std::string &field);
std::string weakString(const YAML::Node &node, const std::string &field);
std::vector<std::string> weakStringList(const YAML::Node &node, const std::string &field);

// Rejects a mapping that names one key twice, at any depth, as the core's decoder does.
void checkDuplicateKeys(const YAML::Node &node);

std::string toLower(std::string text);
std::string toUpper(std::string text);

}  // namespace yamlfields
