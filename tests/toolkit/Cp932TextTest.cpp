/*
 * Checks how text in code page 932 is cut and converted: a title taken from a file name, the place
 * where a path's folder ends, and paths and messages shown as UTF-8. The first three come as
 * tables, where a row holds the input and the expected result and its name becomes part of the
 * test's name. The closing tests follow a message that carries a path through TBoxText and through
 * an exception, and compare its UTF-8 form with its code page 932 form.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "BoxText.h"
#include "Cp932.h"
#include "Cp932Text.h"
#include "Files.h"
#include "Forms.h"

namespace {

struct TitleCase {
    // Becomes the test's name suffix, so it must be unique in its table and hold only letters,
    // digits and underscores.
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

// "DORVIN.EXE" is cut to "DORVIN", then all but the first letter is lowered: "Dorvin". A small
// first letter is not raised. ア is 0x83 0x41, so lowering byte by byte would take its trail byte
// for "A" and make another character of it.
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
    // The index just behind the last separator, or 0 without one, so the folder keeps its
    // separator: 9 for "C:\Tools\dorvin.exe".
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

// Both steps in a row, as a title is made from a full path. A trail byte taken for a separator in
// the first step would leave only ".exe", and so an empty title.
TEST(FileNameStartTest, TitleOfAProgramInAFolderOfSuchCharacters)
{
    const std::string path = Cp932(u8"C:\\予定表\\時刻表.exe");
    EXPECT_EQ(tk::TitleFromFileName(path.substr(tk::FileNameStart(path, tk::IsLeadByte)), tk::IsLeadByte),
              Cp932(u8"時刻表"));
}

}  // namespace

namespace {

struct ShownPathCase {
    const char* Name;
    std::string Native;
    std::string Shown;  // UTF-8
};

void PrintTo(const ShownPathCase& c, std::ostream* os) { *os << c.Name; }

class ShownPathTest : public testing::TestWithParam<ShownPathCase> {};

TEST_P(ShownPathTest, EveryCharacterAsItIsAndTheRestEscaped)
{
    EXPECT_EQ(tk::ShownPath(GetParam().Native), GetParam().Shown);
}

const ShownPathCase kShownPathCases[] = {
    {"Latin", "/home/u/Zo\xC3\xAB/", "/home/u/Zo\xC3\xAB/"},
    {"Hangul", "/f/\xEB\x8D\xB0\xEC\x9D\xB4\xED\x84\xB0/", "/f/\xEB\x8D\xB0\xEC\x9D\xB4\xED\x84\xB0/"},
    {"BeyondTheBasicPlane", "/f/\xF0\x9F\x93\x85/", "/f/\xF0\x9F\x93\x85/"},
    {"WindowsPath", "C:\\Fahrplan \xC5\x91\\", "C:\\Fahrplan \xC5\x91\\"},
    // A Linux name in Latin-1: the byte is not dropped, nor guessed at.
    {"ByteThatIsNoUtf8", "/f/Zo\xEB/", "/f/Zo\\xEB/"},
    {"CutSequence", "/f/\xE6\x97", "/f/\\xE6\\x97"},
    {"OverlongSlash", "/f/\xC0\xAF/", "/f/\\xC0\\xAF/"},
    // A Windows name with an unpaired surrogate, as the native text carries it.
    {"UnpairedSurrogate", "C:\\a\xED\xA0\x80\\", "C:\\a\\uD800\\"},
    {"LineBreakInAName", "/f/a\nb\r/", "/f/a\\x0Ab\\x0D/"},
    // Each end of each class of control characters, and what lies beside it.
    {"FirstC0Control", "/f/\x01/", "/f/\\x01/"},
    {"LastC0Control", "/f/\x1F/", "/f/\\x1F/"},
    {"SpaceAfterTheC0Controls", "/f/a b/", "/f/a b/"},
    {"TildeBeforeDelete", "/f/~/", "/f/~/"},
    {"Delete", "/f/\x7F/", "/f/\\x7F/"},
    {"FirstC1Control", "/f/\xC2\x80/", "/f/\\u0080/"},
    {"C1Control", "/f/\xC2\x85/", "/f/\\u0085/"},
    {"LastC1Control", "/f/\xC2\x9F/", "/f/\\u009F/"},
    {"NoBreakSpaceAfterTheC1Controls", "/f/\xC2\xA0/", "/f/\xC2\xA0/"},
    {"BeforeTheSurrogates", "C:\\a\xED\x9F\xBF\\", "C:\\a\xED\x9F\xBF\\"},
    {"LastSurrogate", "C:\\a\xED\xBF\xBF\\", "C:\\a\\uDFFF\\"},
    {"AfterTheSurrogates", "C:\\a\xEE\x80\x80\\", "C:\\a\xEE\x80\x80\\"},
    {"Empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Rows, ShownPathTest, testing::ValuesIn(kShownPathCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(BoxTextTest, TheProgramsTextConvertedAndThePathAsTheSystemNamesIt)
{
    const tk::TBoxText text =
        tk::TBoxText(Cp932(u8"開けません: ")).AddPath("/f/\xEB\x8D\xB0\xEC\x9D\xB4\xED\x84\xB0/").Add(" (x)");
    EXPECT_EQ(tk::ShownText(text),
              std::string(reinterpret_cast<const char*>(u8"開けません: /f/데이터/ (x)")));
    EXPECT_EQ(text.Cp932(), Cp932(u8"開けません: /f/???") + "/ (x)");
}

TEST(BoxTextTest, AFileErrorCarriesItsPathToTheBoxAndCodePage932ToWhat)
{
    const tk::EFileError error(tk::TBoxText("Cannot open file: ").AddPath("/f/Zo\xC3\xAB/dorvin.txt"));
    // Seen through the base class, as a general handler sees it: BoxTextOf must still find the
    // full text, while what() has lost the ë.
    const std::exception& plain = error;
    EXPECT_EQ(tk::ShownText(tk::BoxTextOf(plain)), "Cannot open file: /f/Zo\xC3\xAB/dorvin.txt");
    EXPECT_STREQ(plain.what(), "Cannot open file: /f/Zo?/dorvin.txt");
    // Any other exception has only what(), which is read as code page 932.
    EXPECT_EQ(tk::ShownText(tk::BoxTextOf(std::runtime_error(Cp932(u8"壊れた")))),
              "\xE5\xA3\x8A\xE3\x82\x8C\xE3\x81\x9F");
}

}  // namespace
