// The parts of the application object that are the same on every backend.

#include <string>

#include "Cp932Text.h"
#include "Forms.h"
#include "NativeText.h"

namespace tk {

TApplication* Application = nullptr;

int ConstrainToLimits(int value, int low, int high)
{
    if (high > 0 && value > high) value = high;
    if (low > 0 && value < low) value = low;
    return value;
}

std::string TApplication::ProgramFolder() const
{
    const std::string exe = ExeName();
    return exe.substr(0, FileNameStart(exe, IsNativeLeadByte));
}

std::string TApplication::Title() const
{
    const std::string exe = ExeName();
    return TitleFromFileName(NativeToCp932(exe.substr(FileNameStart(exe, IsNativeLeadByte))));
}

void TForm::Close()
{
    // A close handler that fails keeps the window open, as the error says.
    try {
        if (OnClose) OnClose();
    } catch (const std::exception& error) {
        Application->ShowException(error);
        return;
    }
    FClosed = true;
    Hide();
    if (Application != nullptr && Application->MainForm() == this) Application->Terminate();
}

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
