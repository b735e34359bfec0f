// The Windows safe save, run on Linux against a fake of its system calls:
// a folder in memory, every call recorded in its order with the file it
// touches ("file" for the handle of the temporary file).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Win32FileCalls.h"

namespace {

// Names as the records show them: the part after the last separator, in
// ASCII as all of the test's names are.
std::string Leaf(const std::wstring& path)
{
    const auto slash = path.find_last_of(L'\\');
    std::string leaf;
    for (const wchar_t c : path.substr(slash == std::wstring::npos ? 0 : slash + 1))
        leaf += static_cast<char>(c);
    return leaf;
}

std::string Disposition(DWORD disposition)
{
    switch (disposition) {
    case CREATE_NEW: return "create-new";
    case CREATE_ALWAYS: return "create-always";
    case OPEN_EXISTING: return "open-existing";
    case OPEN_ALWAYS: return "open-always";
    case TRUNCATE_EXISTING: return "truncate-existing";
    default: return "disposition-" + std::to_string(disposition);
    }
}

// Each flag brings its own leading space, so the text can be added straight to the move's record,
// and no flags add nothing. Any further bit shows as "other" and breaks the comparison.
std::string MoveFlags(DWORD flags)
{
    std::string text;
    if ((flags & MOVEFILE_REPLACE_EXISTING) != 0) text += " replace-existing";
    if ((flags & MOVEFILE_WRITE_THROUGH) != 0) text += " write-through";
    if ((flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) != 0) text += " other";
    return text;
}

// Which call the fake fails, and with what.
enum class EFault { None, Create, Write, Flush, Close, Move };

struct TOpenFile {
    std::wstring Name;
};

// A folder of files by name, and the one handle the save may hold.
class TFakeFolder {
public:
    // Fills the program's one table of calls with lambdas that hold this object's address. So one
    // folder can be in use at a time, it must outlive the save, and it cannot be copied.
    TFakeFolder()
    {
        tk::win32::TFileCalls& calls = tk::win32::FileCalls();
        calls.CreateFileW = [this](const wchar_t* name, DWORD access, DWORD share, DWORD disposition,
                                   DWORD) -> HANDLE {
            // Looked up before anything is added: Files[name] below creates the entry.
            const bool exists = Files.count(name) != 0;
            std::string record = Disposition(disposition) + " " + Leaf(name);
            // Other access or sharing changes the record, so the comparison of the calls fails.
            if (access != GENERIC_WRITE || share != 0) record += " shared or not for writing";
            if (Fault == EFault::Create) return Failed(record, ERROR_ACCESS_DENIED);
            if ((disposition == CREATE_NEW && exists) || (disposition == OPEN_EXISTING && !exists) ||
                (disposition == TRUNCATE_EXISTING && !exists)) {
                // One test picks the right error: create-new gets here with the file there, the
                // other two with it missing.
                return Failed(record, exists ? ERROR_FILE_EXISTS : ERROR_FILE_NOT_FOUND);
            }
            Calls.push_back(record);
            // Create-new, create-always and truncate-existing start empty; the two open modes keep
            // the content. The next line adds the entry where open-always found none.
            if (disposition != OPEN_ALWAYS && disposition != OPEN_EXISTING) Files[name].clear();
            Files[name];
            Open = TOpenFile{name};
            // Success sets the last error too, as Windows does when create-always or open-always
            // finds the file there.
            LastError = exists ? ERROR_ALREADY_EXISTS : 0;
            return kHandle;
        };
        calls.WriteFile = [this](HANDLE file, const void* data, DWORD size, DWORD* wrote) -> BOOL {
            // Recorded before the outcome is known, so that a failed write is in the list as well.
            // The count starts at 0 and is set to the size only once the bytes are stored.
            Calls.push_back("write " + Of(file) + " " + std::to_string(size));
            *wrote = 0;
            if (Fault == EFault::Write) return FailedCall(ERROR_WRITE_FAULT);
            // A file whose handle is closed takes no write.
            if (file != kHandle || !Open) return FailedCall(ERROR_ACCESS_DENIED);
            Files[Open->Name].append(static_cast<const char*>(data), size);
            *wrote = size;
            return 1;
        };
        calls.FlushFileBuffers = [this](HANDLE file) -> BOOL {
            Calls.push_back("flush " + Of(file));
            if (Fault == EFault::Flush) return FailedCall(ERROR_WRITE_FAULT);
            return file == kHandle && Open ? 1 : FailedCall(ERROR_ACCESS_DENIED);
        };
        calls.CloseHandle = [this](HANDLE handle) -> BOOL {
            // Recorded while the handle is still open, or Of would call it unknown.
            Calls.push_back("close " + Of(handle));
            if (handle != kHandle || !Open) return FailedCall(ERROR_ACCESS_DENIED);
            // The handle is gone even when the close then reports a failure. A second close would
            // be recorded with an unknown handle and fail the comparison.
            Open.reset();
            return Fault == EFault::Close ? FailedCall(ERROR_WRITE_FAULT) : 1;
        };
        calls.MoveFileExW = [this](const wchar_t* from, const wchar_t* to, DWORD flags) -> BOOL {
            Calls.push_back("move " + Leaf(from) + " " + Leaf(to) + MoveFlags(flags));
            if (Fault == EFault::Move) return FailedCall(ERROR_ACCESS_DENIED);
            if (Files.count(from) == 0) return FailedCall(ERROR_FILE_NOT_FOUND);
            if (Files.count(to) != 0 && (flags & MOVEFILE_REPLACE_EXISTING) == 0) {
                return FailedCall(ERROR_ALREADY_EXISTS);
            }
            Files[to] = Files[from];
            Files.erase(from);
            return 1;
        };
        calls.DeleteFileW = [this](const wchar_t* name) -> BOOL {
            Calls.push_back("delete " + Leaf(name));
            return Files.erase(name) != 0 ? 1 : FailedCall(ERROR_FILE_NOT_FOUND);
        };
        calls.GetLastError = [this] { return LastError; };
        // Predictable names: every byte of the random part the number of
        // the name, 00 for the first name asked for, 01 for the next.
        calls.Random = [this](unsigned char* into, std::size_t size) {
            std::memset(into, NamesAsked++, size);
        };
    }
    // Takes the lambdas out of the table, which would otherwise keep the address of a folder that
    // is gone.
    ~TFakeFolder() { tk::win32::FileCalls() = {}; }
    TFakeFolder(const TFakeFolder&) = delete;
    TFakeFolder& operator=(const TFakeFolder&) = delete;

