#pragma once

// What the timetable and window tests share: a program folder of their own
// and a timetable host wired to the platform's files.

#include <filesystem>
#include <functional>
#include <string>

#include "Timetable.h"

// A fresh folder under /tmp for one test, removed with its content at the end.
class TTempProgramFolder {
public:
    explicit TTempProgramFolder(const std::string& prefix);
    ~TTempProgramFolder();
    TTempProgramFolder(const TTempProgramFolder&) = delete;
    TTempProgramFolder& operator=(const TTempProgramFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return FPath; }
    // The folder as the program sees it, with its trailing separator.
    [[nodiscard]] std::string WithSeparator() const { return FPath.string() + "/"; }
    void WriteFile(const std::string& name, const std::string& bytes) const;
    void WriteTimetable(const std::string& bytes) const { WriteFile(kTimetableFileName, bytes); }

private:
    std::filesystem::path FPath;
};

// A host that reads `folder` (with its trailing separator) through the
// platform's files and lead-byte test, and hands messages and end requests
// to the given handlers.
TTimetableHost PlatformTimetableHost(std::string folder, std::function<void(const std::string&)> showMessage,
                                     std::function<void()> requestEnd);
