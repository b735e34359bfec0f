/*
 * Gives tests a temporary program folder that is removed with its object, and a timetable host
 * that uses the toolkit's real file functions while messages and the end request go to the
 * caller's callbacks.
 */
#include "ProgramFolder.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <utility>

#include "Files.h"
#include "Forms.h"
#include "NativeText.h"

TTempProgramFolder::TTempProgramFolder(const std::string& prefix)
{
    // mkdtemp replaces the six X's in place, so pattern then holds the real path.
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    FPath = pattern;
}

TTempProgramFolder::~TTempProgramFolder()
{
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

void TTempProgramFolder::WriteFile(const std::string& name, const std::string& bytes) const
{
    std::ofstream(FPath / name, std::ios::binary) << bytes;
}

TTimetableHost PlatformTimetableHost(std::string folder, std::function<void(const std::string&)> showMessage,
                                     std::function<void()> requestEnd)
{
    TTimetableHost host;
    // Must come before the next handler, which captures a copy of it.
    host.ShowMessage = std::move(showMessage);
    // The box's own form of the path is the window tests' matter.
    host.ShowMessageWithPath = [show = host.ShowMessage](const std::string& text, const std::string& path) {
        // The path arrives in native encoding and is converted to match the message's code page
        // 932 bytes.
        show(text + tk::NativeToCp932(path));
    };
    host.RequestEnd = std::move(requestEnd);
    host.IsLeadByte = tk::IsLeadByte;
    host.ProgramFolder = std::move(folder);
    host.FileExists = tk::FileExists;
    host.ReadWholeFile = tk::ReadWholeFile;
    return host;
}
