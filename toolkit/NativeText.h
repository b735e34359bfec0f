#pragma once

// Conversion between the program's code page 932 text and the platform's
// own text, at the edge of the toolkit only.

#include <cstddef>
#include <string>
#include <string_view>

namespace tk {

// Native (UTF-8, on Windows as well) to code page 932; characters that code
// page 932 lacks become "?".
std::string NativeToCp932(std::string_view native);

// Code page 932 to UTF-8; bytes that do not form a character become U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);

// Whether `byte` starts a double-byte character in native text, paths
// included: never in UTF-8, where no separator can hide inside a character.
bool IsNativeLeadByte(unsigned char byte);

// The length of the well-formed UTF-8 sequence at `at`, with its code point
// in `point`; 0 where none starts there. An encoded surrogate counts as well
// formed, for the caller to tell apart.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t& point);

}  // namespace tk
