#pragma once

// Code page 932 text walked by characters, not by bytes: the trail byte of
// a double-byte character can be any byte from 0x40, "\" (0x5C) and the
// capitals included, so no cut may land inside a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace tk {

using TLeadByteTest = bool (*)(unsigned char byte);

// Whether `byte` starts a double-byte character of code page 932, whatever
// the system's own code page. Inline, as the Linux files and texts use it
// without the backend's common code.
constexpr bool IsCp932LeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The longest start of `text` within `maxBytes` that ends on a character
// boundary of the code page.
std::string LeadingCharacters(const std::string& text, std::size_t maxBytes);

// The application title rule, applied to a program file name: cut at the
// first dot, every character after the first in lower case, with
// `isLeadByte` telling which bytes start double-byte characters in the
// name's encoding.
std::string TitleFromFileName(const std::string& fileName, TLeadByteTest isLeadByte);

// Where the file name of `path` starts: just after its last "/" or "\"
// that is a character of its own, with `isLeadByte` telling which bytes
// start double-byte characters in the path's encoding.
std::size_t FileNameStart(std::string_view path, TLeadByteTest isLeadByte);

}  // namespace tk
