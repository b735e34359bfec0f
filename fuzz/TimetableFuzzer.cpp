// Any bytes as dorvin.txt: loading and searching must stay in bounds, end,
// and agree with the step-by-step search wherever that one is quick; the
// search over days must end in bounds.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "Cp932Text.h"
#include "Holidays.h"
#include "LiteralSearch.h"
#include "Search.h"
#include "Timetable.h"

namespace {

bool Same(const DepartureResult& a, const DepartureResult& b)
{
    return a.Found == b.Found && (!a.Found || (a.Hour == b.Hour && a.MinuteToken == b.MinuteToken &&
                                               a.MinutesLeft == b.MinutesLeft));
}

// The step-by-step search looks each hour's header up afresh, a pass over
// the tokens per hour walked, and it walks until the departure is reached:
// two days at most, plus an hour for every 60 minutes by which the smallest
// minute value falls short of the target. Its cost in token visits, about.
std::int64_t ModelCost(int tokenCount, std::int64_t target, std::int64_t smallestValue)
{
    const std::int64_t hours = 3 * 24 + std::max<std::int64_t>(0, target - smallestValue) / 60;
    return hours * (tokenCount + 16);  // with the header's name made for each hour
}

// Token visits of the step-by-step search spent on one input at most: the
// search is compared at as many start times as fit, spread over the day.
constexpr std::int64_t kModelBudget = 50000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TimetableTokens = std::make_unique<TTokenList>();
    TTimetableHost host;
    host.ShowMessage = [](const std::string&) {};
    host.ShowMessageWithPath = [](const std::string&, const std::string&) {};
    host.RequestEnd = [] {};
    host.IsLeadByte = tk::IsCp932LeadByte;
    host.ProgramFolder = "/fuzz/";
    host.FileExists = [](const std::string&) { return true; };
    host.ReadWholeFile = [&bytes](const std::string&) { return bytes; };
    WalkMinutes = 0;
    if (LoadTimetable(host)) {
        // Far below zero, walking times and minutes (hex patterns such as
        // $80000000) make the step-by-step search walk up to them hour by hour.
        bool modelIsQuick = WalkMinutes >= -100000 && WalkMinutes <= 100000;
        std::int64_t smallestValue = std::numeric_limits<std::int32_t>::max();
        for (const std::string& token : TimetableTokens->Items()) {
            const TIntegerParse parsed = ParseInteger(token);
            if (!parsed.Succeeded) continue;
            if (parsed.Value < -100000) modelIsQuick = false;
            smallestValue = std::min<std::int64_t>(smallestValue, parsed.Value);
        }
        // The costliest start time decides how many of them the budget allows.
        const std::int64_t cost =
            ModelCost(TimetableTokens->Count(), 23 * 60 + 59 + std::int64_t{WalkMinutes}, smallestValue);
        const int compared =
            modelIsQuick ? static_cast<int>(std::min<std::int64_t>(24, kModelBudget / cost)) : 0;
        // Every stride-th hour from a start hour that varies with the input.
        const int stride = compared > 0 ? 24 / compared : 24;
        const int firstCompared = static_cast<int>(size % 24);
        for (int hour = 0; hour < 24; hour += 1) {
            const int minute = (hour * 7 + static_cast<int>(size)) % 60;
            const DepartureResult fast = FindNextDeparture(*TimetableTokens, WalkMinutes, hour, minute);
            if (fast.Found && fast.MinutesLeft < 0) std::abort();
            const int sinceFirst = (hour - firstCompared + 24) % 24;
            const bool isCompared = sinceFirst % stride == 0 && sinceFirst / stride < compared;
            if (isCompared &&
                !Same(fast, LiteralFindNextDeparture(*TimetableTokens, WalkMinutes, hour, minute))) {
                std::abort();
            }
        }
        // Over the days, the file as the table of every kind of day, from a
        // date the input chooses: it ends, in bounds, whatever the walk.
        TDayTables days;
        days.Tokens = {TimetableTokens.get(), TimetableTokens.get(), TimetableTokens.get()};
        days.WalkMinutes = {WalkMinutes, WalkMinutes, WalkMinutes};
        const TCivilDate date =
            DateOfDayNumber(DayNumber({2000, 1, 1}) + static_cast<std::int64_t>(size % 40000));
        for (int hour = 0; hour < 24; hour += 5) {
            const DepartureResult result = FindNextDeparture(days, date, hour, static_cast<int>(size % 60));
            if (result.Found && (result.MinutesLeft < 0 || result.Hour < 0 || result.Hour > 23)) std::abort();
        }
    }
    TimetableText = std::make_shared<const std::string>();  // no buffer carried into the next input, which
                                                            // the leak check would chase
    TimetableTokens.reset();
    return 0;
}
