#pragma once

// The notification area (system tray), in the shape of the Windows shell's
// Shell_NotifyIconA: one record describes the icon and every call passes it.
// Mouse events on an icon reach the window named in the record as its
// callback message, with the mouse message in LParam. The right button
// opens the backend's own menu on every system: 「表示」, delivered as a
// double click, and 「終了」, which closes the window. Where the desktop's
// notification area starts again, the backend puts every icon that exists
// back into it, from its last record.
//
// A backend implements the three functions below and delivers the mouse
// messages through Application->DispatchEvent; CopyTipField is the one way
// into a shell record of its own.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tk {

struct NOTIFYICONDATAA {
    std::uint32_t cbSize;
    std::uintptr_t hWnd;
    std::uint32_t uID;
    std::uint32_t uFlags;
    std::uint32_t uCallbackMessage;
    std::uintptr_t hIcon;
    char szTip[64];  // zero-terminated code page 932 text
};

// The size of the record's first version, which is all of it here.
inline constexpr std::uint32_t kNotifyIconDataV1Size =
    static_cast<std::uint32_t>(offsetof(NOTIFYICONDATAA, szTip) + sizeof(NOTIFYICONDATAA::szTip));

inline constexpr std::uint32_t NIM_ADD = 0;
inline constexpr std::uint32_t NIM_MODIFY = 1;
inline constexpr std::uint32_t NIM_DELETE = 2;
inline constexpr std::uint32_t NIF_MESSAGE = 1;
inline constexpr std::uint32_t NIF_ICON = 2;
inline constexpr std::uint32_t NIF_TIP = 4;

// Puts the record's tip into the tip field of a shell's own record, which
// may be larger (128 bytes in later versions of the shell's record): only
// the record's own bytes are read, the rest is zero, the text is ended.
template <std::size_t N>
void CopyTipField(char (&field)[N], const NOTIFYICONDATAA& data)
{
    constexpr std::size_t kOwn = sizeof data.szTip;
    std::memset(field, 0, N);
    std::memcpy(field, data.szTip, N < kOwn ? N : kOwn);
    field[N - 1] = '\0';
}

// Adds, modifies or deletes the icon (hWnd, uID); false when the shell refused.
bool Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATAA& data);

// Whether the desktop has a notification area to put icons in at all.
bool NotificationAreaAvailable();

// The program's main icon, for the record's hIcon; the backend shows it at
// the notification area's size for the window's DPI.
std::uintptr_t ApplicationIconHandle();

}  // namespace tk