    void Save() const { tk::win32::SaveThroughTemporary(kFile, kNew); }
    // The temporary name asked for `n`-th, from 0.
    static std::string Temporary(int n)
    {
        // Eight bytes of the value n in hex, two digits each: 1 gives 01 eight times, 26 gives 1a.
        // This matches Random for n up to 255, after which its one-byte counter wraps round to 00.
        std::string name = "dorvin.ini.";
        for (int i = 0; i < 8; ++i) name += (n < 16 ? "0" : "") + ToHex(n);
        return name + "~";
    }
    static std::wstring InFolder(const std::string& leaf)
    {
        // Widens character by character, which is right for ASCII names. The result is a full
        // path, as the keys of Files are.
        return L"C:\\dorvin\\" + std::wstring(leaf.begin(), leaf.end());
    }
    [[nodiscard]] std::map<std::string, std::string> Folder() const
    {
        std::map<std::string, std::string> folder;
        // The folder part is dropped, so files of the same name in two folders would become one
        // entry; the tests keep to one folder.
        for (const auto& [name, content] : Files) folder[Leaf(name)] = content;
        return folder;
    }

    static inline const std::wstring kFile = L"C:\\dorvin\\dorvin.ini";
    // 5 + 5 + 4 = 14 bytes, the number in the expected "write file 14"; a change of length here
    // has to be made there too.
    static constexpr const char* kNew = "202\r\n171\r\n-1\r\n";

