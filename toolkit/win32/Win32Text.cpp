// The toolkit's headers first: windows.h defines some of their names as macros.
#include "Win32Text.h"

#include "NativeText.h"

namespace tk::win32 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The lead byte tells the length, and each later byte carries six bits: U+3042 takes the third
// branch and becomes E3 81 82.
void AppendUtf8(std::string& out, char32_t point)
{
    const auto byte = [&out](char32_t value) { out += static_cast<char>(static_cast<unsigned char>(value)); };
    if (point < 0x80) {
        byte(point);
    } else if (point < 0x800) {
        byte(0xC0 | (point >> 6));
        byte(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        byte(0xE0 | (point >> 12));
        byte(0x80 | ((point >> 6) & 0x3F));
        byte(0x80 | (point & 0x3F));
    } else {
        byte(0xF0 | (point >> 18));
        byte(0x80 | ((point >> 12) & 0x3F));
        byte(0x80 | ((point >> 6) & 0x3F));
        byte(0x80 | (point & 0x3F));
    }
}

void AppendUtf16(std::wstring& out, char32_t point)
{
    if (point < 0x10000) {
        out += static_cast<wchar_t>(point);
        return;
    }
    // What is left fits in 20 bits, ten for each surrogate: U+1F600 leaves 0xF600, which gives
    // D83D and DE00.
    point -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (point >> 10));
    out += static_cast<wchar_t>(0xDC00 + (point & 0x3FF));
}

// The code point that starts at `at`, moving `at` past it; a byte that
// starts no well-formed sequence is one U+FFFD.
char32_t NextPoint(std::string_view text, std::size_t& at)
{
    char32_t point = 0;
    const std::size_t length = Utf8SequenceAt(text, at, point);
    if (length == 0) {
        // Moving on by one byte even here is what lets FromNative's loop end on malformed text.
        ++at;
        return kReplacement;
    }
    at += length;
    return point;
}

}  // namespace

std::wstring FromCp932(std::string_view cp932)
{
    // The converter treats a length of zero as an error, so empty text is answered here.
    if (cp932.empty()) return {};
    // The system's converter takes an int: a longer text is cut, never wrapped.
    const int size = static_cast<int>(std::min<std::size_t>(cp932.size(), 0x7FFFFFFF));
    // The first call only measures; the second fills a string of just that size. As the length is
    // passed, no ending null is counted in.
    const int wide = MultiByteToWideChar(932, 0, cp932.data(), size, nullptr, 0);
    if (wide <= 0) return {};
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(932, 0, cp932.data(), size, text.data(), wide);
    return text;
}

std::string ToCp932(std::wstring_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t unit = text[i];
        if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            // Beyond the code page's reach; a pair is one character.
            if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
            // One mark for a whole pair, whose low half was stepped over above, and one for a lone
            // surrogate.
            out += '?';
            continue;
        }
        // The character alone, kept only if it comes back as itself: the
        // system's best fit would put another in its place.
        char bytes[2];
        const int size = WideCharToMultiByte(932, 0, &unit, 1, bytes, sizeof bytes, nullptr, nullptr);
        wchar_t back = 0;
        // The yen sign U+00A5, for one, is fitted to byte 5C, which comes back as a backslash,
        // U+005C; the two differ, so '?' is written.
        const bool same = size > 0 && MultiByteToWideChar(932, 0, bytes, size, &back, 1) == 1 && back == unit;
        if (same) {
            out.append(bytes, static_cast<std::size_t>(size));
        } else {
            out += '?';
        }
    }
    return out;
}

std::wstring FromNative(std::string_view native)
{
    std::wstring out;
    // Enough for any input: no UTF-8 sequence gives more UTF-16 units than it has bytes, and a
    // malformed byte gives one.
    out.reserve(native.size());
    for (std::size_t at = 0; at < native.size();) AppendUtf16(out, NextPoint(native, at));
    return out;
}

std::string ToNative(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t point = static_cast<char32_t>(text[i]);
        if (IsHighSurrogate(point) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Undoes the split in AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
            // U+1F600. The increment steps over the low half, so the loop does not write it again.
            point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
        }
        AppendUtf8(out, point);
    }
    return out;
}

std::string WindowText(HWND window)
{
    // One more than the length, as GetWindowTextW writes an ending null and counts it in the
    // buffer's size. The count it returns leaves the null out, so the resize below drops it.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return ToCp932(text);
}

void SetText(HWND window, const std::string& cp932) { SetWindowTextW(window, FromCp932(cp932).c_str()); }

std::wstring ExtendedPath(std::string_view nativePath)
{
    const std::wstring path = FromNative(nativePath);
    const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    if (drive) return L"\\\\?\\" + path;
    const bool unc = path.size() >= 3 && path.starts_with(L"\\\\") && path[2] != L'?' && path[2] != L'.';
    // The two leading backslashes give way to the prefix: \\server\share becomes
    // \\?\UNC\server\share.
    if (unc) return L"\\\\?\\UNC\\" + path.substr(2);
    return path;
}

}  // namespace tk::win32
