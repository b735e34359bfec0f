// Any bytes as dorvin.ini, on a desktop of one or two screens: start-up
// must not fail, and the window must end up where it can be found, with a
// valid threshold choice; what it writes on close reads back as what it
// shows.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "HeadlessDriver.h"
#include "Thresholds.h"
#include "Timetable.h"
#include "Unit1.h"
#include "WindowSettings.h"

namespace {

// One folder for the whole run, in memory where the system has such a file
// system: on a disk, rewriting the same file for every input costs far more
// than reading it (a truncation may even wait for the disk to discard the
// freed blocks), while the program still reads it through its own reader.
std::string MakeFolder()
{
    struct stat st {};
    std::string pattern = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    pattern += "/dorvin-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::string folder = pattern + "/";
    std::ofstream(folder + "dorvin.txt", std::ios::binary) << "*8,00\r\n";
    return folder;
}

const std::string& Folder();

void RemoveFolder()
{
    for (const std::string& name : {std::string("dorvin.txt"), std::string(kSettingsFileName),
                                    std::string(kSettingsFileName) + ".new"}) {
        ::unlink((Folder() + name).c_str());
    }
    ::rmdir(Folder().c_str());
}

const std::string& Folder()
{
    static const std::string folder = MakeFolder();
    // Registered once the folder exists, so it runs before the name is destroyed.
    static const bool removedAtExit = std::atexit(RemoveFolder) == 0;
    (void)removedAtExit;
    return folder;
}

void WriteSettings(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote <= 0) std::abort();
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    ::close(fd);
}

bool OnSomeScreen(const TForm1& form, const std::vector<tk::TRect>& screens)
{
    for (const tk::TRect& s : screens) {
        if (form.Left() < s.Right() && s.Left < form.Left() + form.Width() && form.Top() < s.Bottom() &&
            s.Top < form.Top() + tk::strip::kHeight) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& folder = Folder();
    WriteSettings(folder + kSettingsFileName, data, size);

    tk::headless::Reset();
    tk::headless::SetExeName(folder + "dorvin");
    std::vector<tk::TRect> screens{{0, 0, 1920, 1080}};
    if (size % 2 == 1) screens.push_back({-1280, -200, 1280, 1024});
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
        const TWindowSettings shown{.Left = Form1->Left(), .Top = Form1->Top(), .ThresholdIndex = index};
        Form1->Close();
        std::ifstream in(folder + kSettingsFileName, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const TSettingsRead read = ReadWindowSettings(written);
        if (!read.Error.empty() || read.Settings != shown) std::abort();
    }
    Form1 = nullptr;
    TimetableTokens.reset();
    return 0;
}
