// The parts of the application object that are the same on every backend.

#include <string>

#include "Forms.h"
#include "NativeText.h"

namespace tk {

TApplication* Application = nullptr;

std::string TitleFromFileName(const std::string& fileName)
{
    std::string title;
    for (std::size_t i = 0; i < fileName.size();) {
        const auto b = static_cast<unsigned char>(fileName[i]);
        if (b == '.') break;
        const bool first = i == 0;
        if (IsLeadByte(b) && i + 1 < fileName.size()) {
            title.append(fileName, i, 2);  // a double-byte character has no case here
            i += 2;
            continue;
        }
        title += (!first && b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : static_cast<char>(b);
        ++i;
    }
    return title;
}

int ConstrainToLimits(int value, int low, int high)
{
    if (high > 0 && value > high) value = high;
    if (low > 0 && value < low) value = low;
    return value;
}

std::string TApplication::ProgramFolder() const
{
    const std::string exe = ExeName();
    const auto sep = exe.find_last_of("/\\");
    return sep == std::string::npos ? std::string() : exe.substr(0, sep + 1);
}

std::string TApplication::Title() const
{
    const std::string exe = ExeName();
    const auto sep = exe.find_last_of("/\\");
    return TitleFromFileName(NativeToCp932(sep == std::string::npos ? exe : exe.substr(sep + 1)));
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

void TApplication::DispatchEvent(const TForm& form, const TNotifyEvent& handler)
{
    if (Terminated() || form.Closed()) return;
    RunHandler(handler);
}

}  // namespace tk
