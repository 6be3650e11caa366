/*
 * Sorts YAML scalar text into null, boolean, integer, number or text the way a reader resolves an
 * unquoted scalar, and decides whether a string must be quoted on writing so that it reads back as
 * text. resolve lets yaml-cpp's tag mark quoted scalars as text and hands plain ones to
 * resolvePlain, which tries the word lists, then isInteger, then isFloat. needsQuotes builds on
 * resolvePlain and on hasSpecialCharacters, which walks the text one UTF-8 code point at a time
 * through nextCodePoint.
 */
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
    // Only text longer than two characters is checked for a base prefix, so "0x1F" and "0b101"
    // count as integers while a bare "0x" falls through to the decimal check and fails on the 'x'.
    // A prefixed text with a bad digit, such as "0b12", returns false here without reaching that
    // check.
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
    // A leading underscore is refused but later ones are allowed: "1_000" is an integer and "_1"
    // is not.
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
    // Digits may sit on either side of the point, so "1." and ".5" are numbers and a lone "." is
    // not.
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        const size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        // An exponent needs at least one digit, so "1e" fails and "1e-5" passes.
        if (i == start)
            return false;
    }
    return i == text.size();
}

}  // namespace

// The caller must keep i below text.size(). Each failure returns -1 and moves i on by only one
// byte, so a scan always advances and picks up again at the next byte.
int nextCodePoint(std::string_view text, size_t &i)
{
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length = 0;
    int code = 0;
    int minimum = 0;
    if ((lead & 0xe0) == 0xc0) {
        length = 2, code = lead & 0x1f, minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, code = lead & 0x0f, minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return -1;
    }
    if (i + length > text.size()) {
        ++i;
        return -1;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) {
            ++i;
            return -1;
        }
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    // Overlong forms are refused through the minimum: C0 80 decodes to 0, below 0x80, and gives
    // -1. Surrogate halves and values past U+10FFFF are refused as well.
    if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
        ++i;
        return -1;
    }
    i += length;
    return code;
}

bool isSpecialCodePoint(int code)
{
    // Controls (C0, DEL, C1 with U+0085 NEL), the line and paragraph separators, the byte order
    // mark and the non-characters: some YAML readers take the separators for line breaks, which
    // would let a text start a new key, and the rest is not printable.
    return code < 0 || (code < 0x20) || (code >= 0x7f && code <= 0x9f) || code == 0x2028 || code == 0x2029 ||
           code == 0xfeff || code == 0xfffe || code == 0xffff;
}

bool hasSpecialCharacters(std::string_view text)
{
    for (size_t i = 0; i < text.size();)
        if (isSpecialCodePoint(nextCodePoint(text, i)))
            return true;
    return false;
}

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
    // Only the YAML 1.2 words are resolved here, so "yes" comes back as text, while needsQuotes
    // still quotes it for YAML 1.1 readers.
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
    // This catches the null words that get past the first-character and word checks, such as
    // "null" or "NULL".
    if (resolvePlain(text) != Kind::Text)
        return true;
    if (hasSpecialCharacters(text))
        return true;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // ": " starts a mapping value, a trailing ":" makes a key, " #" starts a comment.
        if (c == ':' && (i + 1 == text.size() || text[i + 1] == ' '))
            return true;
        // A leading '#' has already returned true at the indicator check, so i is at least 1
        // whenever this test runs.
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
    // Reached only when kind holds a value outside the listed enumerators.
    return "text";
}

}  // namespace vorta::yamlscalar
