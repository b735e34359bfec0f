// Any bytes as dorvin.ini, on a desktop of one or two screens: start-up
// must not fail, and the window must end up where it can be found, with a
// valid threshold choice.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Headless.h"
#include "Thresholds.h"
#include "Timetable.h"
#include "Unit1.h"

namespace {

std::string Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/dorvin-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        std::ofstream(std::string(pattern) + "/dorvin.txt", std::ios::binary) << "*8,00\r\n";
        return std::string(pattern) + "/";
    }();
    return folder;
}

bool OnSomeScreen(const TForm1& form, const std::vector<tk::TRect>& screens)
{
    for (const tk::TRect& s : screens) {
        if (form.Left() < s.Right && s.Left < form.Left() + form.Width() && form.Top() < s.Bottom &&
            s.Top < form.Top() + TForm1::kFoldedHeight) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string folder = Folder();
    std::ofstream(folder + "dorvin.ini", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    tk::headless::Reset();
    tk::headless::SetExeName(folder + "dorvin");
    std::vector<tk::TRect> screens{{0, 0, 1920, 1080}};
    if (size % 2 == 1) screens.push_back({-1280, -200, 0, 824});
    tk::headless::SetScreens(screens);
    {
        tk::TApplication app;
        app.Initialize();
        app.CreateForm(Form1);
        if (!OnSomeScreen(*Form1, screens)) std::abort();
        const int index = Form1->cbICON->ItemIndex();
        if (index < -1 || index >= static_cast<int>(ThresholdItems().size())) std::abort();
        // The countdown ran whatever the file held.
        if (Form1->Height() != TForm1::kUnfoldedHeight) std::abort();
    }
    Form1 = nullptr;
    TimetableTokens.reset();
    return 0;
}
