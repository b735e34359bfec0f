#pragma once

// The countdown window: its layout, start-up, ten-second tick, fold and close.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "Cp932Text.h"
#include "Forms.h"
#include "Search.h"
#include "StripLayout.h"
#include "Tray.h"
#include "WindowSettings.h"

class TForm1 : public tk::TForm {
public:
    TForm1();
    ~TForm1() override;

    // Components, in the order of the layout.
    std::unique_ptr<tk::TTimer> Timer1;
    std::unique_ptr<tk::TComboBox> cbICON;
    std::unique_ptr<tk::TLabel> Label4;
    std::unique_ptr<tk::TButton> Button1;

    void FormCreate();
    void Timer1Timer();
    void FormClose();
    void Button1Click();
    void FormEndSession();
    void FormAnotherCopyStarted();

    void WndProc(tk::TMessage& message) override;

    // Outer sizes as laid out (96 dpi): the title strip with the row of
    // controls under it; folded, the window is the strip alone
    // (tk::strip::kHeight).
    static constexpr int kWidth = 150;
    static constexpr int kControlRowHeight = 28;
    static constexpr int kUnfoldedHeight = tk::strip::kHeight + kControlRowHeight;
    static constexpr int kTickMilliseconds = 10000;
    // The controls' places in the row under the strip, at 96 dpi.
    static constexpr tk::TRect kTrayLabelBox{0, 7, 28, 12};
    static constexpr tk::TRect kThresholdBox{30, 4, 73, 20};
    static constexpr tk::TRect kGoBox{107, 4, 30, 20};

    // The notification area's callback message for the icon.
    static constexpr std::uint32_t WM_TRAYNOTIFY = tk::WM_USER + 100;

private:
    void CountdownTick();
    void AddTrayIcon();
    void RemoveTrayIcon();
    // By hand (the icon) the window may take the keyboard; by the policy not.
    enum class TReturn { AsAsked, Unasked };
    void RestoreFromTray(TReturn how);
    // Back from the tray, unfolded, with "OFF": what the user asks for by hand.
    void ReturnAsAsked();
    void ApplyTrayPolicy(std::int32_t minutesLeft);
    void UpdateTrayTip();
    // dorvin.ini's values as the window holds them, and put onto it (a
    // value it holds already is left alone).
    [[nodiscard]] TWindowSettings CurrentWindowSettings() const;
    void ApplyWindowSettings(const TWindowSettings& settings);
    void LoadWindowSettings();
    // A saved place beyond the screens' right or bottom edge comes back by
    // the window's width and 100, as laid out.
    void ClampToScreen();
    // The whole window, at the size it has, on one screen's work area (the
    // strip at least where none can hold it): at every show, fold and
    // unfold, and whenever the screens or the window's scale change.
    void KeepWindowOnScreen();
    void SetHeightOnScreen(int height);
    [[nodiscard]] bool Folded() const;
    void SaveWindowSettings();

    bool FTrayIconShown = false;  // follows the calls made, not their success
    tk::NOTIFYICONDATAA FIconData{};
    // The title after a timetable start-up could not take, made once and
    // shown at every tick for the rest of the run.
    std::optional<std::string> FRefusedCaption;
    // The table of the departure shown, where more than one table exists.
    std::optional<TDayKind> FShownTable;  // reused by every call, never cleared
};

extern TForm1* Form1;

// Puts `text` into a tip field as a zero-terminated text, zero-filled,
// shortened where needed at a character boundary.
void CopyTip(char (&tip)[64], const std::string& text);

// The tray tip for a caption, naming the table it comes from where one is
// given.
std::string TipFor(const std::string& caption, std::optional<TDayKind> table);

// The title for a search result.
std::string CaptionFor(const DepartureResult& result);

// The title while the timetable file of that name could not be taken.
std::string RefusedCaption(const std::string& fileName);
