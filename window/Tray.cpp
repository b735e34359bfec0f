// The tray icon of the countdown window, and when the window goes there.

#include <cstring>
#include <optional>
#include <string>

#include "Thresholds.h"
#include "Unit1.h"
#include "WindowTexts.h"

using namespace window_texts;

void CopyTip(char (&tip)[64], const std::string& text)
{
    std::memset(tip, 0, sizeof tip);
    const std::string fitting = tk::LeadingCharacters(text, sizeof tip - 1);
    std::memcpy(tip, fitting.data(), fitting.size());
}

void TForm1::AddTrayIcon()
{
    if (FTrayIconShown) return;
    // Without a notification area a hidden window could not be found again.
    if (!tk::NotificationAreaAvailable()) return;
    FIconData.cbSize = tk::kNotifyIconDataV1Size;
    FIconData.hWnd = Handle();
    FIconData.uID = 0;
    FIconData.uFlags = tk::NIF_MESSAGE | tk::NIF_ICON | tk::NIF_TIP;
    FIconData.uCallbackMessage = WM_TRAYNOTIFY;
    FIconData.hIcon = tk::ApplicationIconHandle();
    CopyTip(FIconData.szTip, kTipName);
    tk::Shell_NotifyIconA(tk::NIM_ADD, FIconData);
    FTrayIconShown = true;
    SetHeight(tk::strip::kHeight);
    Hide();
}

void TForm1::RemoveTrayIcon()
{
    if (!FTrayIconShown) return;
    FIconData.cbSize = tk::kNotifyIconDataV1Size;
    FIconData.hWnd = Handle();
    FIconData.uID = 0;
    tk::Shell_NotifyIconA(tk::NIM_DELETE, FIconData);
    FTrayIconShown = false;
}

void TForm1::RestoreFromTray(TReturn how)
{
    RemoveTrayIcon();
    // The screens may have changed while it was away.
    KeepWindowOnScreen();
    if (how == TReturn::AsAsked) {
        Show();
        // Unfolded once shown: a window moved while hidden may be taken by
        // the window manager for one at its frame's corner.
        SetHeightOnScreen(kUnfoldedHeight);
    } else {
        // Whoever is typing elsewhere keeps the keyboard.
        ShowWithoutActivating();
    }
}

void TForm1::WndProc(tk::TMessage& message)
{
    if (message.Msg != WM_TRAYNOTIFY) {
        tk::TForm::WndProc(message);
        return;
    }
    if (message.LParam == tk::WM_LBUTTONDBLCLK) ReturnAsAsked();
}

void TForm1::ReturnAsAsked()
{
    RestoreFromTray(TReturn::AsAsked);
    // "OFF", or the policy would send it back at the next tick.
    cbICON->SetItemIndex(0);
}

void TForm1::FormAnotherCopyStarted()
{
    // The user started the program again to see it: as a double click on
    // the icon, and to the front even where there was no icon.
    ReturnAsAsked();
    BringToFront();
}

void TForm1::ApplyTrayPolicy(std::int32_t minutesLeft)
{
    // No action changes the choice, so reading it once is reading it afresh
    // for every item, and one item acts at most.
    const std::optional<std::int32_t> threshold = ThresholdOf(cbICON->ItemIndex());
    if (!threshold) return;
    if (minutesLeft <= *threshold && FTrayIconShown) {
        RestoreFromTray(TReturn::Unasked);
    } else if (minutesLeft > *threshold && !FTrayIconShown) {
        AddTrayIcon();
    }
}

std::string TipFor(const std::string& caption, std::optional<TDayKind> table)
{
    if (!table) return kTipOpen + caption + kTipClose;
    // Before the caption, so that a long caption cannot cut it off.
    const char* name = *table == TDayKind::Weekday    ? kTableWeekday
                       : *table == TDayKind::Saturday ? kTableSaturday
                                                      : kTableHoliday;
    return kTipName + std::string("(") + name + ")" + kQuoteOpen + caption + kTipClose;
}

void TForm1::UpdateTrayTip()
{
    CopyTip(FIconData.szTip, TipFor(Caption(), FShownTable));
    tk::Shell_NotifyIconA(tk::NIM_MODIFY, FIconData);
}
