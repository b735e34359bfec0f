/*
 * Gives a window test its own program folder, a clock at 7:40 and helpers to start the program and
 * read back what it shows. A test writes its timetable and settings first, then calls Start, which
 * builds the application and the form. Form1 and the timetable variables live outside the fixture,
 * so TearDown resets them for the next test.
 */
#pragma once

// The countdown window on the headless backend, in a temporary program folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Cp932.h"
#include "Forms.h"
#include "HeadlessDriver.h"
#include "ProgramFolder.h"
#include "Timetable.h"
#include "Unit1.h"
#include "WindowSettings.h"

class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        tk::headless::Reset();
        FProgramFolder = std::make_unique<TTempProgramFolder>("dorvin-window");
        Folder = FProgramFolder->Path();
        tk::headless::SetExeName((Folder / "dorvin").string());
        tk::headless::SetClock(7, 40);
    }

    void TearDown() override
    {
        // The application goes first, while the globals and the folder are still there; Form1 is
        // only cleared here, not deleted.
        App.reset();
        Form1 = nullptr;
        TimetableTokens.reset();
        TimetableText = std::make_shared<const std::string>();
        WalkMinutes = 0;
        SaturdayTimetable.reset();
        HolidayTimetable.reset();
        FProgramFolder.reset();
    }

    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        FProgramFolder->WriteFile(name, bytes);
    }
    void WriteTimetable(const std::string& bytes) const { FProgramFolder->WriteTimetable(bytes); }
    // dorvin.ini as the program writes it, the settings not given at their
    // defaults.
    void WriteSettings(const TWindowSettings& settings) const
    {
        WriteFile(kSettingsFileName, WriteWindowSettings(settings));
    }
    std::string ReadFile(const std::string& name) const
    {
        // Binary mode keeps \r\n as stored; a file that cannot be opened reads as an empty string.
        std::ifstream in(Folder / name, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // As the program's entry does: initialise, claim the folder, create the
    // main form (running its start-up), and run.
    void Start()
    {
        App = std::make_unique<tk::TApplication>();
        App->Initialize();
        // After a refused claim Form1 is still null, so Caption must not be called.
        if (!App->ClaimProgramFolder()) return;
        App->CreateForm(Form1);
        App->Run();
    }

    static std::string Caption() { return Form1->Caption(); }
    static const std::vector<tk::headless::TBoxRecord>& Boxes() { return tk::headless::Boxes(); }

    std::filesystem::path Folder;
    std::unique_ptr<tk::TApplication> App;

private:
    std::unique_ptr<TTempProgramFolder> FProgramFolder;
};

// At 7:40 with the walk of 5, 7:41 is out of reach; 8:00 is 20 minutes off, leaving 15.
inline const std::string kSampleTimetable = "+5\r\n*7,05,20,41\r\n*8,00,30\r\n";
