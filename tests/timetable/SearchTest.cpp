/*
 * Checks the search for the next departure in three ways. A table gives hand-worked results,
 * random timetables are searched by both the real search and a slow step-by-step model whose
 * answers must agree, and the blocks noted in the token list are compared with what its tokens
 * say. Timetables are written as lines and go through the real splitting, so the search sees lists
 * as loading would make them. The random part is driven by seeds, and a difference is reported
 * with its seed and timetable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "LiteralSearch.h"
#include "Search.h"
#include "Timetable.h"

namespace {

// Adds CR LF to every line and splits the whole, so quotes, blanks and empty tokens in a line
// follow the usual rules.
TTokenList TokensOf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    TTokenList tokens;
    SplitTokens(text, tokens);
    return tokens;
}

// Results are compared through this text, which makes failures readable. Without a departure the
// other fields do not matter, so they are left out.
std::string Describe(const DepartureResult& r)
{
    if (!r.Found) return "not found";
    return "hour " + std::to_string(r.Hour) + ", token «" + r.MinuteToken + "», L " +
           std::to_string(r.MinutesLeft);
}

struct SearchCase {
    const char* Name;
    std::vector<std::string> Lines;
    int Hour, Minute;
    std::int32_t Walk;
    DepartureResult Expected;
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.Name; }

const DepartureResult kNotFound{};
DepartureResult Dep(int hour, const char* token, std::int32_t left) { return {true, hour, token, left}; }

// Departures at 7:05, 7:20, 7:41, 8:00 and 8:30. The "+5" does not set the walk here, since each
// case passes its own.
const std::vector<std::string> kSample = {"+5", "*7,05,20,41", "*8,00,30"};

// Expected minutes count from the start time plus the walk. For the sample, 8:40 and 5 make 8:45,
// and 7:05 tomorrow is 1440 - 100 = 1340 minutes on. The first fitting token in file order wins,
// so "*7,30,10" at 7:05 gives 30, not 10. Minutes may leave the hour: 7 with 75 means 8:15, 70
// minutes after 7:05. A walk of 99999999 from 8:40 ends at 19:19 some day, 706 minutes before
// 7:05.
const SearchCase kCases[] = {
    {"NextHour", kSample, 7, 40, 5, Dep(8, "00", 15)},
    {"LeaveThisMinute", kSample, 7, 36, 5, Dep(7, "41", 0)},
    {"TomorrowThroughHourlessHours", kSample, 8, 40, 5, Dep(7, "05", 1340)},
    {"AcrossMidnight", {"*23,30", "*0,10"}, 23, 50, 0, Dep(0, "10", 20)},
    {"HourBeforeStartHasNoHeader", {"*6,30"}, 6, 50, 0, kNotFound},
    {"EmptyBlockBeforeStartLoopsToTomorrow", {"*5", "*6,30"}, 6, 50, 0, Dep(6, "30", 1420)},
    {"FileOrderWins", {"*7,30,10"}, 7, 5, 0, Dep(7, "30", 25)},
    {"LeadingZeroHeaderIsNoHeader", {"*07,30"}, 7, 5, 0, kNotFound},
    {"MinuteAboveSixty", {"*7,75"}, 7, 5, 0, Dep(7, "75", 70)},
    {"NegativeMinute", {"*7,-5"}, 6, 50, 0, Dep(7, "-5", 5)},
    {"HexMinute", {"*7,$1E"}, 7, 5, 0, Dep(7, "$1E", 25)},
    {"EmptyTokenEndsBlock", {"*7,,30"}, 7, 5, 0, kNotFound},
    {"SecondEqualHeaderNeverReached", {"*7,10", "*7,30"}, 7, 20, 0, kNotFound},
    {"WalkingTokenCountsAsMinute", {"*7,10", "+50"}, 6, 25, 50, Dep(7, "+50", 35)},
    {"ExactlyNow", {"*7,05"}, 7, 5, 0, Dep(7, "05", 0)},
    {"OneMinuteLate", {"*7,05"}, 7, 6, 0, kNotFound},
    {"HeaderlessStartScansHeadOfList", {"+5", "*6"}, 7, 30, 5, Dep(7, "+5", 1410)},
    {"DryCountSingleHeader", {"*6"}, 7, 30, 0, kNotFound},
    {"DryCountThreeHeaders", {"*6", "*7", "*8"}, 9, 30, 0, kNotFound},
    {"DryCountEveryHeader",
     {"*0",  "*1",  "*2",  "*3",  "*4",  "*5",  "*6",  "*7",  "*8",  "*9",  "*10", "*11",
      "*12", "*13", "*14", "*15", "*16", "*17", "*18", "*19", "*20", "*21", "*22", "*23"},
     13,
     0,
     0,
     kNotFound},
    {"NoLines", {}, 12, 0, 5, kNotFound},
    {"BeforeMidnight", {"*23,50", "*0,05"}, 23, 59, 0, Dep(0, "05", 6)},
    {"AtMidnight", {"*23,50", "*0,05"}, 0, 0, 0, Dep(0, "05", 5)},
    {"HeaderMatchIgnoresOtherText", {"Bus 7", "*7,05"}, 7, 0, 0, Dep(7, "05", 5)},
    // A long walk: days ahead, found by the daily repetition.
    {"WalkOfManyDays", kSample, 8, 40, 99999999, Dep(7, "05", 706)},
    {"WalkOfManyDaysBackThroughHourlessStart", kSample, 7, 40, 99999999, kNotFound},
    // Sums beyond 32 bits are never reached, and nothing wraps.
    {"TargetBeyond32Bits", kSample, 23, 59, 2147483647, kNotFound},
    {"MinuteBeyondTimeRange", {"*7,2147483647"}, 7, 0, 0, kNotFound},
    {"MinuteJustInRange", {"*0,2147483647"}, 0, 0, 0, Dep(0, "2147483647", 2147483647)},
    {"NegativeWalkOverflowsMinutesLeft", {"*7,05"}, 7, 0, -2147483647 - 1, kNotFound},
    {"NegativeWalkInRange", {"*0,-2147483648"}, 0, 0, -2147483647 - 1, Dep(0, "-2147483648", 0)},
};

class SearchTableTest : public testing::TestWithParam<SearchCase> {};

TEST_P(SearchTableTest, FindsTheExpectedDeparture)
{
    const SearchCase& c = GetParam();
    const TTokenList tokens = TokensOf(c.Lines);
    const DepartureResult got = FindNextDeparture(tokens, c.Walk, c.Hour, c.Minute);
    EXPECT_EQ(Describe(got), Describe(c.Expected));
    // The model has to meet the table as well. When both checks fail, the row is the likelier
    // culprit; when this one passes, the search is.
    const DepartureResult model = LiteralFindNextDeparture(tokens, c.Walk, c.Hour, c.Minute);
    EXPECT_EQ(Describe(model), Describe(c.Expected)) << "the step-by-step model disagrees";
}

INSTANTIATE_TEST_SUITE_P(Rows, SearchTableTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SearchTest, DoesNotChangeTheTokens)
{
    const TTokenList tokens = TokensOf(kSample);
    const auto before = tokens.Items();  // NOLINT(performance-unnecessary-copy-initialization): a snapshot
    (void)FindNextDeparture(tokens, 5, 7, 40);
    EXPECT_EQ(tokens.Items(), before);
}

// Timetables of every awkward shape, against the step-by-step model.
class RandomTimetable {
public:
    // Near the limit every minute value and the walk lie close to 2^31, so
    // that the step-by-step model soon runs out of reachable times.
    RandomTimetable(std::uint32_t seed, bool nearLimit) : FRandom(seed), FNearLimit(nearLimit) {}

    // Builds a timetable of up to 30 hour lines, so headers often repeat or are missing. Near the
    // limit there are no free or walking lines, because a small "+" token would count as a minute
    // far below the limit.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        if (!FNearLimit && Chance(30))
            lines.push_back(Chance(50) ? "+" + std::to_string(Pick(0, 30)) : "Bus 12");
        const int hourLines = Pick(0, 30);
        for (int i = 0; i < hourLines; ++i) {
            std::string line = Header();
            const int minutes = Pick(0, 6);
            // An empty minute leaves two commas in a row, or a comma at the end of the line.
            for (int m = 0; m < minutes; ++m) (line += ',') += Minute();
            lines.push_back(line);
            if (!FNearLimit && Chance(10)) lines.push_back("+" + std::to_string(Pick(0, 90)));
        }
        // The first line keeps its place and the others change order. An empty list needs the 0,
        // as one step past its beginning would lie outside it.
        std::shuffle(lines.begin() + (lines.empty() ? 0 : 1), lines.end(), FRandom);
        return lines;
    }

    // Walks whose step-by-step search stays short enough for the model.
    std::int32_t Walk()
    {
        // Cases 3 and 4 share the default, so two walks in five may last up to 40 days.
        switch (Pick(0, 4)) {
        case 0: return 0;
        case 1: return Pick(0, 120);
        case 2: return Pick(0, 1440 * 3);
        default: return Pick(0, 1440 * 40);
        }
    }

    // All random choices but the shuffle come through here. The standard does not fix how the
    // distribution uses the generator, so a seed gives the same timetable just with the same
    // standard library.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }

private:
    bool Chance(int percent) { return Pick(0, 99) < percent; }

    std::string Header()
    {
        if (Chance(5)) return "*0" + std::to_string(Pick(0, 9));  // never a header
        // No hour of the day is 24, so the search never asks for this header and its minutes are
        // out of reach.
        if (Chance(3)) return "*24";
        return "*" + std::to_string(Pick(0, 23));
    }

    std::string Minute()
    {
        if (FNearLimit) {
            return Chance(10) ? "" : std::to_string(2147483647 - Pick(0, 100000));
        }
        // Cases 8 to 11 fall to the default, so a third of the tokens are ordinary minutes. The
        // empty token and "x" do not convert and end a block early.
        switch (Pick(0, 11)) {
        case 0: return "";
        case 1: return "-" + std::to_string(Pick(0, 2000));
        case 2: return "$" + Hex(Pick(0, 200));
        case 3: return std::to_string(Pick(60, 5000));
        case 4: return std::to_string(2147483647 - Pick(0, 200000));
        case 5: return "x";
        case 6: return "+" + std::to_string(Pick(0, 59));
        // Hex does not pad: 240 gives "$FFFFFFF0", which is -16, but 5 gives "$FFFFFF5" with seven
        // digits, a large positive number. The case thus yields both kinds.
        case 7: return "$FFFFFF" + Hex(Pick(0, 255));
        default: return (Chance(50) ? "0" : "") + std::to_string(Pick(0, 59));
        }
    }

    static std::string Hex(int v)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(v));
        return buffer;
    }

    std::mt19937 FRandom;
    bool FNearLimit;
};

// Tells the callers whether the random timetables gave enough of both outcomes to mean anything.
struct DifferentialRun {
    int Compared = 0;
    int Found = 0;
};

// Compares the real search with the model on `seeds` timetables; the walk
// comes from `walk`, the start minutes are random, every start hour is tried.
template <class Walk>
DifferentialRun CompareWithModel(std::uint32_t firstSeed, int seeds, bool nearLimit, Walk walkOf)
{
    DifferentialRun run;
    for (std::uint32_t seed = firstSeed; seed < firstSeed + static_cast<std::uint32_t>(seeds); ++seed) {
        // A generator for each seed alone, so a reported seed can be rerun without those before
        // it. Lines, walk and minutes are drawn in this order, and changing the order changes
        // every case.
        RandomTimetable gen(seed, nearLimit);
        const auto lines = gen.Lines();
        const TTokenList tokens = TokensOf(lines);
        const std::int32_t walk = walkOf(gen);
        for (int hour = 0; hour < 24; ++hour) {
            const int minute = gen.Pick(0, 59);
            const DepartureResult fast = FindNextDeparture(tokens, walk, hour, minute);
            const DepartureResult model = LiteralFindNextDeparture(tokens, walk, hour, minute);
            ++run.Compared;
            run.Found += fast.Found ? 1 : 0;
            if (Describe(fast) != Describe(model)) {
                std::string text;
                for (const auto& l : lines) text += "«" + l + "» ";
                ADD_FAILURE() << "seed " << seed << ", " << hour << ":" << minute << ", walk " << walk
                              << "\n  timetable " << text << "\n  fast:  " << Describe(fast)
                              << "\n  model: " << Describe(model);
                // One difference is enough: the remaining hours and seeds would mostly repeat it.
                // The counts are then incomplete, so the caller's check of them may fail as well.
                return run;
            }
        }
    }
    return run;
}

TEST(SearchDifferentialTest, AgreesWithTheModelOnOrdinaryTimetables)
{
    const auto run = CompareWithModel(1, 1500, false, [](RandomTimetable& g) { return g.Walk(); });
    // The generator must give both outcomes plentifully, or it tests little.
    EXPECT_GT(run.Found, run.Compared / 5);
    // 1500 timetables with 24 hours each make 36000 searches, of which more than 7200 and fewer
    // than 34200 must find a departure.
    EXPECT_LT(run.Found, run.Compared * 19 / 20);
}

TEST(SearchDifferentialTest, AgreesWithTheModelOnWalksOfManyDays)
{
    // These walks last about 69 to 694 days. The model takes them step by step, hence just 40
    // timetables.
    const auto run =
        CompareWithModel(5001, 40, false, [](RandomTimetable& g) { return g.Pick(100'000, 1'000'000); });
    EXPECT_GT(run.Found, run.Compared / 10);
}

TEST(SearchDifferentialTest, AgreesWithTheModelNearThe32BitLimit)
{
    // Walk and minutes both lie close to 2147483647, so sums with the time of day can pass 32
    // bits. Some searches must then end without a departure, which the second check below demands.
    const auto run =
        CompareWithModel(9001, 300, true, [](RandomTimetable& g) { return 2147483647 - g.Pick(0, 200000); });
    EXPECT_GT(run.Found, run.Compared / 20);
    EXPECT_LT(run.Found, run.Compared);
}

// What the list notes of its blocks when it is made is what the rule reads
// off the tokens: the first header of each hour, and the run after it that
// converts (at the head of the list for the head block).
TEST(TokenListBlocksTest, AgreeWithTheHeadersAndRunsOfTheTokens)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        RandomTimetable gen(seed, seed % 3 == 0);
        const TTokenList tokens = TokensOf(gen.Lines());
        const std::vector<std::string> items = tokens.Items();
        ASSERT_EQ(tokens.Count(), static_cast<int>(items.size()));
        // The hours come first and the head block last. The head block has no header, so -1 stands
        // for it and its HasHeader must be false.
        for (int block = 0; block <= kHeadBlock; ++block) {
            const int header = block == kHeadBlock ? -1 : LiteralIndexOf(tokens, "*" + std::to_string(block));
            const THourBlock& noted = tokens.Blocks()[static_cast<std::size_t>(block)];
            ASSERT_EQ(noted.HasHeader, header >= 0) << "seed " << seed << ", block " << block;
            if (block != kHeadBlock && header < 0) continue;
            std::vector<std::int32_t> values;
            // The head block starts at the first token, an hour's after its header.
            const std::size_t first = header < 0 ? 0 : static_cast<std::size_t>(header) + 1;
            for (std::size_t i = first; i < items.size(); ++i) {
                const TIntegerParse parsed = ParseInteger(items[i]);
                // A following header such as "*8" does not convert either, so it ends the run just
                // like an empty token.
                if (!parsed.Succeeded) break;
                // Checked before the value is added, when the number of values so far is the
                // position of this token within the block.
                ASSERT_EQ(tokens.BlockToken(block, values.size()), items[i]) << "seed " << seed;
                values.push_back(parsed.Value);
            }
            ASSERT_EQ(noted.Values, values) << "seed " << seed << ", block " << block;
            // A block without values has no largest one, and max_element would return the end,
            // which must not be read.
            if (!values.empty()) {
                EXPECT_EQ(noted.Max, *std::max_element(values.begin(), values.end()));
            }
        }
    }
}

}  // namespace
