#pragma once
// How YAML scalars resolve to types, as the core's YAML reader sees them. Used when writing
// (to quote the texts that would otherwise be read as numbers, booleans or null) and when
// reading back the core configuration files (to insist on the types the keys need).

#include <cstddef>
#include <string_view>

namespace YAML {
class Node;
}

namespace vorta::yamlscalar {

enum class Kind { Null, Bool, Int, Float, Text };

// The type of an unquoted scalar with this text.
Kind resolvePlain(std::string_view text);
// The type of a parsed scalar node; quoted scalars are always text. Not for maps and lists.
Kind resolve(const YAML::Node &node);
// Whether a text must be written quoted to be read back as the same text. Errs on the side of
// quoting: anything starting like a number, or with a YAML indicator, is quoted.
bool needsQuotes(std::string_view text);

const char *kindName(Kind kind);

// The UTF-8 sequence at `i` as a code point, advancing `i` past it; -1 (advancing one byte) for
// a byte that starts no valid sequence.
int nextCodePoint(std::string_view text, size_t &i);
// Characters that may only appear escaped in a double-quoted scalar: controls, NEL, the line and
// paragraph separators, the byte order mark, non-characters, and invalid UTF-8 (-1).
bool isSpecialCodePoint(int code);
bool hasSpecialCharacters(std::string_view text);

}  // namespace vorta::yamlscalar
