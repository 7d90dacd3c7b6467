/*
 * Turns a count of local civil seconds since the start of 1904 into calendar fields and text, and
 * back again. CivilFromSeconds and SecondsFromCivil meet in a day number counted from 1970, which
 * kEpochOffsetDays shifts to and from the 1904 count. The string functions split the seconds with
 * CivilFromSeconds and put the fields together, while ParseDateText sorts written text into date
 * and time numbers, checks them and hands them to SecondsFromCivil. Nothing is kept between calls,
 * and no time zone is stored with a value.
 */
#include "engine/DateTime.h"

#include "engine/UnicodeText.h"

#include <array>
#include <ctime>
#include <vector>

namespace AppleScript {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Days from 1970-01-01 to 1904-01-01.
constexpr int64_t kEpochOffsetDays = -24107;

constexpr std::array<std::u16string_view, 12> kMonthNames = {u"January", u"February", u"March",
    u"April", u"May", u"June", u"July", u"August", u"September", u"October", u"November", u"December"};
// Starts with Sunday so that weekday 1…7 less one is the index.
constexpr std::array<std::u16string_view, 7> kWeekdayNames = {
    u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

// Rounds the quotient down, where C++ division rounds toward zero. Seconds before 1904 depend on
// it: -1 / 86400 is 0 in C++, but FloorDiv gives -1, the day before.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day falls at the year's end, where it shifts no later month.
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    // The day within the March-based year, from 0: March 1 gives (0 + 2) / 5 + 1 - 1 = 0, and
    // April 1 gives (153 + 2) / 5 = 31.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: it takes off whole 400-year eras, then finds the year of the era,
// the day of the March-based year and the month.
void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // The corrections take out the leap days passed so far, so that dividing by 365 does not run
    // into the next year early.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the calendar year that DaysFromCivil took them out of.
    year = int(yoe + era * 400 + (month <= 2));
}

// Pads with zeros on the left up to width, so 5 with width 2 is "05"; longer numbers are not cut.
std::u16string Number(int64_t n, int width = 0)
{
    auto text = FromUtf8(std::to_string(n));
    while (int(text.size()) < width)
        text.insert(text.begin(), u'0');
    return text;
}

}  // namespace

CivilDate CivilFromSeconds(int64_t seconds)
{
    CivilDate date;
    // Rounding down keeps inDay within 0…86399 even before 1904: -1 becomes day -1 and second
    // 86399, which is 23:59:59 on December 31, 1903.
    int64_t days = FloorDiv(seconds, kSecondsPerDay);
    int64_t inDay = seconds - days * kSecondsPerDay;
    CivilFromDays(days + kEpochOffsetDays, date.year, date.month, date.day);
    date.hours = int(inDay / 3600);
    date.minutes = int(inDay / 60 % 60);
    date.seconds = int(inDay % 60);
    // 1904-01-01 was a Friday (weekday 6).
    date.weekday = int((FloorDiv(days, 1) % 7 + 7 + 5) % 7) + 1;
    return date;
}

int64_t SecondsFromCivil(const CivilDate& date)
{
    // Whole years are carried out of the month first: month 14 of 2026 becomes February 2027, and
    // month 0 becomes December of the year before.
    int64_t month0 = date.month - 1;
    int64_t year = date.year + FloorDiv(month0, 12);
    month0 -= FloorDiv(month0, 12) * 12;
    // The day is added to the first of the month as a plain count, so February 30, 2026 lands on
    // March 2. The weekday field is not read.
    int64_t days = DaysFromCivil(year, month0 + 1, 1) + (date.day - 1) - kEpochOffsetDays;
    return days * kSecondsPerDay + int64_t(date.hours) * 3600 + int64_t(date.minutes) * 60 + date.seconds;
}

int64_t CurrentLocalSeconds()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    CivilDate date;
    // tm_year counts from 1900 and tm_mon from 0. The local clock fields are converted as they
    // stand, which makes the result local time rather than UTC.
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.hours = local.tm_hour;
    date.minutes = local.tm_min;
    date.seconds = local.tm_sec;
    return SecondsFromCivil(date);
}

std::u16string DateStringPart(int64_t seconds)
{
    auto d = CivilFromSeconds(seconds);
    return std::u16string(kWeekdayNames[d.weekday - 1]) + u", " + std::u16string(kMonthNames[d.month - 1])
        + u" " + Number(d.day) + u", " + Number(d.year);
}

std::u16string TimeStringPart(int64_t seconds)
{
    auto d = CivilFromSeconds(seconds);
    return Number(d.hours, 2) + u":" + Number(d.minutes, 2) + u":" + Number(d.seconds, 2);
}

std::u16string ShortDateString(int64_t seconds)
{
    auto d = CivilFromSeconds(seconds);
    return Number(d.month, 2) + u"/" + Number(d.day, 2) + u"/" + Number(d.year);
}

std::u16string DateText(int64_t seconds)
{
    return DateStringPart(seconds) + u" at " + TimeStringPart(seconds);
}

