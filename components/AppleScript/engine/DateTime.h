#pragma once
// Dates as the language keeps them: local civil time in whole seconds since the first of
// January 1904. Conversion to calendar fields, the display and parsing of date text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace AppleScript {

struct CivilDate {
    int year = 1904;
    int month = 1;   // 1…12
    int day = 1;     // 1…31
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int weekday = 0;  // 1 Sunday … 7 Saturday (filled in by CivilFromSeconds)
};

CivilDate CivilFromSeconds(int64_t seconds);
int64_t SecondsFromCivil(const CivilDate& date);  // day and month may overflow; they carry
int64_t CurrentLocalSeconds();

// "Saturday, December 12, 2026 at 16:00:00", and its parts.
std::u16string DateText(int64_t seconds);
std::u16string DateStringPart(int64_t seconds);   // Saturday, December 12, 2026
std::u16string TimeStringPart(int64_t seconds);   // 16:00:00
std::u16string ShortDateString(int64_t seconds);  // 12/12/2026

// Reads the date forms people write: the display form, "December 12, 2026 4:00 PM",
// "12/12/2026", "2026-12-12 16:00:00" (or with the ISO "T" between), or a time alone (today
// at that time).
std::optional<int64_t> ParseDateText(std::u16string_view text, int64_t now);

}  // namespace AppleScript
