/*
 * Cuts captions, makes titles and finds file names in byte strings that may hold double-byte
 * characters. Each function walks from the start, because a second byte can equal a letter or a
 * backslash (0x5C) and only the walk tells them apart.
 */
#include "Cp932Text.h"

namespace tk {

std::string LeadingCharacters(const std::string& text, std::size_t maxBytes)
{
    std::size_t length = 0;
    while (length < text.size()) {
        const std::size_t width = IsCp932LeadByte(static_cast<unsigned char>(text[length])) ? 2 : 1;
        // Stops before a character that would pass maxBytes or whose second byte is missing.
        if (length + width > maxBytes || length + width > text.size()) break;
        length += width;
    }
    return text.substr(0, length);
}

std::string TitleFromFileName(const std::string& fileName, TLeadByteTest isLeadByte)
{
    std::string title;
    for (std::size_t i = 0; i < fileName.size();) {
        const auto b = static_cast<unsigned char>(fileName[i]);
        // The first dot ends the title, not the last: ABC.X.TXT gives Abc.
        if (b == '.') break;
        const bool first = i == 0;
        if (isLeadByte(b) && i + 1 < fileName.size()) {
            title.append(fileName, i, 2);  // a double-byte character has no case here
            i += 2;
            continue;
        }
        title += (!first && b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : static_cast<char>(b);
        ++i;
    }
    return title;
}

std::size_t FileNameStart(std::string_view path, TLeadByteTest isLeadByte)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size();) {
        const auto b = static_cast<unsigned char>(path[i]);
        if (isLeadByte(b) && i + 1 < path.size()) {
            i += 2;
            continue;
        }
        ++i;
        if (b == '/' || b == '\\') start = i;
    }
    return start;
}

}  // namespace tk
