// The parts of the application object that are the same on every backend.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Backend.h"
#include "BoxText.h"
#include "Cp932Text.h"
#include "FolderClaim.h"
#include "Forms.h"
#include "NativeText.h"
#include "ToolkitTexts.h"

namespace tk {

TApplication* Application = nullptr;

namespace {

// A limit of zero or less means no limit. The minimum is applied last and so wins over a smaller
// maximum: 50 with low 100 and high 80 gives 100.
int ConstrainToLimits(int value, int low, int high)
{
    if (high > 0 && value > high) value = high;
    if (low > 0 && value < low) value = low;
    return value;
}

// The list is built on first use, so a form constructed during static initialisation still finds
// it ready.
std::vector<TForm*>& Registry()
{
    static std::vector<TForm*> forms;
    return forms;
}

}  // namespace

int TSizeLimits::Width(int width) const { return ConstrainToLimits(width, MinWidth, MaxWidth); }
int TSizeLimits::Height(int height) const { return ConstrainToLimits(height, MinHeight, MaxHeight); }

TForm::TRegistration::TRegistration(TForm& form) : FForm(form) { Registry().push_back(&form); }
TForm::TRegistration::~TRegistration() { std::erase(Registry(), &FForm); }

const std::vector<TForm*>& common::Forms() { return Registry(); }

TForm* common::FormByHandle(std::uintptr_t handle)
{
    const auto form = std::find_if(Registry().begin(), Registry().end(),
                                   [handle](const TForm* f) { return f->Handle() == handle; });
    return form == Registry().end() ? nullptr : *form;
}

void common::DispatchToEveryForm(TNotifyEvent TForm::*event)
{
    // Works on a copy, since a handler may create or destroy forms and so change the registry
    // during the loop. Forms created meanwhile do not get this event.
    const std::vector<TForm*> forms(Registry().begin(), Registry().end());
    for (TForm* form : forms) {
        // An earlier handler may have destroyed this form; only its address is compared until it
        // is known to be still registered.
        if (std::find(Registry().begin(), Registry().end(), form) != Registry().end()) {
            Application->DispatchEvent(*form, form->*event);
        }
    }
}

std::string common::FolderClaimName(std::string_view folderIdentity)
{
    // FNV-1a, 64 bits.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : folderIdentity) {
        // Without the cast, a byte from 0x80 up could be sign-extended where char is signed, and
        // change the upper bits of the hash too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    constexpr char kDigits[] = "0123456789abcdef";
    std::string name = "dorvin-";
    // Takes four bits at a time from the top, leading zeros included, so there are always 16
    // digits.
    for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xF];
    return name;
}

// A failed claim does not keep the program from starting; only a copy that was handed over to,
// does not answer, or has the claim taken does.
bool common::StartsAfterClaim(TFolderClaimOutcome outcome, const std::string& nativeFolder)
{
    switch (outcome) {
    case TFolderClaimOutcome::Held:
    case TFolderClaimOutcome::Failed: return true;
    case TFolderClaimOutcome::HandedOver: return false;
    case TFolderClaimOutcome::Unanswered:
        Application->MessageBox(TBoxText(std::string(toolkit_texts::kAnotherCopyUnansweredLine1) + "\r" +
                                         toolkit_texts::kAnotherCopyUnansweredLine2 + "\r")
                                    .AddPath(nativeFolder));
        return false;
    case TFolderClaimOutcome::Taken:
        Application->MessageBox(TBoxText(std::string(toolkit_texts::kClaimTakenLine1) + "\r" +
                                         toolkit_texts::kClaimTakenLine2 + "\r")
                                    .AddPath(nativeFolder));
        return false;
    }
    return true;
}

bool TApplication::ClaimProgramFolder()
{
    const std::string folder = ProgramFolder();
    if (folder.empty()) return true;
    const TFolderClaimSide side = ReadyFolderClaim(folder);
    // The main form is looked up when a request arrives, not when the claim is made; until there
    // is one, requests do nothing.
    const auto onRequest = [this] {
        if (FMainForm) DispatchEvent(*FMainForm, FMainForm->OnAnotherCopyStarted);
    };
    common::TFolderClaimOutcome outcome{};
    if (side.StandIn) {
        outcome = side.StandIn(onRequest);
    } else {
        // The folder by what it is: a link to it, a short name or another
        // drive letter name the same one.
        FFolderClaim = std::make_unique<TFolderClaim>(common::FolderClaimName(FolderIdentity(folder)),
                                                      side.Loop, onRequest);
        outcome = FFolderClaim->Outcome();
    }
    // Asked before the outcome is judged, so that an end requested during the claim does not bring
    // up one of the boxes of StartsAfterClaim.
    if (side.EndRequested && side.EndRequested()) return false;
    return common::StartsAfterClaim(outcome, folder);
}

void TForm::SetConstraints(int minWidth, int maxWidth, int minHeight, int maxHeight)
{
    FConstraints = {minWidth, maxWidth, minHeight, maxHeight};
    ApplyConstraints();
}

void TApplication::Run()
{
    if (FMainForm) FMainForm->Show();
    if (Terminated()) {
        // Ended during start-up: the window shows for a moment only.
        ProcessPendingEvents();
        return;
    }
    RunMessageLoop();
}

std::string TApplication::ProgramFolder() const
{
    if (!FGivenFolder.empty()) return FGivenFolder;
    const std::string exe = ExeName();
    return exe.substr(0, FileNameStart(exe, IsNativeLeadByte));
}

std::string TApplication::NativeTitle() const
{
    const std::string exe = ExeName();
    return TitleFromFileName(exe.substr(FileNameStart(exe, IsNativeLeadByte)), IsNativeLeadByte);
}

std::string TApplication::Title() const { return NativeToCp932(NativeTitle()); }

void TForm::Close()
{
    // A close handler that fails keeps the window open, as the error says.
    try {
        if (OnClose) OnClose();
    } catch (const std::exception& error) {
        Application->ShowException(error);
        return;
    }
    // Set before hiding, so DispatchEvent already drops whatever events hiding the form may raise.
    FClosed = true;
    Hide();
    if (Application != nullptr && Application->MainForm() == this) Application->Terminate();
}

void TApplication::MessageBox(const std::string& text) { MessageBox(TBoxText(text)); }

// Runs the handler even after termination, unlike DispatchEvent. Exceptions not derived from
// std::exception pass through to the caller.
void TApplication::RunHandler(const TNotifyEvent& handler)
{
    if (!handler) return;
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

void TComboBox::TextEdited()
{
    if (ItemIndex() != -1) SetItemIndex(-1);  // keeps the text
}

void TApplication::DispatchEvent(const TForm& form, const TNotifyEvent& handler)
{
    if (Terminated() || form.Closed()) return;
    RunHandler(handler);
}

}  // namespace tk
