#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Cp932.h"
#include "Cp932Text.h"
#include "Forms.h"

namespace {

struct TitleCase {
    const char* Name;
    std::string FileName;
    std::string Title;
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.Name; }

class ApplicationTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, CutAtFirstDotAndLowered)
{
    EXPECT_EQ(tk::TitleFromFileName(GetParam().FileName, tk::IsCp932LeadByte), GetParam().Title);
}

const TitleCase kTitleCases[] = {
    {"Plain", "dorvin.exe", "dorvin"},
    {"Capitals", "DORVIN.EXE", "Dorvin"},
    {"FirstDot", "My.Timer.exe", "My"},
    {"NoDot", "Dorvin", "Dorvin"},
    // Trail bytes of double-byte characters can look like capitals; they stay.
    {"DoubleByte", Cp932(u8"アソA.exe"), Cp932(u8"アソ") + "a"},
    {"BackslashTrailBytes", Cp932(u8"時刻表.exe"), Cp932(u8"時刻表")},
};

INSTANTIATE_TEST_SUITE_P(Rows, ApplicationTitleTest, testing::ValuesIn(kTitleCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Program paths as Windows gives them, in code page 932: 表, ソ, 予 and 能
// end in 0x5C, the byte of "\".
struct PathCase {
    const char* Name;
    std::string Path;
    std::string Folder;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.Name; }

class FileNameStartTest : public testing::TestWithParam<PathCase> {};

TEST_P(FileNameStartTest, FolderEndsAtTheLastSeparatorCharacter)
{
    const std::string& path = GetParam().Path;
    const std::size_t start = tk::FileNameStart(path, tk::IsLeadByte);
    EXPECT_EQ(path.substr(0, start), GetParam().Folder);
}

const PathCase kPathCases[] = {
    {"Plain", "C:\\Tools\\dorvin.exe", "C:\\Tools\\"},
    {"Slashes", "/opt/dorvin/dorvin", "/opt/dorvin/"},
    {"NoFolder", "dorvin.exe", ""},
    {"ProgramNameEndsInTrailBackslash", Cp932(u8"C:\\Tools\\時刻表.exe"), "C:\\Tools\\"},
    {"FolderEndsInTrailBackslash", Cp932(u8"C:\\予定表\\dorvin.exe"), Cp932(u8"C:\\予定表\\")},
    {"Both", Cp932(u8"C:\\予定表\\時刻表.exe"), Cp932(u8"C:\\予定表\\")},
    {"OnlyTrailBackslashes", Cp932(u8"ソ能表予"), ""},
    {"FolderOfTrailBackslashes", Cp932(u8"D:\\ソ能\\表予\\ソ.exe"), Cp932(u8"D:\\ソ能\\表予\\")},
};

INSTANTIATE_TEST_SUITE_P(Rows, FileNameStartTest, testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FileNameStartTest, TitleOfAProgramInAFolderOfSuchCharacters)
{
    const std::string path = Cp932(u8"C:\\予定表\\時刻表.exe");
    EXPECT_EQ(tk::TitleFromFileName(path.substr(tk::FileNameStart(path, tk::IsLeadByte)), tk::IsLeadByte),
              Cp932(u8"時刻表"));
}

}  // namespace
