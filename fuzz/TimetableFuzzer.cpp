// Any bytes as dorvin.txt: loading and searching must stay in bounds, end,
// and agree with the step-by-step search wherever that one is quick.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "LiteralSearch.h"
#include "Search.h"
#include "Timetable.h"

namespace {

bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

bool Same(const DepartureResult& a, const DepartureResult& b)
{
    return a.Found == b.Found && (!a.Found || (a.Hour == b.Hour && a.MinuteToken == b.MinuteToken &&
                                               a.MinutesLeft == b.MinutesLeft));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TimetableTokens = std::make_unique<TTokenList>();
    TTimetableHost host;
    host.ShowMessage = [](const std::string&) {};
    host.RequestEnd = [] {};
    host.IsLeadByte = IsCp932LeadByte;
    host.ProgramFolder = "/fuzz/";
    host.FileExists = [](const std::string&) { return true; };
    host.ReadWholeFile = [&bytes](const std::string&) { return bytes; };
    WalkMinutes = 0;
    if (LoadTimetable(host)) {
        // The step-by-step walk is slow for long walks, and for minutes far
        // below zero (hex patterns such as $80000000), which it walks up to
        // hour by hour: compare where it is quick.
        bool modelIsQuick = WalkMinutes >= -100000 && WalkMinutes <= 100000 && TimetableTokens->Count() < 400;
        for (const std::string& token : TimetableTokens->Items()) {
            const TIntegerParse parsed = ParseInteger(token);
            if (parsed.Succeeded && parsed.Value < -100000) modelIsQuick = false;
        }
        for (int hour = 0; hour < 24; hour += 1) {
            const int minute = (hour * 7 + static_cast<int>(size)) % 60;
            const DepartureResult fast = FindNextDeparture(*TimetableTokens, WalkMinutes, hour, minute);
            if (fast.Found && fast.MinutesLeft < 0) std::abort();
            if (modelIsQuick &&
                !Same(fast, LiteralFindNextDeparture(*TimetableTokens, WalkMinutes, hour, minute))) {
                std::abort();
            }
        }
    }
    TimetableTokens.reset();
    return 0;
}
