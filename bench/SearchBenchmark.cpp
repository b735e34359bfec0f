// FindNextDeparture against the step-by-step model, on a realistic and a
// large timetable, at several walking times; and over the days with three
// tables. Prints figures; asserts nothing.

#include <benchmark/benchmark.h>

#include <string>

#include "LiteralSearch.h"
#include "Search.h"
#include "Timetable.h"

namespace {

// About 20 hour lines and 200 tokens: a busy suburban stop; with `every`
// minutes between buses.
TTokenList RealisticTimetable(int every = 6)
{
    std::string text = "Bus 12 to the station\r\n+5\r\n";
    for (int hour = 5; hour <= 23; ++hour) {
        (text += '*') += std::to_string(hour);
        for (int m = 3; m < 60; m += every) (text += ',') += std::to_string(m);
        text += "\r\n";
    }
    TTokenList tokens;
    SplitTokens(text, tokens);
    return tokens;
}

// 24 hours of 400 minute tokens each.
TTokenList LargeTimetable()
{
    std::string text = "Large\r\n";
    for (int hour = 0; hour < 24; ++hour) {
        (text += '*') += std::to_string(hour);
        for (int i = 0; i < 400; ++i) (text += ',') += std::to_string((i * 7) % 60);
        text += "\r\n";
    }
    TTokenList tokens;
    SplitTokens(text, tokens);
    return tokens;
}

template <DepartureResult (*Search)(const TTokenList&, std::int32_t, int, int)>
void Run(benchmark::State& state, const TTokenList& tokens)
{
    const auto walk = static_cast<std::int32_t>(state.range(0));
    int minute = 0;
    for (auto _ : state) {
        // 22:xx: late in the day, so the search has to cross midnight.
        benchmark::DoNotOptimize(Search(tokens, walk, 22, minute));
        minute = (minute + 7) % 60;
    }
    state.counters["tokens"] = tokens.Count();
}

const TTokenList kRealistic = RealisticTimetable();
const TTokenList kLarge = LargeTimetable();

void BM_Fast_Realistic(benchmark::State& s) { Run<FindNextDeparture>(s, kRealistic); }
void BM_Literal_Realistic(benchmark::State& s) { Run<LiteralFindNextDeparture>(s, kRealistic); }
void BM_Fast_Large(benchmark::State& s) { Run<FindNextDeparture>(s, kLarge); }
void BM_Literal_Large(benchmark::State& s) { Run<LiteralFindNextDeparture>(s, kLarge); }

// The three tables of a weekday, a Saturday and a holiday, from 22:xx on a
// Friday: the search crosses into Saturday's table, and with long walks
// into the days after.
struct TThreeTables {
    TTokenList Weekday, Saturday, Holiday;
    [[nodiscard]] TDayTables Tables(std::int32_t walk) const
    {
        TDayTables tables;
        tables.Tokens = {&Weekday, &Saturday, &Holiday};
        tables.WalkMinutes = {walk, walk, walk};
        return tables;
    }
};

void RunDays(benchmark::State& state, const TThreeTables& three)
{
    const TDayTables tables = three.Tables(static_cast<std::int32_t>(state.range(0)));
    int minute = 0;
    while (state.KeepRunning()) {
        benchmark::DoNotOptimize(FindNextDeparture(tables, {2026, 12, 18}, 22, minute));
        minute = (minute + 7) % 60;
    }
}

const TThreeTables kRealisticDays{RealisticTimetable(6), RealisticTimetable(10), RealisticTimetable(15)};
const TThreeTables kLargeDays{LargeTimetable(), LargeTimetable(), LargeTimetable()};

void BM_Days_Realistic(benchmark::State& s) { RunDays(s, kRealisticDays); }
void BM_Days_Large(benchmark::State& s) { RunDays(s, kLargeDays); }

#define WALKS ->Arg(0)->Arg(5)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Fast_Realistic) WALKS;
BENCHMARK(BM_Literal_Realistic) WALKS;
BENCHMARK(BM_Fast_Large) WALKS;
BENCHMARK(BM_Literal_Large) WALKS;
BENCHMARK(BM_Days_Realistic) WALKS;
BENCHMARK(BM_Days_Large) WALKS;

}  // namespace

BENCHMARK_MAIN();
