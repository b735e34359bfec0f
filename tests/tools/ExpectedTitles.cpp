// Prints, one line each in UTF-8, the title the countdown works out for
// every minute of a stretch of the day, from the timetable in FOLDER.
// End-to-end tests compare what the real window showed with it.
// Usage: expected_titles FOLDER/ START_HOUR START_MINUTE MINUTES

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "Forms.h"
#include "NativeText.h"
#include "ProgramFolder.h"
#include "Timetable.h"
#include "Unit1.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: expected_titles FOLDER/ START_HOUR START_MINUTE MINUTES\n";
        return 2;
    }
    const TTimetableHost host = PlatformTimetableHost(
        argv[1], [](const std::string& text) { std::cerr << "message: " << tk::Cp932ToUtf8(text) << '\n'; },
        [] {});
    TimetableTokens = std::make_unique<TTokenList>();
    if (!LoadTimetable(host)) return 1;

    const int start = std::atoi(argv[2]) * 60 + std::atoi(argv[3]);
    const int minutes = std::atoi(argv[4]);
    for (int i = 0; i < minutes; ++i) {
        const int minuteOfDay = (start + i) % (24 * 60);
        const DepartureResult result =
            FindNextDeparture(*TimetableTokens, WalkMinutes, minuteOfDay / 60, minuteOfDay % 60);
        std::cout << tk::Cp932ToUtf8(CaptionFor(result)) << '\n';
    }
    return 0;
}
