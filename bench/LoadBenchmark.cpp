// The countdown's start-up and ticks with a given timetable, on the headless
// backend: time from the start of main to the first title, peak resident
// size, and the CPU time of one tick. Prints figures; judges nothing.
// Usage: load_benchmark FOLDER          (FOLDER holds dorvin.txt)
//        load_benchmark --lines PATH MEGABYTES   writes valid hour lines
//        load_benchmark --commas PATH COUNT      writes COUNT commas

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "Forms.h"
#include "HeadlessDriver.h"
#include "NativeText.h"
#include "Unit1.h"

namespace {

namespace headless = tk::headless;

// A heading, a walk, then hour lines of every hour in turn, each with all
// sixty minutes: about 180 bytes a line.
int WriteLines(const char* path, long megabytes)
{
    std::ofstream out(path, std::ios::binary);
    out << "Benchmark\r\n+5\r\n";
    const long long bytes = megabytes * 1'000'000LL;
    long long written = 0;
    char line[256];
    for (int hour = 0; written < bytes; hour = (hour + 1) % 24) {
        int length = std::snprintf(line, sizeof line, "*%d", hour);
        auto append = [&](const char* format, int value) {
            const auto at = static_cast<std::size_t>(length);
            length += std::snprintf(line + at, sizeof line - at, format, value);
        };
        for (int m = 0; m < 60; ++m) append(",%02d", m);
        line[length++] = '\r';
        line[length++] = '\n';
        out.write(line, length);
        written += length;
    }
    return out ? 0 : 1;
}

int WriteCommas(const char* path, long count)
{
    std::ofstream out(path, std::ios::binary);
    const std::string chunk(1'000'000, ',');
    for (long left = count; left > 0; left -= static_cast<long>(chunk.size())) {
        out.write(chunk.data(), std::min<long>(left, static_cast<long>(chunk.size())));
    }
    return out ? 0 : 1;
}

double CpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long PeakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long ResidentKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

int Measure(const std::string& folder)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuAtStart = CpuMilliseconds();
    headless::Reset();
    headless::SetExeName(folder + "/dorvin");
    headless::SetClock(11, 50);
    auto app = std::make_unique<tk::TApplication>();
    app->Initialize();
    app->CreateForm(Form1);  // start-up, with the first title and the first tick
    app->Run();
    const std::chrono::duration<double, std::milli> toTitle = std::chrono::steady_clock::now() - start;
    const double cpuToTitle = CpuMilliseconds() - cpuAtStart;
    const long after = ResidentKb();
    const long peak = std::max(PeakResidentKb(), after);
    const std::string title = tk::Cp932ToUtf8(Form1->Caption());

    // Ticks at times spread over the day, each searching afresh.
    constexpr int kTicks = 24;
    double total = 0, worst = 0;
    for (int i = 0; i < kTicks; ++i) {
        headless::SetClock((i * 5) % 24, (i * 13) % 60);
        const double before = CpuMilliseconds();
        headless::FireTimers();
        const double spent = CpuMilliseconds() - before;
        total += spent;
        worst = std::max(worst, spent);
    }
    std::printf(
        "first title \"%s\" after %.1f ms (%.1f ms CPU); peak resident %ld kB, %ld kB after start-up; "
        "tick CPU %.3f ms mean, %.3f ms at most (%d ticks)\n",
        title.c_str(), toTitle.count(), cpuToTitle, peak, after, total / kTicks, worst, kTicks);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--lines" && argc == 4) return WriteLines(argv[2], std::atol(argv[3]));
    if (mode == "--commas" && argc == 4) return WriteCommas(argv[2], std::atol(argv[3]));
    if (argc == 2 && !mode.starts_with("--")) return Measure(mode);
    std::fprintf(stderr, "usage: load_benchmark FOLDER | --lines PATH MEGABYTES | --commas PATH COUNT\n");
    return 2;
}
