#pragma once

// Controls of the headless backend, for tests: the clock, the screen and
// the program file are set by the test; timers, clicks, drags and window
// messages are fired by it; message boxes are recorded.

#include <functional>
#include <string>
#include <vector>

#include "Forms.h"
#include "Tray.h"

namespace tk::headless {

struct TBoxRecord {
    std::string Title;
    std::string Text;   // code page 932, with "?" for what the code page lacks
    std::string Shown;  // UTF-8, as a box on the system shows it
    bool IsError = false;
    bool Waited = false;  // false when the box went by itself after an end request
};

// Back to a fresh machine: no forms, no boxes, 12:00 on Wednesday
// 2026-12-16, a 1920 x 1080 screen at 96 dpi.
void Reset();

// The time of day; the date stays.
void SetClock(int hour, int minute);
void SetDate(int year, int month, int day);
// The screens' work areas, the primary first; a running form hears of it.
void SetScreens(std::vector<TRect> screens);
// The wall clock jumped (a wake from sleep, a change of the time): every
// form hears of it. SetClock first, for the time it jumped to.
void ClockChanged();
// The screens' scale, as Windows' dots per inch (96 is 1 x): the forms'
// sizes follow it; a running form hears of it as of a change of screens.
void SetDpi(int dpi);
// The desktop session ends, as at log-off.
void EndSession();
void SetExeName(const std::string& nativePath);

// Every message box shown so far, in order.
const std::vector<TBoxRecord>& Boxes();
// Called while a box waits, before it is dismissed: a test can fire timers
// there, as a user who leaves the box open for a while.
void SetWhileBoxWaits(std::function<void(const TBoxRecord&)> hook);

// Fires every enabled timer once, as the message loop would.
void FireTimers();
void Click(TButton& button);
// The user drags the lower edge of the window to `height` (a layout
// length) and lets go.
void UserResize(TForm& form, int height);
// The user picks an item of the drop-down list.
void UserSelect(TComboBox& box, int index);
// The user types `text` over the edit field and presses Enter.
void UserType(TComboBox& box, const std::string& text);

// The notification area: whether there is one, every call made to it, and
// a mouse message on the icon (hWnd, uID) as the shell would send it.
struct TTrayCall {
    std::uint32_t Message = 0;
    NOTIFYICONDATAA Data{};
    bool Result = false;
};
void SetNotificationArea(bool available);
const std::vector<TTrayCall>& TrayCalls();
int TrayIconCount();
// False when no such icon is shown.
bool TrayMouse(std::intptr_t mouseMessage);

// Every caption the form was given, in order.
const std::vector<std::string>& CaptionHistory(TForm& form);
// Whether the form's last Show took the keyboard (Show) or not
// (ShowWithoutActivating).
bool LastShowActivated(TForm& form);

// What Run did: whether the main form was shown, and whether the loop was
// still running when Run returned (false after a requested end).
struct TRunRecord {
    bool Ran = false;
    bool MainFormShown = false;
    bool LoopRunning = false;
};
const TRunRecord& RunRecord();

}  // namespace tk::headless
