// JSON as the programs write it on standard output: ASCII only, every character outside it as
// a \u escape, and a path that is not valid UTF-8 also as its exact bytes in hex.
#pragma once

#include <string_view>

#include "core/warnings.h"

namespace d88cut {

class Console;

// Every document carries its schema's version: a script can tell which fields to expect.
inline constexpr int kJsonSchema = 1;

// Writes text as a JSON string: characters past ASCII as \uXXXX (a surrogate pair beyond the
// first plane), the standard escapes for the rest; each byte that is not part of valid UTF-8
// becomes U+FFFD. Answers whether every byte was valid.
bool printJsonString(Console& console, std::string_view text);

// "KEY": "PATH", and ', "KEYBytes": "HEX"' when the path is not valid UTF-8, so that a script
// can still open it.
void printJsonPath(Console& console, const char* key, const char* path);

// A warning as an object of a "warnings" list: {"kind": ..., "disk": ..., "file": ...,
// "message": ...}, its disk and file when it has them; ", " before it unless first.
void printJsonWarning(Console& console, const WarningValue& warning, bool first);


}  // namespace d88cut