    std::map<std::wstring, std::string> Files;
    std::vector<std::string> Calls;
    // Set by a test before Save. The one call fails and the others go on working, so the save's
    // clean-up is played out.
    EFault Fault = EFault::None;
    // Set from a successful CreateFileW until CloseHandle; empty means that no handle is held.
    std::optional<TOpenFile> Open;

private:
    static std::string ToHex(int n)
    {
        constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        // Digits come out lowest first and go in at the front: 26 gives "a", then "1a". The loop
        // runs once for 0, giving "0" rather than nothing.
        do {
            hex.insert(hex.begin(), kDigits[n % 16]);
            n /= 16;
        } while (n > 0);
        return hex;
    }
    [[nodiscard]] std::string Of(HANDLE handle) const
    {
        return handle == kHandle && Open ? "file" : "unknown handle";
    }
    // Records as well as fails, since CreateFileW's record depends on the outcome; the other calls
    // have recorded themselves by the time they use FailedCall.
    HANDLE Failed(const std::string& record, DWORD error)
    {
        Calls.push_back(record + " failed");
        LastError = error;
        return INVALID_HANDLE_VALUE;
    }
    BOOL FailedCall(DWORD error)
    {
        LastError = error;
        return 0;
    }

    // A made-up value that is neither null nor INVALID_HANDLE_VALUE; the fake compares it and does
    // not follow it.
    static inline const HANDLE kHandle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x40));
    DWORD LastError = 0;
    unsigned char NamesAsked = 0;
};

TEST(Win32SaveOrderTest, CreatesANewFileWritesFlushesClosesThenRenamesWrittenThrough)
{
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "over an old file" : "the first save");
        TFakeFolder folder;
        if (existed) folder.Files[TFakeFolder::kFile] = "old\r\n";
        folder.Save();
        const std::string temp = TFakeFolder::Temporary(0);
        EXPECT_EQ(temp, "dorvin.ini.0000000000000000~");
        // The whole list is compared, so an added, missing or reordered call fails. The flush has
        // to come before the rename: otherwise the name dorvin.ini could pass to content not yet
        // on the disk.
        EXPECT_EQ(folder.Calls,
                  (std::vector<std::string>{"create-new " + temp, "write file 14", "flush file", "close file",
                                            "move " + temp + " dorvin.ini replace-existing write-through"}));
        EXPECT_EQ(folder.Folder(), (std::map<std::string, std::string>{{"dorvin.ini", TFakeFolder::kNew}}));
    }
}

TEST(Win32SaveOrderTest, ANameTakenAlreadyIsLeftAloneAndTheNextIsFresh)
{
    TFakeFolder folder;
    folder.Files[TFakeFolder::kFile] = "old\r\n";
    folder.Files[TFakeFolder::InFolder(TFakeFolder::Temporary(0))] = "planted";
    folder.Files[TFakeFolder::InFolder(TFakeFolder::Temporary(1))] = "planted too";
    folder.Save();
    // Two names are taken, so the third is used. Create-new leaves the planted files as they are;
    // create-always would have emptied the first.
    const std::string temp = TFakeFolder::Temporary(2);
    EXPECT_EQ(folder.Calls,
              (std::vector<std::string>{"create-new " + TFakeFolder::Temporary(0) + " failed",
                                        "create-new " + TFakeFolder::Temporary(1) + " failed",
                                        "create-new " + temp, "write file 14", "flush file", "close file",
                                        "move " + temp + " dorvin.ini replace-existing write-through"}));
    EXPECT_EQ(folder.Folder(),
              (std::map<std::string, std::string>{{"dorvin.ini", TFakeFolder::kNew},
                                                  {TFakeFolder::Temporary(0), "planted"},
                                                  {TFakeFolder::Temporary(1), "planted too"}}));
}

