// A backend without a window system, driven by tests through HeadlessDriver.h.
//
// What the headless backend implements, and what it cannot keep:
// [x] forms, controls and timers as plain state: sizes kept in layout
//     lengths and read at the test's scale, every caption recorded
// [x] the clock, the screens, their scale, the program file and the end of
//     the session, all set by the test
// [x] timers, clicks, edge drags, list picks and typing, fired by the test
// [x] message boxes recorded with what a box on the system would show, and
//     a hook while one waits
// [x] the notification area: every call recorded, mouse messages sent by
//     the test, or no notification area at all
// [x] the folder claim within the process: a second claim stands for a
//     second start
// [ ] pixels: nothing is drawn, the title strip included
// [ ] a window system: no move, focus or staying on top, only what was asked
// [ ] a message loop: running records what it would do and returns

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Backend.h"
#include "BoxText.h"
#include "Files.h"
#include "FolderClaim.h"
#include "Forms.h"
#include "HeadlessDriver.h"
#include "StripLayout.h"
#include "Tray.h"

namespace tk {

namespace {

struct TState {
    TLocalTime Clock{12, 0};
    std::vector<TRect> Screens{{0, 0, 1920, 1080}};
    int Dpi = 96;
    std::string ExeName = "/opt/dorvin/dorvin";
    std::vector<headless::TBoxRecord> Boxes;
    std::function<void(const headless::TBoxRecord&)> WhileBoxWaits;
    std::vector<TTimer*> Timers;
    headless::TRunRecord Run;
    bool NotificationArea = true;
    std::vector<headless::TTrayCall> TrayCalls;
    std::vector<NOTIFYICONDATAA> TrayIcons;
    // The program folders held by a running application.
    std::set<std::string> ClaimedFolders;
};

TState& State()
{
    static TState state;
    return state;
}

}  // namespace

// --- controls -------------------------------------------------------------

// Nothing reads a label or a button's caption back: they are not kept.
struct TLabel::Impl {};
TLabel::TLabel(TForm&) : FImpl(std::make_unique<Impl>()) {}
TLabel::~TLabel() = default;
void TLabel::SetBounds(int, int, int, int) {}
void TLabel::SetCaption(const std::string&) {}

struct TButton::Impl {
    TForm& Form;
};
TButton::TButton(TForm& owner) : FImpl(std::make_unique<Impl>(Impl{owner})) {}
TButton::~TButton() = default;
void TButton::SetBounds(int, int, int, int) {}
void TButton::SetCaption(const std::string&) {}
void TButton::SetTabOrder(int) {}

struct TComboBox::Impl {
    std::vector<std::string> Items;
    int Index = -1;
    std::string Text;
};
TComboBox::TComboBox(TForm&) : FImpl(std::make_unique<Impl>()) {}
TComboBox::~TComboBox() = default;
void TComboBox::SetBounds(int, int, int, int) {}
void TComboBox::SetItemHeight(int) {}
void TComboBox::SetTabOrder(int) {}
void TComboBox::AddItem(const std::string& item) { FImpl->Items.push_back(item); }
int TComboBox::ItemCount() const { return static_cast<int>(FImpl->Items.size()); }
int TComboBox::ItemIndex() const { return FImpl->Index; }
void TComboBox::SetItemIndex(int index)
{
    if (index < 0 || index >= ItemCount()) {
        FImpl->Index = -1;
        return;
    }
    FImpl->Index = index;
    FImpl->Text = FImpl->Items[static_cast<std::size_t>(index)];
}
std::string TComboBox::Text() const { return FImpl->Text; }
void TComboBox::SetText(const std::string& text) { FImpl->Text = text; }

struct TTimer::Impl {
    TForm& Form;
    bool Enabled = true;
    int Interval = 1000;
};
TTimer::TTimer(TForm& owner) : FImpl(std::make_unique<Impl>(Impl{owner})) { State().Timers.push_back(this); }
TTimer::~TTimer()
{
    auto& timers = State().Timers;
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}
void TTimer::SetInterval(int milliseconds) { FImpl->Interval = milliseconds; }
void TTimer::SetEnabled(bool enabled) { FImpl->Enabled = enabled; }
bool TTimer::Enabled() const { return FImpl->Enabled; }

// --- form -----------------------------------------------------------------

// Sizes are kept as set, in layout lengths, and read at the screen's scale.
struct TForm::Impl {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::string Caption;
    std::vector<std::string> CaptionHistory;
    bool Visible = false;
    bool LastShowActivated = false;
    bool StayOnTop = false;
    TFontSpec Font;
};

TForm::TForm() : FImpl(std::make_unique<Impl>()) {}
TForm::~TForm() = default;
int TForm::Left() const { return FImpl->Left; }
int TForm::Top() const { return FImpl->Top; }
int TForm::Width() const { return Scaled(FImpl->Width); }
int TForm::Height() const { return Scaled(FImpl->Height); }
int TForm::Scaled(int length) const { return strip::Scaled(length, State().Dpi); }
void TForm::SetLeft(int left) { FImpl->Left = left; }
void TForm::SetTop(int top) { FImpl->Top = top; }
void TForm::SetWidth(int width) { FImpl->Width = Constraints().Width(width); }
void TForm::SetHeight(int height) { FImpl->Height = Constraints().Height(height); }
void TForm::ApplyConstraints()
{
    SetWidth(FImpl->Width);
    SetHeight(FImpl->Height);
}
std::string TForm::Caption() const { return FImpl->Caption; }
void TForm::SetCaption(const std::string& caption)
{
    FImpl->Caption = caption;
    FImpl->CaptionHistory.push_back(caption);
}
void TForm::SetFont(const TFontSpec& font) { FImpl->Font = font; }
void TForm::SetStayOnTop(bool onTop) { FImpl->StayOnTop = onTop; }
void TForm::Show()
{
    FImpl->Visible = true;
    FImpl->LastShowActivated = true;
}
void TForm::ShowWithoutActivating()
{
    FImpl->Visible = true;
    FImpl->LastShowActivated = false;
}
void TForm::Hide() { FImpl->Visible = false; }
void TForm::BringToFront() { Show(); }
bool TForm::Visible() const { return FImpl->Visible; }
std::uintptr_t TForm::Handle() const { return reinterpret_cast<std::uintptr_t>(this); }
void TForm::WndProc(TMessage&) {}

// --- application ----------------------------------------------------------

struct TApplication::Impl {
    bool Terminated = false;
    std::string ClaimedFolder;
};

TApplication::TApplication() : FImpl(std::make_unique<Impl>()) { Application = this; }
TApplication::~TApplication()
{
    FMainForm.reset();
    State().ClaimedFolders.erase(FImpl->ClaimedFolder);
    if (Application == this) Application = nullptr;
}
void TApplication::Initialize() {}
void TApplication::AdoptMainForm(std::unique_ptr<TForm> form) { FMainForm = std::move(form); }

namespace {

void RecordRun(const TForm* mainForm, bool loopRunning)
{
    auto& run = State().Run;
    run.Ran = true;
    run.MainFormShown = mainForm != nullptr && mainForm->Visible();
    run.LoopRunning = loopRunning;
}

}  // namespace

void TApplication::ProcessPendingEvents() { RecordRun(FMainForm.get(), false); }
void TApplication::RunMessageLoop() { RecordRun(FMainForm.get(), true); }

void TApplication::Terminate()
{
    FImpl->Terminated = true;
    State().Run.LoopRunning = false;
}
bool TApplication::Terminated() const { return FImpl->Terminated; }
std::string TApplication::ExeName() const { return State().ExeName; }

// A second claim of a folder stands for a second start: the copy that holds
// the folder is the one running here, and its main form hears of it.
TFolderClaimSide TApplication::ReadyFolderClaim(const std::string& folder)
{
    TFolderClaimSide side;
    side.StandIn = [this, folder](const std::function<void()>& onRequest) {
        if (!State().ClaimedFolders.insert(folder).second) {
            onRequest();
            return common::TFolderClaimOutcome::HandedOver;
        }
        HoldFolder(folder);
        FImpl->ClaimedFolder = folder;
        return common::TFolderClaimOutcome::Held;
    };
    return side;
}

namespace {

void ShowBox(const TBoxText& text, bool isError)
{
    TState& s = State();
    headless::TBoxRecord box{Application->Title(), text.Cp932(), ShownText(text), isError,
                             !Application->Terminated()};
    s.Boxes.push_back(box);
    if (box.Waited && s.WhileBoxWaits) s.WhileBoxWaits(box);
}

}  // namespace

void TApplication::MessageBox(const TBoxText& text) { ShowBox(text, false); }
void TApplication::ShowException(const std::exception& error) { ShowBox(BoxTextOf(error), true); }

// --- system ---------------------------------------------------------------

TLocalTime LocalTime() { return State().Clock; }
std::vector<TRect> ScreenWorkAreas() { return State().Screens; }

// --- notification area --------------------------------------------------

namespace {

auto FindIcon(const NOTIFYICONDATAA& data)
{
    auto& icons = State().TrayIcons;
    return std::find_if(icons.begin(), icons.end(), [&](const NOTIFYICONDATAA& icon) {
        return icon.hWnd == data.hWnd && icon.uID == data.uID;
    });
}

bool ApplyTrayCall(std::uint32_t message, const NOTIFYICONDATAA& data)
{
    auto& icons = State().TrayIcons;
    const auto icon = FindIcon(data);
    switch (message) {
    case NIM_ADD:
        if (!State().NotificationArea || icon != icons.end()) return false;
        icons.push_back(data);
        return true;
    case NIM_MODIFY:
        if (icon == icons.end()) return false;
        *icon = data;
        return true;
    case NIM_DELETE:
        if (icon == icons.end()) return false;
        icons.erase(icon);
        return true;
    default: return false;
    }
}

}  // namespace

bool Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATAA& data)
{
    const bool result = ApplyTrayCall(message, data);
    State().TrayCalls.push_back({message, data, result});
    return result;
}

