#pragma once

// The Win32 backend's conversions at its edge. The system is spoken to in
// UTF-16 alone, whatever its ANSI code page: the program's texts come from
// code page 932, and native paths are UTF-8, widened to take in unpaired
// surrogates too, so that every name Windows gives comes back unchanged.

// After the toolkit's own headers: windows.h defines some of their names.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace tk::win32 {

std::wstring FromCp932(std::string_view cp932);

// Each character that code page 932 lacks becomes one "?", never a look-alike.
std::string ToCp932(std::wstring_view text);

std::wstring FromNative(std::string_view native);
std::string ToNative(std::wstring_view text);

// The path in the form that takes no length limit ("\\?\C:\...",
// "\\?\UNC\server\share\..."), for an absolute path; any other as it is.
std::wstring ExtendedPath(std::string_view nativePath);

// A window's text, in code page 932, and the window's text set from it.
std::string WindowText(HWND window);
void SetText(HWND window, const std::string& cp932);

// Puts `text` into a fixed field of a system record, cut to fit on a
// character boundary, the rest zero.
template <std::size_t N>
void CopyText(wchar_t (&field)[N], std::wstring_view text)
{
    std::size_t length = std::min(text.size(), N - 1);
    if (length > 0 && length < text.size() && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
        --length;
    std::fill(std::begin(field), std::end(field), L'\0');
    std::copy_n(text.begin(), length, field);
}

}  // namespace tk::win32