TEST(Win32SaveOrderTest, EveryNameTakenEndsTheSaveAfterEightFreshNames)
{
    TFakeFolder folder;
    folder.Files[TFakeFolder::kFile] = "old\r\n";
    std::vector<std::string> expected;
    for (int n = 0; n < 8; ++n) {
        folder.Files[TFakeFolder::InFolder(TFakeFolder::Temporary(n))] = "planted";
        expected.push_back("create-new " + TFakeFolder::Temporary(n) + " failed");
    }
    // Holds the old file and the eight planted ones: the save may neither change them nor delete a
    // file it did not create.
    const auto planted = folder.Files;
    try {
        folder.Save();
        ADD_FAILURE() << "saved with every name taken";
    } catch (const tk::win32::TSaveFailure& failure) {
        EXPECT_STREQ(failure.What, "Cannot create file");
        EXPECT_EQ(failure.Error, ERROR_FILE_EXISTS);
    }
    EXPECT_EQ(folder.Calls, expected);
    EXPECT_EQ(folder.Files, planted);
}

struct FailureCase {
    const char* Name;
    EFault Fault;
    // The calls after the temporary file's creation.
    std::vector<std::string> Calls;
    const char* What;
    DWORD Error;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.Name; }

class Win32SaveFailureTest : public testing::TestWithParam<FailureCase> {};

// A failed step renames nothing, closes the handle and deletes the
// temporary file: the old file stays as it was, and nothing is left beside it.
TEST_P(Win32SaveFailureTest, LeavesTheOldFileAndNoTemporaryFile)
{
    const FailureCase& c = GetParam();
    TFakeFolder folder;
    folder.Files[TFakeFolder::kFile] = "old\r\n";
    folder.Fault = c.Fault;
    std::vector<std::string> expected;
    const std::string temp = TFakeFolder::Temporary(0);
    // A refused creation leaves nothing to close or delete, so its row has no further calls.
    expected.push_back("create-new " + temp + (c.Fault == EFault::Create ? " failed" : ""));
    // A bare "delete" in a row gets the temporary file's name here.
    for (const std::string& call : c.Calls) expected.push_back(call == "delete" ? "delete " + temp : call);
    try {
        folder.Save();
        ADD_FAILURE() << "the save did not fail";
    } catch (const tk::win32::TSaveFailure& failure) {
        EXPECT_STREQ(failure.What, c.What);
        EXPECT_EQ(failure.Error, c.Error);
    }
    EXPECT_EQ(folder.Calls, expected);
    EXPECT_FALSE(folder.Open) << "the temporary file's handle is left open";
    EXPECT_EQ(folder.Folder(), (std::map<std::string, std::string>{{"dorvin.ini", "old\r\n"}}));
}

// The same as in a save that succeeds, since a move is recorded before it fails.
const std::string kMove = "move " + TFakeFolder::Temporary(0) + " dorvin.ini replace-existing write-through";

// Each row runs the normal order up to the step that fails, then cleans up what was created. The
// handle is closed before the delete because Windows refuses to delete a file that is open without
// sharing. After a failed close the handle is not closed again.
INSTANTIATE_TEST_SUITE_P(Rows, Win32SaveFailureTest,
                         testing::Values(
                             // Refused for another reason than a name taken: not tried again.
                             FailureCase{
                                 "Create", EFault::Create, {}, "Cannot create file", ERROR_ACCESS_DENIED},
                             FailureCase{"Write",
                                         EFault::Write,
                                         {"write file 14", "close file", "delete"},
                                         "Cannot write file",
                                         ERROR_WRITE_FAULT},
                             FailureCase{"Flush",
                                         EFault::Flush,
                                         {"write file 14", "flush file", "close file", "delete"},
                                         "Cannot write file",
                                         ERROR_WRITE_FAULT},
                             FailureCase{"Close",
                                         EFault::Close,
                                         {"write file 14", "flush file", "close file", "delete"},
                                         "Cannot write file",
                                         ERROR_WRITE_FAULT},
                             FailureCase{"Move",
                                         EFault::Move,
                                         {"write file 14", "flush file", "close file", kMove, "delete"},
                                         "Cannot replace file",
                                         ERROR_ACCESS_DENIED}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

// On Linux the save is compiled for these tests alone: its calls are the fake's.
tk::win32::TFileCalls& tk::win32::FileCalls()
{
    // Created at the first call and shared from then on, so the save finds the lambdas that
    // TFakeFolder put in. The folder's destructor empties the table again.
    static TFileCalls calls;
    return calls;
}