// Works in three passes: cut the text into chunks, sort the chunks into date and time numbers,
// then choose the order of the date fields and check the ranges. The parameter now supplies the
// date only when the text has neither a month name nor date numbers.
std::optional<int64_t> ParseDateText(std::u16string_view text, int64_t now)
{
    // Split into numbers, words and the separators that matter.
    struct Chunk {
        bool isNumber;
        int64_t number;
        std::u16string word;  // folded
        char16_t separator;   // the character after the chunk
    };
    std::vector<Chunk> chunks;
    size_t i = 0;
    while (i < text.size()) {
        char16_t c = text[i];
        if (IsDigit(c)) {
            int64_t n = 0;
            size_t digits = 0;
            // Nine digits at most keep the number within an int for the casts below; a tenth digit
            // makes the text no date.
            while (i < text.size() && IsDigit(text[i]) && digits < 9) {
                n = n * 10 + (text[i] - u'0');
                ++i;
                ++digits;
            }
            if (i < text.size() && IsDigit(text[i]))
                return std::nullopt;
            chunks.push_back({true, n, {}, i < text.size() ? text[i] : u'\0'});
        } else if ((c == u'T' || c == u't') && i > 0 && IsDigit(text[i - 1]) && i + 1 < text.size()
            && IsDigit(text[i + 1])) {
            // The ISO form puts a T between the date and the time: 2026-12-12T10:00:00.
            ++i;
        } else if (IsIdentifierStart(c)) {
            std::u16string word;
            while (i < text.size() && IsIdentifierPart(text[i]))
                word.push_back(FoldCase(text[i++]));
            chunks.push_back({false, 0, word, i < text.size() ? text[i] : u'\0'});
        } else if (c == u' ' || c == u',' || c == u'/' || c == u'-' || c == u':' || c == u'.'
            || IsBlank(c)) {
            ++i;
        } else {
            return std::nullopt;
        }
    }
    CivilDate today = CivilFromSeconds(now);
    std::optional<int> year, month, day;
    std::vector<int64_t> dateNumbers;
    std::vector<int64_t> timeNumbers;
    bool pm = false, am = false;
    for (size_t k = 0; k < chunks.size(); ++k) {
        const auto& p = chunks[k];
        if (!p.isNumber) {
            bool known = false;
            for (size_t m = 0; m < kMonthNames.size(); ++m) {
                auto name = FoldCase(kMonthNames[m]);
                // A prefix of three letters or more is enough, such as "dec" or "sept". No two
                // months share their first three letters, so at most one matches.
                if (p.word == name || (p.word.size() >= 3 && name.compare(0, p.word.size(), p.word) == 0)) {
                    month = int(m) + 1;
                    known = true;
                }
            }
            // Weekday names are accepted but not compared with the date.
            for (auto name : kWeekdayNames) {
                auto folded = FoldCase(name);
                if (p.word == folded || (p.word.size() >= 3 && folded.compare(0, p.word.size(), p.word) == 0))
                    known = true;
            }
            if (p.word == u"at")
                known = true;
            if (p.word == u"pm")
                known = pm = true;
            if (p.word == u"am")
                known = am = true;
            if (!known)
                return std::nullopt;
            continue;
        }
        // A number followed by ":" (or preceded by one) belongs to the time.
        bool prevColon = k > 0 && chunks[k - 1].isNumber && chunks[k - 1].separator == u':';
        if (p.separator == u':' || prevColon)
            timeNumbers.push_back(p.number);
        else
            dateNumbers.push_back(p.number);
    }
    // A time alone takes today's date. Empty text also comes here and yields midnight today.
    if (dateNumbers.empty() && !month) {
        year = today.year;
        month = today.month;
        day = today.day;
    } else if (month) {
        // "December 12, 2026": day then year.
        if (dateNumbers.size() != 2)
            return std::nullopt;
        day = int(dateNumbers[0]);
        year = int(dateNumbers[1]);
    } else if (dateNumbers.size() == 3) {
        // A first number above 31 can be neither a month nor a day, so 2026-12-12 is read year
        // first and 12/12/2026 month first.
        if (dateNumbers[0] > 31) {  // year-month-day
            year = int(dateNumbers[0]);
            month = int(dateNumbers[1]);
            day = int(dateNumbers[2]);
        } else {  // month/day/year
            month = int(dateNumbers[0]);
            day = int(dateNumbers[1]);
            year = int(dateNumbers[2]);
        }
    } else {
        return std::nullopt;
    }
    // Two-digit years fall in this century: 26 becomes 2026 and 99 becomes 2099.
    if (*year < 100)
        *year += 2000;
    // The day is checked against 31 whatever the month; a surplus day carries over in
    // SecondsFromCivil.
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *year < 1 || *year > 9999)
        return std::nullopt;
    CivilDate result;
    result.year = *year;
    result.month = *month;
    result.day = *day;
    if (timeNumbers.size() > 3)
        return std::nullopt;
    if (!timeNumbers.empty()) {
        result.hours = int(timeNumbers[0]);
        result.minutes = timeNumbers.size() > 1 ? int(timeNumbers[1]) : 0;
        result.seconds = timeNumbers.size() > 2 ? int(timeNumbers[2]) : 0;
    }
    // With AM or PM the hour must be on the 12-hour clock, so "16:00 PM" is refused. Then 4 PM
    // becomes 16, 12 PM stays 12 and 12 AM becomes 0.
    if ((pm || am) && (result.hours < 1 || result.hours > 12))
        return std::nullopt;
    if (pm && result.hours < 12)
        result.hours += 12;
    if (am && result.hours == 12)
        result.hours = 0;
    if (result.hours > 23 || result.minutes > 59 || result.seconds > 59)
        return std::nullopt;
    return SecondsFromCivil(result);
}

}  // namespace AppleScript
