// How a box shows a path: the one rule for every backend.

#include "BoxText.h"

#include "NativeText.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace tk {

namespace {

std::string Escaped(const char* form, unsigned value)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, form, value);
    return escape;
}

}  // namespace

// Gathers six bits from each continuation byte and returns the sequence's length, or 0 when it is
// malformed; point may then hold a partial value. The caller keeps at below text.size(). Encoded
// surrogates still pass here, and ShownPath escapes them.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t& point)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, point = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, point = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, point = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is refused before the loop could read past it.
    if (text.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        point = (point << 6) | (next & 0x3F);
    }
    // Refuses overlong forms and values past the end of Unicode: E0 80 AF would decode to 0x2F,
    // below 0x800.
    return point < lowest || point > 0x10FFFF ? 0 : length;
}

std::string ShownPath(std::string_view native)
{
    std::string shown;
    shown.reserve(native.size());
    for (std::size_t at = 0; at < native.size();) {
        char32_t point = 0;
        const std::size_t length = Utf8SequenceAt(native, at, point);
        if (length == 0) {
            shown += Escaped("\\x%02X", static_cast<unsigned char>(native[at]));
            // Only one byte is skipped, so that what follows is decoded afresh: E3 41 shows as
            // \xE3A.
            ++at;
            continue;
        }
        if (point < 0x20 || point == 0x7F) {
            shown += Escaped("\\x%02X", static_cast<unsigned>(point));
        } else if ((point >= 0x80 && point < 0xA0) || (point >= 0xD800 && point <= 0xDFFF)) {
            shown += Escaped("\\u%04X", static_cast<unsigned>(point));
        } else {
            shown.append(native, at, length);
        }
        at += length;
    }
    return shown;
}

std::string ShownText(const TBoxText& text)
{
    std::string shown;
    for (const TBoxText::TPart& part : text.Parts())
        shown += part.IsPath ? ShownPath(part.Bytes) : Cp932ToUtf8(part.Bytes);
    return shown;
}

TBoxText BoxTextOf(const std::exception& error)
{
    // The pointer cast gives null for other exceptions, which fall back to what().
    if (const auto* quoting = dynamic_cast<const EQuotingError*>(&error)) return quoting->Text();
    return TBoxText(error.what());
}

}  // namespace tk
