#include "Unit1.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "BoxText.h"
#include "Files.h"
#include "NativeText.h"
#include "Thresholds.h"
#include "Timetable.h"
#include "WindowTexts.h"

using namespace window_texts;

TForm1* Form1 = nullptr;

TForm1::TForm1()
    : Timer1(std::make_unique<tk::TTimer>(*this)),
      cbICON(std::make_unique<tk::TComboBox>(*this)),
      Label4(std::make_unique<tk::TLabel>(*this)),
      Button1(std::make_unique<tk::TButton>(*this))
{
    // Where and how high the window stands until start-up has run: the place
    // dorvin.ini's default until the settings are read, and unfolded, as
    // every start that goes on leaves it, whatever its files hold. Sized
    // once here, not after a start-up box: under Wine a window moved or
    // sized after a box and before its first show may be taken for one in
    // the screen's corner. Places in screen pixels, sizes in the layout's
    // lengths at 96 dpi (Forms.h).
    SetLeft(TWindowSettings{}.Left);
    SetTop(TWindowSettings{}.Top);
    SetWidth(kWidth);
    SetHeight(kUnfoldedHeight);
    SetConstraints(kWidth, kWidth, 0, kUnfoldedHeight);
    SetCaption(kDesignCaption);
    SetFont({kFontName, 12});
    SetStayOnTop(true);

    Label4->SetBounds(kTrayLabelBox.Left, kTrayLabelBox.Top, kTrayLabelBox.Width, kTrayLabelBox.Height);
    Label4->SetCaption(kTrayLabel);

    cbICON->SetBounds(kThresholdBox.Left, kThresholdBox.Top, kThresholdBox.Width, kThresholdBox.Height);
    cbICON->SetItemHeight(12);
    cbICON->SetTabOrder(0);
    cbICON->SetText(kThresholdOff);

    Button1->SetBounds(kGoBox.Left, kGoBox.Top, kGoBox.Width, kGoBox.Height);
    Button1->SetCaption(kGo);
    Button1->SetTabOrder(1);
    Button1->OnClick = [this] { Button1Click(); };

    Timer1->SetInterval(kTickMilliseconds);
    Timer1->OnTimer = [this] { Timer1Timer(); };
    Timer1->SetEnabled(true);

    OnCreate = [this] { FormCreate(); };
    OnClose = [this] { FormClose(); };
    OnEndSession = [this] { FormEndSession(); };
    OnScreensChanged = [this] { KeepWindowOnScreen(); };
    OnUserResized = [this] { KeepWindowOnScreen(); };
    // After a sleep or a change of the time the title would be stale until
    // the next tick: one tick now.
    OnClockChanged = [this] { CountdownTick(); };
    OnAnotherCopyStarted = [this] { FormAnotherCopyStarted(); };
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    for (const TThresholdItem& item : ThresholdItems()) cbICON->AddItem(item.Label);
    TimetableTokens = std::make_unique<TTokenList>();
    // Both files live beside the program: without its folder there is no
    // place to look, and the current folder is never one.
    if (tk::Application->ProgramFolder().empty()) {
        tk::Application->ShowException(std::runtime_error(kNoProgramFolder));
        tk::Application->Terminate();
        return;
    }
    // A broken settings file costs the saved position, not the countdown.
    try {
        LoadWindowSettings();
        ClampToScreen();
    } catch (const std::exception& error) {
        tk::Application->ShowException(error);
    }
    KeepWindowOnScreen();

    TTimetableHost host;
    host.ShowMessage = [](const std::string& text) { tk::Application->MessageBox(text); };
    host.ShowMessageWithPath = [](const std::string& text, const std::string& path) {
        tk::Application->MessageBox(tk::TBoxText(text).AddPath(path));
    };
    host.RequestEnd = [] { tk::Application->Terminate(); };
    host.IsLeadByte = tk::IsLeadByte;
    host.ProgramFolder = tk::Application->ProgramFolder();
    host.FileExists = tk::FileExists;
    host.ReadWholeFile = tk::ReadWholeFile;
    // A file refused, or one that cannot be read, has had its box: the
    // window then says which file it was, for as long as it runs.
    std::string refused;
    bool loaded = false;
    try {
        loaded = LoadTimetables(host, refused);
    } catch (const std::exception& error) {
        tk::Application->ShowException(error);
    }
    if (!loaded) {
        // A start that ends (no dorvin.txt, a bad line) keeps its first title.
        if (tk::Application->Terminated()) return;
        FRefusedCaption = RefusedCaption(refused);
        CountdownTick();
        return;
    }

    // The walk of the table that counts now.
    const tk::TLocalTime now = tk::LocalTime();
    const TDayTables tables = LoadedDayTables();
    const std::int32_t walk = tables.WalkOf(tables.TableAt({now.Year, now.Month, now.Day}, now.Hour));
    SetCaption(kCalculatingWalk + std::to_string(walk) + kMinutes);
    CountdownTick();
}

void TForm1::Timer1Timer() { CountdownTick(); }

void TForm1::Button1Click()
{
    SetHeightOnScreen(tk::strip::kHeight);
    CountdownTick();
}

void TForm1::FormClose()
{
    // Settings that cannot be written are reported, but never keep the
    // program from closing: the old file stays as it was.
    try {
        SaveWindowSettings();
    } catch (const std::exception& error) {
        tk::Application->ShowException(error);
    }
    RemoveTrayIcon();
    TimetableTokens.reset();
}

void TForm1::FormEndSession()
{
    // Nobody is left to read an error box while the session ends.
    try {
        SaveWindowSettings();
    } catch (const std::exception&) {
    }
    RemoveTrayIcon();
}

// Only the strip's own height, at the window's scale, is folded.
bool TForm1::Folded() const { return Height() == Scaled(tk::strip::kHeight); }

std::string CaptionFor(const DepartureResult& result)
{
    if (!result.Found) return kNotFound;
    if (result.MinutesLeft == 0) return kDash;
    return kNext + std::to_string(result.Hour) + ":" + result.MinuteToken + kLeftOpen +
           std::to_string(result.MinutesLeft) + kLeftClose;
}

std::string RefusedCaption(const std::string& fileName) { return fileName + kUnreadable; }

void TForm1::CountdownTick()
{
    // Nothing to count down: the tray has no say either.
    if (FRefusedCaption) {
        SetCaption(*FRefusedCaption);
        return;
    }
    const tk::TLocalTime now = tk::LocalTime();
    const TDayTables tables = LoadedDayTables();
    const DepartureResult result =
        FindNextDeparture(tables, {now.Year, now.Month, now.Day}, now.Hour, now.Minute);
    // Where one table serves every day there is nothing to tell apart.
    FShownTable = tables.OnlyWeekday() ? std::nullopt : std::optional<TDayKind>(result.Table);
    if (!result.Found) {
        SetCaption(CaptionFor(result));
        return;
    }
    if (Folded()) ApplyTrayPolicy(result.MinutesLeft);
    SetCaption(CaptionFor(result));
    if (FTrayIconShown) UpdateTrayTip();
}
