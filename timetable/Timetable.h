#pragma once

// The timetable files "dorvin.txt" and, where they exist, "dorvin-sat.txt"
// and "dorvin-hol.txt": reading, checking, cutting into tokens, and the
// walking time. Free of window code: what it needs of the program
// around it is lent through TTimetableHost.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ServiceDays.h"
#include "TokenList.h"

inline constexpr char kTimetableFileName[] = "dorvin.txt";
inline constexpr char kSaturdayFileName[] = "dorvin-sat.txt";
inline constexpr char kHolidayFileName[] = "dorvin-hol.txt";

// Shared by the start-up, the ticks and the close of the window.
extern std::unique_ptr<TTokenList> TimetableTokens;  // created by start-up, released on close
// The file's lines, each followed by CR LF; shared with the tokens, never null.
extern std::shared_ptr<const std::string> TimetableText;
extern std::int32_t WalkMinutes;  // 0 unless the timetable sets it

// One of the optional tables, read whole by start-up like dorvin.txt.
struct TTimetable {
    TTokenList Tokens;
    std::int32_t WalkMinutes = 0;
};
// Set by start-up where their files exist, for the rest of the run.
extern std::optional<TTimetable> SaturdayTimetable;
extern std::optional<TTimetable> HolidayTimetable;

// The tables start-up read, for the search; TimetableTokens must exist.
TDayTables LoadedDayTables();

// The integer rule used for minute tokens, walking tokens and the settings
// file. On failure `Value` is what the digits accepted so far gave.
struct TIntegerParse {
    bool Succeeded = false;
    std::int32_t Value = 0;
};
TIntegerParse ParseInteger(std::string_view text);

// Cuts text into lines at CR LF, a lone CR or a lone LF; a zero byte ends
// the text, and a terminator at the very end adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Replaces `tokens` with the tokens of a copy of `text`, by the comma-text
// rule (TTokenCursor).
void SplitTokens(std::string_view text, TTokenList& tokens);

// What LoadTimetable borrows from the program around it.
struct TTimetableHost {
    std::function<void(const std::string& text)> ShowMessage;  // modal, waits
    // The same with a native path after the text, which the message shows
    // as the system names it.
    std::function<void(const std::string& text, const std::string& nativePath)> ShowMessageWithPath;
    std::function<void()> RequestEnd;
    std::function<bool(unsigned char byte)> IsLeadByte;
    std::string ProgramFolder;  // native path, ending in its separator
    // True for an existing file that is not a directory.
    std::function<bool(const std::string& path)> FileExists;
    // The whole file; throws an exception naming the file and the reason.
    std::function<std::string(const std::string& path)> ReadWholeFile;
};

// Reads and checks the timetable into TimetableTokens (which must exist),
// TimetableText and WalkMinutes, all three set together once the whole file
// is read. Returns false when the file is in UTF-16 or the text holds a
// double-byte character; start-up then stops where it is. A file too large
// for the memory there is raises ETimetableTooLarge and changes nothing, as
// does a file that cannot be read.
bool LoadTimetable(const TTimetableHost& host);

// The same for dorvin.txt, then for each of dorvin-sat.txt and
// dorvin-hol.txt that exists, by the same checks and boxes; a box about one
// of those names its file. The tables in use change only once every file is
// read and passes: a file refused (false, whichever file) or an error raised
// leaves them all as they were, and sets `refused` to the name of the file
// that stopped it (the one being read or checked then).
bool LoadTimetables(const TTimetableHost& host, std::string& refused);
bool LoadTimetables(const TTimetableHost& host);

class ETimetableTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
