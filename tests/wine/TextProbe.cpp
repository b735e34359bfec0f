// Prints the texts that Windows holds for every visible top-level window of
// a class and for the controls in it, in UTF-8, for the Wine cases:
//   text-probe.exe CLASS
// One line each: "window TITLE", "place LEFT TOP" (where Windows has the
// window), then "child CLASS TEXT" per control and "item TEXT" per entry of
// a combo box's list. Line breaks inside a text are
// written as \r and \n, a backslash as \\. Exit status 1 while no such
// window is shown, 2 on bad arguments.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// UTF-8, with the line breaks and backslashes escaped.
std::string Printable(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    std::string escaped;
    for (const char c : bytes) {
        if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\\') {
            escaped += "\\\\";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::wstring WindowText(HWND window)
{
    // WM_GETTEXT reaches the controls of another process, GetWindowText does not.
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto got = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM)
{
    const std::wstring type = ClassOf(child);
    std::printf("child %s %s\n", Printable(type).c_str(), Printable(WindowText(child)).c_str());
    if (lstrcmpiW(type.c_str(), L"ComboBox") == 0) {
        const auto count = SendMessageW(child, CB_GETCOUNT, 0, 0);
        for (WPARAM i = 0; static_cast<LRESULT>(i) < count; ++i) {
            std::wstring item(static_cast<std::size_t>(SendMessageW(child, CB_GETLBTEXTLEN, i, 0)) + 1,
                              L'\0');
            const auto got = SendMessageW(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
            item.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            std::printf("item %s\n", Printable(item).c_str());
        }
    }
    return TRUE;
}

struct TSearch {
    const wchar_t* Class;
    int Found = 0;
};

BOOL CALLBACK PrintWindow(HWND window, LPARAM search)
{
    auto& wanted = *reinterpret_cast<TSearch*>(search);
    if (!IsWindowVisible(window) || lstrcmpiW(ClassOf(window).c_str(), wanted.Class) != 0) return TRUE;
    ++wanted.Found;
    std::printf("window %s\n", Printable(WindowText(window)).c_str());
    RECT outer{};
    GetWindowRect(window, &outer);
    std::printf("place %ld %ld\n", outer.left, outer.top);
    EnumChildWindows(window, PrintChild, 0);
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputs("usage: text-probe.exe CLASS\n", stderr);
        return 2;
    }
    TSearch search{argv[1]};
    EnumWindows(PrintWindow, reinterpret_cast<LPARAM>(&search));
    std::fflush(stdout);
    return search.Found > 0 ? 0 : 1;
}