bool NotificationAreaAvailable() { return State().NotificationArea; }
std::uintptr_t ApplicationIconHandle() { return 0x1C0; }

// --- test controls --------------------------------------------------------

namespace headless {

void Reset() { State() = TState{}; }
void SetClock(int hour, int minute)
{
    State().Clock.Hour = hour;
    State().Clock.Minute = minute;
}
void SetDate(int year, int month, int day)
{
    State().Clock.Year = year;
    State().Clock.Month = month;
    State().Clock.Day = day;
}
void SetScreens(std::vector<TRect> screens)
{
    State().Screens = std::move(screens);
    TForm* form = Application != nullptr ? Application->MainForm() : nullptr;
    if (form != nullptr) Application->DispatchEvent(*form, form->OnScreensChanged);
}

void ClockChanged() { common::DispatchToEveryForm(&TForm::OnClockChanged); }

void EndSession()
{
    TForm* form = Application->MainForm();
    if (form != nullptr) Application->RunHandler(form->OnEndSession);
    Application->Terminate();
}
void SetDpi(int dpi)
{
    State().Dpi = dpi;
    TForm* form = Application != nullptr ? Application->MainForm() : nullptr;
    if (form != nullptr) Application->DispatchEvent(*form, form->OnScreensChanged);
}
void SetExeName(const std::string& nativePath) { State().ExeName = nativePath; }
const std::vector<TBoxRecord>& Boxes() { return State().Boxes; }
void SetWhileBoxWaits(std::function<void(const TBoxRecord&)> hook)
{
    State().WhileBoxWaits = std::move(hook);
}

void FireTimers()
{
    const std::vector<TTimer*> timers = State().Timers;
    for (TTimer* timer : timers) {
        if (timer->Enabled()) Application->DispatchEvent(timer->GetImpl().Form, timer->OnTimer);
    }
}

void Click(TButton& button) { Application->DispatchEvent(button.GetImpl().Form, button.OnClick); }
void UserResize(TForm& form, int height)
{
    form.SetHeight(height);
    Application->DispatchEvent(form, form.OnUserResized);
}
void UserSelect(TComboBox& box, int index) { box.SetItemIndex(index); }
void UserType(TComboBox& box, const std::string& text)
{
    box.SetText(text);
    box.TextEdited();
}
const TRunRecord& RunRecord() { return State().Run; }
void SetNotificationArea(bool available) { State().NotificationArea = available; }
const std::vector<TTrayCall>& TrayCalls() { return State().TrayCalls; }
int TrayIconCount() { return static_cast<int>(State().TrayIcons.size()); }

bool TrayMouse(std::intptr_t mouseMessage)
{
    if (State().TrayIcons.empty()) return false;
    const NOTIFYICONDATAA icon = State().TrayIcons.front();
    TForm* form = common::FormByHandle(icon.hWnd);
    if (form == nullptr) return false;
    TMessage message;
    message.Msg = icon.uCallbackMessage;
    message.WParam = icon.uID;
    message.LParam = mouseMessage;
    Application->DispatchEvent(*form, [form, &message] { form->WndProc(message); });
    return true;
}
const std::vector<std::string>& CaptionHistory(TForm& form) { return form.GetImpl().CaptionHistory; }
bool LastShowActivated(TForm& form) { return form.GetImpl().LastShowActivated; }

}  // namespace headless

}  // namespace tk
